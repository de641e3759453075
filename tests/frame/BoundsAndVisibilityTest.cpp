#include <gtest/gtest.h>

#include "engine/Camera.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ContentBounds.h"
#include "frame/RendererExtensions.h"

namespace Mirvel::Helpers {
namespace {

using Engine::Bounds;
using Engine::MeshRenderer;
using Engine::Node;

void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A content template: a root with a child mesh at x 10..12 and a scaled,
// turned grandchild, plus a disabled renderer and an inactive child that must
// not count.
struct ContentBoundsFixture : ::testing::Test {
  Engine::World world;
  Node* root = world.CreateNode("content");
  Node* child = world.CreateNode("child", root);
  Node* grandchild = world.CreateNode("grandchild", child);
  ContentBounds* content = root->AddComponent<ContentBounds>();

  void SetUp() override {
    root->SetPosition({1, 0, 0});
    child->SetLocalPosition({10, 0, 0});
    child->AddComponent<MeshRenderer>(Bounds({0, 0, 0}, {2, 2, 2}));  // world x 10..12
    grandchild->SetLocalPosition({0, 3, 0});
    grandchild->SetLocalScale({1, 2, 1});
    grandchild->SetLocalEulerAngles({0, 0, 90});  // its 2-high box lies along x
    grandchild->AddComponent<MeshRenderer>(Bounds({0, 0, 0}, {1, 1, 1}));  // world x 10..12, y 2.5..3.5
    Node* off = world.CreateNode("inactive", root);
    off->SetLocalPosition({-50, 0, 0});
    off->AddComponent<MeshRenderer>();
    off->SetActive(false);
    Node* hidden = world.CreateNode("disabled", root);
    hidden->SetLocalPosition({0, -40, 0});
    hidden->AddComponent<MeshRenderer>()->SetEnabled(false);
  }
};

TEST_F(ContentBoundsFixture, BoundsEncloseTheEnabledRenderersOfActiveNodesOnly) {
  content->RecalculateBounds();
  // The root has no renderer: the box starts at the first renderer, not at
  // the root's position (x = 1), which would stretch it to the pivot.
  ExpectNear(content->bounds.Min(), {10, -1, -1});
  ExpectNear(content->bounds.Max(), {12, 3.5f, 1});
  // The root's own renderer joins in.
  root->AddComponent<MeshRenderer>(Bounds({0, 0, 0}, {0.5f, 0.5f, 0.5f}));
  content->Reset();
  ExpectNear(content->bounds.Min(), {0.75f, -1, -1});
}

TEST_F(ContentBoundsFixture, CentringPutsTheContentsCentreAtTheOrigin) {
  root->SetPosition({-7, 20, 3});
  content->SetCenterPosition();
  ExpectNear(content->bounds.center, {0, 0, 0});
  ExpectNear(root->Position(), {-10, -1.25f, 0});
  // Measured afresh where it now stands, the content is centred.
  content->RecalculateBounds();
  ExpectNear(content->bounds.center, {0, 0, 0});
  ExpectNear(content->bounds.size, {2, 4.5f, 2});
}

TEST(ContentBounds, ContentWithoutRenderersIsAPointAtItsNode) {
  Engine::World world;
  Node* root = world.CreateNode("empty");
  root->SetPosition({4, 5, 6});
  auto* content = root->AddComponent<ContentBounds>();
  content->RecalculateBounds();
  EXPECT_EQ(content->bounds, Bounds({4, 5, 6}, {0, 0, 0}));
}

// The camera at the origin looking along +Z; 60 degrees high on a portrait
// screen, so at depth 5 the view is +-2.9 high and +-1.6 wide.
struct VisibilityFrustumFixture : ::testing::Test {
  Engine::World world;
  Engine::Camera* camera = world.CreateNode("camera")->AddComponent<Engine::Camera>();

  MeshRenderer* BoxAt(const glm::vec3& at, const glm::vec3& size = glm::vec3(1)) {
    Node* n = world.CreateNode("box");
    n->SetPosition(at);
    return n->AddComponent<MeshRenderer>(Bounds({0, 0, 0}, size));
  }
};

TEST_F(VisibilityFrustumFixture, BoxInFrontIsVisibleBesideOrBehindIsNot) {
  struct Case {
    const char* name;
    glm::vec3 at;
    glm::vec3 size;
    bool visible;
  };
  const Case cases[] = {
      {"in front", {0, 0, 5}, glm::vec3(1), true},
      {"beside", {30, 0, 5}, glm::vec3(1), false},
      {"behind", {0, 0, -5}, glm::vec3(1), false},
      // Centre outside the view, but the box reaches into it.
      {"reaching in from the side", {4, 0, 5}, glm::vec3(6), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RendererExtensions::IsVisibleFrom(*BoxAt(c.at, c.size), *camera), c.visible);
  }
  // Turning the camera round brings the box behind it into view.
  camera->GetNode().SetEulerAngles({0, 180, 0});
  EXPECT_TRUE(RendererExtensions::IsVisibleFrom(*BoxAt({0, 0, -5}), *camera));
  // A renderer without a mesh box is a point at its node.
  Node* plain = world.CreateNode("plain");
  plain->SetPosition({0, 0, -3});
  EXPECT_TRUE(RendererExtensions::IsVisibleFrom(*plain->AddComponent<Engine::Renderer>(), *camera));
}

}  // namespace
}  // namespace Mirvel::Helpers
