// ContentManagerStandIn: tour progress until the location subsystem builds
// it: the current station and scene as the database assigns them, the
// station-changed event, and an empty table of visited stations. It is also
// the UI's current-station source.
// Owner: the main scene. Thread rules: main thread only.
#pragma once

#include <memory>

#include "app/ICurrentStation.h"
#include "data/IContentManager.h"
#include "engine/Component.h"
#include "frame/ITourProgress.h"
#include "ui/ICurrentStationSource.h"

namespace Mirvel::App {

class ContentManagerStandIn : public Engine::Component,
                              public General::ICurrentStation,
                              public Data::IContentManager,
                              public General::ITourProgress,
                              public UI::ICurrentStationSource {
 public:
  std::shared_ptr<Data::StationRecord> CurrentStation() const override { return currentStation_; }
  Engine::Event<>& OnCurrentStationChanged() override { return onCurrentStationChanged_; }
  void AssignCurrentStation(std::shared_ptr<Data::StationRecord> station) override { currentStation_ = std::move(station); }
  void AssignCurrentScene(std::shared_ptr<Data::SceneRecord> scene) override { currentScene_ = std::move(scene); }
  void ClearStationsVisitedDictionary() override {}
  // Makes the station current and raises the change event (none is ignored).
  void SetCurrentStation(std::shared_ptr<Data::StationRecord> station);

 private:
  std::shared_ptr<Data::StationRecord> currentStation_;
  std::shared_ptr<Data::SceneRecord> currentScene_;
  Engine::Event<> onCurrentStationChanged_;
};

}  // namespace Mirvel::App
