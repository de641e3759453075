/*
 * Feeds pointer events to a ScrollRect and a PageSwiper in a small UI scene and checks where their
 * content ends up. A drag moves the content while the pointer is down; after release, stepping the
 * world's clock carries on the glide, the spring back or the page snap. The ScrollRect tests share
 * a fixture and read the content's vertical position through Y(). Change events are collected in
 * vectors to check both their values and their number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "UiScene.h"
#include "engine/PageSwiper.h"
#include "engine/ScrollRect.h"

namespace Mirvel::Engine {
namespace {

using Testing::UiScene;

// A 400 x 400 view with a 400 x 1000 list whose top is at the view's top.
class ScrollRectTest : public ::testing::Test {
 protected:
  // The content's y of -600 is 400 - 1000: its bottom lies 600 below the view's bottom, so the
  // tops line up. Scrolling to the end of the list raises y to 0, which makes -600 to 0 the range
  // inside the edges.
  ScrollRectTest() {
    Node* canvas = s.MakeCanvas("canvas");
    Node* view = s.MakeRect(canvas, "view", {0, 0}, {400, 400});
    scroll = view->AddComponent<ScrollRect>();
    content = s.MakeRect(view, "content", {0, -600}, {400, 1000}, false)->GetComponent<RectTransform>();
    scroll->content = content->Weak<RectTransform>();
    scroll->horizontal = false;
    s.world.Step(UiScene::kFrame);
  }
  float Y() const { return content->AnchoredPosition().y; }
  // Drags from y = 100 by `dy` in four moves and lets go.
  void Drag(float dy) {
    // For dy = 200 the moves go to y = 150, 200, 250 and 300, and the release comes at the last of
    // these. Several moves give the scroll view a movement from which to take its release
    // velocity.
    s.Down(1, {100, 100});
    for (int i = 1; i <= 4; ++i) s.Move(1, {100, 100 + dy * static_cast<float>(i) / 4});
    s.Up(1, {100, 100 + dy});
  }
  UiScene s;
  ScrollRect* scroll;
  RectTransform* content;
};

TEST_F(ScrollRectTest, ADragMovesTheContentWithThePointerAlongTheAllowedAxis) {
  scroll->movementType = ScrollMovementType::Unrestricted;
  scroll->inertia = false;
  s.Down(1, {100, 100});
  s.Move(1, {160, 180});
  // The pointer rose by 80, so y goes from -600 to -520. Its 60 to the right are ignored.
  EXPECT_FLOAT_EQ(Y(), -520.0f);
  EXPECT_FLOAT_EQ(content->AnchoredPosition().x, 0.0f) << "horizontal scrolling is off";
  s.Up(1, {160, 180});
  s.world.RunFor(1.0, UiScene::kFrame);
  EXPECT_FLOAT_EQ(Y(), -520.0f) << "no inertia: it stays where it was let go";
}

TEST_F(ScrollRectTest, InertiaDecaysByTheDecelerationRateOnTheWorldClock) {
  scroll->movementType = ScrollMovementType::Unrestricted;
  Drag(200);
  const float v1 = scroll->Velocity().y;
  // Without a real release speed the relative tolerances below would prove nothing, so the test
  // stops here.
  ASSERT_GT(v1, 100.0f);
  EXPECT_EQ(scroll->Velocity().x, 0.0f);
  for (int k = 1; k <= 20; ++k) {
    const float before = Y();
    s.world.Step(UiScene::kFrame);
    // The rate is the share of speed kept after one second, so after k frames the speed is v1 *
    // rate^(k * frame). Comparing against the release speed each time also catches an error that
    // builds up over frames.
    const float expected = v1 * std::pow(scroll->decelerationRate, static_cast<float>(k * UiScene::kFrame));
    EXPECT_NEAR(scroll->Velocity().y, expected, 1e-3f * v1) << k;
    // The distance moved matches the velocity read after the step, so the decay is applied before
    // the content is moved.
    EXPECT_NEAR(Y() - before, scroll->Velocity().y * UiScene::kFrame, 1e-3f) << k;
  }
  s.world.RunFor(10.0, UiScene::kFrame);
  // An exact comparison works because the speed is set to zero at the cut-off; pure decay would
  // leave a small remainder and keep the content creeping.
  EXPECT_EQ(scroll->Velocity(), glm::vec2(0.0f)) << "it stops below 1 unit a second";
  const float rest = Y();
  s.world.StepFrames(5, UiScene::kFrame);
  EXPECT_EQ(Y(), rest);
}

TEST_F(ScrollRectTest, StopMovementEndsTheGlide) {
  scroll->movementType = ScrollMovementType::Unrestricted;
  Drag(200);
  scroll->StopMovement();
  const float rest = Y();
  s.world.StepFrames(5, UiScene::kFrame);
  EXPECT_EQ(Y(), rest);
}

TEST_F(ScrollRectTest, ClampedContentNeverLeavesItsEdgesAndElasticSpringsBack) {
  scroll->movementType = ScrollMovementType::Clamped;
  // Unclamped, this would take y to -900. The content must be back at, or still on, its top edge
  // at -600.
  Drag(-300);  // pulling the list's top edge down into the view
  s.world.RunFor(1.0, UiScene::kFrame);
  EXPECT_FLOAT_EQ(Y(), -600.0f);

  scroll->movementType = ScrollMovementType::Elastic;
  s.Down(1, {100, 300});
  s.Move(1, {100, 200});
  s.Move(1, {100, 100});
  // The pointer travels 200 down from the edge. Content that followed it fully would be at -800,
  // so a value strictly between shows a damped stretch.
  const float stretched = Y();
  EXPECT_LT(stretched, -600.0f);
  EXPECT_GT(stretched, -800.0f) << "resistance: less than the pointer travelled";
  s.Up(1, {100, 100});
  s.world.RunFor(2.0, UiScene::kFrame);
  EXPECT_NEAR(Y(), -600.0f, 0.01f);
  EXPECT_EQ(scroll->Velocity(), glm::vec2(0.0f));
}

TEST_F(ScrollRectTest, NormalizedPositionPlacesTheContentAndReportsChanges) {
  std::vector<glm::vec2> seen;
  auto token = scroll->OnValueChanged.Subscribe([&](glm::vec2 p) { seen.push_back(p); });
  EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 1.0f, 1e-6f) << "top of the list";
  // With 600 units hidden, y = -600 * position: 0 is the end of the list at y = 0, 0.5 gives -300
  // and 1 is the top at -600. Each value differs from the one before, so each case has a change to
  // report.
  const struct {
    float set, y;
  } cases[] = {{0.0f, 0.0f}, {0.5f, -300.0f}, {1.0f, -600.0f}};
  for (const auto& c : cases) {
    seen.clear();
    scroll->SetVerticalNormalizedPosition(c.set);
    EXPECT_FLOAT_EQ(Y(), c.y) << c.set;
    EXPECT_NEAR(scroll->VerticalNormalizedPosition(), c.set, 1e-6f);
    // The event is checked after a Step, and must come once for the change made by the setter.
    s.world.Step(UiScene::kFrame);
    ASSERT_EQ(seen.size(), 1u) << c.set;
    EXPECT_NEAR(seen[0].y, c.set, 1e-6f);
  }
  s.world.Step(UiScene::kFrame);
  // The vector was not cleared after the last case, so a size of 1 means this idle frame added
  // nothing.
  EXPECT_EQ(seen.size(), 1u) << "nothing moved: no event";
}

// After idle frames the list's bounds are remembered; each change must show.
TEST_F(ScrollRectTest, TheBoundsFollowTheContentAndTheViewAfterIdleFrames) {
  // The position is the part hidden below the view divided by all that is hidden, and the bottom
  // edges stay put in each case, so the part below remains 600. Growing the list to 1600 hides
  // 1200: 600 / 1200 = 0.5. Squashing it to 500 hides 100: 600 / 100 = 6. Growing the view to 800
  // hides 200: 600 / 200 = 3.
  const struct {
    const char* label;
    std::function<void()> change;
    float normalized;
  } cases[] = {
      {"the list grew upwards", [this] { content->SetSizeDelta({400, 1600}); }, 0.5f},
      {"the list squashed by its scale", [this] { content->GetNode().SetLocalScale({1, 0.5f, 1}); }, 6.0f},
      {"the view grew", [this] { scroll->GetNode().GetComponent<RectTransform>()->SetSizeDelta({400, 800}); }, 3.0f},
  };
  // Results such as 6 and 3 lie beyond the top edge; a clamped or elastic view would pull the
  // content back and hide them.
  scroll->movementType = ScrollMovementType::Unrestricted;
  std::vector<glm::vec2> seen;
  auto token = scroll->OnValueChanged.Subscribe([&](glm::vec2 p) { seen.push_back(p); });
  const glm::vec3 scale = content->GetNode().LocalScale();
  const glm::vec2 size = content->SizeDelta();
  RectTransform* view = scroll->GetNode().GetComponent<RectTransform>();
  const glm::vec2 viewSize = view->SizeDelta();
  for (const auto& c : cases) {
    content->GetNode().SetLocalScale(scale);
    content->SetSizeDelta(size);
    view->SetSizeDelta(viewSize);
    // Idle frames after the reset let the old bounds be remembered again and let the reset's own
    // events pass before the vector is cleared.
    s.world.StepFrames(3, UiScene::kFrame);
    ASSERT_NEAR(scroll->VerticalNormalizedPosition(), 1.0f, 1e-5f) << c.label;
    seen.clear();
    c.change();
    s.world.Step(UiScene::kFrame);
    ASSERT_EQ(seen.size(), 1u) << c.label;
    EXPECT_NEAR(seen[0].y, c.normalized, 1e-4f) << c.label;
    EXPECT_NEAR(scroll->VerticalNormalizedPosition(), c.normalized, 1e-4f) << c.label;
  }
}

TEST_F(ScrollRectTest, ADisabledScrollViewTakesNoDrags) {
  scroll->SetEnabled(false);
  Drag(100);
  EXPECT_FLOAT_EQ(Y(), -600.0f);
}

TEST(PageSwiper, SnapsToTheNextPageOnlyPastTheThreshold) {
  UiScene s;
  Node* canvas = s.MakeCanvas("canvas");
  Node* swiperNode = s.MakeRect(canvas, "swiper", {0, 0}, {400, 400});
  auto* swiper = swiperNode->AddComponent<PageSwiper>();
  Node* content = s.MakeRect(swiperNode, "content", {0, 0}, {1200, 400}, false);
  for (int i = 0; i < 3; ++i) s.MakeRect(content, "page" + std::to_string(i), {400.0f * i, 0}, {400, 400});
  swiper->content = content->GetComponent<RectTransform>()->Weak<RectTransform>();
  auto* rt = content->GetComponent<RectTransform>();
  std::vector<int> changes;
  auto token = swiper->OnPageChanged.Subscribe([&](int p) { changes.push_back(p); });
  ASSERT_EQ(swiper->PageCount(), 3);

  // Rows build on each other: each swipe starts from the page the previous one left, beginning at
  // page 0. From page 2, a swipe of 81 to the right goes back to 1, and 40 is too short to leave
  // it.
  const struct {
    float dx;
    int page;
  } steps[] = {
      {-80, 0},   // exactly the threshold (0.2 of 400) stays
      {-81, 1},
      {-300, 2},  // one page per swipe, however long
      {-300, 2},  // no page after the last
      {81, 1},
      {40, 1},
  };
  std::vector<int> expectedChanges;
  for (const auto& step : steps) {
    s.Down(1, {200, 200});
    s.Move(1, {200 + step.dx / 2, 200});
    EXPECT_TRUE(swiper->IsDragging());
    s.Move(1, {200 + step.dx, 200});
    s.Up(1, {200 + step.dx, 200});
    EXPECT_EQ(swiper->CurrentPage(), step.page) << step.dx;
    // Notes a page when it differs from the last one noted, or from the starting page 0 while the
    // list is empty. The six swipes leave 1, 2, 1, so a swipe that returns to its page must raise
    // no event.
    if (expectedChanges.empty() ? step.page != 0 : expectedChanges.back() != step.page)
      expectedChanges.push_back(step.page);
    // Holds for swipes that keep the page too, since the drag has moved the content off its
    // resting place and it must travel back.
    EXPECT_TRUE(swiper->IsSnapping());
    s.world.Step(UiScene::kFrame);
    const float target = -400.0f * static_cast<float>(step.page);
    EXPECT_NE(rt->AnchoredPosition().x, target) << "the snap is a tween, not a jump";
    // One frame of the tween has already run, so a further full duration is enough to finish it.
    s.world.RunFor(swiper->snapDuration, UiScene::kFrame);
    EXPECT_FLOAT_EQ(rt->AnchoredPosition().x, target) << step.dx;
    EXPECT_FALSE(swiper->IsSnapping());
  }
  EXPECT_EQ(changes, expectedChanges);

  // Index 9 is brought down to the last page, 2. With false the content is at -800 at once,
  // without a Step.
  swiper->GoToPage(9, false);
  EXPECT_EQ(swiper->CurrentPage(), 2);
  EXPECT_FLOAT_EQ(rt->AnchoredPosition().x, -800.0f);
}

}  // namespace
}  // namespace Mirvel::Engine
