/*
 * Keeps the current tour, station and scene, and records which stations are unlocked, visited and
 * finished. Finished stations live in the stationsVisited dictionary, read in Start and written at
 * quit, while the unlocked and visited lists are stored per user, read on first use and cached.
 * Closing AR drives progress: OnCloseAR leads to CloseAR, which finishes a calibrated station, and
 * AdvanceStationProgress then schedules the move to the next one. A database change drops the
 * cached lists and swaps the held records for their counterparts in the new data. Map, AR, prompts
 * and guide tools are reached through handles that may be empty, so the steps that need them are
 * skipped when they are.
 */
#include "location/ContentManager.h"

#include <algorithm>
#include <limits>
#include <functional>
#include <string_view>

#include "data/Access.h"
#include "data/DatabaseManager.h"
#include "data/ILoginState.h"
#include "data/Personas.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/TourRecord.h"
#include "data/UserManager.h"
#include "engine/InputNesting.h"
#include "engine/JsonNumber.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/IARSwitch.h"
#include "frame/IAnalytics.h"
#include "frame/ITermTranslator.h"
#include "frame/Logger.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "location/CurrentLocationManager.h"
#include "frame/WebLinks.h"

namespace Mirvel::Location {

namespace {

using General::Logger;
using MessageBus::MessageHandler;
using MessageBus::Messages;

// May be null, so callers test the pointer before reading a setting. The shared pointer keeps the
// configuration alive while a method works with it.
std::shared_ptr<General::ProjectConfiguration> Settings() { return General::ActiveProjectConfiguration::Current(); }

template <class T>
bool PersonaIs() {
  // A cast of a null persona gives null, so having no persona counts as not being T. Classes
  // derived from T match as well.
  return dynamic_cast<T*>(Data::UserManager::CurrentPersona().get()) != nullptr;
}

// A null first argument matches nothing, not even another null, so empty entries in a station list
// are never taken for the current station.
bool SameStation(const Data::StationRecord* a, const Data::StationRecord* b) { return a && a->Equals(b); }

bool Contains(const std::vector<std::int32_t>& list, std::int32_t id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}


// The first station in `stations` that `take` accepts.
template <class F>
std::shared_ptr<Data::StationRecord> FirstWhere(const std::vector<std::shared_ptr<Data::StationRecord>>& stations,
                                                F take) {
  for (const auto& s : stations)
    if (s && take(*s)) return s;
  return nullptr;
}

std::shared_ptr<Data::SceneRecord> FirstActiveScene(const Data::StationRecord& station) {
  for (const auto& scene : station.scenes)
    if (scene && scene->active) return scene;
  return nullptr;
}

}  // namespace

namespace internal {

// Membership in a progress list, through a set once the list is long: a
// bitmap over the ids' range when they lie close together (as station ids
// do), else a flat open-addressing table. The set follows the list when it
// grows or shrinks.
class IdSet {
 public:
  // The set is rebuilt when the list's length differs from the one it was built from, so appending
  // is noticed but replacing entries at equal length is not. After such a change the owner has to
  // start a new IdSet, which IsStationUnlocked does through the generation counter.
  bool Contains(const std::vector<std::int32_t>& list, std::int32_t id) {
    if (list.size() < kLinearUpTo) return std::find(list.begin(), list.end(), id) != list.end();
    if (!built_ || builtFrom_ != list.size()) Build(list);
    if (!bits_.empty()) {
      // The subtraction is done in 64 bits because two 32-bit ids can lie further apart than an
      // int32 holds. With low_ = 100, id 170 gives 70, which is bit 6 of word 1, and id 99 gives
      // -1 and is rejected before it could index the bitmap.
      const std::int64_t at = std::int64_t{id} - low_;
      if (at < 0 || at >= static_cast<std::int64_t>(bits_.size()) * 64) return false;
      return bits_[static_cast<std::size_t>(at) / 64] >> (at % 64) & 1u;
    }
    // Linear probing: start at the id's hash slot and walk on, wrapping through the mask. The walk
    // ends because Build leaves at least half the slots empty, so an absent id meets an empty one.
    for (std::size_t i = Slot(id);; i = (i + 1) & mask_) {
      if (slots_[i] == kEmpty) return false;
      if (slots_[i] == id) return true;
    }
  }

 private:
  static constexpr std::size_t kLinearUpTo = 32;
  // Lies outside the int32 range, which is why slots are 64 bits wide: no id, negative ones
  // included, can be mistaken for an empty slot.
  static constexpr std::int64_t kEmpty = std::numeric_limits<std::int64_t>::min();
  // Needs a non-empty list, since it dereferences the smallest and largest entry; Contains calls
  // it only from kLinearUpTo entries on.
  void Build(const std::vector<std::int32_t>& list) {
    builtFrom_ = list.size();
    built_ = true;
    const auto [low, high] = std::minmax_element(list.begin(), list.end());
    const std::int64_t span = std::int64_t{*high} - *low + 1;
    bits_.clear();
    slots_.clear();
    // The bitmap is chosen while it needs no more than one 64-bit word per list entry. For 40 ids
    // the limit is a span of 2560: ids 1 to 40 fit in one word, whereas 40 ids spread over
    // millions go to the hash table.
    if (span <= static_cast<std::int64_t>(list.size()) * 64) {
      low_ = *low;
      bits_.assign(static_cast<std::size_t>((span + 63) / 64), 0);
      for (std::int32_t id : list) {
        const std::int64_t at = std::int64_t{id} - low_;
        bits_[static_cast<std::size_t>(at) / 64] |= std::uint64_t{1} << (at % 64);
      }
      return;
    }
    // Starts at 16 slots and doubles until there are at least twice as many slots as entries. For
    // 40 ids that means 128 slots and a shift of 57. The size stays a power of two, which the mask
    // and the shift in Slot both rely on.
    shift_ = 64 - 4;
    while ((std::size_t{1} << (64 - shift_)) < list.size() * 2) --shift_;
    slots_.assign(std::size_t{1} << (64 - shift_), kEmpty);
    mask_ = slots_.size() - 1;
    for (std::int32_t id : list)
      for (std::size_t i = Slot(id);; i = (i + 1) & mask_) {
        // A repeated id ends at the slot it already has, so lists with duplicates, which
        // FinishStation can produce, take no extra room.
        if (slots_[i] == id) break;
        if (slots_[i] == kEmpty) {
          slots_[i] = id;
          break;
        }
      }
  }
  std::size_t Slot(std::int32_t id) const {
    // Multiplicative hashing: the top bits of the product pick the slot, so the shift must match
    // the table size set in Build. Going through uint32 first keeps a negative id from being
    // sign-extended.
    return static_cast<std::size_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) * 0x9E3779B97F4A7C15ull) >>
                                    shift_);
  }
  std::vector<std::uint64_t> bits_;
  std::int64_t low_ = 0;
  std::vector<std::int64_t> slots_;
  std::size_t mask_ = 0;
  int shift_ = 60;
  std::size_t builtFrom_ = 0;
  bool built_ = false;
};

}  // namespace internal

