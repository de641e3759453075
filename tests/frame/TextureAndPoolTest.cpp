/*
 * Checks how textures are cropped, resized and duplicated, and how a pool hands out nodes and
 * takes them back. The texture tests mostly start from a picture whose pixels encode their own
 * coordinates, run one operation on its shared pointer and compare each result with the place it
 * came from. Whether that pointer still refers to the same object is part of the check. The pool
 * tests share a fixture whose callbacks write to a journal, so the order of events can be compared
 * as text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "frame/ObjectPool.h"
#include "frame/TextureScale.h"

namespace Mirvel::Helpers {
namespace {

using Engine::Color32;
using Engine::FilterMode;
using Engine::Texture2D;
using Engine::TextureFormat;

// Each pixel names its source: red and green hold x, blue holds y.
Color32 Marker(int x, int y) {
  // Splitting x over two channels keeps columns beyond 255 distinct: x = 299 gives red 43 and
  // green 1. The row has one byte, so a marked picture must have no more than 256 rows for its
  // markers to stay unique.
  return Color32{static_cast<std::uint8_t>(x & 0xFF), static_cast<std::uint8_t>(x >> 8),
                 static_cast<std::uint8_t>(y), 255};
}

std::shared_ptr<Texture2D> MarkedTexture(int width, int height, bool mipChain = true) {
  auto t = std::make_shared<Texture2D>(width, height, TextureFormat::RGBA32, mipChain);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) t->SetPixel(x, y, Marker(x, y));
  t->Apply();
  return t;
}

// ---------------------------------------------------------------- TextureScale

TEST(TextureScale, CropKeepsTheBlockCountedFromTheBottomLeft) {
  struct Case {
    int x, y, width, height;
  };
  // The first is the thumbnail cache's centre square of a 300 x 200 picture.
  for (const Case& c : {Case{50, 0, 200, 200}, Case{0, 0, 300, 200}, Case{299, 150, 1, 50}, Case{10, 20, 30, 40}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    Engine::World world;
    std::shared_ptr<Texture2D> t = MarkedTexture(300, 200);
    t->Apply(true, true);  // cropping works on unreadable textures too
    const Texture2D* before = t.get();
    ASSERT_TRUE(TextureScale::CropGPU(t, c.x, c.y, c.width, c.height));
    EXPECT_EQ(t.get(), before);  // the same object now holds the block
    EXPECT_EQ(t->Width(), c.width);
    EXPECT_EQ(t->Height(), c.height);
    // The block does not inherit the source's format, mip chain or readability: unreadable RGBA32
    // with mipmaps goes in, readable ARGB32 with a single level comes out.
    EXPECT_EQ(t->Format(), TextureFormat::ARGB32);
    EXPECT_EQ(t->MipmapCount(), 1);
    EXPECT_TRUE(t->IsReadable());
    // Mismatches are summed into one check, as the full-size case alone compares 60,000 pixels.
    // For the crop at 10,20 the new pixel 0,0 must carry the marker of 10,20 and pixel 29,39 that
    // of 39,59.
    int wrong = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) wrong += t->GetPixel(x, y) != Marker(c.x + x, c.y + y);
    EXPECT_EQ(wrong, 0);
  }
}

TEST(TextureScale, CropOutsideTheTextureIsRefusedAndChangesNothing) {
  // Has to exist before the crops: they take no world argument, yet their refusals are looked up
  // in this one's log.
  Engine::World world;
  struct Case {
    int x, y, width, height;
  };
  // In turn: 101 + 200 passes the right edge by one, 1 + 200 passes the top by one, then a
  // negative origin and an empty width. In the last, 2147483000 + 1000 exceeds the largest 32-bit
  // int, so a bounds check that simply added the two could overflow and let it through.
  for (const Case& c : {Case{101, 0, 200, 200}, Case{0, 1, 300, 200}, Case{-1, 0, 10, 10}, Case{0, 0, 0, 5},
                        Case{2147483000, 0, 1000, 1}}) {
    std::shared_ptr<Texture2D> t = MarkedTexture(300, 200);
    EXPECT_FALSE(TextureScale::CropGPU(t, c.x, c.y, c.width, c.height));
    EXPECT_EQ(t->Width(), 300);
    EXPECT_EQ(t->Format(), TextureFormat::RGBA32);
    EXPECT_EQ(t->GetPixel(299, 199), Marker(299, 199));
  }
  std::shared_ptr<Texture2D> none;
  EXPECT_FALSE(TextureScale::CropGPU(none, 0, 0, 1, 1));
  EXPECT_FALSE(TextureScale::TextureGPUResize(none, 1, 1));
  EXPECT_EQ(TextureScale::DuplicateTexture(none), nullptr);
  EXPECT_TRUE(world.GetLog().Contains("does not lie inside the texture of 300 x 200"));
}

TEST(TextureScale, ResizeOfAReadableTextureChangesItInPlace) {
  struct Case {
    bool mipmap, makeNoLongerReadable;
    FilterMode filter;
  };
  for (const Case& c : {Case{true, true, FilterMode::Bilinear}, Case{false, false, FilterMode::Point},
                        Case{true, false, FilterMode::Trilinear}}) {
    SCOPED_TRACE(std::to_string(c.mipmap) + std::to_string(c.makeNoLongerReadable));
    // Small: only the size, format and flags after the resize are checked here.
    std::shared_ptr<Texture2D> t = MarkedTexture(128, 96, false);
    t->SetFilterMode(FilterMode::Point);
    const Texture2D* before = t.get();
    // The image service's thumbnail: 512 high, width in proportion.
    ASSERT_TRUE(TextureScale::TextureGPUResize(t, 683, 512, c.mipmap, c.filter, c.makeNoLongerReadable));
    EXPECT_EQ(t.get(), before);
    EXPECT_EQ(t->Width(), 683);
    EXPECT_EQ(t->Height(), 512);
    EXPECT_EQ(t->Format(), TextureFormat::RGBA32);
    // Halving 683 down to 1 passes through 683, 341, 170, 85, 42, 21, 10, 5, 2 and 1, hence ten
    // levels.
    EXPECT_EQ(t->MipmapCount(), c.mipmap ? 10 : 1);
    EXPECT_EQ(t->GetFilterMode(), c.filter);
    EXPECT_EQ(t->IsReadable(), !c.makeNoLongerReadable);
  }
}

TEST(TextureScale, ResizeOfAnUnreadableTextureHandsBackANewTexture) {
  for (bool makeNoLongerReadable : {false, true}) {
    SCOPED_TRACE(makeNoLongerReadable);
    std::shared_ptr<Texture2D> original = MarkedTexture(64, 32);
    original->Apply(true, true);
    // Two handles to one texture: the resize points t at a new object, while original keeps the
    // old one alive for the checks below.
    std::shared_ptr<Texture2D> t = original;
    ASSERT_TRUE(TextureScale::TextureGPUResize(t, 32, 16, true, FilterMode::Bilinear, makeNoLongerReadable));
    EXPECT_NE(t, original);
    EXPECT_EQ(t->Width(), 32);
    EXPECT_EQ(t->Height(), 16);
    EXPECT_EQ(t->IsReadable(), !makeNoLongerReadable);
    // The source is left as it was, for its owner to release.
    EXPECT_EQ(original->Width(), 64);
    EXPECT_FALSE(original->IsReadable());
  }
}

TEST(TextureScale, ResizedPicturesKeepTheirLayout) {
  // Left half red, right half blue: a resample that swapped width and height
  // or read rows top-down would move the halves.
  auto t = std::make_shared<Texture2D>(300, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) t->SetPixel(x, y, x < 150 ? Color32{200, 0, 0, 255} : Color32{0, 0, 200, 255});
  // Point filtering picks single source pixels, so red and blue are not blended and can be
  // compared exactly.
  ASSERT_TRUE(TextureScale::TextureGPUResize(t, 30, 20, false, FilterMode::Point, false));
  EXPECT_EQ(t->GetPixel(0, 19), (Color32{200, 0, 0, 255}));
  EXPECT_EQ(t->GetPixel(29, 0), (Color32{0, 0, 200, 255}));
  // Growing keeps the corner where it was.
  auto small = MarkedTexture(2, 2);
  ASSERT_TRUE(TextureScale::TextureGPUResize(small, 4, 4, false, FilterMode::Point, false));
  EXPECT_EQ(small->GetPixel(3, 0), Marker(1, 0));
  EXPECT_EQ(small->GetPixel(0, 3), Marker(0, 1));
  Engine::World world;
  EXPECT_FALSE(TextureScale::TextureGPUResize(small, 0, 4));
  EXPECT_EQ(small->Width(), 4);
}

TEST(TextureScale, DuplicateIsANewReadableCopyThatLeavesTheSourceAlone) {
  for (bool mipChain : {false, true}) {
    SCOPED_TRACE(mipChain);
    std::shared_ptr<Texture2D> source = MarkedTexture(40, 30, mipChain);
    source->SetFilterMode(FilterMode::Point);
    source->Apply(false, true);
    std::shared_ptr<Texture2D> copy = TextureScale::DuplicateTexture(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_TRUE(copy->IsReadable());
    EXPECT_FALSE(source->IsReadable());
    EXPECT_EQ(copy->Width(), 40);
    EXPECT_EQ(copy->Height(), 30);
    EXPECT_EQ(copy->Format(), source->Format());
    EXPECT_EQ(copy->MipmapCount(), source->MipmapCount());
    EXPECT_EQ(copy->GetFilterMode(), FilterMode::Point);
    EXPECT_EQ(copy->GpuPixels(), source->GpuPixels());
    // Writing to the copy shows that the two do not share pixel storage.
    copy->SetPixel(0, 0, Color32{});
    EXPECT_EQ(source->GpuPixels()[0], Marker(0, 0));
  }
}

// ---------------------------------------------------------------- ObjectPool

struct PoolFixture : ::testing::Test {
  // Declared first because poolParent's initialiser already calls it, and members are built in
  // declaration order.
  Engine::World world;
  std::vector<std::string> journal;
  Engine::Node* poolParent = world.CreateNode("pool");
  int made = 0;

  // The callbacks capture the fixture, so a pool must not outlive it. Without callbacks, making a
  // node is the one thing that reaches the journal.
  ObjectPool MakePool(bool withCallbacks = true) {
    auto make = [this]() -> Engine::Node* {
      Engine::Node* n = world.CreateNode("marker" + std::to_string(++made));
      // A position other than zero reveals whether the pool resets a freshly made node.
      n->SetLocalPosition({7, 7, 7});
      journal.push_back("made " + n->Name());
      return n;
    };
    if (!withCallbacks) return ObjectPool(make, poolParent);
    return ObjectPool(
        make, poolParent, [this](Engine::Node& n) { journal.push_back("get " + n.Name()); },
        [this](Engine::Node& n) {
          // The suffix appears when the node already sits inactive under the pool parent at the
          // time of the call, which fixes the order: park first, then notify.
          journal.push_back("release " + n.Name() + (n.Parent() == poolParent && !n.ActiveSelf() ? " parked" : ""));
        },
        [this](Engine::Node& n) { journal.push_back("destroy " + n.Name()); });
  }
};

// A node made on demand is passed on as the instantiator left it, active and at 7,7,7; the pose
// reset applies to reused nodes.
TEST_F(PoolFixture, EmptyPoolHandsOutTheInstantiatorsNodeUntouched) {
  ObjectPool pool = MakePool();
  Engine::Node* n = pool.Get();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(journal, (std::vector<std::string>{"made marker1", "get marker1"}));
  EXPECT_TRUE(n->ActiveSelf());
  EXPECT_EQ(n->Parent(), nullptr);
  EXPECT_EQ(n->LocalPosition(), glm::vec3(7, 7, 7));
}

TEST_F(PoolFixture, ReleasedNodeComesBackInactiveAsARootWithAResetPose) {
  // A pool parent that is moved, turned and scaled: the node must still come
  // back at position zero, scale one, no rotation.
  poolParent->SetPosition({3, 4, 5});
  poolParent->SetEulerAngles({0, 90, 0});
  poolParent->SetLocalScale({2, 2, 2});
  Engine::Node* holder = world.CreateNode("holder");
  ObjectPool pool = MakePool();
  Engine::Node* n = pool.Get();
  n->SetParent(holder);
  n->SetLocalPosition({1, 2, 3});
  n->SetLocalEulerAngles({10, 20, 30});
  n->SetLocalScale({4, 5, 6});

  pool.Release(n);
  EXPECT_EQ(journal.back(), "release marker1 parked");
  EXPECT_EQ(n->Parent(), poolParent);
  EXPECT_FALSE(n->ActiveSelf());
  EXPECT_EQ(pool.CountInactive(), 1u);

  Engine::Node* again = pool.Get();
  EXPECT_EQ(again, n);
  EXPECT_EQ(journal.back(), "get marker1");
  EXPECT_EQ(made, 1);
  EXPECT_EQ(n->Parent(), nullptr);
  // Unlike a fresh node, a reused one arrives switched off, so the caller has to activate it.
  EXPECT_FALSE(n->ActiveSelf());
  // World values, read after leaving the parent. Had the pose been reset under the pool parent and
  // then kept in world space on detaching, the node would sit at 3,4,5 with scale 2.
  EXPECT_EQ(n->Position(), glm::vec3(0));
  EXPECT_EQ(n->LossyScale(), glm::vec3(1));
  EXPECT_EQ(n->Rotation(), glm::quat(1, 0, 0, 0));
  EXPECT_EQ(pool.CountInactive(), 0u);
}

TEST_F(PoolFixture, LastReleasedIsFirstOutAndNothingIsEverDestroyed) {
  ObjectPool pool = MakePool(false);
  Engine::Node* a = pool.Get();
  Engine::Node* b = pool.Get();
  Engine::Node* c = pool.Get();
  // Taken with a, b and c alive, so losing c and gaining marker4 brings the count back to the same
  // number.
  const std::size_t nodes = world.NodeCount();
  pool.Release(a);
  pool.Release(b);
  pool.Release(c);
  pool.Release(b);  // already waiting: not pushed twice
  EXPECT_EQ(pool.CountInactive(), 3u);
  world.DestroyImmediate(c);  // destroyed by someone else while pooled: skipped
  // The waiting order is a, b, c with c on top; Get passes over the destroyed c, then returns b
  // and a, and with nothing left makes marker4.
  EXPECT_EQ(pool.Get(), b);
  EXPECT_EQ(pool.Get(), a);
  Engine::Node* fresh = pool.Get();
  EXPECT_EQ(fresh->Name(), "marker4");
  EXPECT_EQ(world.NodeCount(), nodes);  // one destroyed, one made
  for (const std::string& line : journal) EXPECT_EQ(line.rfind("destroy", 0), std::string::npos);
}

TEST_F(PoolFixture, PoolWithoutAnInstantiatorReportsAnEmptyGet) {
  int gets = 0;
  ObjectPool pool({}, poolParent, [&gets](Engine::Node&) { ++gets; });
  EXPECT_EQ(pool.Get(), nullptr);
  EXPECT_EQ(gets, 0);
  EXPECT_TRUE(world.GetLog().Contains("the instantiator made no node"));
  Engine::Node* n = world.CreateNode("outsider");
  pool.Release(n);
  EXPECT_EQ(pool.Get(), n);
  EXPECT_EQ(gets, 1);
}

}  // namespace
}  // namespace Mirvel::Helpers
