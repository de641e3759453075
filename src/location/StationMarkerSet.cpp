/*
 * Turns the station list into markers on the map, keeps them up to date across rebuilds and
 * answers taps and distance questions about them. A rebuild numbers the stations to show, matches
 * them with existing markers, returns the unmatched ones to a node pool, sets up the rest and
 * stacks them by latitude. Three parallel vectors hold the current markers, their nodes and their
 * list entries, and must change together. Closest-station queries and long presses read those
 * vectors through weak handles, so a marker that is gone is skipped. Changing the current station
 * may trigger a rebuild, so marker pointers are looked up again afterwards.
 */
#include "location/StationMarkerSet.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>
#include <functional>
#include <string_view>

#include "data/Access.h"
#include "data/Persona.h"
#include "data/StationRecord.h"
#include "data/UserManager.h"
#include "engine/Collider.h"
#include "engine/MathUtil.h"
#include "engine/Screen.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/IARSwitch.h"
#include "frame/ProjectConfiguration.h"
#include "location/CurrentLocationManager.h"
#include "location/FirstIndexTable.h"
#include "location/StationIdIndex.h"
#include "location/StationDates.h"
#include "platform/gestures/FingerTracker.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::Location {

namespace {

// May be null; callers test the result before reading a setting and otherwise act as if the option
// were off or use a default.
std::shared_ptr<General::ProjectConfiguration> Settings() { return General::ActiveProjectConfiguration::Current(); }

// How many stations ahead a walk fetches the records it will read.
constexpr int kAhead = 6;

// Asks for the record's lines a rebuild reads (id and flags, position, dates).
void FetchAhead(const Data::StationRecord* station) {
  // List entries can be null, and the member addresses below need a real record.
  if (!station) return;
  __builtin_prefetch(&station->stationID);
  __builtin_prefetch(&station->calibrationMode);
  __builtin_prefetch(&station->latitude);
  __builtin_prefetch(&station->fromDateTime);
  __builtin_prefetch(&station->toDateTime);
}

// Asks for every line of a node: placing a marker reads and writes most of it.
void FetchAhead(const Engine::Node* node) {
  const auto from = reinterpret_cast<std::uintptr_t>(node);
  // Advances 64 bytes per request: a 200-byte node would get four, at offsets 0, 64, 128 and 192.
  for (std::uintptr_t p = from; p < from + sizeof(Engine::Node); p += 64)
    __builtin_prefetch(reinterpret_cast<const void*>(p));
}

// Drops the low four address bits, which alignment tends to make equal, then multiplies to spread
// the rest. Two records may still collide, so the table lookups below also compare the pointers
// themselves.
std::size_t PointerHash(const void* p) {
  return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull;
}

}  // namespace

// Other methods that need the pool call EnsurePool themselves, so they also work if they run
// before this.
void StationMarkerSet::Awake() { EnsurePool(); }

void StationMarkerSet::Start() {
  auto& fingers = Platform::Gestures::FingerTracker::Of(GetWorld());
  Listen(fingers.OnFingerDown, [this](const Platform::Gestures::Finger& f) { OnFingerDown(f); });
  Listen(fingers.OnFingerUp, [this](const Platform::Gestures::Finger& f) { OnFingerInactive(f); });
}

void StationMarkerSet::EnsurePool() {
  // Makes repeated calls harmless: the pool and the objects it holds are created once and then
  // kept.
  if (pool_) return;
  // The factory lives in the pool and captures a weak handle, so it yields null instead of
  // touching a set that is gone.
  Engine::WeakPtr<StationMarkerSet> self = Weak<StationMarkerSet>();
  pool_.emplace(
      [self]() -> Engine::Node* {
        StationMarkerSet* set = self.Get();
        Engine::Node* prefab = set ? set->stationMarkerPrefab.Get() : nullptr;
        if (!prefab) return nullptr;
        // Tells PlaceMarker that this object came fresh from the template and not from the pool's
        // stock; PlaceMarker clears the flag before each Get.
        set->lastGetInstantiated_ = true;
        return set->GetWorld().Instantiate(*prefab, set->stationMarkersParent.Get());
      },
      &GetNode());
}

