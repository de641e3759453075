#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/SpriteRenderer.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

void ExpectNear(glm::vec3 actual, glm::vec3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f);
  EXPECT_NEAR(actual.y, expected.y, 1e-4f);
  EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST(SpriteRenderer, WorldBoundsAreTheDrawnQuadPlacedByTheNode) {
  World world;
  Node* parent = world.CreateNode("parent");
  parent->SetLocalScale(glm::vec3(2.0f));
  Node* n = world.CreateNode("sprite", parent);
  n->SetLocalPosition({1.0f, 0.0f, 3.0f});
  auto* sr = n->AddComponent<SpriteRenderer>();
  sr->size = {1.5f, 1.0f};

  Bounds b = sr->WorldBounds();
  ExpectNear(b.center, {2.0f, 0.0f, 6.0f});
  ExpectNear(b.size, {3.0f, 2.0f, 0.0f});

  // A quarter turn about y lays the quad's width along z.
  n->SetLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
  b = sr->WorldBounds();
  ExpectNear(b.size, {0.0f, 2.0f, 3.0f});
}

}  // namespace
}  // namespace Mirvel::Engine