// ---- stored forms -------------------------------------------------------

std::string ContentManager::ListToText(const std::vector<std::int32_t>& list) {
  return nlohmann::json(list).dump();
}

std::string ContentManager::DictionaryToText(const VisitedDictionary& dictionary) {
  // An ordered object keeps the ids in the order the dictionary yields them, where a plain json
  // object would sort them by key.
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const auto& [id, visited] : dictionary) object[id] = visited;
  return object.dump();
}

// Separates nothing stored from something unreadable: empty text gives an empty list, while broken
// JSON, a non-array or a single entry that does not fit an int32 gives nullopt for the whole text.
// No partial list is returned.
std::optional<std::vector<std::int32_t>> ContentManager::ListFromText(const std::string& text) {
  if (text.empty()) return std::vector<std::int32_t>{};
  // The nesting depth is checked before parsing, so deeply nested text is turned away without
  // being handed to the parser.
  if (!Engine::JsonNestingWithin(text)) return std::nullopt;
  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_array()) return std::nullopt;
  std::vector<std::int32_t> list;
  list.reserve(parsed.size());
  for (const auto& item : parsed) {
    std::int32_t value = 0;
    if (Engine::FitJsonNumber(item, value) != Engine::NumberFit::Fits) return std::nullopt;
    list.push_back(value);
  }
  return list;
}

std::optional<ContentManager::VisitedDictionary> ContentManager::DictionaryFromText(const std::string& text) {
  if (text.empty()) return VisitedDictionary{};
  if (!Engine::JsonNestingWithin(text)) return std::nullopt;
  const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  VisitedDictionary dictionary;
  for (const auto& [id, value] : parsed.items()) {
    // One value that is not a boolean rejects the whole object: {"a":true,"b":1} yields nullopt
    // rather than a dictionary with just "a".
    if (!value.is_boolean()) return std::nullopt;
    dictionary[id] = value.get<bool>();
  }
  return dictionary;
}

bool ContentManager::SceneSelectorMarksStationFinished(const std::string& projectName) {
  return projectName != kProjectWithoutSelectorFinish;
}

// ---- lifecycle ----------------------------------------------------------

void ContentManager::Awake() {
  // Read before the app status clears the flag in its own start.
  resetRequestedAtStart_ = GetWorld().Prefs().GetInt(kResetTourProgressKey, 0) != 0;
  // Each Bind here needs the same Bind in OnDestroy, because the listeners are removed by an equal
  // handler and not by a token.
  auto& bus = Messages::Of(GetWorld());
  bus.Get<MessageBus::CloseARMsg>().AddListener(MessageHandler<>::Bind<&ContentManager::OnCloseAR>(this));
  bus.Get<MessageBus::ResetStationsVisitedMsg>().AddListener(
      MessageHandler<>::Bind<&ContentManager::OnResetStationsVisited>(this));
  Listen(OnCurrentSceneChanged, [this] {
    if (IProgressGuideTools* tools = guideTools.Get()) tools->OnSceneChangedForEditor();
  });
}

// Restores the finished stations unless a reset was requested, then connects to AR and the
// database. The dictionary is restored before OnDatabaseChanged can run, so listeners it triggers
// already see the stored progress.
void ContentManager::Start() {
  Engine::PlayerPreferences& prefs = GetWorld().Prefs();
  if (!resetRequestedAtStart_ && prefs.HasKey(kStationsVisitedKey)) {
    if (auto stored = DictionaryFromText(prefs.GetString(kStationsVisitedKey))) {
      stationsVisited = std::move(*stored);
    } else {
      Engine::Log::Warning(std::string("the stored \"") + kStationsVisitedKey +
                           "\" is no JSON object of station ids to true; starting with no finished stations");
    }
  }
  if (General::IARSwitch* ar = General::IARSwitch::Registered())
    arToken_ = ar->OnARChanged().Subscribe([this](bool on) {
      // Switching AR on ends a manual choice of station, so the marker pass goes back to
      // highlighting by progress.
      if (on) manuallySelectedStation = false;
    });
  if (Data::DatabaseManager* db = Database()) {
    databaseToken_ = db->OnDatabaseChanged.Subscribe([this] { OnDatabaseChanged(); });
    databaseSubscribed_ = true;
    // The start-up load ran before this component could listen.
    if (db->isLoaded()) {
      auto& tours = db->tours();
      // The front tour is taken whether or not it is active. OnDatabaseChanged then keeps it by
      // its tourID and looks for an active tour only when currentTour is null.
      if (!tours.empty()) currentTour = tours.front();
      OnDatabaseChanged();
    }
  }
}

