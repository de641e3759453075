/*
 * Checks that an exit can pull the whole floor plan into place, and that the venue parser reads
 * the data behind it. Venue builds a plan under a content node, fills it from JSON and creates its
 * reference points; Exit then adds an exit node that knows the recogniser and logs its alignment
 * event. PositionReferencePoint finds the point whose id follows the exit's name prefix and moves
 * the plan so that this point lies on the exit. The venue must be set before the points are built,
 * and both before an exit is used.
 */
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

#include "ar/scene/RoomExitBehaviour.h"
#include "ar/scene/RoomTrackingBehaviour.h"
#include "ar/scene/SceneContentBehaviours.h"
#include "ar/scene/VenueRooms.h"
#include "ar/scene/VisionMLManager.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::ARScene {
namespace {

glm::quat Yaw(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0)); }

void ExpectNear(const glm::vec3& a, const glm::vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4);
  EXPECT_NEAR(a.y, b.y, 1e-4);
  EXPECT_NEAR(a.z, b.z, 1e-4);
}

// The members initialise in the order written and each uses earlier ones: nodes need the world,
// the plan needs its parent, and the components need their nodes. Reordering them would break
// that.
struct Venue {
  Engine::World world;
  Engine::World::Scope scope{world};
  Engine::Node* content = world.CreateNode("Content");
  Engine::Node* plan = world.CreateNode("RoomTracking", content);
  RoomTrackingBehaviour* rooms = plan->AddComponent<RoomTrackingBehaviour>();
  VisionMLManager* ml = world.CreateNode("VisionMLManager")->AddComponent<VisionMLManager>();
  std::vector<std::string> aligned;

  Venue() {
    ml->roomTracking = rooms->Weak<RoomTrackingBehaviour>();
    std::string error;
    auto venue = VenueRooms::Parse(R"({"rooms": [{"id": "Hall", "center": [0, 0, 0], "size": [4, 4, 4], "station": "001"}],
      "exits": [{"id": "Door", "center": [1, 0, 3], "yaw": 90}, {"id": "Gate", "center": [-2, 0, 0]}]})", error);
    EXPECT_TRUE(venue) << error;
    if (venue) rooms->venue = *venue;
    rooms->BuildPoints();
    world.StepFrames(1, 1.0 / 60);
  }
  // The id is taken from the node name, so a working exit is called "RoomExit_" followed by the id
  // of an exit in the venue, such as "RoomExit_Door".
  RoomExitBehaviour* Exit(const std::string& name, glm::vec3 at, float yaw) {
    Engine::Node* node = world.CreateNode(name);
    node->SetPosition(at);
    node->SetRotation(Yaw(yaw));
    auto* exit = node->AddComponent<RoomExitBehaviour>();
    exit->recogniser = ml->Weak<VisionMLManager>();
    exit->Listen(exit->OnFloorPlanAligned, [this](const std::string& id) { aligned.push_back(id); });
    return exit;
  }
  // Gives null when no point under the plan has the id, so callers check before they use it.
  Engine::Node* Point(const std::string& id) {
    for (SceneObjectRelationship* r : plan->GetComponentsInChildren<SceneObjectRelationship>(true))
      if (r->identifier == id) return &r->GetNode();
    return nullptr;
  }
};

TEST(RoomExit, CarriesTheFloorPlanOntoTheExitThroughItsReferencePoint) {
  Venue v;
  // An offset parent shows that the alignment works in world space: the ten metres must not turn
  // up in the result.
  v.content->SetPosition({10, 0, 0});
  Engine::Node* door = v.Point("Door");
  ASSERT_TRUE(door);
  RoomExitBehaviour* exit = v.Exit("RoomExit_Door", {4, 0.5f, -6}, 30);
  exit->PositionReferencePoint();

  ExpectNear(door->Position(), {4, 0.5f, -6});
  // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1; the
  // absolute value accepts both.
  EXPECT_NEAR(std::abs(glm::dot(door->Rotation(), Yaw(30))), 1.0f, 1e-5) << "the point takes the exit's heading";
  EXPECT_EQ(door->Parent(), v.plan) << "the point goes back under its old parent";
  EXPECT_EQ(v.plan->Parent(), nullptr) << "the floor plan is left at the top level";
  // The point's place within the plan is unchanged, so it was the plan that moved and not the
  // point alone.
  ExpectNear(door->LocalPosition(), {1, 0, 3});
  // The plan turned by 30 - 90 degrees and sits so that the point is at the exit.
  EXPECT_NEAR(std::abs(glm::dot(v.plan->Rotation(), Yaw(-60))), 1.0f, 1e-5);
  // Turned by -60 degrees, (1, 0, 3) becomes about (-2.10, 0, 2.37), which puts the plan's origin
  // near (6.10, 0.5, -8.37).
  ExpectNear(v.plan->TransformPoint({1, 0, 3}), {4, 0.5f, -6});
  EXPECT_EQ(v.ml->mode, VisionMLManager::Mode::RoomTracking);
  EXPECT_EQ(v.aligned, std::vector<std::string>{"Door"});
}

