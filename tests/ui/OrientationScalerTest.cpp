/*
 * Checks how a preset of scales per device class is resolved and how three scalers apply the
 * result: to a node's local scale, to a canvas's scale factor or to shared panel settings. A
 * scaler applies its preset on becoming active and again on the detector's event, so a preset
 * assigned after activation shows only at the next of these. The tests therefore assign it inside
 * Build(), before activation, or switch the scaler off and on. The four scales in the fixture's
 * preset all differ, so a result tells both the entry and the orientation it came from.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/Canvas.h"
#include "engine/RectTransform.h"
#include "engine/UIDocument.h"
#include "UiTestWorld.h"
#include "ui/OrientationCanvasScaler.h"
#include "ui/OrientationScaler.h"
#include "ui/OrientationScalerPreset.h"
#include "ui/OrientationUIDocumentScaler.h"

namespace Mirvel::UI::Testing {
namespace {

using Class = General::MobileDeviceClassByScreen;

// Keeps the entries in the given order, which matters because Resolve() walks them from the front.
std::shared_ptr<OrientationScalerPreset> Preset(std::vector<ScaleSet> entries, Class fallback = Class::iPadPro) {
  auto preset = std::make_shared<OrientationScalerPreset>();
  preset->scaleDefinitions = std::move(entries);
  preset->fallbackDeviceClass = fallback;
  return preset;
}

// Resolve() returns at the first entry of the device's own class. On the way it remembers an entry
// of the fallback class, and a later one replaces an earlier one: proA, proB, phone gives 1.3 for
// a class without an entry. With neither kind found, both scales are 0.9.
TEST(OrientationScalerPreset, TheFirstExactEntryWinsAndFallbackEntriesStandInBeforeIt) {
  const ScaleSet proA{Class::iPadPro, 1.1f, 1.2f};
  const ScaleSet proB{Class::iPadPro, 1.3f, 1.4f};
  const ScaleSet mini{Class::iPadMini, 1.5f, 1.6f};
  const ScaleSet mini2{Class::iPadMini, 1.7f, 1.8f};
  const ScaleSet phone{Class::iPhoneSE1, 2.0f, 2.1f};
  const struct {
    const char* label;
    std::vector<ScaleSet> entries;
    Class device;
    float portrait, landscape;
  } cases[] = {
      {"exact entry after a fallback one", {proA, mini}, Class::iPadMini, 1.5f, 1.6f},
      {"no entry for the class: the fallback entry", {proA, mini}, Class::iPhoneXXS13, 1.1f, 1.2f},
      {"the last fallback entry seen counts", {proA, proB, phone}, Class::iPhoneXXS13, 1.3f, 1.4f},
      {"the walk ends at the first exact entry", {proA, mini, proB, mini2}, Class::iPadMini, 1.5f, 1.6f},
      {"nothing matches", {phone}, Class::iPhoneXXS13, 0.9f, 0.9f},
      {"empty preset", {}, Class::iPadMini, 0.9f, 0.9f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const ScaleSet s = Preset(c.entries)->Resolve(c.device);
    EXPECT_FLOAT_EQ(s.portraitScale, c.portrait);
    EXPECT_FLOAT_EQ(s.landscapeScale, c.landscape);
  }
}

// The iPadPro entry comes first on purpose: a phone falls back to it, and a test below edits it by
// index 0.
class OrientationScalerFixture : public ::testing::Test {
 protected:
  // Entries for iPadMini and iPadPro, fallback iPadPro.
  std::shared_ptr<OrientationScalerPreset> preset =
      Preset({{Class::iPadPro, 0.7f, 0.8f}, {Class::iPadMini, 1.25f, 1.5f}});
  UiTestWorld t;
};

// AddComponent() on an active node activates the scaler at once, while it still has no preset, so
// the scale stays 1 until it is switched off and on.
TEST_F(OrientationScalerFixture, ScalesAnElementUniformlyByDeviceClassAndScreenShape) {
  t.Tablet();
  Engine::Node* canvas = t.Canvas();
  Engine::RectTransform* rect = t.Rect(canvas, "panel", {300, 200});
  auto* scaler = rect->GetNode().AddComponent<OrientationScaler>();
  scaler->scalesPreset = preset;
  EXPECT_EQ(rect->GetNode().LocalScale(), glm::vec3(1.0f)) << "the preset came after activation";
  scaler->SetEnabled(false);
  scaler->SetEnabled(true);  // becoming active applies at once
  EXPECT_EQ(rect->GetNode().LocalScale(), glm::vec3(1.25f)) << "tablet in portrait: the iPadMini entry";

  t.Turn();
  // Leaves time for the detector's delay and layout wait before the landscape scale is read.
  t.Run(0.3);
  EXPECT_EQ(rect->GetNode().LocalScale(), glm::vec3(1.5f));
  EXPECT_EQ(rect->SizeDelta(), glm::vec2(300, 200)) << "only the scale changes";

  t.Phone();  // no entry for the phone's class: the iPadPro entry
  t.Run(0.5);
  EXPECT_EQ(rect->GetNode().LocalScale(), glm::vec3(0.7f));
}

// The scale factor is the only thing that may change here. Scaling the node as well would apply
// the 0.7 twice to what is drawn below it.
TEST_F(OrientationScalerFixture, ACanvasScalerChangesOnlyTheScaleFactor) {
  Engine::Node* root = t.Canvas("root");
  Engine::RectTransform* inner = t.Rect(root, "inner", {400, 300});
  Engine::Canvas* canvas = nullptr;
  // The preset is in place before the scaler becomes active, so no frame or toggle is needed
  // before the checks.
  t.world.Build([&] {
    canvas = inner->GetNode().AddComponent<Engine::Canvas>();
    inner->GetNode().AddComponent<OrientationCanvasScaler>()->scalesPreset = preset;
  });
  EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 0.7f);
  EXPECT_EQ(inner->GetNode().LocalScale(), glm::vec3(1.0f));
  EXPECT_EQ(inner->SizeDelta(), glm::vec2(400, 300));
}

// Both documents point to one settings object, but only the first has a scaler. Reading through
// the second shows that the shared object itself is changed, its scale mode included, and not a
// copy.
TEST_F(OrientationScalerFixture, ADocumentScalerSetsTheSharedPanelSettings) {
  auto settings = std::make_shared<Engine::PanelSettings>();
  settings->scaleMode = Engine::PanelSettings::ScaleMode::ScaleWithScreenSize;
  Engine::Node* a = t.world.CreateNode("a");
  a->AddComponent<Engine::UIDocument>()->panelSettings = settings;
  auto* other = t.world.CreateNode("b")->AddComponent<Engine::UIDocument>();
  other->panelSettings = settings;
  t.world.Build([&] { a->AddComponent<OrientationUIDocumentScaler>()->scalesPreset = preset; });
  EXPECT_EQ(other->panelSettings->scaleMode, Engine::PanelSettings::ScaleMode::ConstantPixelSize);
  EXPECT_FLOAT_EQ(other->panelSettings->scale, 0.7f);

  // A document without panel settings has nothing to scale.
  Engine::Node* bare = t.world.CreateNode("bare");
  bare->AddComponent<Engine::UIDocument>();
  auto* bareScaler = bare->AddComponent<OrientationUIDocumentScaler>();
  bareScaler->scalesPreset = preset;
  // Called by hand, so the null settings are met on the same path that an orientation event takes.
  bareScaler->OnOrientationChanged();
  EXPECT_FALSE(bareScaler->TestScaleElement());
}

// The first 0.7 proves that the scaler worked before it was disabled; without that check, a scaler
// that never ran could pass the rest.
TEST_F(OrientationScalerFixture, AnInactiveScalerNoLongerFollowsTheScreen) {
  Engine::RectTransform* rect = t.Rect(t.Canvas(), "panel", {100, 100});
  OrientationScaler* scaler = nullptr;
  t.world.Build([&] {
    scaler = rect->GetNode().AddComponent<OrientationScaler>();
    scaler->scalesPreset = preset;
  });
  EXPECT_EQ(rect->GetNode().LocalScale(), glm::vec3(0.7f));
  scaler->SetEnabled(false);
  t.Turn();
  t.Run(0.2);
  EXPECT_EQ(rect->GetNode().LocalScale(), glm::vec3(0.7f)) << "landscape would be 0.8";
}

// A preset has two ways to reach the scalers: through the detector's event if there is a detector,
// otherwise by calling them itself. Both act within the call, as no frame is stepped before the
// scale is read.
TEST_F(OrientationScalerFixture, APresetChangeReachesTheScalersWithOrWithoutTheDetector) {
  Engine::RectTransform* rect = t.Rect(t.Canvas(), "panel", {100, 100});
  t.world.Build([&] { rect->GetNode().AddComponent<OrientationScaler>()->scalesPreset = preset; });
  preset->scaleDefinitions[0].portraitScale = 0.6f;
  preset->OnFallbackDeviceChanged();  // through the detector's event
  EXPECT_EQ(rect->GetNode().LocalScale(), glm::vec3(0.6f));

  t.world.DestroyImmediate(&t.Detector().GetNode());
  // Guards the second half: with a detector still present, the 0.5 would only repeat the event
  // path.
  ASSERT_FALSE(DetectDeviceOrientationChange::isInstantiated());
  preset->scaleDefinitions[0].portraitScale = 0.5f;
  preset->OnFallbackDeviceChanged();  // every scaler directly
  EXPECT_EQ(rect->GetNode().LocalScale(), glm::vec3(0.5f));
}

// The trigger raises at once, so the scaler handles an event with a null preset and has to leave
// the scale alone.
TEST_F(OrientationScalerFixture, NothingHappensWithoutAPreset) {
  Engine::RectTransform* rect = t.Rect(t.Canvas(), "panel", {100, 100});
  rect->GetNode().AddComponent<OrientationScaler>();
  t.Detector().TriggerOrientationChangeEvent();
  EXPECT_EQ(rect->GetNode().LocalScale(), glm::vec3(1.0f));
}

}  // namespace
}  // namespace Mirvel::UI::Testing