void ContentManager::OnApplicationQuit() { SaveStationsVisited(); }

void ContentManager::OnDestroy() {
  auto& bus = Messages::Of(GetWorld());
  bus.Get<MessageBus::CloseARMsg>().RemoveListener(MessageHandler<>::Bind<&ContentManager::OnCloseAR>(this));
  bus.Get<MessageBus::ResetStationsVisitedMsg>().RemoveListener(
      MessageHandler<>::Bind<&ContentManager::OnResetStationsVisited>(this));
  databaseToken_.Remove();
  arToken_.Remove();
}

// Text that Start could not read also survives a run without progress: the dictionary is then
// empty but was not cleared, so the stored value is left untouched.
void ContentManager::SaveStationsVisited() {
  // Empty is stored only when it was emptied here, so a reset outlives the run.
  if (stationsVisited.empty() && !stationsVisitedCleared_) return;
  Engine::PlayerPreferences& prefs = GetWorld().Prefs();
  prefs.SetString(kStationsVisitedKey, DictionaryToText(stationsVisited));
  prefs.Save();
}

void ContentManager::OnResetStationsVisited() {
  ClearStationsVisitedDictionary();
  UpdateStationMarkersStates(false);
}

void ContentManager::ClearStationsVisitedDictionary() {
  stationsVisited.clear();
  stationsVisitedCleared_ = true;
}

// ---- current station and scene -----------------------------------------

std::string ContentManager::CurrentSceneId() const {
  return currentScene ? currentScene->sceneID.Text() : std::string();
}
std::string ContentManager::CurrentStationId() const {
  return currentStation ? currentStation->stationID.Text() : std::string();
}

// Takes over the new pointer even when it stands for the same station, so that a reloaded record
// replaces the old one, but raises the event only for a real change. Two nulls count as equal;
// going from a station to null counts as a change and is announced.
void ContentManager::SetCurrent(StationPtr station) {
  const bool changed = !(station == currentStation || (station && SameStation(station.get(), currentStation.get())));
  currentStation = std::move(station);
  if (changed) OnCurrentStationUpdated.Raise(currentStation);
}

// Accepts null and skips what SetCurrentStation does besides: no AR reset, no preview or map
// update, and currentStationFinished keeps its value.
void ContentManager::AssignCurrentStation(StationPtr station) { SetCurrent(std::move(station)); }

// Setting the station that is already current does nothing beyond a log line, so
// currentStationFinished is not cleared. For a new one OnCurrentStationUpdated comes first, from
// SetCurrent, and onCurrentStationChanged_ last, once preview and map know the station.
void ContentManager::SetCurrentStation(StationPtr station, bool invokeStationChangedEvent) {
  if (!station) return;
  if (currentStation && currentStation->stationID == station->stationID) {
    Logger::LogToUI(Logger::LogType::Scenes, "current station is already set to " + station->stationID);
    return;
  }
  Logger::LogToUI(Logger::LogType::Scenes, "setting current station to " + station->stationID);
  // Skipped for the first station, as there is no earlier station whose world map state would have
  // to go.
  if (currentStation)
    if (IProgressAR* ar = arCalibrationManager.Get()) ar->ResetWorldMapState();
  SetCurrent(station);
  currentStationFinished = false;
  if (IProgressPreviewPanel* preview = previewPanelController.Get()) preview->SetLastPreviewedStation(station);
  if (IProgressMap* map = mapController.Get()) map->SetCurrentStationMarker(station->stationID);
  Logger::LogToUI(Logger::LogType::StationID, station->stationID);
  if (invokeStationChangedEvent) onCurrentStationChanged_.Raise();
}

// Setting the same scene again stops after the log line unless forceSet is given. Otherwise map,
// AR content, calibration and danger notice are brought in line with the scene before
// OnCurrentSceneChanged is raised, so listeners find them updated. Passing false for
// invokeSceneChangedEvent still does all of that work.
void ContentManager::SetCurrentScene(ScenePtr scene, bool forceSet, bool invokeSceneChangedEvent) {
  if (!scene) return;
  Logger::LogToUI(Logger::LogType::SceneID, scene->sceneID);
  if (currentScene && currentScene->sceneID == scene->sceneID && !forceSet) return;
  ScenePtr previous = currentScene;
  currentScene = scene;
  Logger::LogFormatToUI(Logger::LogType::Scenes, "setting current scene to {0}", {scene->sceneID.Text()});

  if (IProgressMap* map = mapController.Get()) map->UpdateCurrentSceneGeoDist();
  if (CurrentLocationManager* location = currentLocationManager.Get()) location->arWasClosedManually = false;

  IProgressAR* ar = arCalibrationManager.Get();
  General::AppStatus* status = General::AppStatus::Instance();
  // Scene objects are touched only while the AR view is showing and calibrated. The new scene's
  // object is looked up first, then the previous root is hidden unless its record asks to stay
  // visible.
  if (AREnabled() && ar && ar->IsCalibrated() && status &&
      status->appUIState() == General::AppStatus::AppUIState::AR) {
    if (IProgressScenes* scenes = arSceneManager.Get()) {
      scenes->FindCurrentSceneGO();
      if (previous && !previous->keepVisible) scenes->HideSceneRoot(previous->sceneID);
    }
  }

  // The first station that lists this scene, whether active or not; it stays null when no station
  // does or no data is loaded.
  StationPtr sceneStation;
  if (const auto* stations = Stations())
    sceneStation = FirstWhere(*stations, [&](const Data::StationRecord& s) {
      return std::any_of(s.scenes.begin(), s.scenes.end(),
                         [&](const ScenePtr& candidate) { return candidate && candidate->Equals(scene.get()); });
    });
  // A matched world map belongs to the current station. If the new scene lies in another station,
  // or in none, that calibration no longer applies and AR is switched off.
  auto settings = Settings();
  if (settings && settings->useWorldmapsForCalibration && ar && ar->IsWorldmapMatched() && currentStation &&
      !currentStation->stationID.empty() && (!sceneStation || sceneStation->stationID != currentStation->stationID)) {
    Logger::LogToUI(Logger::LogType::Logic, "station/worldmap of current scene has changed or distance too high, resetting AR");
    SetAREnabled(false);
  }
  IProgressMap* map = mapController.Get();
  if (sceneStation && map) map->SetCurrentStationVector2d({sceneStation->latitude, sceneStation->longitude});
  if (map) map->UpdateClosestSceneButton(*scene, CurrentLocationManager::FormatDistance(map->CurrentSceneDist()));

  if (IProgressPrompts* p = prompts.Get()) {
    // AR is asked about again here because the world map step above may just have switched it off;
    // without AR the danger notice is reset, not shown.
    if (scene->hasPossibleDangers && AREnabled())
      p->ShowDangerNotification(General::ITermTranslator::Translate("Notification.PossibleDangers"));
    else
      p->ResetNotification();
  }
  if (invokeSceneChangedEvent) OnCurrentSceneChanged.Raise();
}

