// The settings screen's switches and sections: the on/off slider and its
// tap rules, which sections each persona sees, the occlusion switches and
// their per-account storage, the log switch following its overlay, the
// logout section's deep-link header, the build record and the list's sizing
// by orientation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/DeepLinkManager.h"
#include "data/ILoginState.h"
#include "data/Personas.h"
#include "data/UserManager.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/PointerEventData.h"
#include "engine/Screen.h"
#include "engine/ScrollRect.h"
#include "engine/Text.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/Logger.h"
#include "screens/EnabledStateChecker.h"
#include "screens/SettingsViewController.h"
#include "screens/SliderValueToText.h"
#include "screens/ToggleSlider.h"
#include "ui/UiTestSupport.h"

namespace Mirvel::Screens {
namespace {

// Builds the settings screen with real switches and sections, then changes the persona, login,
// configuration or orientation and reads which nodes are active and what was stored. Tap sends a
// pointer press and release straight to a switch, and Flips counts the events that follow.
// SectionsRig wires the sections to fakes that tests may alter at any time, but the screen takes
// in such changes at its next refresh, caused by a persona change, a login event or a direct call.
// BuildInfoRig and the layout test build smaller screens for the build record and the list's
// width.
struct FakeLogin : Engine::Component, Data::ILoginState {
  std::string email;
  Engine::Event<> login;
  bool IsLoggedIn() const override { return !email.empty(); }
  std::string LoggedInEmail() const override { return email; }
  Engine::Event<>& OnUserLogin() override { return login; }
};

// Counts events rather than states, so a switch that changes silently leaves both numbers alone.
struct Flips {
  int on = 0;
  int off = 0;
};

// The subscriptions hold a reference to flips, so the counters must still exist at the last tap.
// The tokens are handed to the toggle, and the caller has nothing to keep.
ToggleSlider* AddSwitch(Engine::World& world, Engine::Node* parent, Flips& flips) {
  Engine::Node* node = world.CreateNode("Switch", parent);
  node->AddComponent<Engine::RectTransform>();
  auto* toggle = node->AddComponent<ToggleSlider>();
  toggle->Own(toggle->onEnable.Subscribe([&flips] { ++flips.on; }));
  toggle->Own(toggle->onDisable.Subscribe([&flips] { ++flips.off; }));
  return toggle;
}

void Tap(ToggleSlider& toggle, glm::vec3 moveBy = glm::vec3(0.0f)) {
  Engine::PointerEventData data;
  toggle.OnPointerDown(data);
  // Moving the node between press and release imitates a list that scrolls under the finger. The
  // node is not moved back afterwards.
  toggle.GetNode().SetLocalPosition(toggle.GetNode().LocalPosition() + moveBy);
  toggle.OnPointerUp(data);
}

TEST(ToggleSlider, ATapFlipsItAndOnlyTheUsersFlipRaisesAnEvent) {
  Testing::UiScene scene;
  Flips flips;
  ToggleSlider* toggle = AddSwitch(scene.world, scene.canvasNode, flips);
  EXPECT_FALSE(toggle->Interactable()) << "the slider itself takes no drags";
  Tap(*toggle);
  EXPECT_TRUE(toggle->IsEnabled());
  Tap(*toggle);
  EXPECT_FALSE(toggle->IsEnabled());
  // Turns the switch on without an event, so the on counter still shows the one tap from before.
  toggle->SetEnabled(true);
  EXPECT_TRUE(toggle->IsEnabled());
  EXPECT_EQ(flips.on, 1);
  EXPECT_EQ(flips.off, 1) << "SetEnabled raises nothing";
  // The switch is on at this point, so a value of 0 turns it off and raises the second off event.
  toggle->SetValue(0.0f);
  EXPECT_FALSE(toggle->IsEnabled()) << "a notified change chooses its side";
  EXPECT_EQ(flips.off, 2);
  // With interaction disabled the tap must change nothing, so the switch stays off.
  toggle->enableInteraction = false;
  Tap(*toggle);
  EXPECT_FALSE(toggle->IsEnabled());
}

// The label writes whole numbers, halves to the even neighbour, and follows
// its slider only once it moved by more than 0.05 since the last write.
TEST(SliderValueToText, WritesWholeNumbersAndFollowsOnlyRealMoves) {
  Testing::UiScene scene;
  Engine::Node* node = scene.world.CreateNode("Slider", scene.canvasNode);
  node->AddComponent<Engine::RectTransform>();
  auto* slider = node->AddComponent<Engine::Slider>();
  slider->SetMaxValue(10.0f);
  // Set without notification here and below, so the label can notice a change only by looking at
  // the slider as frames run.
  slider->SetValueWithoutNotify(3.0f);
  Engine::Node* labelNode = scene.world.CreateNode("Value", node);
  auto* text = labelNode->AddComponent<Engine::Text>();
  auto* label = labelNode->AddComponent<SliderValueToText>();
  scene.Frames(2);
  EXPECT_EQ(text->GetText(), "") << "waking remembers the value without writing";

  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while -1.5 gives -2. The result
  // for -0.5 must be written as 0, without a minus sign.
  const std::pair<float, const char*> cases[] = {{2.5f, "2"}, {3.5f, "4"}, {-0.5f, "0"}, {-1.5f, "-2"},
                                                 {2.49f, "2"}, {7.51f, "8"}, {0.0f, "0"}};
  for (auto [value, shown] : cases) {
    label->SetFloat(value);
    EXPECT_EQ(text->GetText(), shown) << value;
  }

  text->SetText("");
  // The loop's last SetFloat wrote 0, yet the slider is not measured from that. It is compared
  // with the 3.0 remembered on waking, and a move of 0.04 is too small to write.
  slider->SetValueWithoutNotify(3.04f);
  scene.Frames(1);
  EXPECT_EQ(text->GetText(), "") << "a move of 0.05 or less is not written";
  // A move of 3.6 is written as 7, and 6.6, not the rounded 7, becomes the new reference. The next
  // value, 6.64, is 0.04 away from it and is left out; measured from 7 it would have been written.
  slider->SetValueWithoutNotify(6.6f);
  scene.Frames(1);
  EXPECT_EQ(text->GetText(), "7");
  slider->SetValueWithoutNotify(6.64f);
  // Cleared before the frame runs, so a write would be visible even if it produced the same 7.
  text->SetText("");
  scene.Frames(1);
  EXPECT_EQ(text->GetText(), "") << "measured from the last written value";

  label->factor = 100.0f;
  // The factor is applied before rounding: 0.404 times 100 is 40.4, which is written as 40.
  label->SetFloat(0.404f);
  EXPECT_EQ(text->GetText(), "40") << "a 0..1 slider shown in percent";
}

TEST(ToggleSlider, InAScrollViewATapThatMovedOrCameWhileScrollingIsNoFlip) {
  struct Case {
    glm::vec3 move;
    glm::vec2 velocity;
    bool flips;
  };
  // A shift of 0.9 still counts as a tap and 1.1 does not. For the scroll speed it is the length
  // of the vector that matters: 12 and 16 are each below the accepted 19.9, but together they give
  // 20, and the tap is ignored.
  const Case cases[] = {{glm::vec3(0.9f, 0, 0), glm::vec2(0.0f), true},
                        {glm::vec3(0, 1.1f, 0), glm::vec2(0.0f), false},
                        {glm::vec3(0.0f), glm::vec2(19.9f, 0.0f), true},
                        {glm::vec3(0.0f), glm::vec2(12.0f, 16.0f), false}};
  for (const Case& c : cases) {
    Testing::UiScene scene;
    Engine::Node* list = scene.world.CreateNode("List", scene.canvasNode);
    list->AddComponent<Engine::RectTransform>();
    auto* scroll = list->AddComponent<Engine::ScrollRect>();
    Flips flips;
    ToggleSlider* toggle = AddSwitch(scene.world, list, flips);
    // No frame runs between this and the tap, so the scroll view has no time to slow down.
    scroll->SetVelocity(c.velocity);
    Tap(*toggle, c.move);
    EXPECT_EQ(toggle->IsEnabled(), c.flips) << c.move.x << "," << c.move.y << " at " << c.velocity.x << "," << c.velocity.y;
  }
}

struct SectionsRig : Testing::UiScene {
  // The rig keeps a share of the published configuration, so tests can change its fields
  // afterwards and have the next refresh read them.
  std::shared_ptr<General::ProjectConfiguration> config = std::make_shared<General::ProjectConfiguration>();
  FakeLogin* login = world.CreateNode("Login")->AddComponent<FakeLogin>();
  SettingsViewController* settings = nullptr;
  Engine::Node* guideRoot = nullptr;
  Engine::Node* languageRoot = nullptr;
  Engine::Node* occlusionRoot = nullptr;
  Engine::Node* humanRoot = nullptr;
  Engine::Node* environmentRoot = nullptr;
  Engine::Node* logoutRoot = nullptr;
  Engine::Node* developerRoot = nullptr;
  Engine::Node* geofences = nullptr;
  Engine::Node* logOverlay = nullptr;
  ToggleSlider* human = nullptr;
  ToggleSlider* environment = nullptr;
  ToggleSlider* logSwitch = nullptr;
  Engine::Text* logoutHeader = nullptr;
  // Takes the counts of switches whose events no test here looks at.
  Flips ignored;
  std::vector<bool> guideCalls;
  bool humanSupported = true;
  bool environmentSupported = true;

