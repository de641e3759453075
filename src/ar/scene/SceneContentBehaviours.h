// Content behaviours that authors put into content templates of AR scenes:
//  - RotateSceneToUser: an orientation arrow of home-mode scenes. While a
//    free-placement station is not calibrated it keeps its own heading level
//    and turns the scene root so the arrow's heading + 90 degrees follows the
//    camera's heading. Only editors see it (its renderers show in edit mode,
//    where it is tagged for selection).
//  - ContentMaterialPropertiesUpdater: every updateInterval seconds, feeds a
//    source node's world position and forward direction into the first
//    Position / Rotation property of listed renderers' materials, when they
//    changed.
//  - ContentTriggerOnBounds: every 0.5 s while AR is on, raises onTriggerEnter
//    / onTriggerExit as the AR camera enters or leaves a collider's world
//    bounds; disabling raises onTriggerExit (triggerExitOnDisable).
//  - SceneObjectRelationship: shows or hides, as a group, the nodes of the
//    relationships whose identifiers it lists (not in edit mode).
// Owner: their nodes in content templates. Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "ar/scene/AbstractSceneObjectBehaviour.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class CloneMap;
class Collider;
class Material;
class MeshRenderer;
class Node;
class Renderer;
class Texture2D;
}  // namespace Mirvel::Engine

namespace Mirvel::ARScene {

class RotateSceneToUser : public AbstractSceneObjectBehaviour {
 public:
  static constexpr const char* kWarningTitle = "Popup.SceneOrientationArrow.Warning.Title";
  static constexpr const char* kWarningMessage = "Popup.SceneOrientationArrow.Warning.Message";
  static constexpr const char* kTitle = "Popup.SceneOrientationArrow.Title";
  static constexpr const char* kMessage = "Popup.SceneOrientationArrow.Message";

  void DownloadContent(OnComplete onComplete, OnProgress onProgress) override;
  void OnAddedToScene() override;
  void OnSceneActivated() override;
  void OnSceneDeactivated() override {}
  Engine::Node* CurrentSceneTransform() const { return _currentSceneTransform.Get(); }

  // The rotation turning the scene root so that `arrowHeading` + 90 degrees
  // points along `cameraHeading` (headings about the vertical, in degrees);
  // identity within 0.1 degrees.
  static glm::quat TurnFor(float arrowHeading, float cameraHeading);

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void LateUpdate() override;

 private:
  void ShowForEditing(bool shown);
  bool Turning() const;
  Engine::WeakPtr<Engine::Node> _currentSceneTransform;
  std::vector<Engine::WeakPtr<Engine::MeshRenderer>> _meshRenderers;
  bool renderersTaken_ = false;
  bool lastEditMode_ = false;
};

enum class PropertyType : int { Color = 0, Float = 1, Vector = 2, Texture = 3, Position = 4, Rotation = 5 };

struct MaterialProperty {
  std::string propertyName;
  float value = 0;
  glm::vec4 vector{0.0f};
  glm::vec4 color{1.0f};
  std::shared_ptr<Engine::Texture2D> texture;
  PropertyType type = PropertyType::Float;
};

class ContentMaterialPropertiesUpdater : public Engine::Component {
 public:
  float updateInterval = 1.0f;
  std::vector<Engine::WeakPtr<Engine::Renderer>> renderer;
  Engine::WeakPtr<Engine::Node> sourceObject;
  std::vector<MaterialProperty> materialProperties;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Engine::Routine Check(double interval);
  void Feed(PropertyType type, const glm::vec3& value);
  std::vector<Engine::Material*> _materials;
  bool _isRunning = false;
  glm::vec3 _lastPosition{0.0f};
  glm::vec3 _lastForwardVector{0.0f};
  Engine::ScheduleHandle routine_;
};

class ContentTriggerOnBounds : public Engine::Component {
 public:
  ContentTriggerOnBounds() = default;
  // A clone keeps its collider and setting; events start without handlers.
  ContentTriggerOnBounds(const ContentTriggerOnBounds& other)
      : Engine::Component(other), _collider(other._collider), triggerExitOnDisable(other.triggerExitOnDisable) {}
  static constexpr double kTestSeconds = 0.5;
  Engine::WeakPtr<Engine::Collider> _collider;
  Engine::Event<> onTriggerEnter;
  Engine::Event<> onTriggerExit;
  bool triggerExitOnDisable = true;
  bool IsInside() const { return _isInside; }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnCloned(const Engine::CloneMap& map) override;

 private:
  Engine::Routine Check();
  bool _isInside = false;
  Engine::ScheduleHandle routine_;
};

class SceneObjectRelationship : public Engine::Component {
 public:
  std::string identifier;
  std::vector<std::string> linkedSceneObjects;
  void SetLinkedObjectsActive(bool active);
};

}  // namespace Mirvel::ARScene
