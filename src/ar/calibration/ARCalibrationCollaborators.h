// ARCalibrationCollaborators: what ARCalibrationManager calls of parts that
// are built elsewhere or later (camera onboarding, the AR scenes, media, the
// guided-tour and editor tools, home mode, the coaching overlay, the marker
// tutorial, the cloud store of world maps), each as the least it calls. The
// scene builder sets weak handles to them on the manager; an unset or gone
// handle gets the neutral behaviour written next to each, so AR runs before
// those parts exist.
// Thread rules: main thread only; every completion runs on the main thread,
// exactly once.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "engine/Event.h"

namespace Mirvel::ARCalibration {

// The camera onboarding screens. Without them no onboarding is needed and
// the camera counts as handed over at once (CameraOnboardingFinishedMsg).
class ICameraOnboarding {
 public:
  virtual ~ICameraOnboarding() = default;
  virtual bool CheckIfCameraOnboardingNeedsToBeShown() = 0;
  virtual void ShowCameraOnboarding() = 0;
  virtual void HideCameraOnboarding() = 0;
  // Asks for the camera; sends CameraOnboardingFinishedMsg once it is granted.
  virtual void OnCameraOnboardingDone() = 0;
  // The camera-permission-denied screen.
  virtual void HideCameraDeniedView() = 0;
};

// The AR scene manager and the guiding line. Without one there is nothing
// to build: "building" the station's scenes hides the loading screen and
// counts them as built at once.
class IARSceneControl {
 public:
  virtual ~IARSceneControl() = default;
  // Builds the current station's scenes, hides the loading screen and raises
  // OnARScenesInitialized when done.
  virtual void InitializeARContentForCurrentStation(double latitude, double longitude, bool ignoreMemoryChecks) = 0;
  virtual bool AreARScenesInitialized() const = 0;
  // A build is under way (neutral: none).
  virtual bool AreARScenesInitializing() const { return false; }
  virtual void SetARScenesInitialized(bool initialized) = 0;
  virtual Engine::Event<>& OnARScenesInitialized() = 0;
  // Stops a build that is under way, with the station's intro video it
  // plays; nothing when none runs. AR going off calls it before deleting.
  virtual void CancelBuild() = 0;
  virtual void DeleteAllScenes() = 0;
  virtual void HideAllScenes() = 0;
  virtual void SetFreePlacementMode(bool on) = 0;
  // Objects of the current scene (free placement asks whether there is anything to place).
  virtual bool CurrentSceneHasObjects() const = 0;
  // Fades the guiding line out and clears its target.
  virtual void FadeOutGuidingLine() = 0;
};

// Media. Without it no fullscreen media is open, nothing plays.
class IARMedia {
 public:
  virtual ~IARMedia() = default;
  virtual bool IsFullscreenMediaVisible() const = 0;
  virtual void StopAllAudio() = 0;
  // The calibration sound, once, on the one-shot source.
  virtual void PlayCalibrationSound() = 0;
};

// The image service's caches. Without it no image is cached, so there is
// nothing to release.
class IARImageCaches {
 public:
  virtual ~IARImageCaches() = default;
  // The full-size images (AR going off).
  virtual void ClearFullImageCaches() = 0;
  // The stations' thumbnails (AR going on: the map and its panels are away).
  virtual void FreeCachedThumbnails() = 0;
};

// Guided tours, livestream mode and the content editor. Without them there
// are no peers, no livestream, no editor panels, no plane visuals.
class IARGuideTools {
 public:
  virtual ~IARGuideTools() = default;
  virtual void SyncedHello() = 0;
  virtual void SyncIsCalibrated() = 0;
  virtual void OnCalibrationSucceeded() = 0;
  virtual int ConnectedPeerCount() const = 0;
  virtual bool IsLivestreamModeEnabled() const = 0;
  virtual void ShowPlanes(bool show) = 0;
  // A guide leaving AR: the station stops on the guided devices.
  virtual void SyncedStopStation() = 0;
  virtual void HideStartTourButton() = 0;
  // Closes the object-manipulation panel, disables manipulation and hides
  // the edit toolbar and the editor's default and manipulation buttons.
  virtual void CloseObjectManipulation() = 0;
};

// Home-mode placement (free-placement stations). Without it nothing can be
// placed by hand, so the station is marked calibrated with the content at
// floor height.
class IHomeMode {
 public:
  virtual ~IHomeMode() = default;
  virtual void HideHomeMode() = 0;
  virtual void StartHomeModeCalibration() = 0;
};

// The coaching overlay that asks the visitor to find a plane. Without one
// the manager stands in for it: plane detection starts when AR is ready and
// the first plane found ends the coaching.
class IARCoachingOverlay {
 public:
  virtual ~IARCoachingOverlay() = default;
  // Enables the overlay with the goal "any plane" and shows it 2 s later.
  virtual void EnableForAnyPlane() = 0;
  virtual void ShowARCoachingOverlay(bool showOverlay, bool triggerEvents) = 0;
  virtual void SetActivatesAutomatically(bool value) = 0;
  virtual Engine::Event<>& OnShowOverlay() = 0;
  virtual Engine::Event<>& OnHideOverlay() = 0;
};

// The marker tutorial. Without one no marker calibration starts.
class IMarkerTutorial {
 public:
  virtual ~IMarkerTutorial() = default;
  virtual bool IsShown() const = 0;
  // Shows or hides it; OnShowScanTutorial is raised after either (a show
  // may wait for the coaching overlay to close).
  virtual void ShowScanTutorial(bool show) = 0;
  virtual Engine::Event<>& OnShowScanTutorial() = 0;
  virtual void SetStateFocusMarker() = 0;
};

// The cloud store that world-map files go to. Without one nothing is
// transferred and the transfer counts as failed.
class IWorldMapStorage {
 public:
  virtual ~IWorldMapStorage() = default;
  using Done = std::function<void(bool ok, const std::string& error)>;
  virtual void UploadFromFile(const std::filesystem::path& localFile, const std::string& remoteName, Done done) = 0;
  virtual void DownloadToFile(const std::string& remoteName, const std::filesystem::path& localFile, Done done) = 0;
};

}  // namespace Mirvel::ARCalibration
