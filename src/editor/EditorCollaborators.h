// EditorCollaborators: what the content screen calls of parts built
// elsewhere or later (AR calibration, the AR scenes, the map, the point-of-
// interest panel, the device position, the cloud upload of the database,
// and the engine's asset release), each as the least it
// calls. The scene builder sets weak handles; an unset or gone handle gets
// the neutral behaviour written next to each, so the screen works before
// those parts exist.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/GeoLocation.h"
#include "engine/Event.h"

namespace Mirvel::Data {
class SceneObjectRecord;
}

namespace Mirvel::Engine {
class Node;
}

namespace Mirvel::Editor {

// AR calibration. Without it AR counts as off, and no switch is reported.
class IEditorAR {
 public:
  virtual ~IEditorAR() = default;
  virtual bool IsAREnabled() const = 0;
  // Raised with the new value each time AR is switched on or off.
  virtual Engine::Event<bool>& OnARChanged() = 0;
  // The current station counts as calibrated.
  virtual bool IsCalibrated() const = 0;
  // Marks the current station calibrated without a calibration method.
  virtual void FakeARCalibration(bool setObjectsOriginToLowestGroundPlane) = 0;
  // Switches AR off (placement needs the map); StartAR switches it on again.
  virtual void SetAREnabled(bool /*enabled*/) {}
  virtual void StartAR() {}
};

// The AR scenes. Without them there is no scene root and nothing is hidden
// or re-applied.
class IEditorScenes {
 public:
  virtual ~IEditorScenes() = default;
  // The current scene's root node; nullptr while no scene is built.
  virtual Engine::Node* CurrentSceneRoot() = 0;
  virtual void HideSceneOriginBoxInScene(Engine::Node& sceneRoot) = 0;
  virtual void HideNavigationTargetObjectInScene(Engine::Node& sceneRoot) = 0;
  // Applies human occlusion by the scene's, the project's and the user's settings.
  virtual void ToggleHumanOcclusionForScene() = 0;
  // The medium render quality, with or without shadows.
  virtual void SetMediumRenderQuality(bool withShadows) = 0;
  // Downloads a catalog asset and places a copy in the current scene, held
  // for manipulation; `done` once, with whether it was placed and, when not,
  // the status and the reason. Without AR scenes it fails at once.
  using PlaceDone = std::function<void(bool placed, const std::string& status, const std::string& error)>;
  virtual void DownloadAndPlaceObject(const std::shared_ptr<Data::SceneObjectRecord>& /*record*/,
                                      std::function<void(float)> /*progress*/, PlaceDone done) {
    if (done) done(false, "GenericError", "no AR scenes");
  }
};

// The map. Without it no station becomes current and no marker is rebuilt.
class IEditorMap {
 public:
  virtual ~IEditorMap() = default;
  virtual void FindAndSetClosestStation(bool force) = 0;
  virtual void InitStationMarkersAndFindClosestStation(bool resetProgress, bool force) = 0;
  // Where the placement marker, fixed at the screen's centre, points on the
  // map; none without a map.
  virtual std::optional<Data::GeoLocation> MarkerLocation() const { return std::nullopt; }
  // Moves the map so its centre lies at `where` (a user's drag, or the
  // zoom on a station being placed anew).
  virtual void MoveMapTo(const Data::GeoLocation& /*where*/) {}
  // Asks for walking directions to the current station.
  virtual void DirectToCurrentStation() {}
};

// The point-of-interest panel. Without it nothing shows or is rebuilt.
class IEditorPanel {
 public:
  virtual ~IEditorPanel() = default;
  // Hides the panel (fully: also its navigation bar).
  virtual void Hide(bool /*fully*/) {}
  virtual void Show(bool navBarContentOnly, bool navBarUpperPartOnly, float offset) = 0;
  // Rebuilds the navigation bar and the scroll list.
  virtual void PopulateAll() = 0;
};

// The device position. Without it new records get the database's default place.
class IEditorLocation {
 public:
  virtual ~IEditorLocation() = default;
  virtual Data::GeoLocation GetCurrentLocation() const = 0;
};

// The cloud copy of the tour database. Without it nothing is uploaded (logged).
class IDatabaseUploader {
 public:
  virtual ~IDatabaseUploader() = default;
  // Saves with a new timestamp, backs the cloud copy up and uploads the
  // file, when login is not required, or `allowNotLoggedIn`, or a user is
  // signed in. Failures are handled and logged inside; no result.
  virtual void UploadDatabase(bool allowNotLoggedIn) = 0;
};

// The engine's release of assets nothing refers to. Without it nothing is released.
class IAssetRelease {
 public:
  virtual ~IAssetRelease() = default;
  virtual void ReleaseUnusedAssets() = 0;
};

}  // namespace Mirvel::Editor
