// The map's station markers for a large tour (10,000 stations, some dated,
// tagged and pinned): a full rebuild of the marker set (date windows, pooled
// marker objects, labels, overlap order) once the pool is warm, alone and
// with tour progress setting every marker's state from the database, and the
// ordering by distance and tags, through the marker set and on its own.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "data/DataRoot.h"
#include "data/DatabaseManager.h"
#include "data/Personas.h"
#include "data/StationRecord.h"
#include "data/UserManager.h"
#include "engine/Node.h"
#include "engine/SphereCollider.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ProjectConfiguration.h"
#include "location/ContentManager.h"
#include "location/StationMarkerBehaviour.h"
#include "location/StationMarkerCollaborators.h"
#include "location/StationMarkerSet.h"
#include "location/StationOrdering.h"

namespace {

using namespace Mirvel;
using Stations = std::vector<std::shared_ptr<Data::StationRecord>>;

// Station i gets grid cell k. 7919 is prime and divides none of the counts used here, so k takes
// each value from 0 to count - 1 once and no two stations share a place. The product i * 7919
// stays within int up to about 271,000 stations.
Stations MakeStations(int count) {
  Stations stations;
  stations.reserve(count);
  for (int i = 0; i < count; ++i) {
    auto s = std::make_shared<Data::StationRecord>();
    // Ids start at 1, one above the loop index; the unlocked and visited lists in MarkerWorld are
    // built from the same numbering.
    s->stationIDInt = i + 1;
    s->stationID = std::to_string(i + 1);
    // A 100 x 100 grid of about 10 km around Munich, scrambled so that database
    // order is not distance order.
    const int k = (i * 7919) % count;
    // k / 100 is the row and k % 100 the column. With 10,000 stations, i = 1 gives k = 7919, so
    // row 79 and column 19: 48.169, 11.5485. Other counts keep 100 columns and change the rows: 10
    // for 1,000 stations, 400 for 40,000.
    s->latitude = 48.09 + (k / 100) * 0.001;
    s->longitude = 11.52 + (k % 100) * 0.0015;
    // The two tag rules are independent: every fifteenth station carries both tags, OnSite first,
    // and many carry none.
    if (i % 3 == 0) s->tags.push_back(Data::Tag::OnSite);
    if (i % 5 == 0) {
      s->tags.push_back(Data::Tag::HomeMode);
      s->calibrationMode = Data::CalibrationMode::FreePlacement;
    }
    if (i % 10 == 0) {
      // The two ends of the window are written in different date formats, so both spellings are
      // part of the load.
      s->fromDateTime = "2020-01-01T00:00:00";
      s->toDateTime = "2099/12/31 23:59";
    }
    s->isPinned = i % 1000 == 0;
    stations.push_back(s);
  }
  return stations;
}

// The map as tour progress reads it: the marker set's markers.
class ProgressMap : public Engine::Component, public Location::IProgressMap {
 public:
  // Not owned and not checked for null: it has to be set before ProgressMarkers is called, which
  // MarkerWorld does right after adding the component.
  Location::StationMarkerSet* set = nullptr;
  void UpdateCurrentSceneGeoDist() override {}
  double CurrentSceneDist() const override { return 0.0; }
  void SetCurrentStationVector2d(glm::dvec2) override {}
  void SetCurrentStationMarker(const std::string&) override {}
  void UpdateClosestSceneButton(const Data::SceneRecord&, const std::string&) override {}
  void ZoomOnUserAndCurrentStation(General::CenterMapType) override {}
  std::vector<Engine::WeakPtr<Location::IProgressMarker>> ProgressMarkers() override {
    std::vector<Engine::WeakPtr<Location::IProgressMarker>> out;
    out.reserve(set->StationMarkers().size());
    // Markers whose weak pointer has expired are skipped, so the result can be shorter than the
    // set's own list.
    for (const auto& m : set->StationMarkers())
      if (auto* marker = m.Get()) out.push_back(marker->Weak<Location::IProgressMarker>());
    return out;
  }
};

// The world is declared first and so destroyed last, after the database that was constructed with
// a reference to it. The station callback captures this, so the object has to stay where it was
// built.
struct MarkerWorld {
  Engine::World world;
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  Stations stations;
  std::unique_ptr<Data::DatabaseManager> database;
  Location::StationMarkerSet* set = nullptr;

