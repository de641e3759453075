// The world's hierarchy stamp changes with every change that a search for
// components in a subtree could see, and stays put for those it cannot, so
// per-frame searches may keep their results while it holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

class Marker : public Component {};

// A small hierarchy built anew for each case: a and b under root, leaf under a, and a Marker on
// leaf. Members are initialised in the order they are declared, so world must come first and each
// parent before its children.
struct Tree {
  World world;
  Node* root = world.CreateNode("root");
  Node* a = world.CreateNode("a", root);
  Node* b = world.CreateNode("b", root);
  Node* leaf = world.CreateNode("leaf", a);
  Marker* marker = leaf->AddComponent<Marker>();
  // Runs one frame up front, so that whatever the first frame does to the stamp is over before a
  // case reads it.
  Tree() { world.Step(1.0 / 60); }
};

TEST(HierarchyStamp, ChangesWhenASubtreeSearchCouldFindOtherwise) {
  struct Case {
    const char* change;
    std::function<void(Tree&)> act;
    bool changesStamp;
  };
  const std::vector<Case> cases{
      {"node created", [](Tree& t) { t.world.CreateNode("new", t.b); }, true},
      {"node moved", [](Tree& t) { t.leaf->SetParent(t.b); }, true},
      {"children reordered", [](Tree& t) { t.b->SetSiblingIndex(0); }, true},
      {"node deactivated", [](Tree& t) { t.a->SetActive(false); }, true},
      {"component added", [](Tree& t) { t.b->AddComponent<Marker>(); }, true},
      {"component destroyed at once", [](Tree& t) { t.world.DestroyImmediate(t.marker); }, true},
      {"node destroyed at the frame's end", [](Tree& t) {
         // Destroy takes effect at the frame's end, so this case needs a step. An empty step
         // leaves the stamp alone, as the last case shows, so the change must come from the
         // destruction.
         t.world.Destroy(t.a);
         t.world.Step(1.0 / 60);
       }, true},
      {"subtree cloned", [](Tree& t) { t.world.Instantiate(*t.a, t.b); }, true},
      {"pose changed", [](Tree& t) { t.leaf->SetLocalPosition({1, 2, 3}); }, false},
      {"renamed", [](Tree& t) { t.leaf->SetName("other"); }, false},
      {"component disabled (searches still find it)", [](Tree& t) { t.marker->SetEnabled(false); }, false},
      {"active set to what it was", [](Tree& t) { t.a->SetActive(true); }, false},
      {"a frame with nothing changed", [](Tree& t) { t.world.Step(1.0 / 60); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    Tree t;
    const std::uint64_t before = t.world.HierarchyStamp();
    c.act(t);
    // Only whether the stamp differs matters, not by how much, so one action may move it several
    // times.
    EXPECT_EQ(t.world.HierarchyStamp() != before, c.changesStamp);
  }
}

}  // namespace
}  // namespace Mirvel::Engine
