// PreviewPanelStandIn: the station-entry gate until the map subsystem builds
// it: enters the last previewed station without checks, writing it to the
// transcript, and answers in the next frame.
// Owner: the main scene. Thread rules: main thread only.
#pragma once

#include <memory>

#include "app/IPreviewPanelController.h"
#include "engine/Component.h"

namespace Mirvel::App {

class PreviewPanelStandIn : public Engine::Component, public General::IPreviewPanelController {
 public:
  void ShowPreviewedStation(std::function<void(bool entered)> done) override;
  void SetLastPreviewedStation(std::shared_ptr<Data::StationRecord> station) override {
    lastPreviewedStation = std::move(station);
  }
  std::shared_ptr<Data::StationRecord> lastPreviewedStation;
  int EnterCount() const { return enters_; }

 private:
  int enters_ = 0;
};

}  // namespace Mirvel::App
