#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/BoxCollider.h"
#include "engine/Node.h"
#include "engine/SphereCollider.h"
#include "engine/World.h"
#include "frame/ColliderTriggerEvents.h"

namespace Mirvel::Helpers {
namespace {

using Engine::Node;

// A trigger zone with the author's handlers, and a visitor walking through it.
struct TriggerEventsFixture : ::testing::Test {
  std::vector<std::string> journal;
  Engine::World world;
  Node* zone = world.CreateNode("zone");
  Node* visitor = world.CreateNode("visitor");
  ColliderTriggerEvents* events = zone->AddComponent<ColliderTriggerEvents>();

  void SetUp() override {
    auto* box = zone->AddComponent<Engine::BoxCollider>();
    box->size = glm::vec3(2);
    box->isTrigger = true;
    visitor->AddComponent<Engine::SphereCollider>();
    visitor->SetPosition({-5, 0, 0});
    Wire(*events, "zone");
  }
  void Wire(ColliderTriggerEvents& e, const std::string& name) {
    e.Own(e.onTriggerEnter.Subscribe([this, name] { journal.push_back(name + " enter"); }));
    e.Own(e.onTriggerExit.Subscribe([this, name] { journal.push_back(name + " exit"); }));
  }
  std::vector<std::string> WalkTo(float x) {
    journal.clear();
    visitor->SetPosition({x, 0, 0});
    world.Step(0.1);
    return journal;
  }
};

TEST_F(TriggerEventsFixture, EnterAndExitFireOnceEachAsTheVisitorWalksThrough) {
  std::vector<std::string> all;
  for (float x : {-3.0f, -1.0f, 0.0f, 1.0f, 3.0f, 5.0f}) {
    auto frame = WalkTo(x);
    all.insert(all.end(), frame.begin(), frame.end());
  }
  EXPECT_EQ(all, (std::vector<std::string>{"zone enter", "zone exit"}));
}

TEST_F(TriggerEventsFixture, SwitchingTheZoneOffEndsTheVisit) {
  EXPECT_EQ(WalkTo(0), (std::vector<std::string>{"zone enter"}));
  journal.clear();
  zone->GetComponent<Engine::BoxCollider>()->SetEnabled(false);
  EXPECT_EQ(journal, (std::vector<std::string>{"zone exit"}));
  EXPECT_EQ(WalkTo(0.5f), std::vector<std::string>{});
  zone->GetComponent<Engine::BoxCollider>()->SetEnabled(true);
  EXPECT_EQ(WalkTo(0), (std::vector<std::string>{"zone enter"}));
}

TEST_F(TriggerEventsFixture, OnlyTheTriggerSideFires) {
  // Handlers on the visitor, whose own collider is no trigger: entering the
  // zone is not "another collider entering this node's trigger volume".
  Wire(*visitor->AddComponent<ColliderTriggerEvents>(), "visitor");
  EXPECT_EQ(WalkTo(0), (std::vector<std::string>{"zone enter"}));
  // Becoming a trigger inside the zone does not make the visitor's handlers
  // hear an exit whose enter they never heard.
  visitor->GetComponent<Engine::SphereCollider>()->isTrigger = true;
  EXPECT_EQ(WalkTo(5), (std::vector<std::string>{"zone exit"}));
  // Two triggers meeting: each is inside the other's volume.
  EXPECT_EQ(WalkTo(0), (std::vector<std::string>{"zone enter", "visitor enter"}));
}

TEST_F(TriggerEventsFixture, ACloneKeepsTheComponentButNotTheHandlers) {
  Node* copy = world.Instantiate(*zone);
  copy->SetPosition({10, 0, 0});
  auto* copied = copy->GetComponent<ColliderTriggerEvents>();
  ASSERT_NE(copied, nullptr);
  EXPECT_TRUE(copied->onTriggerEnter.Empty());
  Wire(*copied, "copy");
  EXPECT_EQ(WalkTo(0), (std::vector<std::string>{"zone enter"}));
  EXPECT_EQ(WalkTo(10), (std::vector<std::string>{"zone exit", "copy enter"}));
}

}  // namespace
}  // namespace Mirvel::Helpers
