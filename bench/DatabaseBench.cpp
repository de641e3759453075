// A large tour database (500 stations of 10 scenes of 20 objects): loading
// it (parse and link, as the database manager adopts a text; also at a tenth
// of the size and, on request, at 1 GB, to show the growth), saving it (the
// main-thread snapshot and the serialisation a worker runs), and a plain
// nlohmann::json parse of the same text for scale. Reported in bytes of
// database text per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "AllocationCounter.h"
#include "data/DatabaseJson.h"
#include "data/DatabaseManager.h"
#include "data/RecordIds.h"
#include "engine/World.h"

namespace {

using namespace Mirvel::Data;

std::shared_ptr<DataRoot> MakeTour(int stationCount, int scenesPerStation, int objectsPerScene) {
  auto root = std::make_shared<DataRoot>();
  int sceneNumber = 0;
  for (int s = 1; s <= stationCount; ++s) {
    auto station = std::make_shared<StationRecord>();
    station->stationIDInt = s;
    station->stationID = FormatRecordId(s);
    station->titleTerm = "station" + station->stationID + ".title";
    station->latitude = 48.137154 + s * 0.001;
    station->longitude = 11.576124 - s * 0.001;
    for (int c = 0; c < scenesPerStation; ++c) {
      auto scene = std::make_shared<SceneRecord>();
      scene->sceneID = FormatRecordId(++sceneNumber);
      scene->active = true;
      scene->titleTerm = "scene" + scene->sceneID + ".title";
      scene->originRelX = 0.25f * c;
      scene->orientationY = 12.5f * c;
      for (int o = 0; o < objectsPerScene; ++o) {
        auto object = std::make_shared<SceneObjectRecord>();
        object->objectID = scene->sceneID + "-" + std::to_string(o);
        object->imagePath = "images/scene" + scene->sceneID + "/picture" + std::to_string(o) + ".png";
        object->sceneRelX = 0.1f * o;
        object->sceneRelZ = -0.37f * o;
        object->scale = 1.0f + 0.01f * o;
        scene->objects.Add(object);
      }
      station->scenes.push_back(scene);
      root->scenes.push_back(scene);
    }
    root->stations.push_back(station);
  }
  auto tour = std::make_shared<TourRecord>();
  tour->tourID = "001";
  tour->active = true;
  tour->stations = root->stations;
  root->tours.push_back(tour);
  root->timestamp = "2024-03-05T14-07-09Z";
  return root;
}

// Made once per size and kept: 500 stations are about 270 MB of text.
const std::string& TourText(int stations = 500) {
  static std::map<int, std::string> texts;
  auto it = texts.find(stations);
  if (it == texts.end()) {
    Mirvel::Engine::World world;
    it = texts.emplace(stations, DatabaseJson::Serialize(*MakeTour(stations, 10, 20))).first;
  }
  return it->second;
}

// Argument: stations (50: 27 MB, 500: 270 MB, 1850: 1 GB, only with
// MIRVEL_BENCH_LARGE=1 in the environment). peak_x_text: the most memory the
// load held at once beyond the text, over the text's size.
void BM_DatabaseLoad(benchmark::State& state) {
  const int stations = static_cast<int>(state.range(0));
  if (stations > 500 && !std::getenv("MIRVEL_BENCH_LARGE")) {
    state.SkipWithError("set MIRVEL_BENCH_LARGE=1 for the 1 GB tour");
    return;
  }
  const std::string& text = TourText(stations);
  Mirvel::Engine::World world;
  std::size_t peak = 0;
  for (auto _ : state) {
    // A manager per load: the one before would otherwise still hold its tour.
    auto manager = std::make_unique<DatabaseManager>(world);
    const std::size_t before = MirvelBench::BytesHeld();
    MirvelBench::ResetPeak();
    const DatabaseLoadResult result = manager->LoadJsonFile(text, /*ignorePersistentFile=*/true);
    peak = std::max(peak, MirvelBench::PeakBytes() - before);
    if (result != DatabaseLoadResult::Adopted) state.SkipWithError("the tour did not load");
    benchmark::DoNotOptimize(manager->GetVarevedodoData().get());
    state.PauseTiming();
    manager.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["peak_x_text"] = static_cast<double>(peak) / static_cast<double>(text.size());
}
BENCHMARK(BM_DatabaseLoad)->Arg(50)->Arg(500)->Arg(1850)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_DatabaseSave(benchmark::State& state) {
  const std::string& text = TourText();
  Mirvel::Engine::World world;
  DatabaseManager manager(world);
  manager.LoadJsonFile(text, /*ignorePersistentFile=*/true);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string json = DatabaseJson::Serialize(DatabaseSnapshot::Take(*manager.GetVarevedodoData()));
    bytes = json.size();
    benchmark::DoNotOptimize(json.data());
  }
  if (bytes != text.size()) state.SkipWithError("the saved text differs in size from the loaded one");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_DatabaseSave)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The snapshot alone: the part of a save that holds up the main thread.
void BM_DatabaseSnapshot(benchmark::State& state) {
  const std::string& text = TourText();
  Mirvel::Engine::World world;
  DatabaseManager manager(world);
  manager.LoadJsonFile(text, /*ignorePersistentFile=*/true);
  for (auto _ : state)
    benchmark::DoNotOptimize(DatabaseSnapshot::Take(*manager.GetVarevedodoData()).Root().scenes.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DatabaseSnapshot)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_DatabasePlainNlohmannParse(benchmark::State& state) {
  const std::string& text = TourText();
  std::size_t peak = 0;
  for (auto _ : state) {
    const std::size_t before = MirvelBench::BytesHeld();
    MirvelBench::ResetPeak();
    nlohmann::json parsed = nlohmann::json::parse(text);
    peak = std::max(peak, MirvelBench::PeakBytes() - before);
    benchmark::DoNotOptimize(parsed.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["peak_x_text"] = static_cast<double>(peak) / static_cast<double>(text.size());
}
BENCHMARK(BM_DatabasePlainNlohmannParse)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
