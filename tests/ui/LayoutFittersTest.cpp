/*
 * Checks the components that size a picture from its pixel dimensions: a raw image, a sprite with
 * its collider, an image with a layout element, and a procedural image. Each test puts the fitter
 * beside the components it reads and writes, runs the clock of a UiTestWorld and reads the result
 * back. The fitters act late, so the waits are part of what is checked: 0.1 s for the raw image's
 * mode, half a second for the sprite, a frame for the procedural image. A picture changed later is
 * picked up on an explicit update or a rotation event.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/AspectRatioFitter.h"
#include "engine/BoxCollider.h"
#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "engine/RawImage.h"
#include "engine/RectTransform.h"
#include "engine/SpriteRenderer.h"
#include "engine/Texture2D.h"
#include "UiTestWorld.h"
#include "ui/ImageAspectLayoutFitter.h"
#include "ui/ProceduralImage.h"
#include "ui/ProceduralImageRatioFitter.h"
#include "ui/RawImageAspectFitter.h"
#include "ui/SpriteAspectFitter.h"

namespace Mirvel::UI::Testing {
namespace {

using Engine::AspectRatioFitter;
using Mode = Engine::AspectRatioFitter::AspectMode;

std::shared_ptr<Engine::Texture2D> Picture(int width, int height) {
  return std::make_shared<Engine::Texture2D>(width, height);
}

TEST(RawImageAspectFitter, ChoosesTheFitterModeFromTheParentAndTheFlags) {
  // The picture is 1600 x 900, so at the parent's width of 800 its height is 800 / 1.7778 = 450.
  const float wide = 800.0f / (1600.0f / 900.0f);
  // In the 800 x 600 parent, enveloping fills the height and overflows sideways (1066.67 x 600),
  // while fitting fills the width (800 x 450). The envelope row sets both flags, which pins down
  // that envelope wins over fit.
  const struct {
    const char* label;
    bool stretchY;
    glm::vec2 sizeDelta;
    bool envelope, fit;
    Mode mode;
    glm::vec2 size;
  } cases[] = {
      {"as wide as the parent: width controls height at the parent's width", false, {800, 300}, false, false,
       Mode::WidthControlsHeight, {800, wide}},
      {"wider than the parent: brought to the parent's width", false, {900, 300}, false, false,
       Mode::WidthControlsHeight, {800, wide}},
      {"narrower: height controls width between cleared insets", true, {400, -20}, false, false,
       Mode::HeightControlsWidth, {600 * 1600.0f / 900.0f, 600}},
      {"envelope the parent", false, {400, 300}, true, true, Mode::EnvelopeParent, {600 * 1600.0f / 900.0f, 600}},
      {"fit in the parent", false, {400, 300}, false, true, Mode::FitInParent, {800, wide}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    UiTestWorld t;
    Engine::RectTransform* parent = t.Rect(t.Canvas(), "parent", {800, 600});
    Engine::RectTransform* rect = nullptr;
    AspectRatioFitter* fitter = nullptr;
    t.world.Build([&] {
      rect = t.Rect(&parent->GetNode(), "picture", c.sizeDelta);
      // With the y anchors at 0 and 1, the sizeDelta of -20 is an inset from the parent's height.
      // The row expects the full 600, so the fitter has to clear that inset.
      if (c.stretchY) {
        rect->SetAnchorMin({0.5f, 0.0f});
        rect->SetAnchorMax({0.5f, 1.0f});
      }
      Engine::Node& n = rect->GetNode();
      n.AddComponent<Engine::RawImage>()->SetTexture(Picture(1600, 900));
      fitter = n.AddComponent<AspectRatioFitter>();
      auto* raw = n.AddComponent<RawImageAspectFitter>();
      raw->stretchToEnvelopeParent = c.envelope;
      raw->stretchToFitInParent = c.fit;
    });
    // 1600 / 900 is 1.7778, which lies within the tolerance. The size checks below are stricter: a
    // ratio rounded to 1.78 would give a width of 1068 instead of 1066.67.
    EXPECT_NEAR(fitter->AspectRatio(), 1.78f, 0.005f) << "the ratio is set at once";
    EXPECT_EQ(fitter->GetAspectMode(), Mode::None) << "the mode waits 0.1 s";
    // Just past the 0.1 s delay, so the mode has been chosen and the rect laid out with it.
    t.Run(0.125);
    EXPECT_EQ(fitter->GetAspectMode(), c.mode);
    EXPECT_NEAR(rect->Rect().width, c.size.x, 0.01f);
    EXPECT_NEAR(rect->Rect().height, c.size.y, 0.01f);
  }
}

TEST(RawImageAspectFitter, ANewTextureIsFittedWhenTheCallerAsks) {
  UiTestWorld t;
  Engine::RectTransform* parent = t.Rect(t.Canvas(), "parent", {800, 600});
  Engine::RectTransform* rect = nullptr;
  t.world.Build([&] {
    rect = t.Rect(&parent->GetNode(), "picture", {800, 300});
    rect->GetNode().AddComponent<Engine::RawImage>();
    rect->GetNode().AddComponent<AspectRatioFitter>();
    rect->GetNode().AddComponent<RawImageAspectFitter>();
  });
  auto* fitter = rect->GetNode().GetComponent<AspectRatioFitter>();
  // Well past the 0.1 s delay, so a mode that is still None comes from the missing texture and not
  // from the wait.
  t.Run(0.25);
  EXPECT_EQ(fitter->AspectRatio(), 1.0f) << "no texture: nothing";
  EXPECT_EQ(fitter->GetAspectMode(), Mode::None);

  rect->GetNode().GetComponent<Engine::RawImage>()->SetTexture(Picture(400, 800));
  // The update is asked for after the texture is set, and the mode again needs its delay, hence
  // the run that follows.
  rect->GetNode().GetComponent<RawImageAspectFitter>()->UpdateAspectRatio();
  t.Run(0.125);
  EXPECT_FLOAT_EQ(fitter->AspectRatio(), 0.5f);
  EXPECT_EQ(fitter->GetAspectMode(), Mode::WidthControlsHeight);
  // 400 / 800 gives a ratio of 0.5, so the parent's width of 800 leads to a height of 800 / 0.5 =
  // 1600.
  EXPECT_FLOAT_EQ(rect->Rect().height, 1600.0f);
}

class AspectFitters : public ::testing::Test {
 protected:
  AspectFitters() { t.Detector(); }  // the fitters follow rotations only when it exists first
  UiTestWorld t;
};

TEST_F(AspectFitters, ASpriteIsDrawnAtItsAspectAndItsColliderFollowsHalfASecondAfterStart) {
  Engine::Node* parent = t.world.CreateNode("holder");
  // The parent's scale of 2 must not leak into the collider: its size is expected to equal the
  // renderer's local size, 2 x 1.
  parent->SetLocalScale(glm::vec3(2.0f));
  Engine::Node* n = t.world.CreateNode("sprite", parent);
  auto* renderer = n->AddComponent<Engine::SpriteRenderer>();
  renderer->sprite = Picture(200, 100);
  auto* collider = n->AddComponent<Engine::BoxCollider>();
  n->AddComponent<SpriteAspectFitter>();

  // Before the half second is up, the renderer still has its initial size.
  t.Run(0.25);
  EXPECT_EQ(renderer->size, glm::vec2(1.0f, 1.0f));
  t.Run(0.5);
  // The height stays 1 and the width becomes 200 / 100 = 2.
  EXPECT_EQ(renderer->size, glm::vec2(2.0f, 1.0f));
  EXPECT_NEAR(collider->size.x, 2.0f, 1e-5f);
  EXPECT_NEAR(collider->size.y, 1.0f, 1e-5f);
  EXPECT_NEAR(collider->size.z, 0.0f, 1e-5f);

  renderer->sprite = Picture(100, 400);
  // No time is run after the event, so the new size, 100 / 400 = 0.25 wide, has to be set within
  // the call itself.
  t.Detector().TriggerOrientationChangeEvent();
  EXPECT_EQ(renderer->size, glm::vec2(0.25f, 1.0f));

  renderer->sprite = nullptr;
  t.Detector().TriggerOrientationChangeEvent();
  EXPECT_EQ(renderer->size, glm::vec2(0.25f, 1.0f)) << "without a sprite nothing changes";
}

TEST_F(AspectFitters, AnImageAsksForTheHeightOfItsSpriteAtItsWidth) {
  Engine::RectTransform* rect = t.Rect(t.Canvas(), "image", {300, 50});
  rect->GetNode().AddComponent<Engine::Image>()->SetSprite(Picture(400, 200));
  auto* element = rect->GetNode().AddComponent<Engine::LayoutElement>();
  rect->GetNode().AddComponent<ImageAspectLayoutFitter>();
  t.Run(0.75);
  // The width of 300 times 200 / 400 gives 150; after the resize to 600 the same sprite asks for
  // 300.
  EXPECT_FLOAT_EQ(element->PreferredHeight(), 150.0f);
  rect->SetSizeDelta({600, 50});
  t.Detector().TriggerOrientationChangeEvent();
  EXPECT_FLOAT_EQ(element->PreferredHeight(), 300.0f);

  // Without a layout element there is nothing to set.
  Engine::RectTransform* bare = t.Rect(t.Canvas(), "bare", {300, 50});
  bare->GetNode().AddComponent<Engine::Image>()->SetSprite(Picture(400, 200));
  bare->GetNode().AddComponent<ImageAspectLayoutFitter>();
  // Both triggers, the delayed start and the rotation, are run so that each has to cope with the
  // absent element.
  t.Run(0.75);
  t.Detector().TriggerOrientationChangeEvent();
  EXPECT_EQ(bare->SizeDelta(), glm::vec2(300, 50));
}

TEST(ProceduralImageRatioFitter, TakesTheSpritesAspectOnTheFrameAfterActivation) {
  UiTestWorld t;
  Engine::RectTransform* rect = t.Rect(t.Canvas(), "card", {100, 100});
  Engine::Node& n = rect->GetNode();
  // The node stays inactive while it is put together, so the fitter has its image reference before
  // the activation that starts it.
  n.SetActive(false);
  auto* fitter = n.AddComponent<AspectRatioFitter>();
  auto* image = n.AddComponent<ProceduralImage>();
  image->SetSprite(Picture(300, 100));
  n.AddComponent<ProceduralImageRatioFitter>()->proceduralImageComponent = image->Weak<ProceduralImage>();
  n.SetActive(true);
  EXPECT_EQ(fitter->AspectRatio(), 1.0f);
  // Right after activation the ratio is still 1; one frame later it is 300 / 100 = 3.
  t.Frames(1);
  EXPECT_FLOAT_EQ(fitter->AspectRatio(), 3.0f);

  // Reactivating makes the fitter run again, this time without a sprite. Two frames are one more
  // than it needed above.
  n.SetActive(false);
  image->SetSprite(nullptr);
  n.SetActive(true);
  t.Frames(2);
  EXPECT_FLOAT_EQ(fitter->AspectRatio(), 3.0f) << "no sprite: the ratio stays";
}

}  // namespace
}  // namespace Mirvel::UI::Testing
