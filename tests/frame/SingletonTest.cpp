/*
 * Checks two singleton bases, through two empty-bodied or near-empty component types, against a
 * real World. The tests follow one instance from the first read, which finds or creates it, to the
 * events that switch it off: its destruction or the world quitting. Each test builds its World
 * before touching the singleton, because Instance and isInstantiated answer for whichever world is
 * current. Tests with two worlds rely on construction, destruction and World::Scope to change
 * that.
 */
#include <gtest/gtest.h>

#include "engine/World.h"
#include "frame/Singleton.h"

namespace Mirvel::Testing {

class AppThing : public Helpers::Singleton<AppThing> {
 public:
  // Counts wake-ups, so a test can tell that creating the instance woke it exactly once.
  int awakes = 0;

 protected:
  void OnAwake() override { ++awakes; }
};

class CoreThing : public Core::Helpers::Singleton<CoreThing> {};

namespace {

using Engine::World;

TEST(Singleton, FirstReadCreatesOneNamedPersistentObject) {
  World world;
  // Has to come before the first Instance call, since that read creates the object.
  EXPECT_FALSE(AppThing::isInstantiated());
  AppThing* a = AppThing::Instance();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetNode().Name(), "Mirvel.Testing.AppThing (Singleton)");
  EXPECT_EQ(a->GetNode().GetScene(), &world.PersistentScene());
  EXPECT_EQ(a->awakes, 1);
  EXPECT_EQ(AppThing::Instance(), a);
  EXPECT_TRUE(AppThing::isInstantiated());
  EXPECT_EQ(world.FindComponents<AppThing>().size(), 1u);
}

TEST(Singleton, FindsAnActiveComponentInTheScenesFirst) {
  World world;
  Engine::Node* n = world.CreateNode("placed");
  auto* placed = n->AddComponent<AppThing>();
  EXPECT_EQ(AppThing::Instance(), placed);
  // Still one node: the read adopted the placed component and made no node of its own.
  EXPECT_EQ(world.NodeCount(), 1u);
}

TEST(Singleton, DestroyingTheRegisteredInstanceSwitchesInstanceOff) {
  World world;
  AppThing* first = AppThing::Instance();
  Engine::Node* other = world.CreateNode("other");
  other->AddComponent<AppThing>();  // a second one of the app copy is left alone
  EXPECT_EQ(world.FindComponents<AppThing>().size(), 2u);
  world.DestroyImmediate(&first->GetNode());
  EXPECT_EQ(AppThing::Instance(), nullptr) << "even though another component of the type remains";
  EXPECT_FALSE(AppThing::isInstantiated());
}

TEST(Singleton, DestroyingAnUnregisteredComponentKeepsTheInstance) {
  World world;
  AppThing* first = AppThing::Instance();
  Engine::Node* other = world.CreateNode("other");
  other->AddComponent<AppThing>();
  world.DestroyImmediate(other);
  EXPECT_EQ(AppThing::Instance(), first);
}

TEST(Singleton, CoreCopyRemovesADuplicateThatWakesAndStaysOn) {
  World world;
  CoreThing* registered = CoreThing::Instance();
  Engine::Node* dup = world.CreateNode("dup");
  dup->AddComponent<CoreThing>();
  // The duplicate is looked at only after a frame has run, not straight after AddComponent.
  world.Step(1.0 / 60);
  EXPECT_EQ(dup->GetComponent<CoreThing>(), nullptr) << "the duplicate is removed";
  EXPECT_NE(world.FindNode("dup"), nullptr) << "its node stays";
  EXPECT_EQ(CoreThing::Instance(), registered) << "removing a duplicate must not switch Instance off";
}

TEST(Singleton, QuittingSwitchesInstanceOff) {
  World world;
  ASSERT_NE(AppThing::Instance(), nullptr);
  world.Quit();
  EXPECT_EQ(AppThing::Instance(), nullptr);
}

TEST(Singleton, EachWorldHasItsOwn) {
  World guide;
  AppThing* inGuide = AppThing::Instance();
  {
    World guest;
    AppThing* inGuest = AppThing::Instance();
    EXPECT_NE(inGuest, inGuide);
    EXPECT_EQ(&inGuest->GetWorld(), &guest);
  }
  EXPECT_EQ(World::Current(), &guide) << "destroying the guest's world makes the guide's current again";
  EXPECT_EQ(AppThing::Instance(), inGuide);
}

// Two devices in one process take turns frame by frame: each turn must find
// its own world's instance, however often the other world asked last.
TEST(Singleton, WorldsTakingTurnsEachKeepTheirOwn) {
  World guide;
  AppThing* inGuide = AppThing::Instance();
  World guest;
  AppThing* inGuest = AppThing::Instance();
  ASSERT_NE(inGuide, inGuest);
  for (int turn = 0; turn < 3; ++turn) {
    {
      // Ends with the inner block, so the guest's scope below is not nested inside the guide's.
      World::Scope scope(guide);
      EXPECT_EQ(AppThing::Instance(), inGuide) << turn;
      EXPECT_EQ(AppThing::Instance(), inGuide) << turn;
    }
    World::Scope scope(guest);
    EXPECT_EQ(AppThing::Instance(), inGuest) << turn;
  }
  World::Scope scope(guest);
  guest.DestroyImmediate(&inGuest->GetNode());
  EXPECT_EQ(AppThing::Instance(), nullptr) << "the guest's instance is gone";
  // Nested inside the guest's scope; locals are destroyed in reverse order, so this one is undone
  // first.
  World::Scope back(guide);
  EXPECT_EQ(AppThing::Instance(), inGuide) << "the guide's stays";
}

TEST(Singleton, SwitchedOffByHandItIsFoundAgainOnTheNextRead) {
  World world;
  AppThing* first = AppThing::Instance();
  // Clears only the flag while the object lives on. The next read has to search the scene and
  // adopt it again; creating another would make the count below 2.
  AppThing::SetIsInstantiated(false);
  EXPECT_FALSE(AppThing::isInstantiated());
  EXPECT_EQ(AppThing::Instance(), first);
  EXPECT_TRUE(AppThing::isInstantiated());
  EXPECT_EQ(world.FindComponents<AppThing>().size(), 1u);
}

}  // namespace
}  // namespace Mirvel::Testing