  SectionsRig() {
    world.Service<General::ActiveProjectConfiguration>().Publish(config);
    config->useMultipeerGuideSync = true;
    config->allowHumanOcclusion = true;
    config->allowEnvironmentOcclusion = true;
    Engine::Node* node = world.CreateNode("Settings", canvasNode);
    node->AddComponent<Engine::RectTransform>();
    node->SetActive(false);
    settings = node->AddComponent<SettingsViewController>();
    settings->animationMethod = UI::ViewAnimationMethod::Instant;
    settings->loginState = login->Weak<Data::ILoginState>();
    // Creates a child node, stores a weak reference in the given field of the screen and returns
    // the raw pointer for the test's own checks.
    auto section = [&](const char* name, Engine::WeakPtr<Engine::Node>& ref) {
      Engine::Node* n = world.CreateNode(name, node);
      ref = n->Weak();
      return n;
    };
    guideRoot = section("GuideMode", settings->guideModeRoot);
    languageRoot = section("Language", settings->languageRoot);
    occlusionRoot = section("Occlusion", settings->occlusionRoot);
    humanRoot = section("Human", settings->humanOcclusionRoot);
    environmentRoot = section("Environment", settings->environmentOcclusionRoot);
    logoutRoot = section("Logout", settings->logoutRoot);
    developerRoot = section("Developer", settings->developerModeRoot);
    geofences = section("Geofences", settings->geofencesPermissionsRoot);
    settings->guideToggleSlider = AddSwitch(world, guideRoot, ignored)->Weak<ToggleSlider>();
    human = AddSwitch(world, humanRoot, ignored);
    environment = AddSwitch(world, environmentRoot, ignored);
    logSwitch = AddSwitch(world, developerRoot, ignored);
    settings->humanOcclusionToggle = human->Weak<ToggleSlider>();
    settings->environmentOcclusionToggle = environment->Weak<ToggleSlider>();
    settings->logToggle = logSwitch->Weak<ToggleSlider>();
    logoutHeader = world.CreateNode("LogoutHeader", logoutRoot)->AddComponent<Engine::Text>();
    settings->logoutHeader = logoutHeader->Weak<Engine::Text>();
    logOverlay = world.CreateNode("GuideLog", canvasNode);
    // The overlay starts closed, so the log switch is expected to be off after the first
    // refreshes.
    logOverlay->SetActive(false);
    settings->guideLog = logOverlay->Weak();
    // Support is asked through functions that read the rig's flags when called, so a test can
    // change a flag after the screen has been built.
    settings->humanOcclusionSupported = [this] { return humanSupported; };
    settings->environmentOcclusionSupported = [this] { return environmentSupported; };
    settings->enableGuideMode = [this](bool on) { guideCalls.push_back(on); };
    // Fields that are not named keep their defaults. The guest turns off the four options listed;
    // the traveller turns off guide mode alone, and the tests rely on languages and occlusion
    // being on by default.
    settings->settingsConfig.guestMode = {.guideModeToggle = false, .languageOptions = false, .occlusionOptions = false,
                                          .logoutButton = false};
    settings->settingsConfig.travellerMode = {.guideModeToggle = false};
    node->SetActive(true);
    Frames(2);
  }
  // The current persona is static and would outlast the scene, so it is reset for the next rig.
  // The reset happens in the destructor's body, while the world and the screen still exist.
  ~SectionsRig() { Data::UserManager::SetCurrentPersona(nullptr); }
};

TEST(SettingsSections, EachPersonaSeesItsOwnSetAndGuideModeNeedsGuideSync) {
  struct Case {
    std::shared_ptr<Data::Persona> persona;
    bool sync;
    bool guide, language, occlusion;
  };
  // The first and last rows differ only in guide sync: without it the guide loses the guide
  // section but keeps languages and occlusion. The null persona sees the same as a guest.
  const Case cases[] = {{std::make_shared<Data::Guide>(), true, true, true, true},
                        {std::make_shared<Data::Creator>(), true, true, true, true},
                        {std::make_shared<Data::Traveller>(), true, false, true, true},
                        {std::make_shared<Data::Guest>(), true, false, false, false},
                        {std::make_shared<Data::NullPersona>(), true, false, false, false},
                        {std::make_shared<Data::Guide>(), false, false, true, true}};
  for (const Case& c : cases) {
    SectionsRig rig;
    // Must come before the persona is set, because that call causes the refresh in which the
    // setting is read.
    rig.config->useMultipeerGuideSync = c.sync;
    Data::UserManager::SetCurrentPersona(c.persona);  // a persona change refreshes
    const std::string name(c.persona->Name());
    EXPECT_EQ(rig.guideRoot->ActiveSelf(), c.guide) << name << " sync " << c.sync;
    EXPECT_EQ(rig.languageRoot->ActiveSelf(), c.language) << name;
    EXPECT_EQ(rig.occlusionRoot->ActiveSelf(), c.occlusion) << name;
    EXPECT_FALSE(rig.developerRoot->ActiveSelf()) << "no admin mode in this app";
    EXPECT_FALSE(rig.geofences->ActiveSelf());
  }
}

TEST(SettingsSections, TheOcclusionSectionNeedsARowThatIsAllowedAndSupported) {
  struct Case {
    bool allowHuman, humanSupported, allowEnvironment, environmentSupported;
    bool human, environment;
  };
  // A row needs both conditions. In the third case people are supported but not allowed and the
  // environment is allowed but not supported, so both rows go and the section around them goes
  // too.
  const Case cases[] = {{true, true, true, true, true, true},
                        {true, false, true, true, false, true},
                        {false, true, true, false, false, false},
                        {true, true, false, true, true, false}};
  for (const Case& c : cases) {
    SectionsRig rig;
    Data::UserManager::SetCurrentPersona(std::make_shared<Data::Traveller>());
    rig.config->allowHumanOcclusion = c.allowHuman;
    rig.config->allowEnvironmentOcclusion = c.allowEnvironment;
    rig.humanSupported = c.humanSupported;
    rig.environmentSupported = c.environmentSupported;
    // The configuration and the support flags were changed after the persona's refresh, so another
    // refresh is needed to apply them.
    rig.settings->SetComponentStatesAndListeners();
    EXPECT_EQ(rig.humanRoot->ActiveSelf(), c.human);
    EXPECT_EQ(rig.environmentRoot->ActiveSelf(), c.environment);
    EXPECT_EQ(rig.occlusionRoot->ActiveSelf(), c.human || c.environment);
  }
}

TEST(SettingsSections, OcclusionSwitchesStorePerAccountAndRefreshesPileNoListenersUp) {
  SectionsRig rig;
  Data::UserManager::SetCurrentPersona(std::make_shared<Data::Traveller>());
  EXPECT_TRUE(rig.human->IsEnabled()) << "nothing stored: people occlude";
  EXPECT_FALSE(rig.environment->IsEnabled());
  for (int i = 0; i < 3; ++i) rig.settings->SetComponentStatesAndListeners();
  EXPECT_EQ(rig.environment->onEnable.Count(), 2u) << "the test's listener and one of the screen's";
  // A flip of one switch stores both values. The stored true for people is the default, which had
  // not been written before.
  Tap(*rig.environment);
  EXPECT_EQ(rig.world.Prefs().GetString("OcclusionSettings"),
            R"({"humanSegmentationEnabled":true,"environmentOcclusionEnabled":true})");
  // Turns people off and must carry over the environment value stored a moment ago.
  Tap(*rig.human);
  EXPECT_EQ(rig.world.Prefs().GetString("OcclusionSettings"),
            R"({"humanSegmentationEnabled":false,"environmentOcclusionEnabled":true})");

  // With a login the key gets a dash and the address added. An existing entry with missing fields
  // reads them as off, unlike a missing entry, which leaves people on.
  rig.world.Prefs().SetString("OcclusionSettings-guide@example.org", "{}");
  // The address has to be set before the event is raised, because the refresh uses it to pick the
  // storage key.
  rig.login->email = "guide@example.org";
  rig.login->login.Raise();
  EXPECT_FALSE(rig.human->IsEnabled()) << "the account's own entry: {} reads both off";
  EXPECT_FALSE(rig.environment->IsEnabled());
  Tap(*rig.environment);
  EXPECT_EQ(rig.world.Prefs().GetString("OcclusionSettings-guide@example.org"),
            R"({"humanSegmentationEnabled":false,"environmentOcclusionEnabled":true})");
  EXPECT_EQ(rig.world.Prefs().GetString("OcclusionSettings"),
            R"({"humanSegmentationEnabled":false,"environmentOcclusionEnabled":true})")
      << "the guest entry stays as it was";
}

TEST(SettingsSections, GuideModeAndLogSwitchesActAndTheLogSwitchFollowsItsOverlay) {
  SectionsRig rig;
  Data::UserManager::SetCurrentPersona(std::make_shared<Data::Guide>());
  // Showing the screen brings the second refresh after the persona's. Had each refresh added a
  // listener, one flip would call enableGuideMode twice.
  rig.settings->Show(true, {});
  rig.Settle();
  Tap(*rig.settings->guideToggleSlider.Get());
  Tap(*rig.settings->guideToggleSlider.Get());
  EXPECT_EQ(rig.guideCalls, (std::vector<bool>{true, false})) << "one call per flip after two refreshes";

  EXPECT_FALSE(rig.logSwitch->IsEnabled());
  Tap(*rig.logSwitch);
  EXPECT_TRUE(rig.logOverlay->ActiveSelf());
  // Closes the overlay without touching the switch. The switch must follow at once, with no
  // refresh and no frame in between.
  rig.logOverlay->SetActive(false);
  EXPECT_FALSE(rig.logSwitch->IsEnabled()) << "closed elsewhere while settings shows";
  // Opening is tested differently from closing: a refresh comes first, and only then is the switch
  // read.
  rig.logOverlay->SetActive(true);
  rig.settings->SetComponentStatesAndListeners();
  EXPECT_TRUE(rig.logSwitch->IsEnabled()) << "a refresh reads the overlay";
  EXPECT_EQ(rig.logOverlay->GetComponents<EnabledStateChecker>().size(), 1u) << "one checker however often refreshed";
}

TEST(SettingsSections, LogoutShowsForALoginOrADeepLinkWithItsOwnHeader) {
  SectionsRig rig;
  Data::UserManager::SetCurrentPersona(std::make_shared<Data::Traveller>());
  EXPECT_FALSE(rig.logoutRoot->ActiveSelf()) << "nobody logged in, no link";
  rig.login->email = "guide@example.org";
  rig.login->login.Raise();
  EXPECT_TRUE(rig.logoutRoot->ActiveSelf());
  EXPECT_EQ(rig.logoutHeader->GetText(), "Settings.Logout");
  // Clears the address without raising an event, so the section changes only at the refresh below.
  // With no login left, the deep link alone must keep it visible, under the other header.
  rig.login->email.clear();
  // The test sets the link in the shared manager and also stores it in the preferences, as two
  // separate steps.
  Data::DeepLinkManager::Instance()->deeplinkURL = "mirvel://share?abc";
  rig.world.Prefs().SetString(Data::DeepLinkManager::kPrefsKey, "mirvel://share?abc");
  rig.settings->SetComponentStatesAndListeners();
  EXPECT_TRUE(rig.logoutRoot->ActiveSelf());
  EXPECT_EQ(rig.logoutHeader->GetText(), "Settings.Logout.Deeplink");
  // With nobody logged in, the button drops the link: its preferences key is gone, and the next
  // refresh hides the section.
  rig.settings->OnLogoutButton();
  EXPECT_FALSE(rig.world.Prefs().HasKey(Data::DeepLinkManager::kPrefsKey));
  rig.settings->SetComponentStatesAndListeners();
  EXPECT_FALSE(rig.logoutRoot->ActiveSelf()) << "the link is forgotten";
}

struct BuildInfoRig : Testing::UiScene {
  SettingsViewController* settings = nullptr;
  Engine::Node* root = nullptr;
  Engine::Text* date = nullptr;
  Engine::Text* hash = nullptr;

