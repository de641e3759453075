// Tap-to-speak's rules with a recording voice: the project switch, the
// visitor's switch, the finger-down rule and the custom term.
#include <gtest/gtest.h>

#include "engine/PointerEventData.h"
#include "engine/Text.h"
#include "frame/ITermTranslator.h"
#include "platform/device/TextToSpeech.h"
#include "ui/Accessibility.h"
#include "UiTestWorld.h"

namespace Mirvel::UI {
namespace {

using Testing::UiTestWorld;

// Plays both roles the tested component looks up, the accessibility mode and the translator. The
// finger state lives here, so a press on one component is seen by the others.
class FakeMode : public Engine::Component, public IAccessibilityMode, public General::ITermTranslator {
 public:
  bool AllowsAccessibilityMode() const override { return allowed; }
  bool IsAccessibilityModeEnabled() const override { return enabled; }
  bool IsFingerDown() const override { return fingerDown; }
  void SetFingerDown(bool down) override { fingerDown = down; }
  Platform::Device::ITextToSpeech* Voice() override { return &voice; }
  void SetSpeechLocale(const std::string& locale) override { speechLocale = locale; }
  std::string speechLocale;
  // Knows a single term; any other has no translation.
  std::optional<std::string> TranslationOf(const std::string& term) const override {
    if (term == "Station.Welcome") return std::string("Willkommen");
    return std::nullopt;
  }
  bool allowed = true, enabled = true, fingerDown = false;
  Platform::Device::TextToSpeech voice;
};

class AccessibilityTest : public ::testing::Test {
 protected:
  AccessibilityTest() {
    mode = t.world.CreateNode("mode")->AddComponent<FakeMode>();
    IAccessibilityMode::Register(t.world, mode->Weak<IAccessibilityMode>());
    General::ITermTranslator::Register(t.world, mode->Weak<General::ITermTranslator>());
  }
  // Makes a node with this text and a speaking component on it, and runs a frame before the test
  // uses it.
  Accessibility* Speaking(const std::string& text) {
    Engine::Node* n = t.world.CreateNode(text);
    n->AddComponent<Engine::Text>()->SetText(text);
    auto* a = n->AddComponent<Accessibility>();
    t.Frames(1);
    return a;
  }
  const std::vector<std::string>& Spoken() { return mode->voice.spoken; }

  UiTestWorld t;
  Engine::World::Scope scope{t.world};
  FakeMode* mode = nullptr;
  Engine::PointerEventData press;
};

TEST_F(AccessibilityTest, SpeaksItsTextOnceAndNotForASecondFingerWhileTheFirstIsDown) {
  Accessibility* a = Speaking("Stephansdom");
  Accessibility* b = Speaking("Hofburg");
  EXPECT_TRUE(a->legacyText.Get()->RaycastTarget());
  a->OnPointerDown(press);
  // Ignored because the first finger is still down, and not made up for later: after the release
  // only "Stephansdom" has been spoken.
  b->OnPointerDown(press);
  a->OnPointerUp(press);
  EXPECT_EQ(Spoken(), std::vector<std::string>{"Stephansdom"});
  b->OnPointerDown(press);
  EXPECT_EQ(Spoken().back(), "Hofburg");
}

TEST_F(AccessibilityTest, TheVisitorsSwitchAndTheCustomTerm) {
  Accessibility* a = Speaking("Stephansdom");
  mode->enabled = false;
  a->OnPointerDown(press);
  // Each press is paired with a release, so the finger rule cannot be what silences the next
  // press.
  a->OnPointerUp(press);
  EXPECT_TRUE(Spoken().empty());
  mode->enabled = true;
  a->customLocalizationTerm = "Station.Welcome";
  a->OnPointerDown(press);
  a->OnPointerUp(press);
  // The component has a text of its own, but a term that is set takes its place. Without a
  // translation nothing is spoken, neither the key nor "Stephansdom".
  a->customLocalizationTerm = "Station.Untranslated";
  a->OnPointerDown(press);
  a->OnPointerUp(press);
  EXPECT_EQ(Spoken(), std::vector<std::string>{"Willkommen"}) << "a term without translation is not read as its key";
}

// The two switches differ: the visitor's only silences the component, while the project's takes it
// off its node.
TEST_F(AccessibilityTest, AProjectWithoutTheModeRemovesTheComponent) {
  mode->allowed = false;
  Engine::Node* n = t.world.CreateNode("text");
  n->AddComponent<Accessibility>();
  // The component may take up to two frames to remove itself; the node stays and can still be
  // asked.
  t.Frames(2);
  EXPECT_EQ(n->GetComponent<Accessibility>(), nullptr);
}

}  // namespace
}  // namespace Mirvel::UI
