/*
 * Copies a node's local pose into plain floats and back, prints it for diagnostics, and gives each
 * object type its tag. ReadFrom brings angles into 0 up to but not including 360, while ApplyTo
 * writes the stored values as they are.
 */
#include "editor/ObjectManipulationValues.h"

#include <cmath>

#include "data/JsonTextWriter.h"
#include "engine/Node.h"

namespace Mirvel::Editor {

namespace {
// fmod keeps the sign, so -90 becomes 270. A tiny negative such as -1e-9 rounds to exactly 360
// after the addition, which the last test folds to 0.
float To360(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  if (d < 0) d += 360.0f;
  return d >= 360.0f ? 0.0f : d + 0.0f;  // -0 reads as 0
}
std::string Number(float v) { return Data::JsonTextWriter::FormatFloat(v); }
}  // namespace

const char* TagOf(SceneObjectType type) {
  switch (type) {
    case SceneObjectType::Scene: return "varevedodoScenePrefab";
    case SceneObjectType::Object: return "varevedodoObjectPrefab";
    case SceneObjectType::CloudAnchor: return "cloudAnchorPrefab";
    case SceneObjectType::NavigationTarget: return "navigationTargetObject";
  }
  return "";
}

std::string ObjectManipulationValues::ToString() const {
  return "p: (x:" + Number(posX) + " y:" + Number(posY) + " z:" + Number(posZ) + "), r: (" + Number(rotX) + " " +
         Number(rotY) + " " + Number(rotZ) + "), s: " + Number(scale);
}

void ObjectManipulationValues::ReadFrom(const Engine::Node& node, bool withScale) {
  const glm::vec3 p = node.LocalPosition();
  const glm::vec3 r = node.LocalEulerAngles();
  posX = p.x;
  posY = p.y;
  posZ = p.z;
  rotX = To360(r.x);
  rotY = To360(r.y);
  rotZ = To360(r.z);
  // Only x is read, and ApplyTo writes it to all three axes.
  if (withScale) scale = node.LocalScale().x;
}

void ObjectManipulationValues::ApplyTo(Engine::Node& node, bool withScale) const {
  node.SetLocalPosition(glm::vec3(posX, posY, posZ));
  node.SetLocalEulerAngles(glm::vec3(rotX, rotY, rotZ));
  if (withScale) node.SetLocalScale(glm::vec3(scale));
}

}  // namespace Mirvel::Editor
