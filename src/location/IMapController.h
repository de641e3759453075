// IMapController: the map screen of the location and map subsystem as the
// composition root drives it: showing and hiding the map, zooming on the
// user and the current station, placing the station markers, which stations
// are shown, and the clean-up of its visuals on low memory.
// Implemented by Location::MapController.
// Thread rules: main thread only.
#pragma once

#include <string>

#include "frame/StationDisplayType.h"
#include "location/CenterMapType.h"

namespace Mirvel::UI {
class TranslucentImageSource;
}

namespace Mirvel::General {

class IMapController {
 public:
  virtual ~IMapController() = default;
  virtual void ShowMap(bool moveToUser, bool moveToUserAndStation) = 0;
  virtual void HideMap() = 0;
  virtual bool MapInitialized() const = 0;
  virtual bool HasMapCamera() const = 0;
  // The blur source on the map camera; nullptr without a camera or source.
  virtual UI::TranslucentImageSource* MapCameraBlurSource() const = 0;
  virtual void SetMapCameraActive(bool active) = 0;
  virtual void ZoomOnUserAndCurrentStation(CenterMapType type) = 0;
  virtual void InitStationMarkersAndFindClosestStation(bool resetProgress, bool force) = 0;
  virtual bool IsMapAnimating() const = 0;
  virtual StationDisplayType GetStationDisplayType() const = 0;
  virtual void SetStationDisplayType(StationDisplayType type) = 0;
  // Touches the marker of the station (selected even if hidden); false when
  // no marker shows that station.
  virtual bool TouchStationMarker(const std::string& stationID) = 0;
  virtual void ClearMapVisuals() = 0;
  // Redraws the map centred there, keeping the zoom.
  virtual void RedrawAt(double latitude, double longitude) = 0;
};

}  // namespace Mirvel::General
