// Clustering: the greedy grouping by world distance (16 units, only below
// the maximum zoom minus one), the pooled pins following their seeds, and
// the tap zoom that glides towards a pin until its stations separate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MarkerTestSupport.h"
#include "engine/InputState.h"
#include "location/Cluster.h"

namespace Mirvel::Location::Testing {
namespace {

// The base rig receives the configuration before the Cluster component is added, so a test's
// settings already hold when clustering starts up.
struct ClusterRig : MapMarkerRig {
  Cluster* cluster = nullptr;
  Engine::Node* clusterNode = nullptr;

  explicit ClusterRig(const std::function<void(General::ProjectConfiguration&)>& configure = {})
      : MapMarkerRig(configure) {
    Engine::Node* pin = world.CreateNode("PinTemplate");
    world.CreateNode("Count", pin)->AddComponent<Engine::Text>();
    pin->AddComponent<Engine::SphereCollider>()->radius = 2.0f;
    // The inactive template sits outside the cluster node, so that node's child count covers the
    // pooled pins and not the template.
    pin->SetActive(false);
    clusterNode = world.CreateNode("Cluster");
    cluster = clusterNode->AddComponent<Cluster>();
    cluster->clusterPinPrefab = pin->Weak();
    cluster->mainSceneName.clear();
    // Prefab and scene name are set before these frames run, so start-up finds them; afterwards
    // the tests expect an initialized component with one warmed-up pin.
    world.StepFrames(2);
  }
  std::vector<std::string> PinTexts() const {
    std::vector<std::string> texts;
    for (const auto& pin : cluster->SpawnedClusterPins()) texts.push_back(pin.marker->clusterText->GetText());
    return texts;
  }
  std::vector<bool> Shown() const {
    std::vector<bool> shown;
    for (const auto& m : list->markers) shown.push_back(m->markerIsVisible);
    return shown;
  }
  // Steps one frame itself after setting the finger, so Began followed by Stationary also gives a
  // running glide up to two more frames.
  void Touch(Engine::TouchPhase phase) {
    auto& input = world.Service<Engine::InputState>();
    input.BeginFrame();
    input.SetTouches({Engine::Touch{7, {500.0f, 500.0f}, phase}});
    world.Step(1.0 / 60.0);
  }
};

TEST(ClusterTest, GroupsGreedilyBelowSixteenUnitsAndOnlyBelowTheMaximumZoomMinusOne) {
  struct Case {
    const char* name;
    float zoom;
    std::vector<float> x;  // world x of each marker, in list order
    std::vector<std::string> pins;
    std::vector<bool> shown;
  };
  // Closeness is measured from the seed, not along a chain: A at 0 takes B at 10, while C at 20
  // stays out although it is 10 from B. The limit is strict, so 15.9 joins and 16 does not. The
  // zoom must lie below 17.75 - 1 = 16.75, which holds for 16.7 but not for 16.8.
  const Case cases[] = {
      {"A-B and B-C 10 apart, A-C 20", 15.0f, {0, 10, 20}, {"2"}, {false, false, true}},
      {"15.9 apart", 15.0f, {0, 15.9f}, {"2"}, {false, false}},
      {"16 apart", 15.0f, {0, 16}, {}, {true, true}},
      {"the seed takes every close later marker", 15.0f, {0, 5, 10}, {"3"}, {false, false, false}},
      {"two groups", 15.0f, {0, 5, 100, 105}, {"2", "2"}, {false, false, false, false}},
      {"zoom 16.8 with the default maximum 17.75", 16.8f, {0, 5}, {}, {true, true}},
      {"zoom 16.7", 16.7f, {0, 5}, {"2"}, {false, false}},
  };
  for (const Case& c : cases) {
    ClusterRig rig;
    ASSERT_TRUE(rig.cluster->IsInitialized());
    rig.Zoom(c.zoom);
    for (float x : c.x) {
      StationMarkerBehaviour* m = rig.Place(rig.AddStation(48.0, 11.0));
      // The stations share one coordinate and the markers one y and z, so these x values alone
      // decide the distances. The test steps no frame before grouping, as that could move the
      // markers back to their geographic place.
      m->MarkerNode().SetPosition({x, 0.26f, 30.0f});
    }
    rig.list->markers[0]->ShowMarker(false);  // every marker is shown again first
    rig.cluster->SpawnClusters();
    EXPECT_EQ(rig.PinTexts(), c.pins) << c.name;
    EXPECT_EQ(rig.Shown(), c.shown) << c.name;
  }
}

TEST(ClusterTest, PinsArePooledAndFollowTheirSeedsGeographicPosition) {
  ClusterRig rig;
  EXPECT_EQ(rig.clusterNode->ChildCount(), 1u) << "the warm-up leaves one pin object";
  auto a = rig.AddStation(48.0, 11.0);
  // 50 m is about 4 units at zoom 15, well below 16, so b joins the pin seeded by a.
  auto b = rig.AddStation(48.0 + North(50.0), 11.0);
  rig.Place(a);
  rig.Place(b);
  rig.cluster->SpawnClusters();
  ASSERT_EQ(rig.PinTexts(), std::vector<std::string>{"2"});
  const auto& pin = rig.cluster->SpawnedClusterPins()[0];
  // The pin keeps the coordinates of its seed, the first marker in the list, and not the middle of
  // the group.
  EXPECT_EQ(pin.data.Position, (Platform::Map::Vector2d{a->latitude, a->longitude}));
  EXPECT_EQ(pin.data.Markers.size(), 2u);

  // No regrouping is asked for after this move, so the pin has to reach its new world position
  // through the frame update alone.
  rig.view->UpdateMap({48.001, 11.001}, 15.5f);
  rig.world.StepFrames(1);
  const glm::vec3 expected = rig.view->GeoToWorldPosition({a->latitude, a->longitude}, false);
  const glm::vec3 at = pin.marker->GetNode().Position();
  EXPECT_NEAR(at.x, expected.x, 1e-3f);
  EXPECT_NEAR(at.z, expected.z, 1e-3f);
  EXPECT_FLOAT_EQ(at.y, Cluster::kPinHeight);

  rig.cluster->SpawnClusters();
  rig.cluster->SpawnClusters();
  EXPECT_EQ(rig.clusterNode->ChildCount(), 1u) << "regrouping reuses the pooled pin";
  // With no markers left, regrouping returns the pin to the pool instead of destroying it, hence
  // no spawned pin but one pooled pin.
  rig.list->markers.clear();
  rig.cluster->SpawnClusters();
  EXPECT_TRUE(rig.cluster->SpawnedClusterPins().empty());
  EXPECT_EQ(rig.cluster->PooledPinCount(), 1u);
}

// Two stations 100 m apart: about 8 units at zoom 15, so one pin.
struct TapRig : ClusterRig {
  std::shared_ptr<Data::StationRecord> a, b;
  TapRig() {
    // Both stations lie north of the rig's start, so a glide towards their pin shows as a growing
    // centre latitude.
    a = AddStation(48.0 + North(300.0), 11.0);
    b = AddStation(48.0 + North(400.0), 11.0);
    Place(a);
    Place(b);
    cluster->SpawnClusters();
  }
  void Click() { cluster->OnClusterClick(*cluster->SpawnedClusterPins().at(0).marker); }
  float Apart() const {
    return glm::distance(list->markers[0]->MarkerNode().Position(), list->markers[1]->MarkerNode().Position());
  }
};

TEST(ClusterTest, TapZoomsInTowardsThePinUntilItsStationsSeparateThenRegroups) {
  TapRig rig;
  ASSERT_EQ(rig.PinTexts(), std::vector<std::string>{"2"});
  ASSERT_LT(rig.Apart(), 16.0f);
  const double startLat = rig.view->CenterLatitudeLongitude().x;
  rig.Click();
  rig.world.StepFrames(5);
  const float early = rig.view->Zoom();
  EXPECT_NEAR(early, 15.0f + 6 * 0.5f / 15.0f, 0.01f) << "a step at the tap, then about 0.5 / zoom a frame";
  // At roughly 0.03 zoom a frame, a hundred frames allow about three zoom levels, more than the
  // glide needs.
  rig.world.StepFrames(100);
  EXPECT_GE(rig.Apart(), Cluster::kSeparatedDistance);
  EXPECT_LT(rig.Apart(), Cluster::kSeparatedDistance + 1.0f) << "stops as soon as they separate";
  EXPECT_GT(rig.view->CenterLatitudeLongitude().x, startLat) << "glides towards the pin";
  EXPECT_TRUE(rig.cluster->SpawnedClusterPins().empty()) << "regrouped: the stations stand apart";
  EXPECT_EQ(rig.Shown(), (std::vector<bool>{true, true}));
  const float settled = rig.view->Zoom();
  rig.world.StepFrames(10);
  EXPECT_EQ(rig.view->Zoom(), settled);
}

TEST(ClusterTest, TapZoomStopsAtOnceWhenTheScreenIsTouched) {
  TapRig rig;
  rig.Click();
  // One step at the tap, three here and at most two during the Touch() frames make six, which
  // stays below the bound of seven steps checked further down.
  rig.world.StepFrames(3);
  rig.Touch(Engine::TouchPhase::Began);
  rig.Touch(Engine::TouchPhase::Stationary);
  const float stopped = rig.view->Zoom();
  rig.world.StepFrames(10);
  EXPECT_EQ(rig.view->Zoom(), stopped);
  EXPECT_LT(stopped, 15.0f + 7 * 0.5f / 15.0f) << "no more than one step after the touch";
  EXPECT_EQ(rig.PinTexts(), std::vector<std::string>{"2"}) << "rebuilt: still together";
}

TEST(ClusterTest, TapZoomEndsWhenThePinsWereRebuiltMeanwhile) {
  TapRig rig;
  rig.Click();
  rig.world.StepFrames(3);
  // Regrouping replaces the pins while the glide runs. The zoom read right after it must stay
  // exactly the same, so not even one more step is allowed.
  rig.cluster->SpawnClusters();
  const float zoom = rig.view->Zoom();
  rig.world.StepFrames(10);
  EXPECT_EQ(rig.view->Zoom(), zoom);
}

TEST(ClusterTest, FadeOutModeSwitchesClusteringOff) {
  ClusterRig rig([](General::ProjectConfiguration& c) { c.markerHidingMethod = General::MarkerHidingMethod::FadeOut; });
  EXPECT_FALSE(rig.cluster->Enabled());
  EXPECT_FALSE(rig.cluster->IsInitialized());
  rig.Place(rig.AddStation(48.0, 11.0));
  // Two stations on the same spot would otherwise form a pin, so the empty list shows that a
  // direct SpawnClusters() call does nothing in this mode.
  rig.Place(rig.AddStation(48.0, 11.0));
  rig.cluster->SpawnClusters();
  EXPECT_TRUE(rig.cluster->SpawnedClusterPins().empty());
}

}  // namespace
}  // namespace Mirvel::Location::Testing
