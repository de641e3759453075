/*
 * Tests two components that set the size of their own RectTransform. ContentSizeFitter takes the
 * sizes its node's content asks for when a layout rebuild runs, so those tests force a rebuild
 * before they read the rectangle. AspectRatioFitter works from a ratio and, in two modes, from the
 * parent's rectangle; it acts as soon as a setter or the parent changes, so no rebuild is called
 * there.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/AspectRatioFitter.h"
#include "engine/ContentSizeFitter.h"
#include "engine/LayoutElement.h"
#include "engine/LayoutRebuilder.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/VerticalLayoutGroup.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

using Fit = ContentSizeFitter::FitMode;
using Mode = AspectRatioFitter::AspectMode;

TEST(ContentSizeFitter, SizesTheWidthFirstThenTheHeightAtThatWidth) {
  World world;
  Node* node = world.CreateNode("label");
  auto* text = node->AddComponent<Text>();
  // Text brings its RectTransform along, so none is added by hand.
  auto* rt = node->GetComponent<RectTransform>();
  text->SetFontSize(20);
  text->SetText("Hello world");
  rt->SetSizeDelta({60, 10});
  auto* fitter = node->AddComponent<ContentSizeFitter>();
  // At size 20 the 11 characters take 110 across and a line is 24 high. At a width of 60 "world"
  // wraps, giving 2 x 24 = 48. With both axes fitted the width becomes 110 first, so the height is
  // one line; measured before the width it would still be 48.
  const struct {
    const char* label;
    Fit horizontal, vertical;
    glm::vec2 size;
  } cases[] = {
      {"height only: wrapped at the set width", Fit::Unconstrained, Fit::PreferredSize, {60, 48}},
      {"both: one line at the preferred width", Fit::PreferredSize, Fit::PreferredSize, {110, 24}},
      {"minimum sizes of a text are 0", Fit::MinSize, Fit::MinSize, {0, 0}},
  };
  for (const auto& c : cases) {
    // The fitter writes into this same rectangle, so the start size is put back before each case.
    rt->SetSizeDelta({60, 10});
    fitter->SetHorizontalFit(c.horizontal);
    fitter->SetVerticalFit(c.vertical);
    LayoutRebuilder::ForceRebuildLayoutImmediate(*rt);
    EXPECT_EQ(rt->Rect().Size(), c.size) << c.label;
  }
}

TEST(ContentSizeFitter, AGroupGrowsToItsChildrenWithStretchedAnchorsTakenIntoAccount) {
  World world;
  Node* parentNode = world.CreateNode("viewport");
  auto* parent = parentNode->AddComponent<RectTransform>();
  parent->SetSizeDelta({400, 100});
  Node* listNode = world.CreateNode("list", parentNode);
  auto* list = listNode->AddComponent<RectTransform>();
  list->SetAnchorMin({0, 0});
  list->SetAnchorMax({1, 1});  // 400 x 100 from the anchors alone
  list->SetSizeDelta({0, 0});
  auto* group = listNode->AddComponent<VerticalLayoutGroup>();
  group->SetPadding({0, 0, 10, 10});
  group->SetSpacing(4);
  for (float h : {30.0f, 40.0f, 50.0f}) {
    Node* item = world.CreateNode("item", listNode);
    item->AddComponent<RectTransform>();
    item->AddComponent<LayoutElement>()->SetPreferredHeight(h);
  }
  auto* fitter = listNode->AddComponent<ContentSizeFitter>();
  fitter->SetVerticalFit(Fit::PreferredSize);
  LayoutRebuilder::ForceRebuildLayoutImmediate(*list);
  EXPECT_FLOAT_EQ(list->Rect().height, 20 + 120 + 8);
  // The anchors already supply 100 of the 148, so the fitter has to write just the difference.
  // Writing 148 here would make the list 248 high.
  EXPECT_FLOAT_EQ(list->SizeDelta().y, 148 - 100);
  EXPECT_FLOAT_EQ(list->Rect().width, 400) << "the unfitted axis is left alone";
}

// A 1600 x 900 parent; the child is centred and its size follows the mode.
TEST(AspectRatioFitter, ModesAgainstAWideParent) {
  // FitInParent takes the largest size that stays inside, EnvelopeParent the smallest that covers.
  // For 4:3 the full height needs 900 x 4/3 = 1200 across, which fits into 1600; covering needs
  // the full width, so the height becomes 1600 x 3/4 = 1200.
  const struct {
    const char* label;
    Mode mode;
    float ratio;
    glm::vec2 size;
  } cases[] = {
      {"fit a 4:3 picture: height-limited", Mode::FitInParent, 4.0f / 3.0f, {1200, 900}},
      {"envelope with 4:3: width-limited", Mode::EnvelopeParent, 4.0f / 3.0f, {1600, 1200}},
      {"fit a 2:1 picture: width-limited", Mode::FitInParent, 2.0f, {1600, 800}},
      {"envelope with 2:1: height-limited", Mode::EnvelopeParent, 2.0f, {1800, 900}},
      {"the width drives the height", Mode::WidthControlsHeight, 2.0f, {300, 150}},
      {"the height drives the width", Mode::HeightControlsWidth, 2.0f, {200, 100}},
      {"none leaves it", Mode::None, 2.0f, {300, 100}},
  };
  for (const auto& c : cases) {
    World world;
    Node* parentNode = world.CreateNode("parent");
    parentNode->AddComponent<RectTransform>()->SetSizeDelta({1600, 900});
    Node* node = world.CreateNode("picture", parentNode);
    auto* rt = node->AddComponent<RectTransform>();
    rt->SetSizeDelta({300, 100});
    // Starts off centre, so the (0, 0) expected of the two parent modes is met only if the fitter
    // moves the node.
    rt->SetAnchoredPosition({50, 50});
    auto* fitter = node->AddComponent<AspectRatioFitter>();
    fitter->SetAspectRatio(c.ratio);
    fitter->SetAspectMode(c.mode);
    EXPECT_NEAR(rt->Rect().width, c.size.x, 1e-3f) << c.label;
    EXPECT_NEAR(rt->Rect().height, c.size.y, 1e-3f) << c.label;
    if (c.mode == Mode::FitInParent || c.mode == Mode::EnvelopeParent)
      EXPECT_EQ(glm::vec2(node->LocalPosition()), glm::vec2(0, 0)) << c.label << ": centred";
  }
}

TEST(AspectRatioFitter, FollowsItsParentAtOnceAndRefusesBadRatios) {
  World world;
  Node* parentNode = world.CreateNode("parent");
  auto* parent = parentNode->AddComponent<RectTransform>();
  parent->SetSizeDelta({1600, 900});
  Node* node = world.CreateNode("picture", parentNode);
  auto* rt = node->AddComponent<RectTransform>();
  auto* fitter = node->AddComponent<AspectRatioFitter>();
  fitter->SetAspectRatio(16.0f / 9.0f);
  fitter->SetAspectMode(Mode::FitInParent);
  // The width is now the limit: 900 / (16/9) = 506.25, well under 1600.
  parent->SetSizeDelta({900, 1600});  // turned to portrait
  EXPECT_NEAR(rt->Rect().width, 900, 1e-3f);
  EXPECT_NEAR(rt->Rect().height, 506.25f, 1e-3f);
  // NaN compares false with everything, so a test such as ratio <= 0 alone would let it through.
  for (float bad : {0.0f, -1.0f, std::nanf("")}) fitter->SetAspectRatio(bad);
  EXPECT_FLOAT_EQ(fitter->AspectRatio(), 16.0f / 9.0f);
  const glm::vec2 fitted = rt->SizeDelta();
  fitter->SetEnabled(false);
  // An active fitter would shrink the picture to 100 x 56.25 here.
  parent->SetSizeDelta({100, 100});
  EXPECT_EQ(rt->SizeDelta(), fitted) << "a disabled fitter leaves the rectangle to its anchors";
}

}  // namespace
}  // namespace Mirvel::Engine
