/*
 * Checks how one text takes over another's font size and becomes visible again, with and without
 * the growing animation. The fixture builds both texts, AddSizer attaches the component and starts
 * it, and the tests then advance frames or seconds and read size and alpha.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/Text.h"
#include "UiTestWorld.h"
#include "ui/TextSameSizer.h"

namespace Mirvel::UI::Testing {
namespace {

class TextSameSizerFixture : public ::testing::Test {
 protected:
  TextSameSizerFixture() {
    t.Detector();
    Engine::Node* canvas = t.Canvas();
    source = t.Rect(canvas, "source", {200, 40})->GetNode().AddComponent<Engine::Text>();
    source->SetFontSize(20.0f);
    sizedNode = &t.Rect(canvas, "sized", {200, 40})->GetNode();
    sized = sizedNode->AddComponent<Engine::Text>();
    // Kept inactive until AddSizer has set the source and the animation, so the sizer does not
    // start half configured.
    sizedNode->SetActive(false);
  }

  TextSameSizer* AddSizer(TextSameSizer::Animation animation) {
    auto* sizer = sizedNode->AddComponent<TextSameSizer>();
    sizer->toCopy = source->Weak<Engine::Text>();
    sizer->animation = animation;
    sizedNode->SetActive(true);
    return sizer;
  }

  UiTestWorld t;
  Engine::Text* source = nullptr;
  Engine::Node* sizedNode = nullptr;
  Engine::Text* sized = nullptr;
};

TEST_F(TextSameSizerFixture, GrowPopsPastTheSourceSizeAndSettlesOnIt) {
  AddSizer(TextSameSizer::Animation::Grow);
  EXPECT_EQ(sized->Alpha(), 0.0f) << "hidden at once";
  // Still the text's own size; only the source was set to 20.
  EXPECT_EQ(sized->FontSize(), 14.0f);
  t.Frames(1);
  EXPECT_EQ(sized->FontSize(), 14.0f) << "the copy waits a frame of its own";
  t.Frames(1);
  // Growth starts at half the source's size, 20 / 2 = 10.
  EXPECT_EQ(sized->FontSize(), 10.0f);

  float peak = 0.0f;
  for (int i = 0; i < 64; ++i) {
    t.Frames(1);
    peak = std::max(peak, sized->FontSize());
  }
  // The overshoot is 3 percent: 20 * 1.03 = 20.6. It is passed on the way, hence the peak kept
  // over all frames.
  EXPECT_NEAR(peak, 20.6f, 1e-4f);
  EXPECT_FLOAT_EQ(sized->FontSize(), 20.0f);
  EXPECT_FLOAT_EQ(sized->Alpha(), 1.0f);
}

TEST_F(TextSameSizerFixture, NoneTakesTheSizeAtOnceAndShowsTheTextAgain) {
  AddSizer(TextSameSizer::Animation::None);
  t.Frames(2);
  EXPECT_EQ(sized->FontSize(), 20.0f);
  // Size and visibility are separate: the size is final while the fade has barely begun.
  EXPECT_LT(sized->Alpha(), 0.1f);
  t.Run(0.45);
  EXPECT_FLOAT_EQ(sized->Alpha(), 1.0f);
}

TEST_F(TextSameSizerFixture, ARotationCopiesTheSourcesNewSize) {
  AddSizer(TextSameSizer::Animation::None);
  t.Run(1.0);
  source->SetFontSize(30.0f);
  t.Turn();
  t.Run(0.1);
  EXPECT_EQ(sized->FontSize(), 30.0f);
  t.Run(0.5);
  EXPECT_FLOAT_EQ(sized->Alpha(), 1.0f);
}

TEST_F(TextSameSizerFixture, ADestroyedSourceLeavesTheTextAlone) {
  AddSizer(TextSameSizer::Animation::Grow);
  t.world.DestroyImmediate(&source->GetNode());
  t.Run(1.0);
  // With the weak reference empty not even the starting size of 10 is applied.
  EXPECT_EQ(sized->FontSize(), 14.0f);
}

}  // namespace
}  // namespace Mirvel::UI::Testing
