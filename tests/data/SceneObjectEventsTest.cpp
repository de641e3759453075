/*
 * Checks that a scene's object list tells listeners about each change once it is in place, and
 * stays silent when a change is refused or announcements are paused. A recorder makes a world
 * current, subscribes to that world's event and keeps one line per announcement, built from the
 * scene's id and the object count at that moment. Comparing those lines therefore checks order,
 * timing and sender together. The recorder has to exist before the changes, since it hears only
 * what follows its subscription. The last test reaches the same event through the JSON reader.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/DatabaseJson.h"
#include "data/SceneObjectEvents.h"
#include "engine/World.h"

namespace Mirvel::Data {
namespace {

// Records every announcement of the current world: which scene, and how many
// objects its collection held by then.
struct Recorder {
  // MakeCurrent has to come first, because ForCurrentWorld picks the event of whichever world is
  // current at the time of the call. The subscribed lambda holds this, so a recorder must stay at
  // its address until the token is removed.
  explicit Recorder(Engine::World& world) {
    world.MakeCurrent();
    token = SceneObjectEvents::ForCurrentWorld()->OnSceneObjectsChanged.Subscribe(
        [this](SceneRecord& scene, SceneObjectCollection& objects) {
          EXPECT_EQ(&objects, &scene.objects) << "the collection handed over is the scene's";
          seen.push_back(scene.sceneID + ":" + std::to_string(objects.size()));
        });
  }
  // Each test declares its recorder after the world, so the subscription ends while that world
  // still exists.
  ~Recorder() { token.Remove(); }
  std::vector<std::string> seen;
  Engine::EventToken token;
};

std::shared_ptr<SceneObjectRecord> Object(const char* id) {
  auto o = std::make_shared<SceneObjectRecord>();
  o->objectID = id;
  return o;
}

TEST(SceneObjectCollection, EveryChangeIsAnnouncedAfterItIsMade) {
  Engine::World world;
  Recorder recorder(world);
  SceneRecord scene;
  scene.sceneID = "005";
  auto a = Object("a"), b = Object("b"), c = Object("c");
  EXPECT_TRUE(scene.objects.Add(a));
  EXPECT_TRUE(scene.objects.Add(b));
  EXPECT_TRUE(scene.objects.Insert(0, c));
  EXPECT_TRUE(scene.objects.Move(0, 2));
  // After the move, a stands at index 0, so this replaces another object and leaves a for the
  // removal below. Moving and replacing keep the count at 3, which is why "005:3" appears three
  // times.
  EXPECT_TRUE(scene.objects.Set(1, Object("d")));
  EXPECT_TRUE(scene.objects.Remove(a.get()));
  EXPECT_TRUE(scene.objects.RemoveAt(0));
  scene.objects.Clear();
  // Clearing a list that is already empty still announces, which gives the second "005:0".
  scene.objects.Clear();
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"005:1", "005:2", "005:3", "005:3", "005:3", "005:2", "005:1",
                                                     "005:0", "005:0"}));
}

TEST(SceneObjectCollection, RefusedChangesChangeAndAnnounceNothing) {
  Engine::World world;
  Recorder recorder(world);
  SceneRecord scene;
  auto a = Object("a");
  scene.objects.Add(a);
  recorder.seen.clear();
  EXPECT_FALSE(scene.objects.Add(nullptr));
  // With one object held, index 1 would still append, so 2 is the first index out of range.
  EXPECT_FALSE(scene.objects.Insert(2, Object("x")));
  EXPECT_FALSE(scene.objects.RemoveAt(1));
  EXPECT_FALSE(scene.objects.Remove(Object("a").get())) << "a different record with the same id";
  EXPECT_FALSE(scene.objects.Set(0, nullptr));
  EXPECT_FALSE(scene.objects.Set(1, Object("x")));
  EXPECT_FALSE(scene.objects.Move(0, 1));
  EXPECT_TRUE(recorder.seen.empty());
  ASSERT_EQ(scene.objects.size(), 1u);
  EXPECT_EQ(scene.objects[0], a);
}

TEST(SceneObjectCollection, ACloneAnnouncesAsItselfAndThePauseSilencesThisThread) {
  Engine::World world;
  Recorder recorder(world);
  SceneRecord original;
  original.sceneID = "001";
  auto copy = original.Clone();
  // The id is read when an announcement is made, so the clone reports as "002" although it was
  // copied from "001".
  copy->sceneID = "002";
  EXPECT_TRUE(recorder.seen.empty()) << "cloning announces nothing";
  copy->objects.Add(Object("a"));
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"002:1"}));
  EXPECT_TRUE(original.objects.empty());
  {
    SceneObjectEvents::Pause pause;
    // The paused add still takes effect and is not announced later: the next add reports two
    // objects, "001:2", and "001:1" never appears.
    original.objects.Add(Object("b"));
  }
  original.objects.Add(Object("c"));
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"002:1", "001:2"}));
}

TEST(SceneObjectCollection, AnnouncementsGoToTheCurrentWorldOnly) {
  Engine::World guide;
  Recorder guideRecorder(guide);
  Engine::World guest;
  Recorder guestRecorder(guest);  // makes the guest current
  SceneRecord scene;
  // The scene is tied to neither world. The world that is current when the change is made decides
  // who hears of it.
  scene.objects.Add(Object("a"));
  EXPECT_TRUE(guideRecorder.seen.empty());
  EXPECT_EQ(guestRecorder.seen.size(), 1u);
}

TEST(DatabaseJson, ReadingAnnouncesEachObjectAddedUnlessTurnedOff) {
  const std::string text = R"({
    "scenes": [{"sceneID": "001", "objects": [{"objectID": "a"}, null, {"objectID": "b"}]}],
    "stations": [{"stationID": "001", "scenes": [{"sceneID": "001", "objects": [{"objectID": "a"}]}]}]
  })";
  Engine::World world;
  Recorder recorder(world);
  ASSERT_TRUE(DatabaseJson::Parse(text).Succeeded());
  // The root's scene twice, then the nested copy (read in full, then dropped).
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"001:1", "001:2", "001:1"}));

  // A listener hears of no object from a text that turns out not to be JSON,
  // though the objects come before the fault.
  recorder.seen.clear();
  // The last bracket closes the stations list, so the cut text still holds every object in full
  // and only its end is missing.
  const std::string cut = text.substr(0, text.rfind(']'));
  EXPECT_EQ(DatabaseJson::Parse(cut).status, DatabaseParseStatus::InvalidJson);
  EXPECT_TRUE(recorder.seen.empty());

  recorder.seen.clear();
  ASSERT_TRUE(DatabaseJson::Parse(text, {.announceSceneObjectChanges = false}).Succeeded());
  EXPECT_TRUE(recorder.seen.empty());
  EXPECT_FALSE(SceneObjectEvents::IsPausedOnThisThread()) << "the pause ends with the read";
}

}  // namespace
}  // namespace Mirvel::Data
