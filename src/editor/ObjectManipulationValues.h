// ObjectManipulationValues: the pose that object edits record (node name,
// object type, local position, Euler angles in degrees, uniform scale), and
// SceneObjectType, what an edited node stands for.
// Thread rules: a plain value.
#pragma once

#include <cstdint>
#include <string>

namespace Mirvel::Engine {
class Node;
}

namespace Mirvel::Editor {

enum class SceneObjectType : std::int32_t { Scene = 0, Object = 1, CloudAnchor = 2, NavigationTarget = 3 };

// The tag of the nodes of a type; empty for a number outside 0..3.
const char* TagOf(SceneObjectType type);

struct ObjectManipulationValues {
  std::string gameObjectName;
  SceneObjectType objectType = SceneObjectType::Object;
  float posX = 0, posY = 0, posZ = 0;
  float rotX = 0, rotY = 0, rotZ = 0;
  float scale = 0;

  ObjectManipulationValues Clone() const { return *this; }
  // "p: (x:1 y:2 z:3), r: (0 90 0), s: 1", for diagnostics.
  std::string ToString() const;
  // The node's local pose; the scale only when `withScale` (else left as it is).
  void ReadFrom(const Engine::Node& node, bool withScale);
  // Position and rotation always; the scale only when `withScale`.
  void ApplyTo(Engine::Node& node, bool withScale) const;
};

}  // namespace Mirvel::Editor
