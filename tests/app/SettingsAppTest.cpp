// The assembled app's settings: opened from the map's settings button, the
// language switched to German and back, support opened from settings with
// a help-centre section and the contact form before the requests; each
// shown screen is in the transcript and, in a release build, in the
// analytics file as a screen view.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/AppTestDevice.h"
#include "app/Transcript.h"
#include "host/VisitorRoad.h"
#include "engine/World.h"
#include "frame/Logger.h"
#include "platform/cloud/CloudServices.h"
#include "platform/cloud/JsonLinesAnalyticsSink.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/localization/LocalizationManager.h"
#include "platform/permissions/SimulatedPermissions.h"
#include "platform/storage/AtomicFile.h"
#include "screens/SupportContactFormView.h"
#include "engine/RectTransform.h"
#include "platform/device/NativeKeyboard.h"

namespace Mirvel::App {
namespace {

constexpr double kFrame = 1.0 / 60;

// Walks through settings and support as one visitor would, then reads back two records of the
// walk: the transcript, where order matters, and the analytics file, where only presence is
// checked.
TEST(SettingsApp, TheVisitorSwitchesTheLanguageThereAndBackAndOpensSupportAndEveryScreenIsRecorded) {
  Device d;
  // Both flags off make this a release build, the case in which the screen views reach the
  // analytics file. They are set before the first scene loads.
  General::Logger::SetBuildFlags({.developmentEditor = false, .debugBuild = false});
  auto& permissions = Platform::Permissions::SimulatedPermissions::Of(d.world);
  permissions.defaultChoice = Platform::Permissions::SimulatedPermissions::Choice::Allow;
  permissions.SetState(Platform::Permissions::kCamera, Platform::Permissions::SimulatedPermissions::State::Granted);
  Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2085, 16.3725);
  ASSERT_TRUE(d.world.LoadScene("Splashscreen", Engine::LoadSceneMode::Single));
  // Short-circuiting matters here: Instance() is asked only once the splash scene is gone and
  // isInstantiated() has said yes.
  auto onMap = [&] {
    return !d.world.GetSceneByName("Splashscreen") && AppStatus::isInstantiated() &&
           AppStatus::Instance()->appUIState() == AppStatus::AppUIState::map;
  };
  // At most 60 * 30 = 1800 frames, 30 seconds of simulated time; the loop ends as soon as the map
  // is reached.
  for (int i = 0; i < 60 * 30 && !onMap(); ++i) d.world.Step(kFrame);
  ASSERT_TRUE(onMap());
  d.world.RunFor(4.0, kFrame);  // the anonymous sign-in that switches analytics on
  // Remembers how long the transcript is now, so the start-up's own lines can't satisfy the checks
  // at the end.
  const std::size_t first = Transcript::Of(d.world).Lines().size();
  // An ASSERT inside a lambda leaves only the lambda, so after a failed press the test goes on.
  // The half second gives each screen time to react before the next press.
  auto press = [&](const char* button) {
    ASSERT_TRUE(PressButton(d.world, button)) << button;
    d.world.RunFor(0.5, kFrame);
  };
  auto& localization = Platform::Localization::LocalizationManager::Of(d.world);
  press("SettingsButton");
  press("Language.de");
  EXPECT_EQ(localization.CurrentLanguageCode(), "de");
  press("Language.en");
  EXPECT_EQ(localization.CurrentLanguageCode(), "en");
  press("OpenSupport");
  press("HelpCenter");
  press("Section.2");
  press("Requests");
  auto* form = d.world.FindComponent<Screens::SupportContactFormView>(true);
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible) << "nobody is logged in";
  {
    // The keyboard comes up over the form: it lifts to keep the submit
    // button 25 pixels clear, follows a taller keyboard, and drops back.
    auto bottom = [&] {
      return form->submitButton.Get()->GetNode().GetComponent<Engine::RectTransform>()->GetWorldCorners()[0].y;
    };
    auto* layout = form->contentLayoutGroup.Get();
    ASSERT_NE(layout, nullptr);
    // Padding and button position are taken before any keyboard appears; they are what the form
    // must return to.
    const Engine::RectOffset resting = layout->Padding();
    const float restingBottom = bottom();
    auto& keyboard = Platform::Device::NativeKeyboard::Of(d.world);
    // A keyboard 200 pixels higher than the button's resting lower edge is certain to cover it.
    // With the edge at 300, the heights are 500 and 540 and the button must end up at 525 and 565.
    const int height = static_cast<int>(restingBottom) + 200;
    // The second, taller height comes without closing the keyboard in between, so it shows that
    // the lift is worked out afresh and not added to the one before.
    for (int h : {height, height + 40}) {
      keyboard.SetHeight(h);
      EXPECT_NEAR(bottom(), h + 25.0f, 1.0f) << h;
    }
    keyboard.SetHeight(0);
    EXPECT_EQ(layout->Padding(), resting);
    EXPECT_NEAR(bottom(), restingBottom, 0.01f);
  }
  press("SubmitContact");
  // The form stays open after a submit without an address. The same press with an address filled
  // in then goes through, and the transcript below shows the identity.
  EXPECT_TRUE(form->isVisible) << "no address, nothing sent";
  form->emailInputField.Get()->SetText("visitor@example.org");
  press("SubmitContact");
  press("SupportClose");
  press("SettingsClose");

  std::string said;
  const auto& lines = Transcript::Of(d.world).Lines();
  for (std::size_t i = first; i < lines.size(); ++i) said += lines[i] + "\n";
  std::size_t at = 0;
  // Each search starts where the previous line was found, so a line that appears only earlier
  // fails. Other lines may stand between these.
  for (const char* line : {"screen: Settings shown", "language: Deutsch (de)", "language: English (en)",
                           "screen: Support shown", "support: help centre in English (en)",
                           "support: section AR at a station", "screen: SupportContactForm shown",
                           "support: identity visitor@example.org", "support: requests",
                           "screen: SupportContactForm hidden", "screen: Support hidden",
                           "screen: Settings hidden"}) {
    const std::size_t found = said.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << " in order, in:\n" << said;
    at = found;
  }

  // The cast gives null if analytics goes to another kind of sink, which stops the test before the
  // file is read.
  auto sink = std::dynamic_pointer_cast<Platform::Cloud::JsonLinesAnalyticsSink>(
      Platform::Cloud::CloudServices::Of(d.world).Analytics());
  ASSERT_NE(sink, nullptr);
  // Flushed first, so that events still held by the sink are in the file when it is read.
  sink->Flush();
  // A file that can't be read becomes an empty text, and the missing events are then reported one
  // by one.
  const std::string analytics =
      Platform::Storage::ReadWholeFile(d.world.DataFolder() / "analytics.jsonl").value_or("");
  for (const char* event : {R"("screen_class":"Mirvel.Screens.SettingsViewController")",
                            R"("screen_class":"Mirvel.Screens.SupportViewController")", R"("event":"opened_settings")",
                            R"("event":"changed_language")"})
    EXPECT_NE(analytics.find(event), std::string::npos) << event << " in:\n" << analytics;
}

}  // namespace
}  // namespace Mirvel::App
