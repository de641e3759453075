// ContentManager: tour progress. The one place that knows the current tour,
// station and scene, and how far the visitor has come: the stations finished
// in this installation (`stationsVisited`, saved at quit) and, per user, the
// unlocked and the finished station ids (saved at once in the player
// preferences). It closes a station when AR is closed (CloseARMsg): a
// calibrated station counts as finished, the following stations are
// unlocked, analytics are recorded, the end-of-tour popup may show, and 1.25 s
// later the next station becomes current when the configuration advances
// progress.
//
// A plain component of the main scene, alive for the run. The scene builder
// sets its collaborators (ContentManagerCollaborators.h) as weak handles and
// `databaseManager`; each step whose collaborator is missing does nothing.
// Stored values that do not parse read as empty (logged), never as a fault;
// clearing a list or the dictionary is stored too ("[]", "{}").
// Thread rules: main thread only; the delayed advance runs on the world's
// scheduler and dies with the component.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/IContentManager.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "frame/ICurrentContent.h"
#include "frame/ITourProgress.h"
#include "location/ContentManagerCollaborators.h"
#include "location/ICurrentStation.h"
#include "location/IStationMarkers.h"
#include "location/LocationCollaborators.h"
#include "location/StationIdIndex.h"
#include "location/StationMarkerCollaborators.h"
#include "ui/ICurrentStationSource.h"

namespace Mirvel::Data {
class DatabaseManager;
class ILoginState;
class TourRecord;
}  // namespace Mirvel::Data

