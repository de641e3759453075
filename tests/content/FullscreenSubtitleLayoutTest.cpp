#include <gtest/gtest.h>

#include <string>

#include "content/AdditionalMediaFulltitleSubtitleUiBehaviour.h"
#include "engine/Canvas.h"
#include "engine/CanvasScaler.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/World.h"

namespace Mirvel::Content {
namespace {

// A portrait layout made for 1080 x 1920 on a taller screen (540 x 1100 px,
// matched on width: the canvas is 1080 x 2200 units), so the reference
// height and the canvas height differ. The behaviour sits on the canvas,
// whose size delta is the canvas size.
class FullscreenSubtitleLayoutTest : public ::testing::Test {
 protected:
  static constexpr float kCloseHeight = 120;
  static constexpr float kSubtitleHeight = 300;

  Engine::World world;
  AdditionalMediaFulltitleSubtitleUiBehaviour* layout = nullptr;
  Engine::RectTransform* canvasRect = nullptr;
  Engine::RectTransform* container = nullptr;
  Engine::RectTransform* picture = nullptr;
  Engine::RectTransform* closeBar = nullptr;
  Engine::RectTransform* subtitle = nullptr;

  void SetUp() override {
    Engine::Screen::Of(world).SetSize(540, 1100);
    world.Build([this] { BuildScene(); });
  }

  Engine::RectTransform* Stretched(const char* name, Engine::Node* parent) {
    auto* rect = world.CreateNode(name, parent)->AddComponent<Engine::RectTransform>();
    rect->SetGeometry({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    return rect;
  }

  void BuildScene() {
    Engine::Node* root = world.CreateNode("Canvas");
    canvasRect = root->AddComponent<Engine::RectTransform>();
    root->AddComponent<Engine::Canvas>();
    auto* scaler = root->AddComponent<Engine::CanvasScaler>();
    scaler->SetUiScaleMode(Engine::CanvasScaler::ScaleMode::ScaleWithScreenSize);
    scaler->SetReferenceResolution({1080, 1920});
    scaler->SetMatchWidthOrHeight(0);
    container = Stretched("PictureParent", root);
    picture = world.CreateNode("Picture", &container->GetNode())->AddComponent<Engine::RectTransform>();
    closeBar = Stretched("CloseBar", root);
    subtitle = Stretched("Subtitle", root);
    layout = root->AddComponent<AdditionalMediaFulltitleSubtitleUiBehaviour>();
    layout->canvas = root->GetComponent<Engine::Canvas>()->Weak<Engine::Canvas>();
    layout->canvasScaler = scaler->Weak<Engine::CanvasScaler>();
    layout->additionalMediaFullscreeneRawImageParent = container->Weak<Engine::RectTransform>();
    layout->additionalMediaFullscreeneRawImage = picture->Weak<Engine::RectTransform>();
    layout->additionalMediaFullscreeneSubtitleParent = subtitle->Weak<Engine::RectTransform>();
    layout->additionalMediaFullscreeneCloseButtonParent = closeBar->Weak<Engine::RectTransform>();
    layout->addtnlMdaFllscrnCloseButtonParetHeight = kCloseHeight;
    layout->addtnlMdaFllscrnSubtitleParentHeight = kSubtitleHeight;
  }
};

// Insets as RectTransformExtensions sets them: left = offsetMin.x,
// bottom = offsetMin.y, right = -offsetMax.x, top = -offsetMax.y.
struct PictureCase {
  float width, height;
  float subtitleTop, subtitleSide;
};

TEST_F(FullscreenSubtitleLayoutTest, OneFramePlacesBarContainerAndSubtitleBoxUnderThePicture) {
  // Picture centred on its pivot, so its top-right corner is (w/2, h/2).
  // top = -(1920/2 - h/2) - (300 - 120)/2; side = 1080/2 - w/2.
  const PictureCase cases[] = {
      {1080, 608, -746, 0},    // a landscape video over the full width: -(960 - 304) - 90
      {800, 1000, -550, 140},  // a portrait picture narrower than the canvas: -(960 - 500) - 90
  };
  ASSERT_FLOAT_EQ(canvasRect->SizeDelta().x, 1080);
  ASSERT_FLOAT_EQ(canvasRect->SizeDelta().y, 2200);
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    picture->SetSizeDelta({c.width, c.height});
    world.Step(1.0 / 30.0);

    EXPECT_FLOAT_EQ(closeBar->OffsetMin().y, -kCloseHeight) << "close bar bottom";
    EXPECT_FLOAT_EQ(-container->OffsetMax().y, kCloseHeight) << "container top";
    EXPECT_FLOAT_EQ(container->OffsetMin().y, kSubtitleHeight) << "container bottom";
    EXPECT_FLOAT_EQ(-subtitle->OffsetMax().y, c.subtitleTop) << "subtitle top";
    EXPECT_FLOAT_EQ(subtitle->OffsetMin().x, c.subtitleSide) << "subtitle left";
    EXPECT_FLOAT_EQ(-subtitle->OffsetMax().x, c.subtitleSide) << "subtitle right";
    // What the layout does not own stays as it was.
    EXPECT_FLOAT_EQ(subtitle->OffsetMin().y, 0) << "subtitle bottom";
    EXPECT_FLOAT_EQ(closeBar->OffsetMax().y, 0) << "close bar top";
  }
}

}  // namespace
}  // namespace Mirvel::Content
