// MapStandIn: the map screen until the map subsystem builds it: shows and
// hides, "animates" a zoom for zoomSeconds, places one marker per station
// of the database and reports each step to the transcript.
// Owner: the main scene. Thread rules: main thread only.
#pragma once

#include <string>

#include "location/IMapController.h"
#include "engine/Component.h"
#include "engine/Scheduler.h"

namespace Mirvel::App {

class MapStandIn : public Engine::Component, public General::IMapController {
 public:
  double zoomSeconds = 1.0;

  void ShowMap(bool moveToUser, bool moveToUserAndStation) override;
  void HideMap() override;
  bool MapInitialized() const override { return initialized_; }
  bool HasMapCamera() const override { return true; }
  void SetMapCameraActive(bool active) override { cameraActive_ = active; }
  bool MapCameraActive() const { return cameraActive_; }
  void ZoomOnUserAndCurrentStation(General::CenterMapType type) override;
  void InitStationMarkersAndFindClosestStation(bool resetProgress, bool force) override;
  bool IsMapAnimating() const override { return animating_; }
  General::StationDisplayType GetStationDisplayType() const override { return displayType_; }
  void SetStationDisplayType(General::StationDisplayType type) override { displayType_ = type; }
  bool TouchStationMarker(const std::string& stationID) override;
  void ClearMapVisuals() override;
  void RedrawAt(double latitude, double longitude) override;

  bool Visible() const { return visible_; }
  int MarkerCount() const { return markers_; }

 private:
  bool initialized_ = false;
  bool visible_ = false;
  bool cameraActive_ = true;
  bool animating_ = false;
  int markers_ = 0;
  General::StationDisplayType displayType_ = General::StationDisplayType::All;
  Engine::ScheduleHandle zoomEnd_;
};

}  // namespace Mirvel::App