void ContentManager::SetCurrentStationForCurrentScene() {
  const auto* stations = Stations();
  if (!stations || !currentScene) return;
  StationPtr station = FirstWhere(*stations, [&](const Data::StationRecord& s) {
    return s.active && std::any_of(s.scenes.begin(), s.scenes.end(), [&](const ScenePtr& candidate) {
             return candidate && candidate->Equals(currentScene.get());
           });
  });
  // When no active station holds the scene, the current station is left as it is.
  if (station) SetCurrentStation(station, true);
}

void ContentManager::SetNextScene(bool next) {
  if (!currentStation) return;
  const auto& scenes = currentStation->scenes;
  auto it = std::find_if(scenes.begin(), scenes.end(),
                         [&](const ScenePtr& s) { return s && currentScene && s->Equals(currentScene.get()); });
  // Stepping back while the current scene is not in this station keeps that scene; it then counts
  // as outside the station further down.
  ScenePtr target = currentScene;
  if (it != scenes.end()) {
    const std::size_t i = static_cast<std::size_t>(it - scenes.begin());
    const std::size_t n = scenes.size();
    // Wraps at both ends. With three scenes, next from index 2 gives 0, and previous from index 0
    // gives (0 + 3 - 1) % 3 = 2; adding n first keeps the unsigned index from running below zero.
    target = scenes[next ? (i + 1) % n : (i + n - 1) % n];
  } else if (next && !scenes.empty()) {
    // No current scene of this station: the next one is its first.
    target = scenes.front();
  }
  if (!target) return;
  SetCurrentScene(target, false, true);
  IProgressAR* ar = arCalibrationManager.Get();
  if (ar) ar->EnablePlaneDetectionTemporarily(kPlaneDetectionSeconds);
  const bool inStation = std::any_of(scenes.begin(), scenes.end(),
                                     [&](const ScenePtr& s) { return s && s->Equals(currentScene.get()); });
  // A persona without map access stays in AR even when the scene is outside the station, since
  // there is no map to send it to. Others leave AR, which is noted as a manual close, and get the
  // map zoomed.
  if (inStation || !Data::UserManager::CurrentPersona()->Can(Data::Access::Map)) {
    if (IProgressScenes* s = arSceneManager.Get()) s->InitializeContentForCurrentScene();
  } else {
    SetAREnabled(false);
    if (CurrentLocationManager* location = currentLocationManager.Get()) location->arWasClosedManually = true;
    ZoomMap();
  }
}

bool ContentManager::isCurrentStationUsingFreePlacement() const {
  return currentStation && currentStation->calibrationMode == Data::CalibrationMode::FreePlacement;
}

// ---- next station within tours -----------------------------------------