Data::GeoLocation StationMarkerSet::UserLocation() const {
  // An injected source wins over the location manager. If neither is available, the result is a
  // default-constructed location.
  if (currentLocation) return currentLocation();
  if (CurrentLocationManager::isInstantiated())
    if (auto* manager = CurrentLocationManager::Instance()) return manager->GetCurrentLocation();
  return {};
}

void StationMarkerSet::ReleaseMarkers() {
  // An empty list keeps nothing, because no index is below its size.
  ReleaseMarkersExcept({});
  stationMarkers_.clear();
  markerObjects_.clear();
  markerEntries_.clear();
}

// kept is indexed like stationMarkers_, and indexes beyond its end count as not kept. The three
// vectors are left as they are, so the caller must clear or replace them afterwards.
void StationMarkerSet::ReleaseMarkersExcept(const std::vector<bool>& kept) {
  EnsurePool();
  auto settings = Settings();
  // This branch does not consult kept. CreateStationMarkers never keeps a marker for this project,
  // so no object is both released here and reused in place.
  if (settings && settings->projectName == "Kelverdune") {
    // That project's scene keeps hand-placed markers under the parent, which
    // the first rebuild takes over.
    if (Engine::Node* parentNode = stationMarkersParent.Get()) {
      for (Engine::Node* child : parentNode->Children()) {
        pool_->Release(child);
        if (auto* marker = child->GetComponentInChildren<StationMarkerBehaviour>(true)) marker->SetShouldUpdate();
      }
    }
  } else {
    // Newest first: each leaves the end of the parent's children, and the
    // pool hands the first marker's object out first again.
    for (std::size_t i = stationMarkers_.size(); i-- > 0;) {
      if (i < kept.size() && kept[i]) continue;
      Engine::Node* object = markerObjects_[i].Get();
      if (!object) continue;
      pool_->Release(object);
      if (auto* marker = stationMarkers_[i].Get()) marker->SetShouldUpdate();
    }
  }
}

void StationMarkerSet::ClearStationMarkers() { ReleaseMarkers(); }

// Free-placement stations are hidden only in OnSite and all others only in HomeMode; with any
// other display type both kinds show.
bool StationMarkerSet::Shows(const Data::StationRecord& station) const {
  if (station.calibrationMode == Data::CalibrationMode::FreePlacement)
    return stationDisplayType != StationDisplayType::OnSite;
  return stationDisplayType != StationDisplayType::HomeMode;
}

