// The capture view's mode menu: a tap chooses the label under the finger, a
// drag the label that ends under the capture button; the row cannot be
// pulled more than the elasticity past its ends; nothing is chosen beyond
// the menu's reach or while the menu takes no input; labels fade to show
// the selection.
#include <gtest/gtest.h>

#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "screens/GlimoModeMenu.h"

namespace Mirvel::Screens {
namespace {

struct ModeMenu : ::testing::Test {
  Engine::World world;
  Engine::World::Scope scope{world};
  GlimoModeMenu* menu = nullptr;
  GlimoMenuHorizontalDrag* drag = nullptr;
  std::vector<GlimoCarouselItem*> labels;
  Engine::Node* hitBox = nullptr;

  Engine::Node* Ui(const std::string& name, Engine::Node* parent, float x = 0) {
    Engine::Node* n = world.CreateNode(name, parent);
    n->AddComponent<Engine::RectTransform>()->SetAnchoredPosition({x, 0});
    return n;
  }
  void Build(bool withHitBox = true) {
    Engine::Node* root = Ui("Menu", nullptr);
    menu = root->AddComponent<GlimoModeMenu>();
    Engine::Node* row = Ui("Row", root);
    menu->menu = row->GetComponent<Engine::RectTransform>()->Weak<Engine::RectTransform>();
    for (int i = 0; i < 3; ++i) {
      Engine::Node* item = Ui("Mode" + std::to_string(i), row, 160.0f * i);
      auto* text = item->AddComponent<Engine::Text>();
      auto* label = item->AddComponent<GlimoCarouselItem>();
      label->magneticScrollRect = menu->Weak<GlimoModeMenu>();
      label->image = text->Weak<Engine::Graphic>();
      label->index = i;
      labels.push_back(label);
      menu->items.push_back(item->GetComponent<Engine::RectTransform>()->Weak<Engine::RectTransform>());
    }
    Engine::Node* button = Ui("CaptureButton", nullptr, 0);
    if (withHitBox) hitBox = Ui("HitBox", button);
    drag = root->AddComponent<GlimoMenuHorizontalDrag>();
    drag->modeMenu = menu->Weak<GlimoModeMenu>();
    drag->captureButton = button->GetComponent<Engine::RectTransform>()->Weak<Engine::RectTransform>();
    world.Step(1.0 / 60);
  }
  float RowX() { return menu->menu.Get()->AnchoredPosition().x; }
  void Swipe(float from, float to) {
    drag->BeginDrag({from, 500});
    drag->DragTo({to, 500});
    drag->StopDragging();
  }
};

TEST_F(ModeMenu, TapsChooseTheLabelUnderTheFingerAndDragsTheOneUnderTheButton) {
  Build();
  drag->BeginDrag({165, 500});
  EXPECT_FALSE(hitBox->ActiveSelf()) << "the capture button takes no touches while dragging";
  drag->DragTo({170, 500});
  drag->StopDragging();
  EXPECT_TRUE(hitBox->ActiveSelf());
  EXPECT_EQ(menu->SelectedIndex(), 1) << "a movement of 5 is a tap on the label at 160";
  EXPECT_FLOAT_EQ(RowX(), -160.0f);
  EXPECT_FLOAT_EQ(drag->MinX(), -350.0f);
  EXPECT_FLOAT_EQ(drag->MaxX(), 30.0f);

  // Dragged far left: held at the last label plus the elasticity; the last
  // label ends nearest the button.
  drag->BeginDrag({100, 500});
  drag->DragTo({-900, 500});
  EXPECT_FLOAT_EQ(RowX(), -350.0f);
  drag->StopDragging();
  EXPECT_EQ(menu->SelectedIndex(), 2);
  EXPECT_FLOAT_EQ(RowX(), -320.0f);

  // Dragged far right: held at the first label plus the elasticity.
  drag->BeginDrag({0, 500});
  drag->DragTo({1000, 500});
  EXPECT_FLOAT_EQ(RowX(), 30.0f);
  drag->StopDragging();
  EXPECT_EQ(menu->SelectedIndex(), 0);

  // A tap beyond the menu's reach chooses nothing.
  Swipe(5000, 5002);
  EXPECT_EQ(menu->SelectedIndex(), 0);
  // While recording the menu takes no input.
  menu->takesInput = false;
  Swipe(160, 162);
  labels[2]->OnSelect();
  EXPECT_EQ(menu->SelectedIndex(), 0);
  EXPECT_FALSE(drag->Touching());
}

TEST_F(ModeMenu, LabelsShowTheSelectionAndAMissingHitBoxIsReported) {
  Build(false);
  auto alpha = [&](int i) { return labels[static_cast<std::size_t>(i)]->image.Get()->Color().a; };
  EXPECT_FLOAT_EQ(alpha(0), 1.0f);
  EXPECT_FLOAT_EQ(alpha(1), GlimoCarouselItem::kDimmedAlpha);
  labels[1]->OnSelect();
  EXPECT_EQ(menu->SelectedIndex(), 1);
  world.RunFor(0.5);
  EXPECT_FLOAT_EQ(alpha(1), 1.0f);
  EXPECT_FLOAT_EQ(alpha(0), GlimoCarouselItem::kDimmedAlpha);
  EXPECT_FLOAT_EQ(alpha(2), GlimoCarouselItem::kDimmedAlpha);

  Swipe(320, 321);
  EXPECT_EQ(menu->SelectedIndex(), 2) << "the drag works without a hit box";
  EXPECT_TRUE(world.GetLog().Contains(GlimoMenuHorizontalDrag::kMissingHitBox));
}

}  // namespace
}  // namespace Mirvel::Screens