  // withProgress: the tour is the database's, and tour progress (a third of
  // the stations unlocked, every ninth visited) sets the markers' states.
  // notVisitedIcon: the template has the icon a locked station's marker shows,
  // so every neutral marker asks whether its station is unlocked.
  explicit MarkerWorld(int count, bool withProgress = false, bool notVisitedIcon = false)
      : stations(MakeStations(count)) {
    settings->showTourProgressOnMarkers = true;
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    Data::UserManager::SetCurrentPersona(std::make_shared<Data::Creator>());
    Engine::Node* prefab = world.CreateNode("MarkerTemplate");
    Engine::Node* body = world.CreateNode("Marker", prefab);
    auto* behaviour = body->AddComponent<Location::StationMarkerBehaviour>();
    body->AddComponent<Engine::SphereCollider>();
    if (notVisitedIcon) behaviour->notVisitedIcon = world.CreateNode("NotVisited", body)->Weak();
    prefab->SetActive(false);
    Engine::Node* map = world.CreateNode("Map");
    Engine::Node* parent = world.CreateNode("StationMarkers", map);
    set = map->AddComponent<Location::StationMarkerSet>();
    set->stationMarkersParent = parent->Weak();
    set->stationMarkerPrefab = prefab->Weak();
    // The callback hands out a pointer to the member list rather than a copy; with tour progress
    // it is replaced further down.
    set->stations = [this] { return &stations; };
    // At row 47, between columns 36 and 37: inside the grid for 10,000 stations, but north of all
    // ten rows when there are 1,000.
    set->currentLocation = [] { return Data::GeoLocation{48.137, 11.575}; };
    if (withProgress) {
      database = std::make_unique<Data::DatabaseManager>(world);
      auto root = std::make_shared<Data::DataRoot>();
      root->stations = stations;
      database->LoadFromParsedJSON(root);
      auto* progressMap = map->AddComponent<ProgressMap>();
      progressMap->set = set;
      auto* content = world.CreateNode("ContentManager")->AddComponent<Location::ContentManager>();
      // The map is connected before the unlocked and visited lists are set below, so tour progress
      // already has a map to reach the markers through.
      content->mapController = progressMap->Weak<Location::IProgressMap>();
      Data::DatabaseManager* raw = database.get();
      content->databaseManager = [raw] { return raw; };
      // From here the marker set reads the database's list, the one tour progress works on,
      // instead of the member list.
      set->stations = [raw] { return &raw->stations(); };
      set->contentManager = content->Weak<Location::IStationMarkerContent>();
      std::vector<std::int32_t> unlocked, visited;
      // Ids 1, 4, 7 and so on are unlocked, and 1, 10, 19 and so on visited. Nine is a multiple of
      // three, so every visited station is also unlocked. For 10,000 stations that makes 3,334
      // unlocked and 1,112 visited.
      for (int i = 1; i <= count; i += 3) unlocked.push_back(i);
      for (int i = 1; i <= count; i += 9) visited.push_back(i);
      content->SetUnlockedStationsList(unlocked);
      content->SetVisitedStationsList(visited);
      Location::StationMarkerLinks::Of(world).content = content->Weak<Location::IMarkerTourProgress>();
    }
    world.StepFrames(1);
    set->CreateStationMarkers();  // fills the pool
  }
  // The persona is static state shared by the whole process, so it is cleared here to keep it from
  // reaching the next benchmark. Two MarkerWorlds alive at once would share it, and the first to
  // go would clear it for both.
  ~MarkerWorld() { Data::UserManager::SetCurrentPersona(nullptr); }
};

// The constructor has already built the markers once outside the timed loop, so each iteration
// measures a rebuild over existing marker objects, not their first creation.
void BM_RebuildMarkerSet(benchmark::State& state) {
  MarkerWorld w(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    w.set->CreateStationMarkers();
    benchmark::DoNotOptimize(w.set->StationMarkers().size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RebuildMarkerSet)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_RebuildMarkerSetWithTourProgress(benchmark::State& state) {
  MarkerWorld w(static_cast<int>(state.range(0)), true);
  for (auto _ : state) {
    w.set->CreateStationMarkers();
    benchmark::DoNotOptimize(w.set->StationMarkers().size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RebuildMarkerSetWithTourProgress)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Differs from the tour progress benchmark only in the template's icon, so the gap between the two
// times is the cost of that icon and its unlocked checks.
void BM_RebuildMarkerSetWithNotVisitedIcon(benchmark::State& state) {
  MarkerWorld w(static_cast<int>(state.range(0)), true, true);
  for (auto _ : state) {
    w.set->CreateStationMarkers();
    benchmark::DoNotOptimize(w.set->StationMarkers().size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RebuildMarkerSetWithNotVisitedIcon)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_OrderedStationsThroughMarkerSet(benchmark::State& state) {
  MarkerWorld w(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(w.set->GetOrderedStations(20));
  // Counts the stations given as input, not those returned, so the rate can be compared across
  // station counts.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OrderedStationsThroughMarkerSet)->Arg(10000)->Unit(benchmark::kMillisecond);

// Needs no MarkerWorld: it uses the same stations, user position and value of 20 as the benchmark
// above, so at 10,000 stations the difference shows what going through the marker set adds.
void BM_OrderStationsByDistanceAndTags(benchmark::State& state) {
  const Stations stations = MakeStations(static_cast<int>(state.range(0)));
  const Data::GeoLocation user{48.137, 11.575};
  for (auto _ : state)
    benchmark::DoNotOptimize(Location::StationOrdering::OrderStations(stations, stations, user, 20, 1000.0f));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OrderStationsByDistanceAndTags)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
