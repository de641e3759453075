/*
 * Starts the main scene on a simulated device and checks what the assembled app holds and how it
 * behaves there. The census tests share a fixture that has already run the scene for three virtual
 * seconds; they destroy nodes or empty references, take the census at once and look for the exact
 * lines it should report. The other tests steer the simulated network, the permission answers or
 * the virtual clock, and read the outcome from app state, message counters and transcript lines.
 * The answer to the start-up permission dialogs has to be chosen before StartMainSceneOnly, and
 * time passes when a test calls RunFor or Step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/AppCensus.h"
#include "app/AppTestDevice.h"
#include "app/Transcript.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/localization/LocalizationManager.h"
#include "platform/net/NetServices.h"
#include "platform/permissions/SimulatedPermissions.h"

namespace Mirvel::App {
namespace {

using Platform::Permissions::SimulatedPermissions;

// One frame at 60 a second, about 16.7 ms. Tests that wait for a change step by this amount, so
// they stop within a frame of the change.
constexpr double kFrame = 1.0 / 60;

// Puts a line break before each entry, so the list starts below the message it is appended to; an
// empty list adds nothing.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += "\n  " + l;
  return out;
}

// Compares whole lines, so one changed character in a census line fails the test that expects it.
// Said, further down, is content with a part of a line.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The real main scene, started and given a few seconds to wire itself.
struct AssembledApp : ::testing::Test {
  AssembledApp() {
    // Start-up asks for permissions, so the answer and the position are in place before the scene
    // is loaded.
    SimulatedPermissions::Of(d.world).defaultChoice = SimulatedPermissions::Choice::Allow;
    Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2085, 16.3725);
    d.StartMainSceneOnly();
    d.world.RunFor(3.0);
  }
  // Searches from line index `from` onwards; a `from` at or past the end finds nothing and gives
  // false.
  bool Said(const std::string& part, std::size_t from = 0) {
    const auto& lines = Transcript::Of(d.world).Lines();
    for (std::size_t i = from; i < lines.size(); ++i)
      if (lines[i].find(part) != std::string::npos) return true;
    return false;
  }
  // Constructed before the fixture's constructor body runs, so settings, scenes and network exist
  // by then. Each test gets a device of its own, which is why a test may destroy nodes without
  // harming the next.
  Device d;
};

TEST_F(AssembledApp, HoldsEveryComponentConnected) {
  const std::vector<std::string> gaps = Census::TakeCensus(d.world);
  EXPECT_TRUE(gaps.empty()) << "the assembled app lacks:" << Joined(gaps);
}

TEST_F(AssembledApp, TheCensusNamesAMissingWatchdogAndTextCommandDispatcher) {
  // Two nodes go but three gaps are expected: DirectMessageSystem is reported as well, though no
  // node of that name is destroyed here.
  d.world.DestroyImmediate(d.world.FindNode("StatusChecker"));
  d.world.DestroyImmediate(d.world.FindNode("MirvelSDK"));
  const std::vector<std::string> gaps = Census::TakeCensus(d.world);
  EXPECT_TRUE(Has(gaps, "StatusChecker: not in the main scene")) << Joined(gaps);
  EXPECT_TRUE(Has(gaps, "DirectMessageSystem: not in the main scene")) << Joined(gaps);
  EXPECT_TRUE(Has(gaps, "MirvelSDK: not in the main scene")) << Joined(gaps);
}

TEST_F(AssembledApp, TheCensusNamesMissingMapDecorationsHelpWindowAndToastIcons) {
  // A lost component costs two lines when something refers to it: the TitleManager is missing
  // itself, and the MapController's cityTitle no longer carries it. The same holds for the
  // AdminMarkersManager.
  d.world.DestroyImmediate(&d.world.FindComponent<Location::TitleManager>(true)->GetNode());
  d.world.DestroyImmediate(&d.world.FindComponent<Location::AdminMarkersManager>(true)->GetNode());
  d.world.DestroyImmediate(&d.world.FindComponent<UI::HelpScreenViewController>(true)->GetNode());
  // The overlay itself stays and just its icon map is emptied, so the gap expected is about its
  // content and not about a missing component.
  d.world.FindComponent<UI::InfoOverlay>()->iconByName = {};
  const std::vector<std::string> gaps = Census::TakeCensus(d.world);
  // Looks for the named gaps only; further gaps do not fail the test, but they show in the printed
  // list.
  for (const char* gap : {"TitleManager: not in the main scene", "AdminMarkersManager: not in the main scene",
                          "MapController: cityTitle does not carry the TitleManager",
                          "MapController: adminGpsMarker does not carry the AdminMarkersManager",
                          "HelpScreenViewController: not in the main scene",
                          "InfoOverlay: iconByName finds no toast icons"})
    EXPECT_TRUE(Has(gaps, gap)) << gap << Joined(gaps);
}

TEST_F(AssembledApp, TheCensusNamesAMissingSettingsButtonSupportMenuAndOnboardingVideo) {
  d.world.DestroyImmediate(d.world.FindNode("SettingsButton"));
  d.world.DestroyImmediate(&d.world.FindComponent<Screens::SupportViewController>(true)->GetNode());
  // The gap says that no page has a video, so the clip is taken from each page that has media.
  // Clearing a single page could leave another one with a video.
  for (auto* page : d.world.FindComponents<Screens::OnboardingScreen>(true))
    if (Screens::OnboardingScreenMedia* media = page->screenMedia.Get()) media->backgroundVideoClip.reset();
  const std::vector<std::string> gaps = Census::TakeCensus(d.world);
  for (const char* gap : {"SettingsViewController: no settings button on the map",
                          "SupportViewController: not in the main scene", "SettingsViewController: supportView not set",
                          "OnboardingScreen: no video page"})
    EXPECT_TRUE(Has(gaps, gap)) << gap << Joined(gaps);
}

TEST_F(AssembledApp, TheCensusNamesAMissingSpinnerRetryPanelAndPerformanceGraph) {
  d.world.DestroyImmediate(&d.world.FindComponent<Screens::PermissionOnboardingSpinner>(true)->GetNode());
  d.world.DestroyImmediate(&d.world.FindComponent<Screens::OnboardingRetryStreaming>(true)->GetNode());
  // One node, three expected lines: the graph itself, and the references to it held by the
  // SettingsViewController and by Global.
  d.world.DestroyImmediate(&d.world.FindComponent<General::PerformanceGraph>(true)->GetNode());
  const std::vector<std::string> gaps = Census::TakeCensus(d.world);
  for (const char* gap : {"PermissionOnboardingSpinner: not in the main scene",
                          "OnboardingRetryStreaming: not in the main scene", "PerformanceGraph: not in the main scene",
                          "SettingsViewController: performanceGraph not set", "Global: performanceGraph not set"})
    EXPECT_TRUE(Has(gaps, gap)) << gap << Joined(gaps);
}

TEST_F(AssembledApp, TheCensusNamesUnboundAndMissingSceneEditorControls) {
  auto* editor = d.world.FindComponent<Editor::SceneListItemManager>(true);
  ASSERT_NE(editor, nullptr);
  // The toggle and the slider stay in the scene with no listeners, which the census has to tell
  // apart from a control that is missing.
  editor->keepSceneVisibleToggle.Get()->onEnable.Clear();
  editor->showSceneDistanceSlider.Get()->OnValueChanged.Clear();
  // Destroys the node above the clear button, not the whole field, so the field is still found and
  // is reported as lacking a part.
  d.world.DestroyImmediate(editor->locationItemField.Get()->clearButton.Get()->GetNode().Parent());
  // Looked up by path below the editor's own node, so a node of the same name elsewhere in the
  // scene is not touched.
  d.world.DestroyImmediate(editor->GetNode().Find("Controls/DeleteScene"));
  const std::vector<std::string> gaps = Census::TakeCensus(d.world);
  for (const char* gap : {"SceneListItemManager: keepSceneVisibleToggle calls nothing",
                          "SceneListItemManager: showSceneDistanceSlider calls nothing",
                          "SceneListItemManager: locationItemField lacks a part",
                          "SceneListItemManager: no DeleteScene button"})
    EXPECT_TRUE(Has(gaps, gap)) << gap << Joined(gaps);
}

TEST_F(AssembledApp, TheOnlineFlagAndTheNoInternetToastFollowTheDevicesNetwork) {
  auto& network = Platform::Net::NetServices::Of(d.world).SimulatedNetwork();
  auto* status = AppStatus::Instance();
  // The first case waits for the flag to turn false, which means something only if it is true to
  // begin with.
  EXPECT_TRUE(status->internetAvailable) << "the first check on the map finds the network";
  struct Case {
    Platform::Net::SimulatedNetworkState state;
    bool online;
    double within;
  };
  // Offline is known at the next check; a failing network only when its ping times out.
  const Case cases[] = {{Platform::Net::SimulatedNetworkState::Offline, false, 6.5},
                        {Platform::Net::SimulatedNetworkState::Online, true, 6.5},
                        {Platform::Net::SimulatedNetworkState::Failing, false, 11.5},
                        {Platform::Net::SimulatedNetworkState::Online, true, 6.5}};
  // The cases run in order on one world, each starting from the state the last one left. Going
  // back online between the two outages matters: without it the flag would already be false when
  // the failing network begins, and the wait would end at once.
  for (const Case& c : cases) {
    SCOPED_TRACE(Platform::Net::ToString(c.state));
    network.SetState(c.state);
    double waited = 0;
    // Ends as soon as the flag has the expected value, or after `within` seconds; 6.5 s are about
    // 390 frames. The expectation below tells the two endings apart.
    for (; waited < c.within && status->internetAvailable != c.online; waited += kFrame) d.world.Step(kFrame);
    EXPECT_EQ(status->internetAvailable, c.online);
    // Half a second for the toast to come or go after the flag has changed.
    d.world.RunFor(0.5);
    auto* overlay = d.world.FindComponent<UI::InfoOverlay>();
    const auto toasts = overlay->Toasts();
    // Compares the term and not the shown text, so the result does not depend on the language.
    const bool toast = std::any_of(toasts.begin(), toasts.end(), [](UI::Toast* t) {
      return t->currentTerm == "Toast.NeedInternetConnection";
    });
    EXPECT_EQ(toast, !c.online) << "the toast shows while offline and goes when the network is back";
  }
  EXPECT_TRUE(Said("internet: not available"));
}

TEST(AssembledAppWatchdog, SendsTheDistanceAndDaylightChecksOnceGpsIsUp) {
  Device d;
  int distance = 0, daylight = 0;
  auto& bus = MessageBus::Messages::Of(d.world);
  // Both handlers are named objects because the same two are passed to RemoveListener at the end.
  // They and their counters are destroyed before the device, so they have to be off the bus by
  // then.
  auto onDistance = [&distance] { ++distance; };
  auto onDaylight = [&daylight] { ++daylight; };
  bus.Get<MessageBus::CheckDistanceTooFarMsg>().AddListener(MessageBus::MessageHandler<>::Callable(onDistance));
  bus.Get<MessageBus::CheckDaylightMsg>().AddListener(MessageBus::MessageHandler<>::Callable(onDaylight));
  SimulatedPermissions::Of(d.world).defaultChoice = SimulatedPermissions::Choice::Allow;
  d.StartMainSceneOnly();
  auto* watchdog = d.world.FindComponent<General::StatusChecker>();
  ASSERT_NE(watchdog, nullptr);
  // Shortened before any time passes. A first check at second t is repeated at about t + 30, so
  // one check by 20 s and two by 40 s fit a first check within the first ten seconds.
  watchdog->dayTimeReCheckTime = 30;  // a setting; the sample keeps 900 s
  d.world.RunFor(20.0);
  EXPECT_EQ(distance, 1) << "the location manager's distance check, once GPS is up";
  EXPECT_EQ(daylight, 1) << "the first daylight check";
  d.world.RunFor(20.0);
  EXPECT_EQ(daylight, 2) << "the re-check";
  bus.Get<MessageBus::CheckDistanceTooFarMsg>().RemoveListener(MessageBus::MessageHandler<>::Callable(onDistance));
  bus.Get<MessageBus::CheckDaylightMsg>().RemoveListener(MessageBus::MessageHandler<>::Callable(onDaylight));
}

TEST(AssembledAppLocation, ARefusedLocationIsAskedAgainThroughTheTextCommandAndTheWatchdogWarnsOnce) {
  Device d;
  auto& dialogs = SimulatedPermissions::Of(d.world);
  dialogs.defaultChoice = SimulatedPermissions::Choice::Deny;
  d.StartMainSceneOnly();
  d.world.RunFor(30.0);
  const auto& lines = Transcript::Of(d.world).Lines();
  // Counts lines that contain the part; a line holding it twice counts once.
  auto count = [&](const std::string& part) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_GE(count("command: requestPermission?permission=fineLocation -> Failure"), 1)
      << "the location check asks once more, through the text command, and takes the refusal";
  // The expected text goes through the same translator as the app's, so rewording the term does
  // not break the test. Exactly one in 30 s shows the warning is not repeated.
  EXPECT_EQ(count("notification: " + General::ITermTranslator::Translate("Popup.NoGPS.Message")), 1)
      << "the watchdog's warning, once" << Joined(lines);
}

TEST(AssembledAppLocation, ALocationAllowedAtTheSecondAskIsNeverReportedRefused) {
  Device d;
  auto& dialogs = SimulatedPermissions::Of(d.world);
  dialogs.defaultChoice = SimulatedPermissions::Choice::Deny;
  d.StartMainSceneOnly();
  // Taken once before any frame runs and read again on each call of `said`, so it relies on
  // Lines() giving the live list.
  const auto& lines = Transcript::Of(d.world).Lines();
  auto said = [&](const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  // Refused at start (the dialogs there), allowed when the check asks again.
  for (int i = 0; i < 120 && !said("permission: location denied"); ++i) d.world.Step(kFrame);
  // The refusal is awaited for at most 120 frames, two seconds. The answer changes only after it,
  // or the first ask would already succeed and there would be no second.
  d.world.RunFor(0.5);
  dialogs.defaultChoice = SimulatedPermissions::Choice::Allow;
  d.world.RunFor(15.0);
  EXPECT_TRUE(said("command: requestPermission?permission=fineLocation -> Success")) << Joined(lines);
  EXPECT_TRUE(said("location: sensors started"));
  EXPECT_FALSE(said("location: denied")) << "the service waits for the answer of its second ask";
  EXPECT_FALSE(said("toast: Toast.GPSNotEnabled"));
}

TEST(GlobalServices, NetworkConnectivityAndTheCultureOfTheCurrentLanguage) {
  Device d;
  d.StartMainSceneOnly();
  std::vector<std::string> failures;
  EXPECT_TRUE(General::Global::TestNetworkConnectivity([&](const std::string& e) { failures.push_back(e); }));
  Platform::Net::NetServices::Of(d.world).SimulatedNetwork().SetState(Platform::Net::SimulatedNetworkState::Offline);
  EXPECT_FALSE(General::Global::TestNetworkConnectivity([&](const std::string& e) { failures.push_back(e); }));
  // One list serves both calls: a single entry shows that the online call reported nothing and the
  // offline call reported once.
  EXPECT_EQ(failures, std::vector<std::string>{"Network is not reachable"});
  Platform::Net::NetServices::Of(d.world).SimulatedNetwork().SetState(Platform::Net::SimulatedNetworkState::Failing);
  EXPECT_TRUE(General::Global::TestNetworkConnectivity()) << "reachability only: a failing network is reachable";

  d.LoadTermsNow();
  auto& localization = Platform::Localization::LocalizationManager::Of(d.world);
  // Device language and current language differ on purpose: a culture taken from the device would
  // begin with "fr".
  localization.SetDeviceLanguage("fr-FR");
  ASSERT_TRUE(localization.SetCurrentLanguage("de"));
  // Compares the language part alone, so "de" and "de-DE" both pass.
  EXPECT_EQ(General::Global::GetCultureForCurrentLanguage().Name().substr(0, 2), "de");
}

}  // namespace
}  // namespace Mirvel::App
