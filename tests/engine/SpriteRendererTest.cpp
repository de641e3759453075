/*
 * Checks how a Sprite cuts a rectangle out of a Texture2D and how a SpriteRenderer sizes and
 * places the resulting quad. Sprite::Create turns pixels into texture coordinates, a size in units
 * and bounds around the pivot; the renderer takes these over in SetSprite and the node's transform
 * puts them in the world. The small numbered texture lets a test tell from a colour which pixel it
 * got.
 */
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/Sprite.h"
#include "engine/SpriteRenderer.h"
#include "engine/Texture2D.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

// Compares with a tolerance because a rotation leaves tiny remainders where the exact result is 0.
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

  // The parent's scale of 2 applies to both offset and size: (1, 0, 3) becomes (2, 0, 6) and 1.5 x
  // 1 becomes 3 x 2. A quad is flat, so its depth is 0.
  Bounds b = sr->WorldBounds();
  ExpectNear(b.center, {2.0f, 0.0f, 6.0f});
  ExpectNear(b.size, {3.0f, 2.0f, 0.0f});

  // A quarter turn about y lays the quad's width along z.
  n->SetLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
  // Bounds are aligned to the world's axes, so the 3 units of width now show up as depth and x
  // shrinks to nothing.
  b = sr->WorldBounds();
  ExpectNear(b.size, {0.0f, 2.0f, 3.0f});
}

// A 4 x 2 texture whose pixel (x, y) has red x and green y.
std::shared_ptr<Texture2D> Numbered() {
  auto t = std::make_shared<Texture2D>(4, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      t->SetPixel(x, y, Color32{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0, 255});
  return t;
}

TEST(Sprite, CreateRefusesWhatCannotBeDrawn) {
  // Each row breaks a single rule and is valid otherwise, so a refusal can be put down to that
  // rule. The rectangle past the right edge, for example, ends at 2 + 3 = 5 on a texture 4 wide.
  const struct {
    const char* why;
    bool withTexture;
    Rect rect;
    float pixelsPerUnit;
  } cases[] = {
      {"no texture", false, Rect{0, 0, 1, 1}, 100},
      {"empty rectangle", true, Rect{1, 0, 0, 2}, 100},
      {"past the right edge", true, Rect{2, 0, 3, 2}, 100},
      {"below the bottom", true, Rect{0, -1, 1, 1}, 100},
      {"zero pixels per unit", true, Rect{0, 0, 4, 2}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Create is given no World, yet its message is looked for in this one's log, so the World has
    // to exist before the call. A new one for each row keeps an earlier message from satisfying
    // the check.
    World world;
    EXPECT_EQ(Sprite::Create(c.withTexture ? Numbered() : nullptr, c.rect, glm::vec2(0.5f), c.pixelsPerUnit), nullptr);
    EXPECT_TRUE(world.GetLog().Contains("Sprite.Create"));
  }
}

TEST(Sprite, ARectangleGivesItsPixelsTextureCoordinatesAndSizeInUnits) {
  auto texture = Numbered();
  // Two pixels by one at 2 pixels per unit give 1 x 0.5 units. Across, the coordinates run from
  // 1/4 to 3/4, and down the texture's height of 2 they run from 1/2 to 2/2. The pivot is given as
  // a fraction of the rectangle, with y = 1 at its top.
  auto sprite = Sprite::Create(texture, Rect{1, 1, 2, 1}, {0, 1}, 2.0f);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->Texture(), texture) << "shared, not copied";
  EXPECT_EQ(sprite->Size(), glm::vec2(1.0f, 0.5f));
  EXPECT_EQ(sprite->UVRect(), glm::vec4(0.25f, 0.5f, 0.75f, 1.0f));
  // Pivot at the top-left corner: the quad hangs right and down from the origin.
  EXPECT_EQ(sprite->LocalBounds(), Bounds({0.5f, -0.25f, 0}, {1.0f, 0.5f, 0}));
  std::vector<Color32> pixels;
  ASSERT_TRUE(sprite->GetPixels32(pixels));
  // The colours name the pixels (1, 1) and (2, 1): just the rectangle's pixels, from left to
  // right.
  EXPECT_EQ(pixels, (std::vector<Color32>{{1, 1, 0, 255}, {2, 1, 0, 255}}));

  auto whole = Sprite::Create(texture);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->TextureRect(), (Rect{0, 0, 4, 2}));
  // The default is 100 pixels per unit: 4 / 100 and 2 / 100.
  EXPECT_EQ(whole->Size(), glm::vec2(0.04f, 0.02f));
}

TEST(SpriteRenderer, SetSpriteTakesItsSizeAndATextureSetDirectlyReplacesIt) {
  World world;
  auto* sr = world.CreateNode("s")->AddComponent<SpriteRenderer>();
  auto sprite = Sprite::Create(Numbered(), Rect{0, 0, 4, 2}, {0, 0}, 1.0f);
  sr->SetSprite(sprite);
  // The renderer's sprite field holds the texture, while GetSprite returns the Sprite that was
  // set.
  EXPECT_EQ(sr->sprite, sprite->Texture());
  EXPECT_EQ(sr->GetSprite(), sprite);
  EXPECT_EQ(sr->size, glm::vec2(4, 2));
  EXPECT_EQ(sr->LocalBounds(), Bounds({2, 1, 0}, {4, 2, 0})) << "stands on its pivot";

  // This texture has the same pixels but is another object, and that is enough to drop the Sprite:
  // identity counts, not content. The size of 4 x 2 stays, and the bounds move from the pivot to
  // the centre.
  sr->sprite = Numbered();
  EXPECT_EQ(sr->GetSprite(), nullptr) << "another texture is not the sprite any more";
  EXPECT_EQ(sr->LocalBounds(), Bounds({0, 0, 0}, {4, 2, 0})) << "a bare texture is centred";
  sr->SetSprite(nullptr);
  EXPECT_EQ(sr->sprite, nullptr);
}

}  // namespace
}  // namespace Mirvel::Engine