  BuildInfoRig(bool debugBuild, std::optional<std::string> record) {
    // The build flags are static and are read when the screen comes up, so they are set before it
    // is created. Each rig sets them afresh and does not depend on the test before it.
    General::Logger::SetBuildFlags({.developmentEditor = false, .debugBuild = debugBuild});
    Engine::Node* node = world.CreateNode("Settings", canvasNode);
    node->AddComponent<Engine::RectTransform>();
    node->SetActive(false);
    settings = node->AddComponent<SettingsViewController>();
    root = world.CreateNode("BuildInfo", node);
    date = world.CreateNode("Date", root)->AddComponent<Engine::Text>();
    hash = world.CreateNode("Hash", root)->AddComponent<Engine::Text>();
    // A marker text: if it is still there afterwards, the screen has not written a date.
    date->SetText("layout");
    settings->buildInfoRoot = root->Weak();
    settings->buildDateText = date->Weak<Engine::Text>();
    settings->buildHashText = hash->Weak<Engine::Text>();
    // The closure owns a copy of the record, and an empty optional means that no record was found.
    settings->loadBuildInfo = [record] { return record; };
    node->SetActive(true);
    Frames(2);
  }
};

TEST(SettingsBuildInfo, ShownInDevelopmentBuildsHiddenElseAndAMissingRecordIsNamed) {
  {
    BuildInfoRig rig(true, R"({"buildDate":"2026-12-28","buildHash":"d93a1c3"})");
    EXPECT_TRUE(rig.root->ActiveSelf());
    EXPECT_EQ(rig.date->GetText(), "Build date: 2026-12-28");
    EXPECT_EQ(rig.hash->GetText(), "Build version: d93a1c3");
  }
  {
    // The record is valid here, so the kind of build alone decides that the section is hidden.
    BuildInfoRig rig(false, R"({"buildDate":"2026-12-28","buildHash":"d93a1c3"})");
    EXPECT_FALSE(rig.root->ActiveSelf());
  }
  // One case has no record at all, the other has valid JSON that is an array instead of an object.
  // Each must log its own message, so a maintainer can tell a missing record from a malformed one.
  for (const std::optional<std::string>& broken : {std::optional<std::string>(), std::optional<std::string>("[1]")}) {
    // Cleared before the rig is built, because the message is logged during its construction and
    // one left from the previous case could satisfy the check.
    Engine::Log::Sink().Clear();
    BuildInfoRig rig(true, broken);
    EXPECT_EQ(rig.date->GetText(), "layout") << "the texts keep their layout values";
    const std::string expected = broken ? "buildInfo is not a build record" : "buildInfo not found!";
    EXPECT_TRUE(Engine::Log::Sink().Contains(expected)) << expected;
  }
}

TEST(SettingsLayout, TheListIsSizedForTheOrientationEachTimeItShows) {
  Testing::UiScene scene;
  Engine::Node* node = scene.world.CreateNode("Settings", scene.canvasNode);
  node->AddComponent<Engine::RectTransform>();
  node->SetActive(false);
  auto* settings = node->AddComponent<SettingsViewController>();
  settings->animationMethod = UI::ViewAnimationMethod::Instant;
  auto* element = node->AddComponent<Engine::LayoutElement>();
  settings->portraitLayoutElement = element->Weak<Engine::LayoutElement>();
  node->SetActive(true);
  scene.Frames(1);
  Engine::Screen& screen = Engine::Screen::Of(scene.world);
  // Set after the screen woke but before it shows, so the landscape width must come from Show:
  // fixed at 600, with no flexible share.
  screen.SetOrientation(Engine::ScreenOrientation::LandscapeRight);
  settings->Show(true, {});
  scene.Settle();
  EXPECT_EQ(element->FlexibleWidth(), 0.0f);
  EXPECT_EQ(element->PreferredWidth(), 600.0f);
  screen.SetOrientation(Engine::ScreenOrientation::Portrait);
  // Called directly, since the test neither shows the screen again nor runs a frame after turning
  // it. Portrait must undo both landscape values: the flexible share becomes 25 and the preferred
  // width goes back to 0.
  settings->ApplyOrientationLayout();
  EXPECT_EQ(element->FlexibleWidth(), 25.0f);
  EXPECT_EQ(element->PreferredWidth(), 0.0f);
}

}  // namespace
}  // namespace Mirvel::Screens
