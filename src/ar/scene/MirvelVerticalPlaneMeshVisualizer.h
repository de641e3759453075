// MirvelVerticalPlaneMeshVisualizer: covers one AR plane (a wall) with a mesh
// that follows the plane's boundary, and an outline when its node has a
// line renderer. The mesh and outline show only while the plane is tracked
// at least as well as the threshold, the session runs, and (with
// hideSubsumed) the plane was not merged into another.
//
// Made by ARGroundplaneHighlighter from a template, one per wall, as a child
// of the plane's node; it goes with that node. Setting the plane subscribes
// to its boundary changes; disabling unsubscribes.
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "platform/ar/ARTypes.h"

namespace Mirvel::Engine {
class Material;
class Mesh;
}  // namespace Mirvel::Engine
namespace Mirvel::Platform::AR {
class ARPlane;
}

namespace Mirvel::ARScene {

class MirvelVerticalPlaneMeshVisualizer : public Engine::Component {
 public:
  static constexpr float kAreaTolerance = 1e-6f;

  MirvelVerticalPlaneMeshVisualizer();
  // A copy covers no plane yet and gets its own mesh.
  MirvelVerticalPlaneMeshVisualizer(const MirvelVerticalPlaneMeshVisualizer& other);

  Platform::AR::ARPlane* m_Plane() const;
  void SetPlane(Platform::AR::ARPlane* plane);
  // The node's renderer's shared material, looked up once.
  Engine::Material* Material();
  const std::shared_ptr<Engine::Mesh>& mesh() const { return mesh_; }

  Platform::AR::TrackingState trackingStateVisibilityThreshold() const { return m_TrackingStateVisibilityThreshold; }
  void SetTrackingStateVisibilityThreshold(Platform::AR::TrackingState threshold);
  bool hideSubsumed() const { return m_HideSubsumed; }
  void SetHideSubsumed(bool hide);

  // Whether the mesh shows now.
  bool IsShown() const { return shown_; }

  // A fan around the polygon's centre; false (mesh untouched) for fewer than
  // three points or an area below the tolerance.
  static bool GenerateMesh(Engine::Mesh& mesh, const std::vector<glm::vec2>& boundary, const glm::vec3& position,
                           const glm::quat& rotation, float areaTolerance);

 protected:
  void Update() override;
  void OnDisable() override;

 private:
  void UpdateMesh();
  void UpdateVisibility();
  bool Subsumed() const;

  std::shared_ptr<Engine::Mesh> mesh_;
  std::shared_ptr<Engine::Material> material_;
  std::optional<float> m_InitialLineWidthMultiplier;
  Engine::WeakPtr<Platform::AR::ARPlane> arPlane_;
  Platform::AR::TrackingState m_TrackingStateVisibilityThreshold = Platform::AR::TrackingState::Limited;
  bool m_HideSubsumed = true;
  bool shown_ = false;
  std::optional<glm::vec3> lastScale_;
  Engine::EventToken boundaryToken_;
};

}  // namespace Mirvel::ARScene
