// The CPU blur (resample + separable Gaussian), the video blur's frame
// pacing and the translucent blur's switching between panels and sources.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "engine/CanvasGroup.h"
#include "engine/GlobalShaderProperties.h"
#include "engine/Log.h"
#include "engine/Material.h"
#include "engine/Texture2D.h"
#include "engine/VideoClip.h"
#include "engine/VideoPlayer.h"
#include "platform/device/SimulatedDevice.h"
#include "ui/Blur.h"
#include "ui/BlurEnabler.h"
#include "ui/BlurFilter.h"
#include "ui/TranslucentImage.h"
#include "UiTestWorld.h"

namespace Mirvel::UI {
namespace {

using Engine::Color32;
using Testing::UiTestWorld;

// Widened before the multiplication, so the pixel count is not computed in int.
std::vector<Color32> Filled(int w, int h, Color32 c) { return std::vector<Color32>(static_cast<std::size_t>(w) * h, c); }

// Averaging equal colours must give the same colour, so weights that do not add up to one, or
// edges that mix in black, would show here. 64 x 32 shrinks to 16 x 8, which is 128 pixels.
TEST(BlurFilter, AFlatPictureStaysFlatAtTheOutputSize) {
  const auto out = ResizeBilinearBlur(Filled(64, 32, {200, 100, 50, 255}), 64, 32, 16, 8, {});
  ASSERT_EQ(out.size(), 16u * 8u);
  for (const Color32& c : out) EXPECT_EQ(c, (Color32{200, 100, 50, 255}));
}

TEST(BlurFilter, ABrightSquareSpreadsEvenlyWithinItsReachAndKeepsItsEnergy) {
  std::vector<Color32> in = Filled(41, 41, {0, 0, 0, 255});
  // A 3 x 3 white square around the centre (20, 20), on black with full alpha.
  for (int y = 19; y <= 21; ++y)
    for (int x = 19; x <= 21; ++x) in[y * 41 + x] = {255, 255, 255, 255};
  BlurParameters p;
  p.blurScale = 1.0f / 41.0f;  // one pixel a step: a reach of 4 pixels, box radius 2
  p.resolution = 4;
  const auto out = ResizeBilinearBlur(in, 41, 41, 41, 41, p);
  auto r = [&](int x, int y) { return static_cast<int>(out[static_cast<std::size_t>(y) * 41 + x].r); };
  EXPECT_LT(r(20, 20), 255);
  EXPECT_GT(r(20, 20), r(22, 20));
  EXPECT_GT(r(22, 20), r(24, 20));
  EXPECT_GT(r(25, 20), 0);
  // The square ends at x = 21 and three boxes of radius 2 reach 6 pixels further, to 27, so 28 is
  // the first column that must stay black.
  EXPECT_EQ(r(28, 20), 0);  // beyond three boxes of radius 2 around the square
  // Left against right, above against below, and then across against down, which compares the
  // horizontal pass with the vertical one.
  EXPECT_EQ(r(18, 20), r(22, 20));
  EXPECT_EQ(r(20, 17), r(20, 23));
  EXPECT_EQ(r(22, 20), r(20, 22));
  const int sum = std::accumulate(out.begin(), out.end(), 0, [](int s, const Color32& c) { return s + c.r; });
  // The blur spreads the light without adding or losing any: nine white pixels make 9 * 255 =
  // 2295. The tolerance of 2295 / 20 = 114 leaves room for rounding in each pixel.
  EXPECT_NEAR(sum, 9 * 255, 9 * 255 / 20);
  EXPECT_EQ(out[0].a, 255);
}

TEST(BlurFilter, AlphaPackedPicturesTakeTheirAlphaFromTheRightHalf) {
  std::vector<Color32> in(8 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) in[y * 8 + x] = x < 4 ? Color32{10, 20, 30, 255} : Color32{128, 0, 0, 255};
  BlurParameters p;
  p.isAlphaPacked = true;
  p.resolution = 0;
  const auto out = ResizeBilinearBlur(in, 8, 4, 4, 4, p);
  for (const Color32& c : out) EXPECT_EQ(c, (Color32{10, 20, 30, 128}));
}

// An output width of 0, and 12 pixels where 4 x 4 needs 16. A refusal is an empty result, so
// callers have to check for it.
TEST(BlurFilter, RefusesSizesThatDoNotFit) {
  EXPECT_TRUE(ResizeBilinearBlur(Filled(4, 4, {}), 4, 4, 0, 2, {}).empty());
  EXPECT_TRUE(ResizeBilinearBlur(Filled(4, 3, {}), 4, 4, 2, 2, {}).empty());
}

class VideoBlurTest : public ::testing::Test {
 protected:
  UiTestWorld t;
  Engine::World::Scope scope{t.world};
};

TEST_F(VideoBlurTest, BlursEverySecondNewFrameOnceIntoAQuarterSizeTexture) {
  Engine::Node* node = t.world.CreateNode("Backdrop");
  // Inactive while it is put together, so the components first become active with clip, seed and
  // material in place.
  node->SetActive(false);
  auto* player = node->AddComponent<Engine::VideoPlayer>();
  auto clip = std::make_shared<Engine::VideoClip>();
  clip->frameCount = 300;
  clip->frameRate = 16;
  clip->width = 64;
  clip->height = 32;
  player->SetClip(clip);
  auto* blur = node->AddComponent<Blur>();
  blur->video = player->Weak<Engine::VideoPlayer>();
  blur->seed = std::make_shared<Engine::Texture2D>(64, 32, Filled(64, 32, {90, 90, 90, 255}),
                                                   Engine::TextureFormat::RGBA32, false);
  blur->_outputImageMaterial = std::make_shared<Engine::Material>();
  node->SetActive(true);
  t.Frames(4);
  ASSERT_TRUE(blur->_dstRT);
  // A quarter of the clip on each side: 64 / 4 = 16 and 32 / 4 = 8. At this point the player has
  // not been started, so the seed is what was blurred.
  EXPECT_EQ(blur->_dstRT->Width(), 16);
  EXPECT_EQ(blur->_dstRT->Height(), 8);
  EXPECT_EQ(blur->_outputImageMaterial->GetTexture("_Blur"), blur->_dstRT);
  // The video's own picture replaces the seed once frames arrive.
  if (const auto& picture = player->Texture()) {
    picture->SetPixels32(Filled(picture->Width(), picture->Height(), {90, 90, 90, 255}));
    picture->Apply(false);
  }
  player->Play();
  t.Run(2.0);  // 32 video frames at 64 engine frames a second
  // 32 video frames with every second one blurred make about 16, and the range allows for the
  // start and end of the run. Blurring each video frame would give about 32, and each engine frame
  // 128.
  EXPECT_GE(blur->BlurCount(), 14);
  EXPECT_LE(blur->BlurCount(), 17);
  EXPECT_EQ(blur->_dstRT->GetPixel(3, 3), (Color32{90, 90, 90, 255}));
  node->SetActive(false);
  const int stopped = blur->BlurCount();
  t.Run(1.0);
  EXPECT_EQ(blur->BlurCount(), stopped);
}

class BlurEnablerTest : public ::testing::Test {
 protected:
  BlurEnablerTest() {
    auto& state = BlurState::Of(t.world);
    mapSource = t.world.CreateNode("MapCamera")->AddComponent<TranslucentImageSource>();
    arSource = t.world.CreateNode("ARCamera")->AddComponent<TranslucentImageSource>();
    // The sources and the AR switch are read through functions at the time of the call, so a test
    // can change `arOn` after this setup.
    state.mapCameraSource = [this] { return mapSource; };
    state.arCameraSource = [this] { return arSource; };
    state.isAREnabled = [this] { return arOn; };
  }
  // A panel (inactive) with one translucent image.
  BlurEnabler* Panel(const std::string& name, TranslucentImage** image = nullptr) {
    Engine::Node* root = t.Canvas(name);
    Engine::Node* panel = t.Rect(root, "Panel", {100, 100})->GetNode().Weak().Get();
    auto* img = t.Rect(panel, "Glass", {100, 100})->GetNode().AddComponent<TranslucentImage>();
    img->material = std::make_shared<Engine::Material>();
    if (image) *image = img;
    // Switched off before the BlurEnabler is added, so the panel does not count as open until the
    // test activates it.
    panel->SetActive(false);
    return panel->AddComponent<BlurEnabler>();
  }
  // The global shader value that tells whether blurring is off: 0 while a panel needs the blur, 1
  // when none does or the device is too slow.
  float BlurDisabled() {
    return General::GlobalShaderProperties::Of(t.world).GetGlobalFloat(General::MobileDeviceInfo::kBlurDisabledProperty);
  }