ContentManager::StationPtr ContentManager::GetNextStationWithinTours(const std::vector<TourPtr>& tours,
                                                                     bool next) const {
  // The two directions follow different rules. Forward looks for a station not yet finished, first
  // in this tour and then in the next active one; backward steps to the neighbour and ignores
  // whether it is finished. The result may be null, and currentStation is not changed here.
  if (!currentStation || tours.empty()) {
    Logger::LogToUI(Logger::LogType::Logic, "error getting next/prev station in tour, no current station set");
    return nullptr;
  }
  auto none = [] {
    Logger::LogToUI(Logger::LogType::Logic, "no active station within an active tour found!");
    return StationPtr();
  };
  // Open means active and not finished. An id missing from stationsVisited and one stored as false
  // both count as not finished.
  auto isOpen = [this](const StationPtr& s) {
    if (!s || !s->active) return false;
    auto it = stationsVisited.find(s->stationID);
    return it == stationsVisited.end() || !it->second;
  };
  auto firstActive = [](const Data::TourRecord& tour) -> StationPtr {
    for (const auto& s : tour.stations)
      if (s && s->active) return s;
    return nullptr;
  };
  auto lastActive = [](const Data::TourRecord& tour) -> StationPtr {
    for (auto it = tour.stations.rbegin(); it != tour.stations.rend(); ++it)
      if (*it && (*it)->active) return *it;
    return nullptr;
  };
  const StationPtr current = currentStation;
  auto holdsCurrent = [&](const TourPtr& t) {
    return t && t->active && std::any_of(t->stations.begin(), t->stations.end(),
                                         [&](const StationPtr& s) { return SameStation(s.get(), current.get()); });
  };
  const int count = static_cast<int>(tours.size());
  int t = -1;
  // Takes the first active tour that holds the station; t stays -1 when the station is only in
  // inactive tours or in none.
  for (int i = 0; i < count && t < 0; ++i)
    if (holdsCurrent(tours[i])) t = i;

  if (next) {
    if (t < 0) {  // P4a: the first tour that is active and has an active station
      for (const auto& tour : tours)
        if (tour && tour->active)
          if (StationPtr s = firstActive(*tour)) return s;
      return none();
    }
    const auto& stations = tours[t]->stations;
    int p = -1;
    for (int i = 0; i < static_cast<int>(stations.size()) && p < 0; ++i)
      if (SameStation(stations[i].get(), current.get())) p = i;
    if (p < 0) return nullptr;
    for (int i = p + 1; i < static_cast<int>(stations.size()); ++i)
      if (isOpen(stations[i])) return stations[i];
    // Starts over from the beginning of the tour. The last station is left out because the loop
    // above has tried it already, or it is the current station itself.
    for (int i = 0; i < static_cast<int>(stations.size()) - 1; ++i)
      if (isOpen(stations[i])) return stations[i];
    // Goes round the other tours, starting after this one: with three tours and t = 2, the order
    // is 0, 1. The first active tour met decides; if nothing in it is open, the result is null and
    // later tours are not tried.
    for (int k = 1; k < count; ++k) {
      const TourPtr& other = tours[(t + k) % count];
      if (!other || !other->active) continue;
      for (const auto& s : other->stations)
        if (isOpen(s)) return s;
      return nullptr;
    }
    // Reached only when no other tour is active, so this restarts the current tour at its first
    // active station, finished or not.
    for (const auto& tour : tours)
      if (tour && tour->active)
        if (StationPtr s = firstActive(*tour)) return s;
    return none();
  }

  auto lastOfLastTour = [&]() -> StationPtr {  // P4b
    for (auto it = tours.rbegin(); it != tours.rend(); ++it)
      if (*it && (*it)->active)
        if (StationPtr s = lastActive(**it)) return s;
    return none();
  };
  if (t < 0) return lastOfLastTour();
  const auto& stations = tours[t]->stations;
  int p = -1;
  // Searched from the end, unlike the forward case, so a station listed twice in the tour is taken
  // at its later position.
  for (int i = static_cast<int>(stations.size()) - 1; i >= 0 && p < 0; --i)
    if (SameStation(stations[i].get(), current.get())) p = i;
  if (p < 0) return nullptr;
  // Only the direct neighbour is tried. If it is inactive, the search moves to an earlier tour and
  // does not look further back in this one.
  if (p > 0 && stations[p - 1] && stations[p - 1]->active) return stations[p - 1];
  if (count <= 1) return lastOfLastTour();
  for (int k = 1; k < count; ++k) {
    // In C++ the remainder of a negative number is negative, hence the second addition. With t =
    // 0, k = 1 and three tours: -1 % 3 = -1, plus 3 is 2, the last tour.
    const TourPtr& other = tours[((t - k) % count + count) % count];
    if (!other || !other->active) continue;
    return lastActive(*other);
  }
  return lastOfLastTour();
}

// ---- stored lists -------------------------------------------------------

std::string ContentManager::UserSuffix() const {
  // The suffix makes the stored lists belong to a user: the logged-in email comes first, then the
  // login held in the loaded database, then the shared guest name.
  if (Data::ILoginState* login = loginState.Get(); login && login->IsLoggedIn()) return login->LoggedInEmail();
  if (Data::DatabaseManager* db = Database(); db && db->isLoaded() && db->GetVarevedodoData() &&
                                              db->GetVarevedodoData()->login)
    return *db->GetVarevedodoData()->login;
  return kGuestUser;
}

std::vector<std::int32_t>& ContentManager::ReadList(std::optional<std::vector<std::int32_t>>& list,
                                                     const char* prefix) {
  // Preferences are read once and then served from memory until the cache is reset, as
  // OnDatabaseChanged does. Unreadable text becomes an empty list, which the next save writes over
  // the stored text.
  if (list) return *list;
  const std::string key = prefix + UserSuffix();
  auto stored = ListFromText(GetWorld().Prefs().GetString(key));
  if (!stored) {
    Engine::Log::Warning("the stored \"" + key + "\" is no JSON array of station ids; reading it as empty");
    stored.emplace();
  }
  list = std::move(stored);
  return *list;
}

std::vector<std::int32_t>& ContentManager::UnlockedStationsList() {
  // The caller gets a reference it can write through, so handing it out counts as a change and
  // makes IsStationUnlocked build a fresh lookup.
  ++unlockedGeneration_;
  return ReadList(_unlockedStationsList, kUnlockedListKeyPrefix);
}

bool ContentManager::IsStationUnlocked(std::int32_t stationIDInt) {
  // Reads through ReadList and not through UnlockedStationsList, which would raise the generation
  // on each question and throw the lookup away each time.
  const std::vector<std::int32_t>& list = ReadList(_unlockedStationsList, kUnlockedListKeyPrefix);
  if (!unlockedLookup_ || unlockedLookupGeneration_ != unlockedGeneration_) {
    unlockedLookup_ = std::make_shared<internal::IdSet>();
    unlockedLookupGeneration_ = unlockedGeneration_;
  }
  return unlockedLookup_->Contains(list, stationIDInt);
}
std::vector<std::int32_t>& ContentManager::VisitedStationsList() {
  return ReadList(_visitedStationsList, kVisitedListKeyPrefix);
}

void ContentManager::SetUnlockedStationsList(std::vector<std::int32_t> list) {
  ++unlockedGeneration_;
  _unlockedStationsList = std::move(list);
  SaveUnlockedStations();
}
void ContentManager::SetVisitedStationsList(std::vector<std::int32_t> list) {
  _visitedStationsList = std::move(list);
  SaveVisitedStations();
}

void ContentManager::SaveList(const std::optional<std::vector<std::int32_t>>& list, const char* prefix) {
  if (!list) return;  // never read: what is stored is still right
  Engine::PlayerPreferences& prefs = GetWorld().Prefs();
  prefs.SetString(prefix + UserSuffix(), ListToText(*list));
  prefs.Save();
}