// The order of the passes matters: numbers decide which entries are shown, matching needs the
// numbers, releasing needs the matches, and placing needs the released objects.
void StationMarkerSet::CreateStationMarkers() {
  auto* list = stations ? stations() : nullptr;
  // Without a list the markers go back to the pool and the method ends here, with no state update
  // and no created event.
  if (!list) {
    ReleaseMarkers();
    return;
  }
  auto persona = Data::UserManager::CurrentPersona();
  // Without a persona or its map access, the numbers stay 0 and no marker is kept, so the map
  // empties. The date windows are still applied and the created event is still raised.
  const bool shown = persona && persona->Can(Data::Access::Map);
  auto settings = Settings();
  const bool kelverdune = settings && settings->projectName == "Kelverdune";
  const int count = static_cast<int>(list->size());

  // One walk over the stations: the date windows, which are shown, and the
  // id index checked against the records; then each shown one's 1-based
  // database position (that of the first station with its id). The records
  // lie all over memory: the next ones are fetched ahead.
  const Engine::Clock& clock = GetWorld().GetClock();
  // One clock reading serves the whole walk, so two stations with the same window are judged at
  // the same moment.
  const Engine::DateTime now = clock.LocalNow();
  const auto culture = Platform::Localization::LocalizationManager::Of(GetWorld()).CurrentCulture();
  // Per list entry: 0 means not shown. The first walk writes 1 as a mere mark, and the second
  // replaces it with the displayed number.
  std::vector<int> numbers(list->size(), 0);
  long n = 0;
  ids_.BeginWalk(list->size());
  for (int k = 0; k < count; ++k) {
    if (k + kAhead < count) FetchAhead((*list)[k + kAhead].get());
    Data::StationRecord* station = (*list)[k].get();
    // Comes before the null test so that the index sees every list position, including the empty
    // ones.
    ids_.Walk(k, station);
    if (!station) continue;
    // Applied before active and Shows are read, so those tests see the record as the window leaves
    // it.
    StationDates::ApplyDateWindow(*station, now, culture, clock.UtcOffsetMinutes());
    if (shown) {
      if (station->active && !station->isHomeStation) ++n;
      if (station->active && Shows(*station)) numbers[k] = 1;
    }
  }
  // The index must finish its walk before FirstOf is asked, which is why the numbers take a second
  // loop.
  const bool sameEntries = !ids_.EndWalk(*list);
  // If entries 2 and 5 share an id and are both shown, FirstOf gives 2 for each and both markers
  // carry number 3.
  for (int k = 0; k < count; ++k)
    if (numbers[k]) numbers[k] = ids_.FirstOf(k) + 1;

  // A marker whose station is shown again keeps its object where it is
  // (taking it through the pool would move and re-enable it); the others go
  // back to the pool first, so that new stations can take their objects.
  // keptBy: for each list entry, the old marker it keeps (-1: none).
  std::vector<int> keptBy(list->size(), -1);
  // The reverse view of keptBy, by old marker instead of list entry: if old marker 4 serves entry
  // 7, then keptBy[7] is 4 and kept[4] is true.
  std::vector<bool> kept(stationMarkers_.size(), false);
  // While the list holds the records of the last rebuild, once each, a
  // marker's entry is the one it was placed for, if it still shows that record.
  bool direct = shown && !kelverdune && sameEntries && ids_.RecordsUnique() &&
                markerEntries_.size() == stationMarkers_.size();
  // The shortcut checks each marker against its remembered entry, without building a lookup table.
  for (std::size_t m = 0; direct && m < stationMarkers_.size(); ++m) {
    if (m + 2 * kAhead < stationMarkers_.size()) {
      __builtin_prefetch(stationMarkers_[m + 2 * kAhead].Flag().get());
      __builtin_prefetch(markerObjects_[m + 2 * kAhead].Flag().get());
    }
    if (m + kAhead < stationMarkers_.size())
      if (const StationMarkerBehaviour* next = stationMarkers_[m + kAhead].Get()) __builtin_prefetch(&next->station);
    StationMarkerBehaviour* marker = stationMarkers_[m].Get();
    // Such a marker cannot be reused. It stays unkept, and its object is released if it still
    // exists.
    if (!marker || !markerObjects_[m] || !marker->station) continue;
    const int k = markerEntries_[m];
    // One mismatch voids the whole shortcut. An entry of -1, as PlaceStationMarker records it,
    // ends here too. The partial matches are wiped so that the table search below starts clean.
    if (k < 0 || k >= count || (*list)[k].get() != marker->station.get()) {
      direct = false;
      std::fill(keptBy.begin(), keptBy.end(), -1);
      std::fill(kept.begin(), kept.end(), false);
      break;
    }
    // The station is no longer shown, or an earlier marker already serves this entry; this marker
    // then goes back to the pool.
    if (numbers[k] == 0 || keptBy[k] >= 0) continue;
    keptBy[k] = static_cast<int>(m);
    kept[m] = true;
  }
  if (!direct && shown && !kelverdune && !stationMarkers_.empty()) {
    // Slower matching by record address, which still finds a marker's station after the list was
    // reordered or changed in length.
    FirstIndexTable entries(list->size());
    for (int k = 0; k < count; ++k)
      if (numbers[k] > 0) {
        const Data::StationRecord* station = (*list)[k].get();
        entries.FindOrAdd(PointerHash(station), k, [list, station](int j) { return (*list)[j].get() == station; });
      }
    for (std::size_t m = 0; m < stationMarkers_.size(); ++m) {
      StationMarkerBehaviour* marker = stationMarkers_[m].Get();
      if (!marker || !markerObjects_[m] || !marker->station) continue;
      const Data::StationRecord* station = marker->station.get();
      const int k = entries.Find(PointerHash(station), [list, station](int j) { return (*list)[j].get() == station; });
      // A negative k means the record is not among the shown entries. If two markers hold the same
      // record, the first keeps its place and the second is released.
      if (k < 0 || keptBy[k] >= 0) continue;
      keptBy[k] = static_cast<int>(m);
      kept[m] = true;
    }
  }
  // Must run while the member vectors still hold the old markers, since kept refers to their
  // indexes.
  ReleaseMarkersExcept(kept);
  // The old handles move to locals because SetUpMarker appends to the members while this rebuild
  // still reads the old ones by index. The clear calls below matter because a moved-from vector
  // has no guaranteed content.
  std::vector<Engine::WeakPtr<StationMarkerBehaviour>> oldMarkers = std::move(stationMarkers_);
  std::vector<Engine::WeakPtr<Engine::Node>> oldObjects = std::move(markerObjects_);
  stationMarkers_.clear();
  markerObjects_.clear();
  markerEntries_.clear();

  if (shown) {
    const bool titles = settings && settings->showStationTitlesOnMarkers;
    const bool progressLabels = settings && settings->showTourProgressOnMarkers;
    const bool fadeOut = settings && settings->markerHidingMethod == General::MarkerHidingMethod::FadeOut;
    stationMarkers_.reserve(oldMarkers.size());
    markerObjects_.reserve(oldMarkers.size());
    markerEntries_.reserve(oldMarkers.size());
    // Stays empty when there is no current station, and then no marker is raised to the top of the
    // stack.
    std::string currentId;
    if (auto* content = contentManager.Get())
      if (auto current = content->CurrentStation()) currentId = current->stationID;
    std::vector<StackEntry> stack;
    stack.reserve(oldMarkers.size());
    // Counts markers actually placed, while k counts list entries; hidden stations and failed
    // placements do not advance it.
    long i = 0;
    for (int k = 0; k < count; ++k) {
      // Three steps ahead, each needing the lines the one before asked for:
      // a kept marker's liveness flags; the marker's first line, its object
      // and the record; the rest of the marker and its own node.
      if (k + 3 * kAhead < count)
        if (const int m = keptBy[k + 3 * kAhead]; m >= 0) {
          __builtin_prefetch(oldMarkers[m].Flag().get());
          __builtin_prefetch(oldObjects[m].Flag().get());
        }
      if (k + 2 * kAhead < count && numbers[k + 2 * kAhead] != 0) {
        FetchAhead((*list)[k + 2 * kAhead].get());
        if (const int m = keptBy[k + 2 * kAhead]; m >= 0) {
          __builtin_prefetch(oldMarkers[m].Get());
          if (const Engine::Node* object = oldObjects[m].Get()) FetchAhead(object);
        }
      }
      if (k + kAhead < count)
        if (const int m = keptBy[k + kAhead]; m >= 0)
          if (const StationMarkerBehaviour* next = oldMarkers[m].Get()) next->FetchAhead();
      if (numbers[k] == 0) continue;
      const std::shared_ptr<Data::StationRecord>& station = (*list)[k];
      StationMarkerBehaviour* marker = nullptr;
      if (const int m = keptBy[k]; m >= 0) {
        // Used without a null test because keptBy names only markers whose two handles were alive
        // during matching.
        marker = oldMarkers[m].Get();
        // Released markers get the same call in ReleaseMarkersExcept; a kept one bypasses that
        // path.
        marker->SetShouldUpdate();
        // Each old handle serves one marker: it moves over rather than being copied.
        SetUpMarker(*oldObjects[m].Get(), *marker, {station->latitude, station->longitude}, station, numbers[k], k,
                    &oldMarkers[m], &oldObjects[m]);
      } else {
        marker = PlaceMarker({station->latitude, station->longitude}, station, numbers[k], k);
      }
      // PlaceMarker found no usable object; the station is left out and the rebuild goes on.
      if (!marker) continue;
      if (!titles) {
        // With n = 3, the markers at i = 0, 1 and 2 get the first, next and last terms. With n = 1
        // the only marker gets the first term, as that test comes before the last one.
        // isFirstStation is set even when progress labels are off.
        if (i == 0) {
          if (progressLabels) marker->SetTitleTerm("stationMarkerLabelFirst");
          marker->isFirstStation = true;
        } else if (i + 1 == n) {
          if (progressLabels) marker->SetTitleTerm("stationMarkerLabelLast");
        } else if (progressLabels) {
          marker->SetTitleTerm("stationMarkerLabelNext");
        }
      }
      if (fadeOut) marker->ShowMarker(true);
      stack.push_back({station->latitude, &marker->MarkerNode(),
                       !currentId.empty() && station->stationID == currentId});
      ++i;
    }
    // Waits until all markers are placed, because the top height depends on their final count.
    StackMarkers(std::move(stack));
  }

  // The new markers and their heights are in place before states are refreshed, and listeners are
  // told last.
  if (auto* content = contentManager.Get()) content->UpdateStationMarkersStates(false);
  onStationMarkersCreated.Raise();
}