namespace Mirvel::Location {

namespace internal {
class IdSet;
}

class CurrentLocationManager;

class ContentManager : public Engine::Component,
                       public General::ICurrentStation,
                       public Data::IContentManager,
                       public General::ITourProgress,
                       public General::ICurrentContent,
                       public UI::ICurrentStationSource,
                       public ILocationTourContent,
                       public IStationMarkerContent,
                       public IMarkerTourProgress {
 public:
  // Player-preference keys; stored installations rely on these exact names
  // (the "visitedStationsList_" key holds the unlocked ids and the
  // "unlockedButNotVisitedStations_" key the finished ones).
  static constexpr const char* kStationsVisitedKey = "stationsVisited";
  static constexpr const char* kUnlockedListKeyPrefix = "visitedStationsList_";
  static constexpr const char* kVisitedListKeyPrefix = "unlockedButNotVisitedStations_";
  static constexpr const char* kResetTourProgressKey = "reset_tour_progress";
  static constexpr const char* kGuestUser = "guest";
  static constexpr double kAdvanceDelaySeconds = 1.25;
  static constexpr float kPlaneDetectionSeconds = 5.0f;
  // The project whose scene selector closes AR without marking the station finished.
  static constexpr const char* kProjectWithoutSelectorFinish = "Kelverdune";

  using StationPtr = std::shared_ptr<Data::StationRecord>;
  using ScenePtr = std::shared_ptr<Data::SceneRecord>;
  using TourPtr = std::shared_ptr<Data::TourRecord>;
  // Station id text -> finished; keeps insertion order, as it is stored.
  using VisitedDictionary = nlohmann::ordered_map<std::string, bool>;

  // Collaborators, set by the scene builder.
  Engine::WeakPtr<IProgressMap> mapController;
  Engine::WeakPtr<IProgressPreviewPanel> previewPanelController;
  Engine::WeakPtr<IProgressAR> arCalibrationManager;
  Engine::WeakPtr<IProgressScenes> arSceneManager;
  Engine::WeakPtr<IProgressPrompts> prompts;
  Engine::WeakPtr<IProgressGuideTools> guideTools;
  Engine::WeakPtr<CurrentLocationManager> currentLocationManager;
  Engine::WeakPtr<Data::ILoginState> loginState;
  // The database manager, asked each time (the composition root makes it
  // when it wakes, after this component).
  std::function<Data::DatabaseManager*()> databaseManager;

  ScenePtr currentScene;
  StationPtr currentStation;
  bool currentStationFinished = false;
  TourPtr currentTour;
  std::string lastSelectedStationNr = "0";
  bool manuallySelectedStation = false;
  Engine::Event<> OnCurrentSceneChanged;
  Engine::Event<const StationPtr&> OnCurrentStationFinished;
  // Raised when the tour's last station is finished, popup or not: the end of the tour.
  Engine::Event<const StationPtr&> OnTourFinished;
  VisitedDictionary stationsVisited;
  // Raised whenever a different station (or none) becomes current, by any
  // path, also the silent ones (database changes, plain assignment); for
  // observers such as the host's transcript. OnCurrentStationChanged keeps
  // its own rule (only when asked for).
  Engine::Event<const StationPtr&> OnCurrentStationUpdated;

  // ICurrentStation, UI::ICurrentStationSource, ILocationTourContent, IStationMarkerContent.
  StationPtr CurrentStation() const override { return currentStation; }
  Engine::Event<>& OnCurrentStationChanged() override { return onCurrentStationChanged_; }
  // ILocationTourContent.
  ScenePtr CurrentScene() const override { return currentScene; }
  bool HasUnlockedStations() override { return !UnlockedStationsList().empty(); }
  // Data::IContentManager: plain assignment, no events.
  void AssignCurrentStation(StationPtr station) override;
  void AssignCurrentScene(ScenePtr scene) override { currentScene = std::move(scene); }
  // General::ITourProgress.
  void ClearStationsVisitedDictionary() override;
  // General::ICurrentContent.
  std::string CurrentSceneId() const override;
  std::string CurrentStationId() const override;

  // Null is ignored; the current id again changes nothing and raises nothing.
  void SetCurrentStation(StationPtr station, bool invokeStationChangedEvent = true) override;
  // Null is ignored; the current id again is ignored unless forceSet.
  void SetCurrentScene(ScenePtr scene, bool forceSet = false, bool invokeSceneChangedEvent = true) override;
  void SetCurrentStationForCurrentScene();
  // Next or previous scene of the current station, wrapping; inactive scenes
  // are not skipped. Without a current scene in the station's list, next is
  // its first scene (previous keeps the scene, which closes AR).
  void SetNextScene(bool next);
  StationPtr GetNextStationWithinTours(const std::vector<TourPtr>& tours, bool next) const;
  bool isCurrentStationUsingFreePlacement() const;

  // Read from the preferences on first use (and after a database change).
  std::vector<std::int32_t>& UnlockedStationsList();
  std::vector<std::int32_t>& VisitedStationsList();
  // Replace the list and store it at once ("[]" for an empty list).
  void SetUnlockedStationsList(std::vector<std::int32_t> list);
  void SetVisitedStationsList(std::vector<std::int32_t> list);
  // Store the list, when it has been read or set, under its key.
  void SaveUnlockedStations();
  void SaveVisitedStations();
  void UpdateVisibleStationsList();
  void UpdateStationMarkersStates(bool gotoNextStation) override;
  bool ManuallySelectedStation() const override { return manuallySelectedStation; }
  void SetManuallySelectedStation(bool manually) override { manuallySelectedStation = manually; }
  bool IsStationUnlocked(std::int32_t stationIDInt) override;
  void AdvanceStationProgress();
  void OnCloseAR();
  // ResetStationsVisitedMsg: the dictionary emptied, the markers updated.
  void OnResetStationsVisited();

  // The scene selector's next button on the last scene marks the station
  // finished before closing AR, except in one configured project.
  static bool SceneSelectorMarksStationFinished(const std::string& projectName);

  // The user suffix of the per-user keys: the signed-in e-mail, else the
  // loaded database's login, else "guest".
  std::string UserSuffix() const;
  // The stored forms: a compact JSON array of ints, a JSON object of id -> bool.
  static std::string ListToText(const std::vector<std::int32_t>& list);
  static std::string DictionaryToText(const VisitedDictionary& dictionary);
  // None when the text is not of that form (an empty text reads as empty).
  static std::optional<std::vector<std::int32_t>> ListFromText(const std::string& text);
  static std::optional<VisitedDictionary> DictionaryFromText(const std::string& text);

 protected:
  void Awake() override;
  void Start() override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

 private:
  std::vector<std::int32_t>& ReadList(std::optional<std::vector<std::int32_t>>& list, const char* prefix);
  void SaveList(const std::optional<std::vector<std::int32_t>>& list, const char* prefix);
  void FinishStation();
  void CloseAR();
  void ScheduleAdvance();
  void AdvanceAfterDelay();
  void OnDatabaseChanged();
  void SetCurrent(StationPtr station);
  bool AREnabled() const;
  void SetAREnabled(bool enabled);
  void ZoomMap();
  void SendAnalytics(const std::string& name, const std::string& value);
  void SaveStationsVisited();
  Data::DatabaseManager* Database() const;
  const std::vector<StationPtr>* Stations() const;
  int PositionOf(const StationPtr& station) const;

  std::optional<std::vector<std::int32_t>> _visitedStationsList;
  std::optional<std::vector<std::int32_t>> _unlockedStationsList;
  // Answers IsStationUnlocked for every marker without a search per marker.
  // Whoever takes the list through UnlockedStationsList() may change it, so
  // that (and every setter) starts a new generation and the set is rebuilt
  // on the next question; growth and shrinking are followed by the set itself.
  std::shared_ptr<internal::IdSet> unlockedLookup_;
  std::uint64_t unlockedGeneration_ = 0;
  std::uint64_t unlockedLookupGeneration_ = ~std::uint64_t{0};
  Engine::Event<> onCurrentStationChanged_;
  bool resetRequestedAtStart_ = false;
  // The dictionary was emptied in this run: the quit stores "{}".
  bool stationsVisitedCleared_ = false;
  bool databaseSubscribed_ = false;
  Engine::EventToken databaseToken_;
  Engine::EventToken arToken_;
  // The station list's first index by id, as the last progress pass saw it.
  StationIdIndex stationIds_;
};

}  // namespace Mirvel::Location