TEST(RoomExit, AnExitWithoutItsReferencePointOrFloorPlanLeavesEverythingAsItIs) {
  struct Case {
    const char* name;
    bool withRecogniser;
  };
  // The three ways to have nothing to align: an id the venue lacks, a name where the prefix does
  // not come first, and an exit without a recogniser. Each case gets its own Venue, so no state
  // carries over.
  for (const Case c : {Case{"RoomExit_Window", true}, Case{"Door_RoomExit", true}, Case{"RoomExit_Door", false}}) {
    SCOPED_TRACE(c.name);
    Venue v;
    RoomExitBehaviour* exit = v.Exit(c.name, {4, 0, -6}, 30);
    if (!c.withRecogniser) exit->recogniser.Reset();
    exit->PositionReferencePoint();
    EXPECT_EQ(v.plan->Parent(), v.content);
    ExpectNear(v.plan->Position(), {0, 0, 0});
    EXPECT_EQ(v.ml->mode, VisionMLManager::Mode::None);
    EXPECT_TRUE(v.aligned.empty());
  }
}

TEST(RoomExit, ItsMeshShowsOnlyInEditMode) {
  Venue v;
  RoomExitBehaviour* exit = v.Exit("RoomExit_Gate", {}, 0);
  Engine::Node* mesh = v.world.CreateNode("Mesh", &exit->GetNode());
  exit->Mesh = mesh->Weak();
  v.world.StepFrames(2, 1.0 / 60);
  EXPECT_FALSE(mesh->ActiveSelf()) << "no scene manager: no edit mode";
}

TEST(VenueRooms, ReadsExitsHallwaysAndSignTitlesAndRefusesBadOnes) {
  const std::string rooms = R"("rooms": [{"id": "A", "center": [0, 0, 0], "size": [1, 1, 1], "station": "001"}])";
  std::string error;
  auto venue = VenueRooms::Parse("{" + rooms + R"(, "exits": [{"id": "Door", "center": [1, 2, 3], "yaw": -45}],
    "hallways": [{"id": "Corridor", "center": [5, 0, -2]}], "signTitles": ["Ausgang", "Säle"]})", error);
  ASSERT_TRUE(venue) << error;
  ASSERT_EQ(venue->exits.size(), 1u);
  EXPECT_EQ(venue->exits[0].id, "Door");
  ExpectNear(venue->exits[0].position, {1, 2, 3});
  EXPECT_FLOAT_EQ(venue->exits[0].yaw, -45);
  ASSERT_EQ(venue->hallways.size(), 1u);
  EXPECT_FLOAT_EQ(venue->hallways[0].yaw, 0);
  EXPECT_EQ(venue->signTitles, (std::vector<std::string>{"Ausgang", "Säle"}));
  // Each entry breaks one rule: exits that are no list, a path as an id, a centre of two numbers,
  // a yaw that is text or far out of range, a repeated id, and sign titles that are no list, empty
  // or not text.
  for (const char* extra : {R"("exits": {})", R"("exits": [{"id": "../x", "center": [0, 0, 0]}])",
                            R"("exits": [{"id": "D", "center": [0, 0]}])",
                            R"("exits": [{"id": "D", "center": [0, 0, 0], "yaw": "north"}])",
                            R"("exits": [{"id": "D", "center": [0, 0, 0], "yaw": 1000}])",
                            R"("hallways": [{"id": "H", "center": [0, 0, 0]}, {"id": "H", "center": [1, 0, 0]}])",
                            R"("signTitles": "Ausgang")", R"("signTitles": [""])", R"("signTitles": [3])"}) {
    SCOPED_TRACE(extra);
    // Cleared so that a message left by the previous entry cannot satisfy the check below.
    error.clear();
    EXPECT_FALSE(VenueRooms::Parse("{" + rooms + ", " + extra + "}", error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace Mirvel::ARScene