StationMarkerBehaviour* StationMarkerSet::PlaceStationMarker(const Data::GeoLocation& location,
                                                            const std::shared_ptr<Data::StationRecord>& station) {
  if (!station) return nullptr;
  auto* list = stations ? stations() : nullptr;
  // Without a list the number is -1 + 1 = 0; an order of 4 gives 5. The entry of -1 says that the
  // marker belongs to no rebuild position, so the next rebuild matches it by record address.
  return PlaceMarker(location, station, (list ? station->GetOrder(*list) : -1) + 1, -1);
}

StationMarkerBehaviour* StationMarkerSet::PlaceMarker(const Data::GeoLocation& location,
                                                     const std::shared_ptr<Data::StationRecord>& station, int number,
                                                     int entry) {
  EnsurePool();
  // An object without a marker (a scene decoration the pool took over, or a
  // template without one) is discarded rather than left on the map; the next
  // pooled object is tried, but a fresh one from the template is not.
  Engine::Node* object = nullptr;
  StationMarkerBehaviour* marker = nullptr;
  while (!marker) {
    // Cleared on every pass so that it describes this Get alone and not an earlier one.
    lastGetInstantiated_ = false;
    object = pool_->Get();
    if (!object) return nullptr;
    marker = object->GetComponentInChildren<StationMarkerBehaviour>(true);
    if (marker) break;
    object->SetActive(false);
    GetWorld().Destroy(object);
    // The template itself lacks a marker, so another copy would fail in the same way and the loop
    // would not end.
    if (lastGetInstantiated_) return nullptr;
  }
  object->SetPosition({0.0f, kMarkerHeight, 0.0f});
  // Parenting comes before SetUpMarker, whose cached start point is used only for children of this
  // parent.
  object->SetParent(stationMarkersParent.Get());
  SetUpMarker(*object, *marker, location, station, number, entry);
  return marker;
}