void ContentManager::SaveUnlockedStations() { SaveList(_unlockedStationsList, kUnlockedListKeyPrefix); }
void ContentManager::SaveVisitedStations() { SaveList(_visitedStationsList, kVisitedListKeyPrefix); }

// Reads the list again from preferences, so entries that were only in memory, such as the one the
// marker pass adds, are dropped.
void ContentManager::UpdateVisibleStationsList() {
  ++unlockedGeneration_;
  _unlockedStationsList.reset();
  UnlockedStationsList();
}

// ---- markers ------------------------------------------------------------

void ContentManager::UpdateStationMarkersStates(bool /*gotoNextStation*/) {
  auto settings = Settings();
  if (!settings || !settings->advanceStationProgress) return;
  IProgressMap* map = mapController.Get();
  if (!map) return;
  auto markers = map->ProgressMarkers();
  const auto* stations = Stations();
  // Each id's first station and the progress lists as sets, made once: a
  // search per marker grows with the square of the tour. The id index is
  // checked against the list; a marker's number, checked against the index,
  // names its station's entry without a search.
  static const std::vector<StationPtr> kNoStations;
  stationIds_.Refresh(stations ? *stations : kNoStations);
  const int count = static_cast<int>(stationIds_.Size());
  internal::IdSet unlockedSet, visitedSet;
  // Four steps ahead, each needing the lines the one before asked for: the
  // marker's liveness flag, its first line, the rest of it, the record its
  // number names.
  constexpr std::ptrdiff_t kAhead = 5;
  const auto size = static_cast<std::ptrdiff_t>(markers.size());
  // Runs from the last marker to the first. At marker 100 with kAhead = 5, the prefetches reach
  // markers 80, 85, 90 and 95, so a marker passes through the four stages, five steps apart,
  // before its own turn.
  for (std::ptrdiff_t at = size - 1; at >= 0; --at) {
    if (at - 4 * kAhead >= 0) __builtin_prefetch(markers[at - 4 * kAhead].Flag().get());
    if (at - 3 * kAhead >= 0) __builtin_prefetch(markers[at - 3 * kAhead].Get());
    if (at - 2 * kAhead >= 0)
      if (const IProgressMarker* next = markers[at - 2 * kAhead].Get()) next->FetchAhead();
    if (at - kAhead >= 0)
      if (const IProgressMarker* next = markers[at - kAhead].Get())
        if (const int number = next->StationNumber();
            number > 0 && number <= count && number <= static_cast<int>(stations->size()))
          if (const Data::StationRecord* record = (*stations)[number - 1].get()) __builtin_prefetch(record);
    // Released here, while its flag is at hand, rather than all at the end.
    const Engine::WeakPtr<IProgressMarker> handle = std::move(markers[at]);
    IProgressMarker* marker = handle.Get();
    if (!marker) continue;
    const std::string id = marker->StationId();
    // Station numbers start at 1, so number 7 names index 6. A marker without a number gives -1
    // and goes to the search, as does one whose number points to another id or to a repeat of an
    // earlier entry.
    const int hint = marker->StationNumber() - 1;
    const int i = hint >= 0 && hint < count && stationIds_.FirstOf(hint) == hint && stationIds_.Holds(hint, id)
                      ? hint
                      : stationIds_.Find(id);
    // What the pass needs of the station, read before the markers' code runs.
    const Data::StationRecord* record = i >= 0 ? (*stations)[i].get() : nullptr;
    const bool station = record != nullptr;
    const std::int32_t stationInt = station ? record->stationIDInt : 0;
    // Read without starting a new lookup generation: the markers ask
    // IsStationUnlocked in this pass, and the pass only ever appends.
    auto& unlocked = ReadList(_unlockedStationsList, kUnlockedListKeyPrefix);
    auto& visited = VisitedStationsList();
    // A station chosen by hand is highlighted by its id. Without such a choice, and with nothing
    // unlocked yet, the first station in the list is.
    bool selected = manuallySelectedStation && currentStation && currentStation->stationID == id;
    if (i == 0 && unlocked.empty() && !manuallySelectedStation) selected = true;
    marker->SetSelectedIconShown(selected);
    auto markNext = [&] {
      marker->SetNotVisitedIconShown(false);
      marker->SetState(StationMarkerState::Next);
      if (!manuallySelectedStation) marker->SetSelectedIconShown(true);
    };
    // Nothing is unlocked yet, so the first active station becomes the starting point. Its id goes
    // into the cached list, which makes the list non-empty for the markers that follow and reaches
    // preferences with the next save.
    if (unlocked.empty()) {
      StationPtr firstActive =
          stations ? FirstWhere(*stations, [](const Data::StationRecord& s) { return s.active; }) : nullptr;
      if (station && firstActive && firstActive->stationID == id) {
        unlocked.push_back(stationInt);  // in memory only
        markNext();
        continue;
      }
    }
    // A lone unlocked station is the one to visit next. This also gives the starting station the
    // same look on later passes, when its id is already in the list.
    if (station && unlocked.size() == 1 && unlocked.front() == stationInt) {
      markNext();
      continue;
    }
    // Unlocked and visited shows Visited, unlocked alone shows Neutral, and the rest keep the
    // not-visited icon. Both sets belong to this pass and follow the lists by length, which
    // suffices while the lists only grow.
    if (station && unlockedSet.Contains(unlocked, stationInt)) {
      marker->SetNotVisitedIconShown(false);
      marker->SetState(visitedSet.Contains(visited, stationInt) ? StationMarkerState::Visited
                                                                : StationMarkerState::Neutral);
    } else {
      marker->SetNotVisitedIconShown(true);
      marker->SetState(StationMarkerState::Neutral);
    }
  }
}

// ---- closing AR and finishing ------------------------------------------

