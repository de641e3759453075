// StationScreens: the station preview panel with the one gate into a
// station, and what the station rows of the bottom sheet and the station
// markers ask of the app (StationEnvironment): tour progress, the location
// service, the marker set, the gate and the sheet. The gate's answers and
// hand-overs go to the transcript.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/WeakPtr.h"
#include "location/StationMarkerCollaborators.h"
#include "ui/IPoiStationRowsEnvironment.h"

namespace Mirvel::Data {
class DatabaseManager;
}
namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::Location {
class ContentManager;
class CurrentLocationManager;
class MapController;
class MapLocationService;
class PreviewPanelController;
class StationMarkerSet;
}  // namespace Mirvel::Location
namespace Mirvel::UI {
class PoiBehaviour;
}

namespace Mirvel::General {
class ModeSelector;
}

namespace Mirvel::App {

class StationEnvironment : public Engine::Component,
                           public UI::IPoiStationRowsEnvironment,
                           public Location::IStationMarkerEnvironment {
 public:
  Engine::WeakPtr<Location::ContentManager> contentManager;
  Engine::WeakPtr<Location::CurrentLocationManager> locationManager;
  Engine::WeakPtr<Location::MapLocationService> locationService;
  Engine::WeakPtr<Location::MapController> mapController;
  Engine::WeakPtr<Location::StationMarkerSet> markerSet;
  Engine::WeakPtr<Location::PreviewPanelController> preview;
  // The Go button's first stop: it offers the on-site or the home version of
  // a station that has both, else enters through the gate.
  Engine::WeakPtr<General::ModeSelector> modeSelector;
  Engine::WeakPtr<UI::PoiBehaviour> panel;
  std::function<Data::DatabaseManager*()> databaseManager;
  // Raised when the tour database changed; owned by whoever relays it.
  Engine::Event<>* databaseChanged = nullptr;

  // Station rows.
  StationPtr CurrentStation() const override;
  bool ManuallySelectedStation() const override;
  std::vector<StationPtr> DatabaseStations() const override;
  std::optional<std::string> DataRootLogin() const override;
  bool IsLocationPermissionDenied() const override;
  bool LocationServiceStarted() const override;
  glm::dvec2 CurrentPosition() const override;
  double DistanceToCurrentStation() const override;
  bool IsUserCloseEnoughForECA() const override;
  double GeoDistance(double latitude, double longitude, double otherLatitude, double otherLongitude) const override;
  std::string FormatDistance(double metres) const override;
  bool UseCloudAnchors() const override { return false; }
  std::optional<Data::GeoLocation> LastUserLocationForClosestStations() const override;
  bool HasStationMarkers() const override;
  bool SetActiveStationMarker(const std::string& stationID) override;
  void UpdateMarkerDurationText(const std::string& stationID) override;
  bool TouchStationMarker(const std::string& stationID) override;
  std::vector<StationPtr> GetOrderedStations(int number) override;
  void ShowPreviewedStation(StationPtr station) override;
  void ShowPanel(bool navBarContentOnly, bool navBarUpperPartOnly, float offset) override;
  void SendSelectStationFromNearbyListAnalytics(const Data::StationRecord& station) override;
  // There is no image service yet: every station shows the fallback picture.
  void GetThumbnail(const StationPtr& station, ThumbnailDone done) override;
  Engine::Event<>* CurrentStationChanged() override;
  Engine::Event<>* DatabaseChanged() override { return databaseChanged; }
  Engine::Event<glm::dvec2>* LocationChanged() override;

  // Station markers.
  bool IsPlacingStation() const override { return false; }
  bool IsAccessibilityModeEnabled() const override;  // HintScreens.cpp
  bool IsMiniMapVisible() const override { return false; }
  bool IsPreviewPanelVisible() const override;
  void SkipPreview(const std::shared_ptr<Data::StationRecord>& station) override;
  void ShowSheetNavigationBar(std::function<void(bool shown)> done) override;
  void CancelFirstStationNudge() override;  // HintScreens.cpp
};

// The preview panel as a hidden view under `canvas`.
Location::PreviewPanelController* BuildPreviewPanel(Engine::World& world, Engine::Node& canvas);
// The on-site / at-home choice above the preview, hidden until asked for;
// built once Global holds the content manager and the gate.
General::ModeSelector* BuildModeSelector(Engine::World& world, Engine::Node& canvas);

}  // namespace Mirvel::App