// Shared by kept and pooled objects. Values are compared before many of the writes, so a kept
// marker that is already right avoids needless changes. Handles passed in are moved from and must
// not be used afterwards.
void StationMarkerSet::SetUpMarker(Engine::Node& object, StationMarkerBehaviour& marker,
                                   const Data::GeoLocation& location,
                                   const std::shared_ptr<Data::StationRecord>& station, int number, int entry,
                                   Engine::WeakPtr<StationMarkerBehaviour>* markerHandle,
                                   Engine::WeakPtr<Engine::Node>* objectHandle) {
  // Every marker starts at one world point under one parent: the parent's
  // inverse is worked out again only when the parent moved.
  const Engine::Node* parentNode = object.Parent();
  if (parentNode && parentNode == stationMarkersParent.Get()) {
    const std::uint64_t stamp = parentNode->WorldPoseStamp();
    // The stamp alone could match by chance after a switch to another parent, so the parent's id
    // is part of the key.
    if (!startUnderParent_ || startUnderParent_->stamp != stamp || startUnderParent_->parent != parentNode->Id())
      startUnderParent_ = StartUnderParent{
          stamp, parentNode->Id(),
          glm::vec3(parentNode->WorldToLocalMatrix() * glm::vec4(0.0f, kMarkerHeight, 0.0f, 1.0f))};
    if (object.LocalPosition() != startUnderParent_->local) object.SetLocalPosition(startUnderParent_->local);
  } else {
    object.SetPosition({0.0f, kMarkerHeight, 0.0f});
  }
  // Converted once, since all markers share this rotation; it serves only for the comparison.
  static const glm::quat lyingFlat = Engine::Math::EulerToQuat({90.0f, 0.0f, 0.0f});
  if (object.LocalRotation() != lyingFlat) object.SetLocalEulerAngles({90.0f, 0.0f, 0.0f});
  object.SetActive(true);
  std::string name = std::to_string(number);
  if (object.Name() != name) object.SetName(std::move(name));

  // The pooled object follows the map, so the overlap height stays its own.
  marker.markerTransform = object.Weak();
  if (marker.station != station) marker.station = station;
  marker.stationMarkerLocation = {location.latitude, location.longitude};
  marker.InitMarker();
  marker.SetStationNumber(number);
  // The three appends belong together: index m must mean the same marker in each vector.
  stationMarkers_.push_back(markerHandle ? std::move(*markerHandle) : marker.Weak<StationMarkerBehaviour>());
  markerObjects_.push_back(objectHandle ? std::move(*objectHandle) : object.Weak());
  markerEntries_.push_back(entry);
}