void ContentManager::OnCloseAR() {
  auto settings = Settings();
  if (settings && settings->appFlow == General::AppFlow::SelfGuidedWithoutMap) return;
  IProgressGuideTools* tools = guideTools.Get();
  // A guest first sees the idle screen, and AR closes when that screen calls back; during a
  // livestream the request is ignored. The callback holds a weak handle, so it does nothing if
  // this component is gone by then. A guide's idle screen is shown and AR closes right away.
  if (PersonaIs<Data::Guest>()) {
    if (tools && tools->IsLivestreamModeEnabled()) return;
    if (tools) {
      auto weak = Weak<ContentManager>();
      tools->ShowIdleScreen([weak] {
        if (ContentManager* self = weak.Get()) self->CloseAR();
      });
      return;
    }
  } else if (PersonaIs<Data::Guide>() && tools) {
    tools->SyncedShowIdleScreen();
  }
  CloseAR();
}

void ContentManager::CloseAR() {
  if (CurrentLocationManager* location = currentLocationManager.Get()) location->arWasClosedManually = true;
  currentStationFinished = true;
  IProgressAR* ar = arCalibrationManager.Get();
  // Asked before AR is switched off below, as the answer depends on the running session. With free
  // placement it is enough to have been calibrated at some time in the session; otherwise the
  // calibration has to hold now.
  const bool finished = ar && (isCurrentStationUsingFreePlacement() ? ar->WasCalibratedThisSession()
                                                                    : ar->IsCalibrated());
  if (finished) FinishStation();

  auto settings = Settings();
  IProgressGuideTools* tools = guideTools.Get();
  const bool tutorialShown = tools && tools->IsMarkerTutorialShown();
  if ((settings && settings->useMarkersForCalibration && tutorialShown) ||
      (ar && ar->UseCloudAnchors() && ar->IsCalibrationRunning()))
    SendAnalytics("calibration_canceled", "");

  SetAREnabled(false);
  if ((tools = guideTools.Get())) {
    tools->FinishEditToolbar();
    tools->ResetObjectManipulation();
    if (PersonaIs<Data::Guide>() || PersonaIs<Data::Creator>()) tools->CloseGuideEditing();
  }
  ZoomMap();
}

void ContentManager::FinishStation() {
  // Keeps the record alive and fixed while listeners run, since one of them may change
  // currentStation.
  StationPtr station = currentStation;
  if (!station) {
    AdvanceStationProgress();
    return;
  }
  OnCurrentStationFinished.Raise(station);
  auto& unlocked = UnlockedStationsList();
  auto& visited = VisitedStationsList();
  // Ids are appended without looking for duplicates, so finishing a station twice lists it twice;
  // membership tests are not affected by that.
  unlocked.push_back(station->stationIDInt);
  visited.push_back(station->stationIDInt);
  if (const auto* stations = Stations()) {
    const int i = PositionOf(station);
    const int count = static_cast<int>(stations->size());
    // Unlocks the stations that follow in list order. At index 2 of five with two to unlock, these
    // are indexes 3 and 4; at index 4 there are none. The cap at count bounds the loop, and a
    // station not found in the list (i = -1) unlocks nothing more.
    const int k = std::min(station->numberOfStationsToUnlock, count);
    for (int n = 1; n <= k && i >= 0; ++n)
      if (i + n < count && (*stations)[i + n]) unlocked.push_back((*stations)[i + n]->stationIDInt);
  }
  SaveUnlockedStations();
  SaveVisitedStations();
  SendAnalytics("station_finished", station->stationID);
  // Looked up before the flag is set, so that the event for a first finish is sent once and not on
  // repeats.
  auto entry = stationsVisited.find(station->stationID);
  if (entry == stationsVisited.end() || !entry->second) {
    SendAnalytics("unvisited_station_finished", station->stationID);
    stationsVisited[station->stationID] = true;
  }
  AdvanceStationProgress();
}

void ContentManager::AdvanceStationProgress() {
  auto settings = Settings();
  const bool advance = settings && settings->advanceStationProgress;
  if (!currentStation) {
    if (advance) ScheduleAdvance();
    return;
  }
  const auto* stations = Stations();
  int activeCount = 0;
  if (stations)
    for (const auto& s : *stations)
      if (s && s->active && !s->isHomeStation) ++activeCount;

  const auto& scenes = currentStation->scenes;
  ScenePtr lastActive;
  for (auto it = scenes.rbegin(); it != scenes.rend() && !lastActive; ++it)
    if (*it && (*it)->active) lastActive = *it;
  // The end of the tour is considered only at the station's last active scene, or when the station
  // has no scenes. From an earlier scene the method just schedules the advance.
  const bool atLast = currentScene && lastActive && lastActive->Equals(currentScene.get());
  if (!scenes.empty() && !atLast) {
    if (advance) ScheduleAdvance();
    return;
  }

  const int i = PositionOf(currentStation);
  // The index is compared with the number of active stations that are not home: with five of them,
  // the station at index 4 ends the tour.
  if (activeCount == i + 1) OnTourFinished.Raise(currentStation);
  if (settings && settings->showEndOfTourPopup && activeCount == i + 1) {
    if (IProgressPrompts* p = prompts.Get()) {
      std::optional<std::string> podcast;
      if (Data::DatabaseManager* db = Database())
        if (const Data::NullableText* url = db->projectSpecificFields().Find("podcastURL")) podcast = *url;
      std::vector<ProgressPopupButton> buttons;
      // The button runs long after this method has returned, so it captures the world pointer and
      // a copy of the address, not references to locals. Without an address it does nothing.
      Engine::World* world = &GetWorld();
      buttons.push_back({General::ITermTranslator::Translate("Popup.EndOfTour.PodcastButton"), [world, podcast] {
                           if (podcast) General::OpenWebLink(*world, *podcast);
                         }});
      buttons.push_back({General::ITermTranslator::Translate("Popup.EndOfTour.StartOverButton"), {}});
      p->ShowPopup(General::ITermTranslator::Translate("Popup.EndOfTour.Title"),
                   General::ITermTranslator::Translate("Popup.EndOfTour.Message"), std::move(buttons));
    }
    SendAnalytics("tour_finished", "");
  }
  // Set before the markers are refreshed and the advance is scheduled, because AdvanceAfterDelay
  // counts the entries of this dictionary. It also covers a call that did not come through
  // FinishStation.
  stationsVisited[currentStation->stationID] = true;
  if (settings && settings->showTourProgressOnMarkers && advance) UpdateStationMarkersStates(false);
  if (advance) ScheduleAdvance();
}