  UiTestWorld t;
  Engine::World::Scope scope{t.world};
  TranslucentImageSource* mapSource = nullptr;
  TranslucentImageSource* arSource = nullptr;
  bool arOn = false;
};

TEST_F(BlurEnablerTest, TheBlurStaysOnUntilTheLastPanelCloses) {
  TranslucentImage* glass = nullptr;
  BlurEnabler* first = Panel("a", &glass);
  BlurEnabler* second = Panel("b");
  first->GetNode().SetActive(true);
  EXPECT_EQ(glass->source.Get(), mapSource);
  EXPECT_TRUE(mapSource->Enabled());
  EXPECT_FALSE(arSource->Enabled());
  EXPECT_EQ(BlurDisabled(), 0.0f);
  second->GetNode().SetActive(true);
  // The first panel closes while the second is still open, so neither the shader value nor the
  // source may change yet.
  first->GetNode().SetActive(false);
  EXPECT_EQ(BlurDisabled(), 0.0f);
  EXPECT_TRUE(mapSource->Enabled());
  second->GetNode().SetActive(false);
  EXPECT_EQ(BlurDisabled(), 1.0f);
  EXPECT_FALSE(mapSource->Enabled());
  EXPECT_FALSE(BlurState::Of(t.world).currentImageSource);
}

TEST_F(BlurEnablerTest, ARTakesTheARCamerasSourceAndACameraChangeReachesOpenPanels) {
  TranslucentImage* glass = nullptr;
  BlurEnabler* panel = Panel("a", &glass);
  panel->GetNode().SetActive(true);
  EXPECT_EQ(glass->source.Get(), mapSource);
  arOn = true;
  // The panel took the map camera's source when it opened. This call has to give its image the AR
  // source and swap which of the two sources is enabled, without the panel being reopened.
  BlurEnabler::OnBlurCameraChanged(t.world, true);
  EXPECT_EQ(glass->source.Get(), arSource);
  EXPECT_TRUE(arSource->Enabled());
  EXPECT_FALSE(mapSource->Enabled());
}

TEST_F(BlurEnablerTest, ASlowDeviceShowsPlainImagesAtNinetyPercent) {
  t.Device().processorFrequencyMHz = 1800;
  TranslucentImage* glass = nullptr;
  glass = nullptr;
  BlurEnabler* panel = Panel("a", &glass);
  // Alpha 0.3 must rise to 0.9, since without a blur behind it the image has to cover what lies
  // beneath. The green of 0.4 shows that the colour itself is kept.
  glass->SetColor({0.2f, 0.4f, 0.6f, 0.3f});
  panel->GetNode().SetActive(true);
  EXPECT_EQ(BlurDisabled(), 1.0f);
  EXPECT_FALSE(glass->material);
  EXPECT_FLOAT_EQ(glass->Color().a, 0.9f);
  EXPECT_FLOAT_EQ(glass->Color().g, 0.4f);
  // A panel that opened without blur is not listed, so it does not keep the blur in use.
  EXPECT_TRUE(BlurState::Of(t.world).openBlurPanels.empty());
}

TEST_F(BlurEnablerTest, WithoutGlobalItWarnsAndTakesAnySourceInTheScene) {
  BlurState::Of(t.world).mapCameraSource = nullptr;
  // Both sources of the fixture exist, so the test asks only for some source and not for a
  // particular one.
  EXPECT_NE(BlurEnabler::GetProperBlurSource(t.world), nullptr);
  EXPECT_TRUE(Engine::Log::Sink().Contains(BlurEnabler::kNoGlobalWarning));
}

TEST_F(BlurEnablerTest, AnEnabledSourceBlursItsCameraPictureIntoTheImagesMaterial) {
  TranslucentImage* glass = nullptr;
  BlurEnabler* panel = Panel("a", &glass);
  auto frame = std::make_shared<Engine::Texture2D>(64, 64, Filled(64, 64, {40, 80, 120, 255}),
                                                   Engine::TextureFormat::RGBA32, false);
  // Stands in for the camera: the source gets its picture from this function, 64 x 64 here, and
  // blurs it down to 16 x 16.
  mapSource->capture = [frame] { return frame; };
  panel->GetNode().SetActive(true);
  t.Frames(2);
  ASSERT_TRUE(mapSource->Blurred());
  EXPECT_EQ(mapSource->Blurred()->Width(), 16);
  EXPECT_EQ(glass->material->GetTexture("_MainTex"), mapSource->Blurred());
  panel->GetNode().SetActive(false);
  const int count = mapSource->BlurCount();
  t.Frames(3);
  EXPECT_EQ(mapSource->BlurCount(), count);  // switched off with the last panel
}

// A glass pane three levels down; whether its source blurs follows the canvas
// groups above it, which are remembered between frames.
struct GlassFixture {
  // The order of the members matters: each initializer uses the ones above it, so the world comes
  // first and the nodes before the glass.
  UiTestWorld t;
  Engine::World::Scope scope{t.world};
  TranslucentImageSource* source = t.world.CreateNode("Camera")->AddComponent<TranslucentImageSource>();
  Engine::Node* screen = t.Canvas("Screen");
  Engine::Node* panel = &t.Rect(screen, "Panel", {100, 100})->GetNode();
  // A sibling of `panel` whose group is transparent from the start, so moving the glass between
  // the two changes nothing else above it.
  Engine::Node* hidden = &t.Rect(screen, "Hidden", {100, 100})->GetNode();
  TranslucentImage* glass = t.Rect(panel, "Glass", {50, 50})->GetNode().AddComponent<TranslucentImage>();
  GlassFixture() {
    auto frame = std::make_shared<Engine::Texture2D>(64, 64, Filled(64, 64, {40, 80, 120, 255}),
                                                     Engine::TextureFormat::RGBA32, false);
    source->capture = [frame] { return frame; };
    source->blursPerSecond = 0.0;  // every frame it is asked
    glass->source = source->Weak<TranslucentImageSource>();
    hidden->AddComponent<Engine::CanvasGroup>()->SetAlpha(0.0f);
  }
  // Whether the source blurs over the next frames, once a change has settled.
  bool Blurring() {
    // Two frames let the last change take effect. Only blurs from the three frames after them
    // count, so one left over from before the change cannot be mistaken for a new one.
    t.Frames(2);
    const int before = source->BlurCount();
    t.Frames(3);
    return source->BlurCount() > before;
  }
};

// Each case changes what lies above the glass in another way: a group added, faded or destroyed,
// or the glass moved in or out. `before` and `after` tell whether the source should blur on either
// side of the change.
TEST(TranslucentImage, BlursOnlyWhileNoCanvasGroupAboveItIsTransparent) {
  const struct {
    const char* label;
    std::function<void(GlassFixture&)> setUp, change;
    bool before, after;
  } cases[] = {
      {"a transparent group added above", [](GlassFixture&) {},
       [](GlassFixture& f) { f.panel->AddComponent<Engine::CanvasGroup>()->SetAlpha(0.0f); }, true, false},
      {"a group above faded out", [](GlassFixture& f) { f.screen->AddComponent<Engine::CanvasGroup>(); },
       [](GlassFixture& f) { f.screen->GetComponent<Engine::CanvasGroup>()->SetAlpha(0.0f); }, true, false},
      {"moved under a transparent panel", [](GlassFixture&) {},
       [](GlassFixture& f) { f.glass->GetNode().SetParent(f.hidden); }, true, false},
      {"moved out from under a transparent panel",
       [](GlassFixture& f) { f.glass->GetNode().SetParent(f.hidden); },
       [](GlassFixture& f) { f.glass->GetNode().SetParent(f.panel); }, false, true},
      {"the transparent group destroyed",
       [](GlassFixture& f) { f.panel->AddComponent<Engine::CanvasGroup>()->SetAlpha(0.0f); },
       [](GlassFixture& f) { f.t.world.DestroyImmediate(f.panel->GetComponent<Engine::CanvasGroup>()); }, false,
       true},
  };
  for (const auto& c : cases) {
    GlassFixture f;
    c.setUp(f);
    // This check also runs frames before the change, so the groups above are already remembered
    // and the change has to replace that knowledge.
    EXPECT_EQ(f.Blurring(), c.before) << c.label;
    c.change(f);
    EXPECT_EQ(f.Blurring(), c.after) << c.label;
  }
}

}  // namespace
}  // namespace Mirvel::UI