void StationMarkerSet::StackMarkers(std::vector<StackEntry> entries) {
  // By latitude, north first, with the set order kept among equals. A
  // rebuild mostly sees the latitudes of the last one, whose order is kept.
  const bool sameLatitudes =
      entries.size() == stackLatitudes_.size() &&
      std::equal(entries.begin(), entries.end(), stackLatitudes_.begin(),
                 [](const StackEntry& e, double latitude) { return e.latitude == latitude; });
  // Compares exact values in set order, so a single changed latitude or a different count leads to
  // a new sort.
  if (!sameLatitudes) {
    stackLatitudes_.resize(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) stackLatitudes_[k] = entries[k].latitude;
    stackOrder_.resize(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) stackOrder_[k] = static_cast<std::uint32_t>(k);
    // Sorts indexes instead of entries, so the order can serve a later rebuild with other nodes.
    // Latitudes 10, 30, 20 give the order 1, 2, 0.
    std::stable_sort(stackOrder_.begin(), stackOrder_.end(), [this](std::uint32_t a, std::uint32_t b) {
      return stackLatitudes_[a] > stackLatitudes_[b];
    });
  }
  // Above every ordinary height: three stacked markers use 0, 1 and 2 steps, while the current
  // station's marker gets 4.
  const float top = static_cast<float>(stationMarkers_.size() + 1) * kOverlapStep;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (k + kAhead < entries.size()) __builtin_prefetch(entries[stackOrder_[k + kAhead]].object);
    const StackEntry& entry = entries[stackOrder_[k]];
    Engine::Node* object = entry.object;
    glm::vec3 p = object->LocalPosition();
    // Going north to south, each marker lies one step higher, so a southern marker overlaps its
    // northern neighbour.
    const float height = entry.isCurrent ? top : static_cast<float>(k) * kOverlapStep;
    if (p.y == height) continue;  // a kept marker mostly keeps its place
    p.y = height;
    object->SetLocalPosition(p);
  }
}

// Returns the first match in set order, or null. Visibility is not considered, so a hidden marker
// can be returned.
StationMarkerBehaviour* StationMarkerSet::FindMarker(const std::string& stationID) const {
  for (const auto& weak : stationMarkers_)
    if (auto* marker = weak.Get(); marker && marker->station && marker->station->stationID == stationID) return marker;
  return nullptr;
}

