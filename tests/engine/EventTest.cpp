#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

TEST(Event, RaisesInSubscriptionOrderOnASnapshot) {
  Event<int> e;
  std::vector<std::string> calls;
  EventToken second;
  EventToken first = e.Subscribe([&](int v) {
    calls.push_back("first" + std::to_string(v));
    second.Remove();  // removed during the raise: still called this time
    auto added = e.Subscribe([&](int w) { calls.push_back("added" + std::to_string(w)); });
    (void)added;
  });
  second = e.Subscribe([&](int v) { calls.push_back("second" + std::to_string(v)); });
  e.Raise(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"first1", "second1"}));
  calls.clear();
  first.Remove();
  e.Raise(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"added2"}));
}

// Many subscriptions removed out of order, past the point where the gaps
// they leave are compacted away: the rest keep their order, the count
// follows, and a handler whose captured state removes another subscription
// as it is destroyed leaves the list whole.
TEST(Event, RemovalsOutOfOrderKeepTheOthersInOrderThroughCompaction) {
  Event<> e;
  std::vector<int> calls;
  std::vector<EventToken> tokens;
  for (int i = 0; i < 100; ++i) tokens.push_back(e.Subscribe([&calls, i] { calls.push_back(i); }));
  std::vector<int> expected;
  for (int i = 0; i < 100; ++i) {
    if (i % 3 != 0) {
      tokens[static_cast<std::size_t>(i)].Remove();
      tokens[static_cast<std::size_t>(i)].Remove();
    } else {
      expected.push_back(i);
    }
  }
  EXPECT_EQ(e.Count(), expected.size());
  e.Raise();
  EXPECT_EQ(calls, expected);

  // Its last holder removes subscription 3 when the handler goes.
  struct RemovesOnDestruction {
    EventToken other;
    ~RemovesOnDestruction() { other.Remove(); }
  };
  auto holder = std::make_shared<RemovesOnDestruction>();
  holder->other = tokens[3];
  EventToken owner = e.Subscribe([holder] {});
  holder.reset();
  owner.Remove();
  calls.clear();
  e.Raise();
  expected.erase(expected.begin() + 1);
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(e.Count(), expected.size());
  EventToken last = e.Subscribe([&calls] { calls.push_back(1000); });
  calls.clear();
  e.Raise();
  EXPECT_EQ(calls.back(), 1000);
  EXPECT_EQ(calls.size(), expected.size() + 1);
}

TEST(Event, TokenRemovalIsIdempotentAndSafeAfterEventIsGone) {
  EventToken token;
  {
    Event<> e;
    int n = 0;
    token = e.Subscribe([&] { ++n; });
    EventToken copy = token;
    token.Remove();
    copy.Remove();
    e.Raise();
    EXPECT_EQ(n, 0);
    token = e.Subscribe([&] { ++n; });
  }
  token.Remove();
  token.Remove();
  SUCCEED();
}

TEST(Event, RemoveTaggedDropsEveryHandlerOfThatNameAndOnlyThose) {
  Event<int> e;
  std::vector<std::string> calls;
  auto record = [&](std::string name) { return [&calls, name](int) { calls.push_back(name); }; };
  EventToken a = e.Subscribe("Update", record("a"));
  EventToken plain = e.Subscribe(record("plain"));
  EventToken other = e.Subscribe("Other", record("other"));
  EventToken b = e.Subscribe("Update", record("b"));
  EXPECT_EQ(e.CountTagged("Update"), 2u);
  EXPECT_EQ(e.RemoveTagged(""), 0u) << "an empty tag names no handler";

  // Removing by tag from inside a raise counts from the next raise.
  EventToken remover = e.Subscribe([&](int) { EXPECT_EQ(e.RemoveTagged("Update"), 2u); });
  e.Raise(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "plain", "other", "b"}));
  calls.clear();
  remover.Remove();
  e.Raise(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"plain", "other"}));

  // The removed handlers' tokens are spent; a new tagged handler is removable by token.
  a.Remove();
  EventToken c = e.Subscribe("Update", record("c"));
  c.Remove();
  EXPECT_EQ(e.CountTagged("Update"), 0u);
  EXPECT_EQ(e.Count(), 2u);
  EXPECT_EQ(e.RemoveTagged("Update"), 0u);
}

class Listener : public Component {
 public:
  Event<>* source = nullptr;
  int heard = 0;

 protected:
  void Awake() override {
    Listen(*source, [this] { ++heard; });
  }
};

TEST(Event, ComponentSubscriptionsEndWithTheComponent) {
  World world;
  Event<> e;
  Node* n = world.CreateNode("n");
  Listener* l = nullptr;
  world.Build([&] {
    l = n->AddComponent<Listener>();
    l->source = &e;
  });
  e.Raise();
  EXPECT_EQ(l->heard, 1);
  world.DestroyImmediate(n);
  EXPECT_EQ(e.Count(), 0u);
  e.Raise();  // would touch the destroyed listener if still subscribed
}

}  // namespace
}  // namespace Mirvel::Engine
