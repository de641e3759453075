// IPreviewPanelController: the station-entry gate of the map subsystem.
// ShowPreviewedStation enters the last previewed station (or refuses with its
// own toasts) and calls `done` exactly once. Implemented by the map subsystem
// (a stand-in until then). Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>

namespace Mirvel::Data {
class StationRecord;
}

namespace Mirvel::General {

class IPreviewPanelController {
 public:
  virtual ~IPreviewPanelController() = default;
  virtual void ShowPreviewedStation(std::function<void(bool entered)> done) = 0;
  virtual void SetLastPreviewedStation(std::shared_ptr<Data::StationRecord> station) = 0;
};

}  // namespace Mirvel::General