void ContentManager::ScheduleAdvance() {
  // The callback uses this directly, so the run is owned by the component and tied to its liveness
  // flag.
  Own(GetWorld().GetScheduler().After(kAdvanceDelaySeconds, [this] { AdvanceAfterDelay(); }, Anchor().Flag()));
}

void ContentManager::AdvanceAfterDelay() {
  const auto* stations = Stations();
  int activeCount = 0;
  if (stations)
    for (const auto& s : *stations)
      if (s && s->active && !s->isHomeStation) ++activeCount;
  // The number of finished stations serves as the index to go on from: with two finished, the
  // search starts at index 2 and takes the first active station from there. This fits stations
  // finished in list order. Once the count reaches the number of active stations, the current
  // station stays.
  const int progress = static_cast<int>(stationsVisited.size());
  if (stations && progress < activeCount) {
    for (int i = progress; i < static_cast<int>(stations->size()); ++i)
      if ((*stations)[i] && (*stations)[i]->active) {
        SetCurrentStation((*stations)[i], true);
        break;
      }
  }
  if (IProgressPrompts* p = prompts.Get()) p->PopulateAllPanels();
}

// ---- database changes ---------------------------------------------------

void ContentManager::OnDatabaseChanged() {
  // The new data may carry another login and thus another key suffix, so both lists are forgotten
  // before anything reads them again.
  _visitedStationsList.reset();
  ++unlockedGeneration_;
  _unlockedStationsList.reset();
  UpdateVisibleStationsList();
  Data::DatabaseManager* db = Database();
  if (!db) return;
  const auto& scenes = db->scenes();
  const auto& stations = db->stations();
  const auto& tours = db->tours();
  // After a reload the held pointers refer to records of the old data. Each is replaced by its
  // equal in the new lists, or by null if it has gone. The scene is assigned directly, so
  // OnCurrentSceneChanged is not raised here.
  if (currentScene) {
    ScenePtr found;
    for (const auto& s : scenes)
      if (s && s->Equals(currentScene.get())) {
        found = s;
        break;
      }
    currentScene = found;
  }
  // An equal record is swapped in silently, as SetCurrent sees the same station; if none is found,
  // the change to null is announced.
  if (currentStation) SetCurrent(FirstWhere(stations, [&](const Data::StationRecord& s) {
                        return s.Equals(currentStation.get());
                      }));
  if (currentTour) {
    TourPtr found;
    for (const auto& t : tours)
      if (t && t->tourID == currentTour->tourID) {
        found = t;
        break;
      }
    currentTour = found;
  }
  if (!currentTour && !tours.empty()) {
    for (const auto& t : tours)
      if (t && t->active) {
        currentTour = t;
        break;
      }
  }
  // Without a station, the first active one is taken together with its first active scene,
  // replacing a scene that was kept above. If no station is active, both are left as they are.
  if (!currentStation && !stations.empty()) {
    StationPtr first = FirstWhere(stations, [](const Data::StationRecord& s) { return s.active; });
    if (!first) return;
    SetCurrent(first);
    if (!first->scenes.empty()) currentScene = FirstActiveScene(*first);
  } else if (currentStation && !currentScene && !currentStation->scenes.empty()) {
    currentScene = FirstActiveScene(*currentStation);
  }
}

// ---- helpers ------------------------------------------------------------

Data::DatabaseManager* ContentManager::Database() const { return databaseManager ? databaseManager() : nullptr; }

// Null until the database holds its data, which callers treat as having no stations. The pointer
// leads into the database manager's own list and not to a copy.
const std::vector<ContentManager::StationPtr>* ContentManager::Stations() const {
  Data::DatabaseManager* db = Database();
  return db && db->GetVarevedodoData() ? &db->stations() : nullptr;
}

// Gives the index in the full station list, counting inactive and home stations too, or -1 when
// the station is null, not listed or no data is there.
int ContentManager::PositionOf(const StationPtr& station) const {
  const auto* stations = Stations();
  if (!stations || !station) return -1;
  for (int i = 0; i < static_cast<int>(stations->size()); ++i)
    if (SameStation((*stations)[i].get(), station.get())) return i;
  return -1;
}

// The calibration manager's answer takes precedence; the registered switch is asked only when
// there is no manager, and with neither AR counts as off.
bool ContentManager::AREnabled() const {
  if (IProgressAR* ar = arCalibrationManager.Get()) return ar->IsAREnabled();
  General::IARSwitch* ar = General::IARSwitch::Registered();
  return ar && ar->IsAREnabled();
}

void ContentManager::SetAREnabled(bool enabled) {
  if (IProgressAR* ar = arCalibrationManager.Get()) ar->SetAREnabled(enabled);
}

void ContentManager::ZoomMap() {
  if (IProgressMap* map = mapController.Get()) map->ZoomOnUserAndCurrentStation(General::CenterMapType::Auto);
}

void ContentManager::SendAnalytics(const std::string& name, const std::string& value) {
  // Events are dropped silently when no analytics service is registered, so callers need not check
  // for one.
  if (General::IAnalytics* analytics = General::IAnalytics::Registered(GetWorld()))
    analytics->SendAnalyticsEvent(name, value);
}

}  // namespace Mirvel::Location
