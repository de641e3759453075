// The onboarding's volume page in the assembled app: a device playing too
// quietly stays on the page (its slider following the device) until the
// visitor turns the volume up on the slider; then the page moves on by
// itself.
#include <gtest/gtest.h>

#include <string>

#include "app/AppTestDevice.h"
#include "app/Transcript.h"
#include "host/VisitorRoad.h"
#include "engine/PointerEventData.h"
#include "engine/Slider.h"
#include "engine/World.h"
#include "platform/device/MuteSwitchDetector.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/permissions/SimulatedPermissions.h"
#include "screens/OnboardingScreen.h"
#include "screens/SliderValueToText.h"

namespace Mirvel::App {
namespace {

// Drives one assembled app on simulated device services from the splash screen through the first
// onboarding pages to the volume page, in steps of a sixtieth of a second. Progress is read from
// the transcript, so a button is pressed only once the line for the page it belongs to has
// appeared. On the volume page the test changes the mute switch, the device volume and the slider
// in turn, and reads the page, its prompt and its label in between.
constexpr double kFrame = 1.0 / 60;

TEST(OnboardingVolumeApp, AQuietDeviceStaysOnTheVolumePageUntilTheSliderTurnsItUp) {
  Device d([](General::ProjectConfiguration& s) { s.showOnboardingAtStart = true; });
  auto& device = Platform::Device::SimulatedDevice::Of(d.world);
  device.musicVolumeMaxIndex = 15;
  device.musicVolumeIndex = 3;
  auto& permissions = Platform::Permissions::SimulatedPermissions::Of(d.world);
  permissions.defaultChoice = Platform::Permissions::SimulatedPermissions::Choice::Allow;
  Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2085, 16.3725);
  ASSERT_TRUE(d.world.LoadScene("Splashscreen", Engine::LoadSceneMode::Single));
  auto said = [&](const std::string& line) {
    for (const std::string& l : Transcript::Of(d.world).Lines())
      if (l.find(line) != std::string::npos) return true;
    return false;
  };
  // Looks for the line before stepping, so one already in the transcript succeeds without moving
  // time on. The limit is in simulated seconds, not real ones.
  auto within = [&](double seconds, const std::string& line) {
    for (double t = 0; t < seconds && !said(line); t += kFrame) d.world.Step(kFrame);
    return said(line);
  };
  ASSERT_TRUE(within(10.0, "screen: Welcome.Intro shown"));
  d.world.RunFor(0.5, kFrame);
  ASSERT_TRUE(PressButton(d.world, "Next"));
  ASSERT_TRUE(within(2.0, "screen: Welcome.Explain shown"));
  auto& muteSwitch = Platform::Device::MuteSwitchDetector::Of(d.world);
  muteSwitch.SetMuted(true);  // the phone is on silent before the page opens
  ASSERT_TRUE(PressButton(d.world, "Next"));
  ASSERT_TRUE(within(2.0, "screen: Welcome.Volume shown"));

  Screens::OnboardingScreen* page = nullptr;
  for (auto* p : d.world.FindComponents<Screens::OnboardingScreen>(true))
    if (p->specialScreenType == Screens::SpecialScreenType::VolumeSlider) page = p;
  ASSERT_NE(page, nullptr);
  Engine::Slider* slider = page->volumeSlider.Get();
  ASSERT_NE(slider, nullptr);
  Engine::Node* prompt = page->unmutePrompt.Get();
  ASSERT_NE(prompt, nullptr);
  EXPECT_TRUE(prompt->ActiveSelf()) << "a phone already on silent is asked to unmute";
  // No frame is stepped between setting the switch and reading the prompt, so the prompt has to
  // change within the SetMuted call itself.
  muteSwitch.SetMuted(false);
  EXPECT_FALSE(prompt->ActiveSelf());
  muteSwitch.SetMuted(true);
  EXPECT_TRUE(prompt->ActiveSelf());
  muteSwitch.SetMuted(false);
  // 6 / 15 = 0.4, the slider value expected below and, as a percentage, the label's "40".
  device.musicVolumeIndex = 6;
  d.world.RunFor(2.0, kFrame);
  EXPECT_TRUE(page->IsEnabledPage()) << "six of fifteen steps is not half";
  EXPECT_NEAR(slider->Value(), 0.4f, 1e-4f) << "the slider follows the device";
  auto* label = slider->GetNode().GetComponentInChildren<Screens::SliderValueToText>(true);
  ASSERT_TRUE(label && label->TextMesh());
  EXPECT_EQ(label->TextMesh()->GetText(), "40") << "the slider's label shows the volume in percent";
  // The later wait searches the whole transcript, so this line must be absent now for its
  // appearance to be owed to the drag.
  EXPECT_FALSE(said("onboarding: page Permissions.Start"));

  // The visitor drags the slider to 0.8 and lets go.
  Engine::PointerEventData press;
  auto* relay = &slider->GetNode();
  // The handlers on the slider's node are called directly, press before the new value and release
  // after it, in the order a real drag would bring them.
  for (auto* handler : relay->GetComponents<Engine::IPointerDownHandler>()) handler->OnPointerDown(press);
  slider->SetValue(0.8f);
  for (auto* handler : relay->GetComponents<Engine::IPointerUpHandler>()) handler->OnPointerUp(press);
  // 0.8 of 15 steps is step 12.
  EXPECT_EQ(device.musicVolumeIndex, 12);
  EXPECT_TRUE(within(0.5, "onboarding: page Permissions.Start")) << "loud enough: the page moves on by itself";
  muteSwitch.SetMuted(true);
  EXPECT_FALSE(prompt->ActiveSelf()) << "a page left listens no more";
}

}  // namespace
}  // namespace Mirvel::App
