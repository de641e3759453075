// PoiStationsListComponent: the nearby-stations list of the point-of-interest
// panel: rows for the nearest stations other than the current one, taken
// from a pool and given back on every rebuild (rows are never destroyed
// while the list lives; a row given back is inactive and shows no station).
//
// Rebuilds at once when the current station or the database changes; a
// position change rebuilds at most once every 10 s of game time, through a
// 0.25 s debounce in which only the newest request rebuilds. With fewer than
// two stations in the database the list hides its node.
// Owner: its node (a row instantiated by the panel); pooled rows live under
// entryOrigin. Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "engine/World.h"

namespace Mirvel::Engine {
class Node;
}

namespace Mirvel::UI {

class PoiStationEntry;

class PoiStationsListComponent : public Engine::Component {
 public:
  static constexpr double kLocationRebuildInterval = 10.0;
  static constexpr double kDebounceDelay = 0.25;
  static constexpr std::size_t kPoolCapacity = 10;
  static constexpr std::size_t kPoolMaxSize = 10000;

  int numberOfStationsToDisplay = 3;
  Engine::Template StationEntryTemplate;  // holds a PoiStationEntry
  Engine::WeakPtr<Engine::Node> entryOrigin;

  // The rows shown, in order.
  const std::vector<Engine::WeakPtr<PoiStationEntry>>& StationEntries() const { return _stationEntries; }
  // Rows waiting in the pool.
  std::size_t PooledCount() const { return stationEntryPool_.size(); }

  void Init();
  // Throttled: rebuilds (debounced) only when the last such rebuild is more
  // than 10 s old. The position is not read.
  void OnLocationChanged(glm::dvec2 position);
  // Rebuilds after 0.25 s unless a newer request came in meanwhile.
  void InitCrushDuplicateCalls();

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  PoiStationEntry* TakeRow();
  void GiveBack(PoiStationEntry& row);

  std::vector<Engine::WeakPtr<PoiStationEntry>> stationEntryPool_;
  std::vector<Engine::WeakPtr<PoiStationEntry>> _stationEntries;
  double _lastUpdate = 0.0;
  double _timeSinceLastUpdate = 0.0;
  std::uint64_t lastRequest_ = 0;
  Engine::EventToken stationToken_;
  Engine::EventToken databaseToken_;
  Engine::EventToken locationToken_;
};

}  // namespace Mirvel::UI
