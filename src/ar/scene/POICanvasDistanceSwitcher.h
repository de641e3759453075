// POICanvasDistanceSwitcher: a point-of-interest panel is a world-space
// panel while the visitor is near and a screen overlay, pinned next to the
// panel's projected position, while farther away. The point of interest's
// DistanceThreshold (metres) decides; at exactly the threshold the world
// panel shows. A panel whose world canvas group is not interactable never
// shows its screen copy. Acts only while AR is on and the current scene is
// visible.
// Owner: point-of-interest templates. Thread rules: main thread only.
#pragma once

#include <functional>

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Camera;
class Canvas;
class CanvasGroup;
class CloneMap;
class RectTransform;
}  // namespace Mirvel::Engine

namespace Mirvel::ARScene {

class ARPOISceneObjectBehaviour;

class POICanvasDistanceSwitcher : public Engine::Component {
 public:
  static constexpr float kScreenCopySize = 10.0f;
  Engine::WeakPtr<ARPOISceneObjectBehaviour> poi;
  // Unset: the AR calibration manager's rig camera.
  std::function<Engine::Camera*()> arCamera;
  // Unset: AR is on and the scene manager's current scene is visible.
  std::function<bool()> isActive;

  Engine::Canvas* WorldCanvas() const { return _worldSpaceCanvasComponent.Get(); }
  Engine::Canvas* ScreenCanvas() const { return _screenSpaceCanvasComponent.Get(); }
  Engine::RectTransform* ScreenContainer() const { return _screenSpaceContainerTransform.Get(); }

 protected:
  void OnCloned(const Engine::CloneMap& map) override;
  void Awake() override;
  void Update() override;

 private:
  Engine::WeakPtr<Engine::Canvas> _worldSpaceCanvasComponent;
  Engine::WeakPtr<Engine::RectTransform> _worldSpaceCanvasTransform;
  Engine::WeakPtr<Engine::CanvasGroup> _worldSpaceCanvasGroupComponent;
  Engine::WeakPtr<Engine::Canvas> _screenSpaceCanvasComponent;
  Engine::WeakPtr<Engine::RectTransform> _screenSpaceContainerTransform;
};

}  // namespace Mirvel::ARScene
