// GuidedTourCollaborators: what the guided-tour interpreter and the guide
// mode controller call of parts that are built elsewhere or later (AR
// calibration's switch, the AR scenes' editing hooks, the scene audio, the
// idle screen, fullscreen media, the live-stream mode, camera adjustment,
// the start button, the AR debugging visuals and the few screen services
// the controller needs), each as the least they call. The scene builder sets
// weak handles; an unset or gone handle gets the neutral behaviour written
// next to each, so a guided tour runs before those parts exist.
// Thread rules: main thread only; every completion runs on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Event.h"

namespace Mirvel::Data {
struct CameraAdjustment;
class SceneObjectRecord;
}  // namespace Mirvel::Data
namespace Mirvel::Engine {
class Node;
class Texture2D;
}  // namespace Mirvel::Engine

namespace Mirvel::Multiuser {

// AR calibration as guided tours switch it (ARCalibrationGuideAR adapts the
// calibration manager). Without it AR counts as off and uncalibrated,
// nothing is started or reset and no AR switch is reported.
class IGuideAR {
 public:
  virtual ~IGuideAR() = default;
  virtual bool IsAREnabled() const = 0;
  // Raised with the new value each time AR is switched on or off.
  virtual Engine::Event<bool>& OnARChanged() = 0;
  virtual bool IsCalibrated() const = 0;
  // Raised each time a calibration succeeds.
  virtual Engine::Event<>& OnCalibrationSuccess() = 0;
  // Enters AR for the current station.
  virtual void StartAR() = 0;
  virtual void ResetARCalibration(bool focusLost, bool deleteScenes, bool hideScene) = 0;
};

// The AR scenes as guided tours read them. Without them no station's
// content counts as loaded, no scene content shows and nothing gets editing
// colliders.
class IGuideScenes {
 public:
  virtual ~IGuideScenes() = default;
  // Ids of the stations whose content this device has loaded.
  virtual std::vector<std::string> DownloadedStations() const = 0;
  // The current scene's content node exists and is active.
  virtual bool IsCurrentSceneContentActive() const = 0;
  virtual void AddAdminColliders(Engine::Node& node) = 0;
};

// The scene audio: the audio manager with its main and one-shot sources.
// Without it there is no clip, nothing is started and nothing plays.
class IGuideAudio {
 public:
  virtual ~IGuideAudio() = default;
  virtual bool HasClip() const = 0;
  virtual bool IsAudioStarted() const = 0;
  // The main source's position in seconds.
  virtual float Time() const = 0;
  virtual void PlayAudio() = 0;
  // Pauses the main source and clears the started flag.
  virtual void PauseAudio() = 0;
  // Positive moves back, negative moves forward.
  virtual void SkipSeconds(float seconds) = 0;
  virtual void SeekAudio(float seconds) = 0;
  // Sets the main source's volume to 0 and fades it to 1 over `seconds`.
  virtual void FadeInVolume(float seconds) = 0;
};

// The guest's waiting screen. Without it the idle screen is never visible.
class IGuideIdleScreen {
 public:
  virtual ~IGuideIdleScreen() = default;
  virtual bool IsVisible() const = 0;
  virtual void ShowIdleScreen(bool show, bool dontFade) = 0;
};

// The fullscreen media view. Without it nothing is shown.
class IGuideFullscreenMedia {
 public:
  virtual ~IGuideFullscreenMedia() = default;
  virtual void ShowView(bool show) = 0;
  // A video object.
  virtual void SetMedia(const std::shared_ptr<Data::SceneObjectRecord>& object) = 0;
  // A loaded image.
  virtual void SetMediaTexture(const std::shared_ptr<Engine::Texture2D>& texture) = 0;
  virtual void SetTitle(const std::string& text) = 0;
};

// The live-stream mode. Without it the mode is off and stays off.
class IGuideLivestream {
 public:
  virtual ~IGuideLivestream() = default;
  virtual bool IsLiveStreamModeEnabled() const = 0;
  virtual void SetLiveStreamMode(bool on) = 0;
};

// Camera-image adjustment. Without it a scene's look is left as it is.
class IGuideCameraAdjustment {
 public:
  virtual ~IGuideCameraAdjustment() = default;
  // Fades the scene's look in (over 2 s).
  virtual void Activate(const Data::CameraAdjustment& adjustment) = 0;
};

// The guide's start button with its start-station logic. Without it there
// is no button to show, hide or play.
class IStartTourButton {
 public:
  virtual ~IStartTourButton() = default;
  virtual void SetShown(bool shown) = 0;
  virtual void SetInteractable(bool interactable) = 0;
  // The button carries a start-station logic.
  virtual bool HasStartStationLogic() const = 0;
  // That logic's effect, once, on the one-shot source.
  virtual void PlayStartEffect() = 0;
};

// The AR debugging visuals on the AR rig. Without them nothing is drawn and
// the rig has no origin node.
class IARDebugVisuals {
 public:
  virtual ~IARDebugVisuals() = default;
  // Tracked planes' renderers and the plane template (kept aside while hidden).
  virtual void SetPlanesShown(bool shown) = 0;
  virtual void SetPointCloudsShown(bool shown) = 0;
  virtual void EnablePointCloudManager() = 0;
  // The rig's origin node, or none.
  virtual Engine::Node* RigOrigin() const = 0;
};

// The screens and device services around guide mode. Without them no close
// button or panel changes, no capture view, no vibration, and the screen
// orientations stay as they are.
class IGuideModeScreen {
 public:
  virtual ~IGuideModeScreen() = default;
  virtual void ShowCloseARButton() = 0;
  // Fills the point-of-interest panel with every location.
  virtual void PopulatePanelWithAllLocations() = 0;
  virtual bool IsCaptureViewVisible() const = 0;
  virtual void Vibrate() = 0;
  // Lets the screen also turn to both landscape orientations.
  virtual void AllowLandscape() = 0;
  // The orientations the configuration allows.
  virtual void SetAllowedScreenOrientations() = 0;
};

}  // namespace Mirvel::Multiuser
