// DirectionIndicatorBehaviour: decides from the AR state what the direction
// indicator points at: the guiding line's distance label while the visitor
// is directed to the scene (2 s after the state is reached), and the current
// scene's first placed object, with its thumbnail, once the scene is visible
// (1 s after the object is found), until that object has stayed in view for
// 2 s. In the states init and calibrated the indicator hides and the
// behaviour's canvas goes off; showing the edit toolbar hides it too.
//
// The watch: one per target. A frame-stepped check every 1 s that ends when
// the current scene changes or AR goes off; while the guiding line animates
// the canvas is off; when the object is in the AR camera's view,
// OnObjectBecomeVisible is raised. A new target replaces the watch before
// it, so watches never pile up. The became-visible handler hides the
// indicator once: it unsubscribes itself when called, and subscribes again
// (with a further watch) only when the object was seen briefly, so an
// indicator shown later by the editor or a hunt stays.
//
// The scene builder sets the collaborators; a missing one skips its step.
// Thread rules: main thread only; delays and the watch run on the scheduler.
#pragma once

#include <functional>
#include <memory>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "ar/scene/SceneCollaborators.h"
#include "location/PreviewPanelCollaborators.h"

namespace Mirvel::Data {
class SceneRecord;
}
namespace Mirvel::Engine {
class Camera;
class Canvas;
class Collider;
class Node;
}  // namespace Mirvel::Engine

namespace Mirvel::ARScene {

class ARSceneManager;
class GuidingSplineManager;

class DirectionIndicatorBehaviour : public Engine::Component {
 public:
  static constexpr double kDirectingDelaySeconds = 2.0;
  static constexpr double kObjectDelaySeconds = 1.0;
  static constexpr double kWatchIntervalSeconds = 1.0;
  static constexpr double kSeenSeconds = 2.0;

  Engine::WeakPtr<Engine::Canvas> canvas;
  Engine::WeakPtr<GuidingSplineManager> guidingLine;
  Engine::WeakPtr<ARSceneManager> sceneManager;
  Engine::WeakPtr<Location::IPreviewImages> images;
  std::function<Engine::Camera*()> arCamera;
  std::function<bool()> isAROn;
  std::function<std::shared_ptr<Data::SceneRecord>()> currentScene;
  // Its edit toolbar's show event hides the indicator; unset: the scene
  // manager's editor when the behaviour starts.
  Engine::WeakPtr<ISceneEditor> editor;

  Engine::Event<> OnObjectBecomeVisible;

  // The collider exists and its world box meets the AR camera's view volume.
  bool IsObjectInView(const Engine::Collider* col) const;
  // Starts the watch for `col`, replacing the one before.
  void CheckIfObjectInView(Engine::Collider& col);
  // For tests: watches running (0 or 1).
  int RunningWatches() const;

 protected:
  void Start() override;

 private:
  void OnARStateChanged(int to);
  void ShowForFirstObject();
  void SubscribeBecameVisible();
  void OnBecameVisible();
  void Watch();

  Engine::ScheduleHandle watch_;
  Engine::ScheduleHandle pending_;
  Engine::ScheduleHandle seen_;
  Engine::WeakPtr<Engine::Collider> watched_;
  std::string watchedSceneId_;
  Engine::EventToken becameVisible_;
};

}  // namespace Mirvel::ARScene
