// A node's world pose after every kind of change of the node, of a parent
// or of the chain itself, read after each.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/Node.h"
#include "engine/PoseMemo.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

// The world matrix made from the local poses up the chain, without the node's own.
glm::mat4 ChainMatrix(const Node& node) {
  glm::mat4 m = node.LocalMatrix();
  for (const Node* p = node.Parent(); p; p = p->Parent()) m = p->LocalMatrix() * m;
  return m;
}

// The same matrix multiplied from the root down, as a read has always worked
// it out: a remembered pose must give exactly these numbers.
glm::mat4 RootDownMatrix(const Node& node) {
  return node.Parent() ? RootDownMatrix(*node.Parent()) * node.LocalMatrix() : node.LocalMatrix();
}
glm::quat RootDownRotation(const Node& node) {
  return node.Parent() ? RootDownRotation(*node.Parent()) * node.LocalRotation() : node.LocalRotation();
}

void ExpectNear(const glm::mat4& a, const glm::mat4& b, const std::string& what) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], 1e-4f) << what;
}

TEST(NodePose, EveryChangeUpTheChainShowsInTheNextRead) {
  World world;
  Node* top = world.CreateNode("top");
  Node* middle = world.CreateNode("middle", top);
  Node* child = world.CreateNode("child", middle);
  Node* other = world.CreateNode("other");
  child->SetLocalPosition({1.0f, 2.0f, 3.0f});
  other->SetLocalPosition({-4.0f, 0.0f, 0.0f});

  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"top moved", [&] { top->SetLocalPosition({5.0f, 0.0f, 0.0f}); }},
      {"middle turned", [&] { middle->SetLocalRotation(glm::angleAxis(0.7f, glm::vec3(0, 1, 0))); }},
      {"top scaled", [&] { top->SetLocalScale({2.0f, 1.0f, 0.5f}); }},
      {"middle turned by angles", [&] { middle->SetLocalEulerAngles({10.0f, 20.0f, 30.0f}); }},
      {"child placed in world space", [&] { child->SetPosition({0.0f, 1.0f, 0.0f}); }},
      {"child moved under another parent", [&] { child->SetParent(other, false); }},
      {"child moved back keeping its world pose", [&] { child->SetParent(middle, true); }},
      {"child to the root", [&] { child->SetParent(nullptr, false); }},
      {"child under the middle again", [&] { child->SetParent(middle, false); }},
  };
  PoseMemo memo;
  for (const auto& [what, change] : changes) {
    (void)child->LocalToWorldMatrix();  // read before the change
    (void)child->Position();
    (void)child->Rotation();
    (void)child->WorldToLocalMatrix();
    (void)memo.Position(*child);
    (void)memo.LocalToWorld(*child);
    change();
    ExpectNear(child->LocalToWorldMatrix(), ChainMatrix(*child), what);
    EXPECT_EQ(child->LocalToWorldMatrix(), RootDownMatrix(*child)) << what;
    EXPECT_EQ(child->Rotation(), RootDownRotation(*child)) << what;
    EXPECT_EQ(child->WorldToLocalMatrix(), glm::inverse(RootDownMatrix(*child))) << what;
    EXPECT_EQ(child->Position(), child->Parent() ? glm::vec3(RootDownMatrix(*child->Parent()) *
                                                             glm::vec4(child->LocalPosition(), 1.0f))
                                                 : child->LocalPosition())
        << what;
    EXPECT_NEAR(glm::length(child->Position() - glm::vec3(ChainMatrix(*child)[3])), 0.0f, 1e-4f) << what;
    EXPECT_NEAR(glm::length(memo.Position(*child) - glm::vec3(ChainMatrix(*child)[3])), 0.0f, 1e-4f)
        << what << " (remembered)";
    ExpectNear(memo.LocalToWorld(*child), ChainMatrix(*child), what + " (remembered matrix)");
  }
  // Asked about a sibling whose stamp is the same parent's: its own position.
  Node* sibling = world.CreateNode("sibling", middle);
  Node* twin = world.CreateNode("twin", middle);
  sibling->SetLocalPosition({7.0f, 0.0f, 0.0f});
  twin->SetLocalPosition({0.0f, 7.0f, 0.0f});
  middle->SetLocalPosition({0.0f, 0.0f, 1.0f});
  ASSERT_EQ(sibling->WorldPoseStamp(), twin->WorldPoseStamp());
  EXPECT_EQ(memo.Position(*sibling), sibling->Position());
  EXPECT_EQ(memo.Position(*twin), twin->Position());

  // A copy of a read node, moved, reads its own pose.
  Node* copy = world.Instantiate(*middle, other);
  Node* copiedChild = copy->Children().front();
  (void)copiedChild->Position();
  other->SetLocalPosition({0.0f, 0.0f, 9.0f});
  ExpectNear(copiedChild->LocalToWorldMatrix(), ChainMatrix(*copiedChild), "copy under a moved parent");
}

}  // namespace
}  // namespace Mirvel::Engine