// Returns a marker only after changing the current station; null also covers the case where
// nothing had to change. With force, the AR and manual-selection checks and the auto-set option
// are bypassed.
StationMarkerBehaviour* StationMarkerSet::FindAndSetClosestStation(bool force) {
  IStationMarkerContent* content = contentManager.Get();
  if (!content) return nullptr;
  if (!force) {
    const General::IARSwitch* ar = General::IARSwitch::Registered();
    if ((ar && ar->IsAREnabled()) || content->ManuallySelectedStation()) return nullptr;
  }
  const std::shared_ptr<Data::StationRecord> closest = GetClosestStation();
  const std::shared_ptr<Data::StationRecord> current = content->CurrentStation();
  // Compared by id, so another record object with the same id counts as the same station and
  // raises no change.
  if (!closest || (current && current->stationID == closest->stationID)) return nullptr;
  auto settings = Settings();
  if (force || (settings && settings->autoSetClosestStationCurrent)) {
    // The change may rebuild the markers: they are read afterwards.
    content->SetCurrentStation(closest, true);
    StationMarkerBehaviour* marker = FindMarker(closest->stationID);
    if (settings && settings->advanceStationProgress) {
      content->UpdateStationMarkersStates(false);
    } else {
      // All markers become Neutral first, so that the chosen one is the only one left as Next.
      for (const auto& weak : stationMarkers_)
        if (StationMarkerBehaviour* m = weak.Get()) m->SetState(StationMarkerState::Neutral);
      if (marker) marker->SetState(StationMarkerState::Next);
    }
    return marker;
  }
  // Automatic selection is off: the station already marked Next becomes current, not the closest
  // one. The shared pointer keeps its record alive if the change rebuilds the markers.
  std::shared_ptr<Data::StationRecord> next;
  for (const auto& weak : stationMarkers_) {
    StationMarkerBehaviour* m = weak.Get();
    if (m && m->markerState == StationMarkerState::Next && m->station) {
      next = m->station;
      break;
    }
  }
  if (!next) return nullptr;
  // The change may rebuild the markers: the marker is looked up afterwards.
  content->SetCurrentStation(next, true);
  return FindMarker(next->stationID);
}

// Besides the list it returns, a full run stores the user location and the far-away flag in
// members; the early return leaves both unchanged.
StationList StationMarkerSet::GetOrderedStations(int number) {
  auto* list = stations ? stations() : nullptr;
  if (!list || number <= 0 || list->empty()) return {};
  lastUserLocationForClosestStations = UserLocation();
  auto settings = Settings();
  const float threshold = settings ? settings->minPreferredDistanceForAnchoredPlacementInMeters : 1000.0f;
  // The markers' own station pointers, read in place: nothing runs between
  // here and the ordering that could change them. Three steps ahead: the
  // liveness flag, the marker's first line and station, its node and record.
  std::vector<const std::shared_ptr<Data::StationRecord>*> candidates;
  candidates.reserve(stationMarkers_.size());
  const std::size_t count = stationMarkers_.size();
  for (std::size_t m = 0; m < count; ++m) {
    if (m + 3 * kAhead < count) __builtin_prefetch(stationMarkers_[m + 3 * kAhead].Flag().get());
    if (m + 2 * kAhead < count)
      if (const StationMarkerBehaviour* next = stationMarkers_[m + 2 * kAhead].Get()) {
        __builtin_prefetch(next);
        __builtin_prefetch(&next->station);
      }
    if (m + kAhead < count)
      if (const StationMarkerBehaviour* next = stationMarkers_[m + kAhead].Get()) {
        if (const Data::StationRecord* record = next->station.get()) __builtin_prefetch(&record->calibrationMode);
        FetchAhead(&next->GetNode());
      }
    StationMarkerBehaviour* marker = stationMarkers_[m].Get();
    // A marker switched off directly or through a parent node does not compete for closest
    // station.
    if (!marker || !marker->station || !marker->GetNode().ActiveInHierarchy()) continue;
    const bool free = marker->station->calibrationMode == Data::CalibrationMode::FreePlacement;
    // Repeats the rule of Shows, because the display type may have changed since the rebuild and
    // PlaceStationMarker adds markers without that test.
    if (stationDisplayType == StationDisplayType::HomeMode && !free) continue;
    if (stationDisplayType == StationDisplayType::OnSite && free) continue;
    candidates.push_back(&marker->station);
  }
  auto ordered =
      StationOrdering::OrderStations(candidates, *list, lastUserLocationForClosestStations, number, threshold);
  isUserFarAwayToClosestTaggedStation = ordered.isUserFarAwayToClosestTaggedStation;
  // The explicit move avoids copying the list: a member of a local is not moved automatically on
  // return.
  return std::move(ordered.stations);
}

// Null when no station qualifies. It goes through GetOrderedStations and so shares its side
// effects.
std::shared_ptr<Data::StationRecord> StationMarkerSet::GetClosestStation() {
  auto ordered = GetOrderedStations(1);
  return ordered.empty() ? nullptr : ordered.front();
}

// Only the latest press is remembered. If a second finger goes down, lifting the first one no
// longer counts as a long press.
void StationMarkerSet::OnFingerDown(const Platform::Gestures::Finger& finger) {
  lastFingerDown = finger;
  lastFingerdDownTime = GetWorld().GetClock().UnscaledTime();
}

