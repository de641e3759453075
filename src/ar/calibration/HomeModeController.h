// HomeModeController: home mode, the calibration of a free-placement
// station. The visitor aims at any detected floor: a floor circle marks the
// spot under the screen centre, the station's current scene (shrunk to fit
// half a metre) hovers over it and follows the aim, and the checkmark
// confirms. The scene then drops onto the floor with a bounce and grows back
// to full size, the station is declared calibrated without a measurement
// (FakeARCalibration), and the scene's objects are activated one per frame.
//
// A view shown by the calibration manager (IHomeMode) once the scenes of a
// free-placement station are built; it hides on a calibration reset and
// starts over when the scenes are rebuilt or the app regains focus.
// FloorCircleBehaviour sizes the circle from the scene and fits the scene
// into the half-metre box.
//
// Once placed, the scene's audio starts when the project and the scene ask
// for it, and touch gestures move it up and down, turn and scale it (with a
// toast of its size) until the calibration goes or the edit toolbar opens;
// while the capture view shows, the circle fades out and the gestures rest.
// Opening the edit toolbar ends home mode with the scene at full size;
// closing it starts placement over.
// Owner: the main scene. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "ar/calibration/ARCalibrationCollaborators.h"
#include "ar/calibration/CalibrationEditing.h"
#include "engine/Bounds.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"
#include "engine/World.h"
#include "ui/AbstractViewController.h"

namespace Mirvel::Engine {
class CanvasGroup;
class Node;
}  // namespace Mirvel::Engine
namespace Mirvel::General {
class IInfoOverlay;
class IPointOfInterestPanel;
}  // namespace Mirvel::General
namespace Mirvel::Location {
class ContentManager;
}
namespace Mirvel::Platform::Gestures {
struct Finger;
}

namespace Mirvel::ARCalibration {

class ARGroundShadowsManager;
class FreePlacementInteraction;

class ARCalibrationManager;

// What home mode needs of the AR scenes (the scene manager implements it in
// the assembled app). Without one there is no scene root to place.
class IHomeModeScenes {
 public:
  virtual ~IHomeModeScenes() = default;
  virtual Engine::Node* FindCurrentSceneRoot() = 0;
  virtual void ShowCurrentScene(bool show) = 0;
  // Colliders so the placed objects can be hit by touch.
  virtual void AddAdminColliders(Engine::Node& node) = 0;
  // One call per scene object under `root`, in hierarchy order, each telling
  // that object its scene is now active.
  virtual std::vector<std::function<void()>> SceneActivations(Engine::Node& root) = 0;
  virtual Engine::Event<>& OnARScenesInitialized() = 0;
};

// The scene audio as home mode starts it once the scene is placed (the audio
// player implements it in the assembled app).
class IHomeModeSceneAudio {
 public:
  virtual ~IHomeModeSceneAudio() = default;
  virtual bool IsAudioForCurrentSceneLoaded() const = 0;
  virtual bool IsAudioStarted() const = 0;
  virtual Engine::Event<>& OnAudioForCurrentSceneHasLoaded() = 0;
  // The player's play/pause toggle.
  virtual void PressPlayPause() = 0;
};

// The touch gestures on the placed scene (the editor's gesture components in
// the assembled app). Without one the scene stays where it was dropped.
class IHomeModeGestures {
 public:
  virtual ~IHomeModeGestures() = default;
  // Enabled: one finger moves the node up and down, two turn and scale it.
  virtual void SetGesturesEnabled(Engine::Node& node, bool enabled) = 0;
  // Whether two fingers are scaling the node this frame.
  virtual bool IsScaling(const Engine::Node& node) const = 0;
};

class FloorCircleBehaviour : public Engine::Component {
 public:
  static constexpr const char* kObjectTag = "varevedodoObjectPrefab";
  static constexpr float kFitMetres = 0.5f;

  float scaleMultiplier = 1.0f;
  bool allowFadeIn = true;

  // Prepares the scene root for placement and sizes the circle; `origin` is
  // the content origin whose scale fits the scene into half a metre.
  void SetOrigin(Engine::Node& go, Engine::Node* origin, IHomeModeScenes* scenes);
  void Reset();
  bool AllowFadeOut() const { return _allowFadeOut; }
  void SetAllowFadeOut(bool value);
  // The circle's alpha to `alpha` over `seconds`, replacing a running fade.
  void FadeTo(float alpha, double seconds);
  static constexpr double kFreshFingerSeconds = 1.0;
  float BaseScale() const { return _baseScale; }
  const Engine::Bounds& ChildBounds() const { return _childBoundsFromRenderer; }

 protected:
  void Awake() override;
  void Update() override;

