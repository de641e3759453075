// The user marker keeps clear of visible station markers: 5 map units from
// one above it, 15 from one below or beside it, one pass in distance order.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "MarkerTestSupport.h"
#include "location/MapController.h"
#include "location/StationMarkerBehaviour.h"
#include "location/UserLocationMarkerController.h"

namespace Mirvel::Location::Testing {
namespace {

// Wires one user marker to a fake marker list through a map controller. The user marker sits under
// its own parent node, and it is this parent that KeepClearOfStationMarkers moves, so tests read
// the shift from there and not from the marker itself.
struct ClearanceRig {
  Engine::World world;
  Engine::World::Scope scope{world};
  FakeMarkerList* list = nullptr;
  UserLocationMarkerController* user = nullptr;
  Engine::Node* shift = nullptr;

  ClearanceRig() {
    list = world.CreateNode("Markers")->AddComponent<FakeMarkerList>();
    auto* map = world.CreateNode("Map")->AddComponent<MapController>();
    map->stationMarkerSet = list->Weak<IStationMarkers>();
    shift = world.CreateNode("UserParent");
    Engine::Node* marker = world.CreateNode("User", shift);
    user = marker->AddComponent<UserLocationMarkerController>();
    user->mapController = map->Weak<MapController>();
  }
  StationMarkerBehaviour* Station(glm::vec3 at, bool visible = true) {
    Engine::Node* node = world.CreateNode("Station");
    // The node goes inactive before the component is added and stays so. The push therefore
    // depends on markerIsVisible and the position, not on the node being active.
    node->SetActive(false);
    auto* marker = node->AddComponent<StationMarkerBehaviour>();
    marker->station = std::make_shared<Data::StationRecord>();
    marker->markerIsVisible = visible;
    node->SetPosition(at);
    list->markers.push_back(marker->Weak<StationMarkerBehaviour>());
    return marker;
  }
};

TEST(UserLocationMarkerTest, AVisibleStationMarkerPushesTheUserMarkerClearByWhereItStands) {
  struct Case {
    const char* name;
    glm::vec3 station;
    bool visible;
    glm::vec3 parent;
  };
  // The push is the clearance less the distance already there, away from the station: 15 - 3 = 12
  // from below or beside, 5 - 3 = 2 from above. At 20 below, the 15 are already met and nothing
  // moves.
  const std::vector<Case> cases = {
      {"3 units below: 12 further", {0, 0, -3}, true, {0, 0, 12}},
      {"3 units above: 2 further", {0, 0, 3}, true, {0, 0, -2}},
      {"3 units beside: 12 further", {3, 0, 0}, true, {-12, 0, 0}},
      {"far enough below", {0, 0, -20}, true, {0, 0, 0}},
      {"hidden markers do not push", {0, 0, -3}, false, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // A new rig for each case, so a shift from one case cannot add to the next.
    ClearanceRig rig;
    rig.Station(c.station, c.visible);
    rig.user->KeepClearOfStationMarkers();
    const glm::vec3 p = rig.shift->Position();
    EXPECT_NEAR(p.x, c.parent.x, 1e-4f) << c.name;
    EXPECT_NEAR(p.z, c.parent.z, 1e-4f) << c.name;
  }
}

}  // namespace
}  // namespace Mirvel::Location::Testing
