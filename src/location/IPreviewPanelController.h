// IPreviewPanelController: the station-entry gate (PreviewPanelController)
// as the app frame and the mode selector use it. ShowPreviewedStation enters
// the last previewed station (or refuses with its own toasts) and calls
// `done` exactly once. Thread rules: main thread only.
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