 private:
  // A fresh touch brings a faded circle back; a lifted one fades it again.
  void OnGestureFrame();
  void OnFingerLifted(const Platform::Gestures::Finger& finger);

  bool _allowFadeOut = false;
  float _baseScale = 0.01f;
  Engine::TweenHandle _fadeTween;
  bool _firstScaleUpdate = true;
  bool _isFadingIn = false;
  std::int64_t _gestureFrame = -1;
  Engine::Bounds _childBoundsFromRenderer;
};

class HomeModeController : public UI::AbstractViewController, public IHomeMode {
 public:
  struct ObjectPose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
  };
  static constexpr const char* kGuide1Term = "Toast.HomeMode.Guide1";
  static constexpr const char* kGuide2Term = "Toast.HomeMode.Guide2";
  static constexpr double kFocusRestartSeconds = 0.5;

  Engine::Template floorCirclePrefab;
  // Set by the scene builder.
  Engine::WeakPtr<ARCalibrationManager> calibrationManager;
  Engine::WeakPtr<IHomeModeScenes> scenes;
  Engine::WeakPtr<Location::ContentManager> contentManager;
  Engine::WeakPtr<Engine::Node> objectsOrigin;
  Engine::WeakPtr<General::IInfoOverlay> infoOverlay;
  Engine::WeakPtr<General::IPointOfInterestPanel> poiPanel;
  Engine::WeakPtr<ICalibrationEditing> editing;
  Engine::WeakPtr<IHomeModeSceneAudio> sceneAudio;
  Engine::WeakPtr<IHomeModeGestures> gestures;
  // Tap-to-place: once it has taken the scene over, its own gestures move
  // it and these rest, so no finger movement is applied twice. As it starts,
  // the drop and growth back end at once, so it fits the full-size scene.
  Engine::WeakPtr<FreePlacementInteraction> handPlacement;
  // The capture view, whose showing fades the circle out.
  Engine::WeakPtr<UI::AbstractViewController> captureView;
  // The ground shadows' lift above the floor: the shadow plane's
  // shadowOffset while it is linked, else this value.
  float shadowOffset = 0.0f;
  Engine::WeakPtr<ARGroundShadowsManager> groundShadows;
  float ShadowOffset() const;

  Engine::Event<> OnHomeModeScenePlaced;

  void OnCheckmarkButton();
  void RestartPlacement();
  // IHomeMode.
  void HideHomeMode() override { Hide(); }
  void StartHomeModeCalibration() override { Show(); }

  bool IsPlacing() const { return _doObjectPlacement; }
  bool IsManipulating() const { return _manipulating; }
  FloorCircleBehaviour* FloorCircle() const { return _floorCircleBehavior.Get(); }

 protected:
  void Awake() override;
  void Start() override;

 private:
  Engine::Routine WaitForSceneObject();
  Engine::Routine PlacementLoop();
  static Engine::Routine Finalize(Engine::WeakPtr<HomeModeController> self);
  static Engine::Routine ResetRoutine(Engine::WeakPtr<HomeModeController> self);
  static Engine::Routine ManipulationLoop(Engine::WeakPtr<HomeModeController> self);
  void SetOriginGestures(bool enabled);
  bool GesturesWanted() const;
  void ShowScaleToast(float scale);
  void OnEditToolbarShown();
  void OnEditToolbarHidden();
  void SettleDrop();
  void RestoreObjectPoses();
  void AutoPlaySceneAudio();
  void WatchCaptureView();
  void OnARChanged(bool on);
  bool FreePlacementStation() const;
  void StopViewRoutines();
  float Bob() const;

  Engine::WeakPtr<Engine::Node> _currentSceneObject;
  Engine::WeakPtr<FloorCircleBehaviour> _floorCircleBehavior;
  Engine::WeakPtr<Engine::Node> _floorCircleInstance;
  glm::vec3 _hitPosition{0.0f};
  bool _homeModeActive = false;
  Engine::WeakPtr<Engine::Node> _objectsOrigin;
  std::map<Engine::NodeId, std::pair<Engine::WeakPtr<Engine::Node>, ObjectPose>> _originalPoses;
  glm::vec2 _screenPoint{0.0f};
  std::string _placementToastId;
  bool _doObjectPlacement = false;
  Engine::TweenHandle _moveYTween;
  Engine::TweenHandle _scaleTween;
  std::string _scaleToastId;
  bool _manipulating = false;
  Engine::ScheduleHandle manipulation_;
  Engine::ScheduleHandle sceneWait_;
  Engine::ScheduleHandle placement_;
  Engine::EventToken toolbarRestore_;
  Engine::EventToken audioLoaded_;
  Engine::EventToken captureShows_;
  Engine::EventToken captureHides_;
};

}  // namespace Mirvel::ARCalibration
