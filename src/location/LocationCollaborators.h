// LocationCollaborators: what the location manager needs of the map, tour
// progress, the station gate, AR calibration, the AR scenes, the guiding
// line, the bottom sheet and the notifications, each as the least it calls.
// Those components (some in this subsystem, some in later ones) implement
// these and the scene builder sets weak handles to them on the manager; a
// handle that is unset or gone makes its step a no-op, so the manager works
// before they exist. Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "location/CenterMapType.h"

namespace Mirvel::Data {
class SceneRecord;
class StationRecord;
}  // namespace Mirvel::Data

namespace Mirvel::Engine {
class Node;
}

namespace Mirvel::Location {

// A station's marker on the map.
class IStationMarker {
 public:
  virtual ~IStationMarker() = default;
  virtual std::string StationId() const = 0;
  // Refreshes its walking-time label.
  virtual void UpdateMarkerDurationText() = 0;
  // Shows or hides its walking-time label (the walking directions do).
  virtual void ShowMarkerDuration(bool) {}
};

// The map controller.
class ILocationMap {
 public:
  virtual ~ILocationMap() = default;
  virtual void SetUserLocation(double latitude, double longitude) = 0;
  virtual void InitUserLocation() = 0;
  virtual void ZoomOnUserAndCurrentStation(General::CenterMapType type) = 0;
  virtual void FindAndSetClosestStation(bool force) = 0;
  virtual void DirectToCurrentStation(bool force) = 0;
  virtual void PlaceAdminGpsMarker(double latitude, double longitude) = 0;
  virtual std::vector<Engine::WeakPtr<IStationMarker>> StationMarkers() = 0;
};

// Tour progress.
class ILocationTourContent {
 public:
  virtual ~ILocationTourContent() = default;
  virtual std::shared_ptr<Data::StationRecord> CurrentStation() const = 0;
  virtual std::shared_ptr<Data::SceneRecord> CurrentScene() const = 0;
  // True when at least one station is unlocked.
  virtual bool HasUnlockedStations() = 0;
};

// The station preview panel and its entry gate.
class IStationEntryGate {
 public:
  virtual ~IStationEntryGate() = default;
  virtual std::shared_ptr<Data::StationRecord> LastPreviewedStation() const = 0;
  // Enters the last previewed station, or refuses with its own toasts.
  virtual void ShowPreviewedStation() = 0;
};

// The calibration side of the AR calibration manager (on and off is IARSwitch).
class IARCalibrationState {
 public:
  virtual ~IARCalibrationState() = default;
  virtual bool IsCalibrated() const = 0;
  virtual bool UseCloudAnchors() const = 0;
  virtual bool DidFindImageMarker() const = 0;
  virtual bool DidInitWithQR() const = 0;
  virtual Engine::Event<>& OnCalibrationSuccess() = 0;
};

// The AR scene manager.
class IARScenes {
 public:
  virtual ~IARScenes() = default;
  virtual void SetCurrentSceneVisible(bool visible) = 0;
  virtual void ShowCurrentScene(bool show) = 0;
  virtual void HideAllScenes() = 0;
  // Raised when the current station's AR scenes are built.
  virtual Engine::Event<>& OnARScenesInitialized() = 0;
};

// The guiding line towards a navigation target.
class IGuidingLine {
 public:
  virtual ~IGuidingLine() = default;
  // onReached runs once, when the user comes within showDistance metres.
  virtual void SetTarget(Engine::WeakPtr<Engine::Node> target, float showDistance, std::function<void()> onReached) = 0;
};

// The bottom sheet's navigation bar.
class INavigationSheet {
 public:
  virtual ~INavigationSheet() = default;
  // Fills the navigation bar; done runs once when it is filled.
  virtual void PopulateNavigationBar(std::function<void()> done) = 0;
  virtual void Show(bool navBarContentOnly, bool navBarUpperPartOnly, float offset) = 0;
};

// A notification with one button, as the composition root shows it.
struct ButtonNotification {
  std::string title;  // translated
  std::string message;
  std::string buttonLabel;
  std::function<void()> onClick;
  std::string backgroundColor;  // theme colour name
  std::string icon;             // icon name
  bool closeOnLostFocus = false;
};

class IButtonNotifications {
 public:
  virtual ~IButtonNotifications() = default;
  virtual void CreateNotification(const ButtonNotification& notification) = 0;
};

}  // namespace Mirvel::Location
