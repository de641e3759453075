/*
 * Moves the AR view to another station in two halves. The first half runs inside
 * SwitchStationContent: it checks the request, tears the old scenes down, sets the current station
 * and scene, and starts the build. The second half waits in a handler on the scene control's
 * initialized event and lifts the temporary holds on the panel, AR and the loading screen. The two
 * refusals come before the first change, so a refused call leaves everything as it was.
 */
#include "ar/calibration/StationContentSwitch.h"

#include <algorithm>
#include <vector>

#include "ar/calibration/ARCalibrationCollaborators.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "data/DatabaseManager.h"
#include "data/StationRecord.h"
#include "engine/Log.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "location/ContentManager.h"
#include "location/CurrentLocationManager.h"
#include "ui/IPointOfInterestPanel.h"

namespace Mirvel::ARCalibration {

std::shared_ptr<Data::StationRecord> FindStation(ARCalibrationManager& ar, const std::string& stationId) {
  // The database getter is an optional callable, so it is tested before it is called; without a
  // database no station is found.
  Data::DatabaseManager* db = ar.databaseManager ? ar.databaseManager() : nullptr;
  if (!db) return nullptr;
  for (const auto& station : db->stations())
    if (station && station->stationID == stationId) return station;
  return nullptr;
}

StationSwitchResult SwitchStationContent(ARCalibrationManager& ar, std::shared_ptr<Data::StationRecord> target,
                                         std::function<void()> onBuilt) {
  IARSceneControl* scenes = ar.arSceneControl.Get();
  Location::ContentManager* content = ar.contentManager.Get();
  if (scenes && scenes->AreARScenesInitializing()) {
    Engine::Log::Warning("Station content is already initializing");
    return StationSwitchResult::Initializing;
  }
  if (!target || !content) {
    Engine::Log::Warning("Station not found");
    return StationSwitchResult::NotFound;
  }
  StationSwitchResult result = StationSwitchResult::Started;
  const std::string current = content->currentStation ? content->currentStation->stationID.Text() : std::string();
  auto status = General::AppStatus::Instance();
  const bool sceneVisible = status && status->arState() == General::AppStatus::ARState::sceneVisible;
  // From "001" a target "003" is held back while "002" passes; from "002" each target is held back
  // until the scene is visible. With no current station the id is empty and neither half applies.
  if ((current == "001" && target->stationID != "002") || (current == "002" && !sceneVisible)) {
    Engine::Log::Info("Not allowed to switch to Cloud Anchor station before having calibrated for station 002");
    // The current station cannot be null here, because its id has just matched. The rest of the
    // function then runs as for a normal switch.
    target = content->currentStation;
    result = StationSwitchResult::Guarded;
  }
  auto settings = General::ActiveProjectConfiguration::Current();
  if (settings) settings->loadingScreenForceManualHiding = true;
  General::IPointOfInterestPanel* panel = ar.poiPanel.Get();
  if (panel) {
    panel->SetDontAllowShowing(true);
    panel->Hide(true, {});
  }
  ar.SetAREnabled(false);
  if (scenes) scenes->DeleteAllScenes();
  if (scenes) {
    // The handler holds its own token so that it can unsubscribe itself. It subscribes before the
    // build is started below, so even a build that finishes at once is noticed.
    auto token = std::make_shared<Engine::EventToken>();
    *token = scenes->OnARScenesInitialized().Subscribe(
        [weak = ar.Weak<ARCalibrationManager>(), token, onBuilt = std::move(onBuilt)] {
          // One shot: without this, each later build would run this handler and its onBuilt again.
          token->Remove();
          ARCalibrationManager* a = weak.Get();
          if (!a) return;
          if (General::IPointOfInterestPanel* p = a->poiPanel.Get()) p->SetDontAllowShowing(false);
          a->SetAREnabled(true);
          if (auto s = General::ActiveProjectConfiguration::Current()) s->loadingScreenForceManualHiding = false;
          if (onBuilt) onBuilt();
        });
  }
  // The map, on its own with AR off, makes the tour's next unlocked station
  // current: the target is unlocked, or the switch would not hold.
  if (target) {
    std::vector<std::int32_t> unlocked = content->UnlockedStationsList();
    // Added only when missing, which keeps repeated switches from putting the same id in the list
    // twice.
    if (std::find(unlocked.begin(), unlocked.end(), target->stationIDInt) == unlocked.end()) {
      unlocked.push_back(target->stationIDInt);
      content->SetUnlockedStationsList(std::move(unlocked));
    }
  }
  content->SetCurrentStation(target, true);
  // A station without scenes makes the current scene null.
  content->SetCurrentScene(target && !target->scenes.empty() ? target->scenes.front() : nullptr, false, true);
  if (scenes) {
    Location::CurrentLocationManager* location = ar.currentLocationManager.Get();
    scenes->InitializeARContentForCurrentStation(location ? location->lastGlobalLatitude : 0.0,
                                                 location ? location->lastGlobalLongitude : 0.0,
                                                 settings && settings->ignoreMemoryChecks);
  }
  return result;
}

}  // namespace Mirvel::ARCalibration
