/*
 * Rebuilds a list of station rows by putting the shown rows back in a pool and filling rows from
 * the environment's ordered stations. Init is the common rebuild path: station and database events
 * reach it directly, position events through OnLocationChanged and then InitCrushDuplicateCalls.
 * TakeRow and GiveBack move rows between the pool and _stationEntries, so a rebuild reuses nodes
 * and clones the template only when the pool has no live row. Start must have run before events
 * can drive the list.
 */
#include "ui/PoiStationsListComponent.h"

#include <algorithm>

#include "data/StationRecord.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "ui/FlexibleGridLayoutGroup.h"
#include "ui/IPoiStationRowsEnvironment.h"
#include "ui/PoiStationEntry.h"

namespace Mirvel::UI {

void PoiStationsListComponent::Awake() { stationEntryPool_.reserve(kPoolCapacity); }

void PoiStationsListComponent::Start() {
  Init();
  auto self = Weak<PoiStationsListComponent>();
  auto rebuild = [self] {
    if (auto* s = self.Get()) s->Init();
  };
  if (auto* env = IPoiStationRowsEnvironment::Registered(GetWorld())) {
    if (auto* changed = env->CurrentStationChanged()) stationToken_ = changed->Subscribe(rebuild);
    if (auto* changed = env->DatabaseChanged()) databaseToken_ = changed->Subscribe(rebuild);
    if (auto* moved = env->LocationChanged())
      locationToken_ = moved->Subscribe([self](glm::dvec2 position) {
        if (auto* s = self.Get()) s->OnLocationChanged(position);
      });
  }
  _lastUpdate = GetWorld().GetClock().Time();
}

void PoiStationsListComponent::OnDestroy() {
  stationToken_.Remove();
  databaseToken_.Remove();
  locationToken_.Remove();
}

PoiStationEntry* PoiStationsListComponent::TakeRow() {
  // Pooled handles are weak, so a row whose node has gone comes back null and is dropped here
  // until a live one turns up.
  while (!stationEntryPool_.empty()) {
    auto row = stationEntryPool_.back();
    stationEntryPool_.pop_back();
    if (auto* entry = row.Get()) {
      entry->GetNode().SetActive(true);
      return entry;
    }
  }
  Engine::Node* node = GetWorld().Instantiate(StationEntryTemplate, entryOrigin.Get());
  if (!node) {
    Engine::Log::Error("The station row template could not be cloned; set StationEntryTemplate to a row template.");
    return nullptr;
  }
  auto* entry = node->GetComponentInChildren<PoiStationEntry>(true);
  if (!entry) {
    // A row that can never show a station would stay in the list as an empty line.
    Engine::Log::Error("The station row template has no PoiStationEntry; add one to its root.");
    GetWorld().DestroyImmediate(node);
    return nullptr;
  }
  if (node->Name().find(FlexibleGridLayoutGroup::kItemNameMark) == std::string::npos)
    node->SetName(node->Name() + "(Clone)");
  node->SetActive(true);
  return entry;
}

void PoiStationsListComponent::GiveBack(PoiStationEntry& row) {
  // A second entry for the same row would let TakeRow hand it out for two stations. A dead handle
  // yields null and so cannot match.
  const bool pooled = std::any_of(stationEntryPool_.begin(), stationEntryPool_.end(),
                                  [&](const auto& idle) { return idle.Get() == &row; });
  if (pooled) {
    Engine::Log::Error("A station row was given back to its pool twice; give each taken row back once.");
    return;
  }
  row.GetNode().SetActive(false);
  row.SetStation(nullptr);
  if (stationEntryPool_.size() < kPoolMaxSize) stationEntryPool_.push_back(row.Weak<PoiStationEntry>());
}

void PoiStationsListComponent::Init() {
  if (IsDestroying() || GetNode().IsDestroying()) return;
  auto* env = IPoiStationRowsEnvironment::Registered(GetWorld());
  if (!env || env->DatabaseStations().size() < 2) {
    GetNode().SetActive(false);
    return;
  }
  GetNode().SetActive(true);
  const auto ordered = env->GetOrderedStations(numberOfStationsToDisplay + 1);
  // There is no return here: the old rows still have to go back to the pool, and the loop below
  // then adds none.
  if (ordered.empty()) GetNode().SetActive(false);

  for (auto& row : _stationEntries)
    if (auto* entry = row.Get()) GiveBack(*entry);
  _stationEntries.clear();

  // This check comes after the rows were given back, so a denied permission leaves an empty list,
  // not outdated rows.
  if (env->IsLocationPermissionDenied()) return;
  const auto current = env->CurrentStation();
  // The count is raised to at least 0 before the cast, since a negative int would become a huge
  // size_t.
  const std::size_t shown = std::min(ordered.size(), static_cast<std::size_t>(std::max(numberOfStationsToDisplay, 0)));
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& station = ordered[i];
    if (!station || (current && station->stationID == current->stationID)) continue;
    PoiStationEntry* row = TakeRow();
    if (!row) return;
    _stationEntries.push_back(row->Weak<PoiStationEntry>());
    row->SetStation(station);
  }
}

void PoiStationsListComponent::OnLocationChanged(glm::dvec2) {
  const double now = GetWorld().GetClock().Time();
  // With _lastUpdate at 20.0, a move at 30.0 is ignored and one at 30.1 is accepted, rebuilding at
  // about 30.35. Start sets _lastUpdate too, so moves in the first 10 s are ignored.
  if (now - _lastUpdate <= kLocationRebuildInterval) return;
  InitCrushDuplicateCalls();
  _lastUpdate = now;
}

void PoiStationsListComponent::InitCrushDuplicateCalls() {
  _timeSinceLastUpdate = GetWorld().GetClock().Time();
  // A sequence number rather than the request time: requests of one frame
  // share a time, and only the newest of them should rebuild.
  const std::uint64_t request = ++lastRequest_;
  auto self = Weak<PoiStationsListComponent>();
  (void)GetWorld().GetScheduler().After(
      kDebounceDelay,
      [self, request] {
        auto* s = self.Get();
        // If requests 4 and 5 come within the delay, the callback of 4 finds lastRequest_ at 5 and
        // does nothing.
        if (s && request == s->lastRequest_) s->Init();
      },
      Anchor().Flag());
}

}  // namespace Mirvel::UI