// Opens the station editor after a long, steady press on a visible marker. Cheap tests on time,
// movement and app state come first, so most touches end before any ray is cast.
void StationMarkerSet::OnFingerInactive(const Platform::Gestures::Finger& finger) {
  if (finger.age < kHeldThresholdSeconds) return;
  const float dpi = Engine::Screen::Of(GetWorld()).Dpi();
  // Converts pixels to a common density, so the limits mean similar finger travel on different
  // screens. At twice kReferenceDpi, 40 pixels count as 20; with an unknown density raw pixels are
  // used.
  const float scale = dpi > 0.0f ? kReferenceDpi / dpi : 1.0f;
  if (glm::length(finger.ScreenDelta()) * scale > kMaxLastFrameMove) return;
  // The total is tested as well as the last frame, so a drag that ends with the finger at rest is
  // still rejected.
  if (glm::length(finger.SwipeScreenDelta()) * scale > kMaxTotalMove) return;
  if (!General::AppStatus::isInstantiated()) return;
  auto* status = General::AppStatus::Instance();
  if (!status || status->appUIState() != General::AppStatus::AppUIState::map) return;
  Engine::Camera* camera = mapCamera.Get();
  if (!camera) return;
  if (auto* organizer = stationOrganizer.Get(); organizer && organizer->IsEditorOpen()) return;

  const Engine::Ray ray = camera->ScreenPointToRay(finger.screenPosition);
  struct Hit {
    float distance;
    const Engine::Collider* collider;
  };
  std::vector<Hit> hits;
  for (const auto& weak : stationMarkers_) {
    StationMarkerBehaviour* marker = weak.Get();
    Engine::Collider* collider = marker ? marker->touchCollider.Get() : nullptr;
    if (!collider || !collider->IsActiveAndEnabled()) continue;
    const int layer = collider->Layer();
    // The range test comes first because shifting a 32-bit value by a negative amount or by 32 or
    // more is undefined. Layer 5, for example, needs mask bit 32.
    if (layer < 0 || layer > 31 || !(mapLayerMask & (1u << layer))) continue;
    if (auto d = collider->Raycast(ray); d && *d <= kRayLength) hits.push_back({*d, collider});
  }
  // Nearest first; hits at equal distance stay in set order.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.distance < b.distance; });

  const double now = GetWorld().GetClock().UnscaledTime();
  // The start time is compared too, since a finger id alone may be reused by a later touch.
  const bool sameFinger = lastFingerDown && lastFingerDown->fingerId == finger.fingerId &&
                          lastFingerDown->startTime == finger.startTime;
  // Timed from OnFingerDown on the unscaled clock, so game time scaling does not affect it;
  // exactly kLongPressSeconds is not yet long enough.
  if (!sameFinger || now - lastFingerdDownTime <= kLongPressSeconds) return;
  std::shared_ptr<Data::StationRecord> winner;
  for (const Hit& hit : hits) {
    for (const auto& weak : stationMarkers_) {
      StationMarkerBehaviour* marker = weak.Get();
      // Visibility is checked here and not while collecting hits: an invisible marker in front
      // lets the press pass to the next hit.
      if (marker && marker->markerIsVisible && marker->touchCollider.Get() == hit.collider) {
        winner = marker->station;
        break;
      }
    }
    if (winner) break;
  }
  if (!winner) return;

  IStationEditorOpener* organizer = stationOrganizer.Get();
  if (!organizer) return;
  // The callback needs its own subscription token, which exists only after Subscribe returns. A
  // shared holder is captured first and filled afterwards.
  auto token = std::make_shared<Engine::EventToken>();
  Engine::WeakPtr<IStationEditorOpener> weakOrganizer = stationOrganizer;
  *token = organizer->OnInitializedItemList().Subscribe([token, weakOrganizer, winner] {
    // Makes the callback run once, so later list initialisations do not reopen this station.
    token->Remove();
    if (auto* o = weakOrganizer.Get()) o->OpenDetailViewForStation(winner);
  });
  // Comes after the subscription, so an event raised while the organizer is opening is not missed.
  organizer->ShowOrganizer(true);
}

}  // namespace Mirvel::Location
