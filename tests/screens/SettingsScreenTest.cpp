// The settings screen: the language list (own names, check mark, switching
// there and back), listeners that stay one per screen however often it
// opens, the hidden opener's 1.5 s window, and the support menu's language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/ILoginState.h"
#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "platform/localization/LanguageSource.h"
#include "platform/localization/LocalizationManager.h"
#include "engine/InputField.h"
#include "screens/GenerateButtons.h"
#include "screens/LanguageSelectorBehaviour.h"
#include "engine/Image.h"
#include "screens/SupportContactFormView.h"
#include "screens/SettingsViewController.h"
#include "screens/SupportNotificationController.h"
#include "screens/SupportViewController.h"
#include "frame/MessageHandler.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "ui/UiTestSupport.h"

namespace Mirvel::Screens {
namespace {

using Platform::Localization::LocalizationManager;

// Builds the settings and support screens from bare nodes, drives them by taps, login events and
// simulated time, and checks what they show and send. SettingsRig supplies the language terms, a
// fake login and recorded analytics; ContactRig adds the support controller and its contact form.
// RecordingDesk takes the place of the help desk and notes calls in order, so a test can compare a
// whole sequence at once. Screens are wired while their node is inactive and then activated, and
// tests run frames before they read the result.
constexpr const char* kTerms =
    "Key,Type,Desc,English [en],Deutsch [de],Polski [pl]\r\n"
    "LocalizedLanguage,Text,,English,Deutsch,Polski\r\n";

// Being logged in is derived from the address alone. Setting the address raises nothing, so a test
// that wants the screens to react must also raise the login event.
struct FakeLogin : Engine::Component, Data::ILoginState {
  std::string email;
  Engine::Event<> login;
  bool IsLoggedIn() const override { return !email.empty(); }
  std::string LoggedInEmail() const override { return email; }
  Engine::Event<>& OnUserLogin() override { return login; }
};

struct SettingsRig : Testing::UiScene {
  Testing::FakeAnalytics* analytics = world.CreateNode("Analytics")->AddComponent<Testing::FakeAnalytics>();
  FakeLogin* login = world.CreateNode("Login")->AddComponent<FakeLogin>();
  SettingsViewController* settings = nullptr;
  LanguageSelectorBehaviour* selector = nullptr;

  explicit SettingsRig(const char* terms = kTerms) {
    General::IAnalytics::Register(world, analytics->Weak<General::IAnalytics>());
    std::string error;
    auto& localization = LocalizationManager::Of(world);
    EXPECT_TRUE(localization.AddSource("Terms").ImportCsv(terms, Platform::Localization::TermMergeMode::Replace, error));
    // The language is chosen before the screen is activated, so the first list is built with
    // German as the current entry.
    localization.SetCurrentLanguage("de");
    Engine::Node* node = world.CreateNode("Settings", canvasNode);
    node->AddComponent<Engine::RectTransform>();
    // The node stays inactive while components are added and references assigned, so activating it
    // at the end finds everything in place.
    node->SetActive(false);
    settings = node->AddComponent<SettingsViewController>();
    settings->animationMethod = UI::ViewAnimationMethod::Instant;
    settings->loginState = login->Weak<Data::ILoginState>();
    Engine::Node* list = world.CreateNode("Language", node);
    selector = list->AddComponent<LanguageSelectorBehaviour>();
    settings->languageSelector = selector->Weak<LanguageSelectorBehaviour>();
    node->SetActive(true);
    Frames(2);
  }
  // Entries are found by node name, for example "Language.en" for the code "en". An unlisted code
  // gives null, which the helpers below do not check, so they need a code that is in the list.
  Engine::Node* Entry(const std::string& code) {
    for (Engine::Node* child : selector->GetNode().Children())
      if (child->Name() == "Language." + code) return child;
    return nullptr;
  }
  std::string Label(const std::string& code) {
    for (Engine::Node* child : Entry(code)->Children())
      if (child->Name() == "Label") return child->GetComponent<Engine::Text>()->GetText();
    return "<none>";
  }
  Engine::Node* Checkmark(const std::string& code) {
    for (Engine::Node* child : Entry(code)->Children())
      if (child->Name() == "Checkmark") return child;
    return nullptr;
  }
  // A missing check mark counts as unchecked, but the entry itself must exist.
  bool Checked(const std::string& code) { return Checkmark(code) && Checkmark(code)->ActiveSelf(); }
  float CheckAlpha(const std::string& code) { return Checkmark(code)->GetComponent<Engine::Image>()->Color().a; }
  void Tap(const std::string& code) {
    // Raises the click event directly, then runs one frame so that the change of language reaches
    // the check marks while their fade is still under way.
    Entry(code)->GetComponent<Engine::Button>()->OnClick().Raise();
    Frames(1);
  }
  // Counts by event name and ignores the value sent with it; each comparison adds 0 or 1.
  int Sent(const std::string& name) {
    int n = 0;
    for (const auto& [event, value] : analytics->sent) n += event == name;
    return n;
  }
  std::size_t Entries() {
    return selector->GetNode().Children().size();
  }
};

TEST(LanguageSelector, ListsEnabledLanguagesInTheirOwnNamesAndSwitchesThereAndBack) {
  SettingsRig rig;
  ASSERT_EQ(rig.selector->languageCodeList, (std::vector<std::string>{"en", "de", "pl"}));
  EXPECT_EQ(rig.Label("en"), "English");
  EXPECT_EQ(rig.Label("de"), "Deutsch");
  EXPECT_TRUE(rig.Checked("de"));
  EXPECT_FALSE(rig.Checked("en"));

  rig.Settle();
  EXPECT_FLOAT_EQ(rig.CheckAlpha("de"), 1.0f) << "the current language's check mark has faded in";

  // After a single frame both marks are active: the one for "de" has begun to lose alpha and the
  // one for "en" to gain it.
  rig.Tap("en");
  auto& localization = LocalizationManager::Of(rig.world);
  EXPECT_EQ(localization.CurrentLanguageCode(), "en");
  EXPECT_TRUE(rig.Checked("en"));
  EXPECT_TRUE(rig.Checked("de")) << "the old check mark fades out first";
  EXPECT_LT(rig.CheckAlpha("de"), 1.0f);
  EXPECT_GT(rig.CheckAlpha("en"), 0.0f);
  // Runs 0.2 s, a little more than the 0.15 s fade, so the old mark has had time to hide.
  rig.world.RunFor(0.2, Testing::kFrame);
  EXPECT_FALSE(rig.Checked("de")) << "and hides after 0.15 s";
  EXPECT_FLOAT_EQ(rig.CheckAlpha("en"), 1.0f);
  EXPECT_EQ(rig.Label("de"), "Deutsch") << "every entry keeps its own name";

  // SetLanguage takes the language's name as the column header gives it, not its code.
  rig.settings->SetLanguage("Deutsch");
  EXPECT_EQ(localization.CurrentLanguageCode(), "de");
  rig.Settle();
  EXPECT_TRUE(rig.Checked("de"));
  rig.Tap("de");
  // The three events come from the tap on "en", the SetLanguage call and the tap on "de". The
  // language set in the rig's constructor is not among them.
  EXPECT_EQ(rig.Sent("changed_language"), 3) << "tapping the current language again sends it again";
  // A name that matches no language leaves the current one alone.
  rig.settings->SetLanguage("Klingon");
  EXPECT_EQ(localization.CurrentLanguageCode(), "de");
}

TEST(LanguageSelector, SkipsDisabledLanguagesAndKnowsTheSpeechLocales) {
  // The "(disabled)" mark in a column header keeps Polish out of the list, although the column
  // still has its own text.
  SettingsRig rig("Key,Type,Desc,English [en],Deutsch [de],Polski [pl] (disabled)\r\nLocalizedLanguage,Text,,English,Deutsch,Polski\r\n");
  EXPECT_EQ(rig.selector->languageCodeList, (std::vector<std::string>{"en", "de"}));
  // A code without a known speech locale gives an empty string, as "fr" does here.
  const std::pair<const char*, const char*> cases[] = {{"de", "de-DE"}, {"en", "en-GB"}, {"cs", "cs-CZ"}, {"fr", ""}};
  for (const auto& [code, locale] : cases) EXPECT_EQ(LanguageSelectorBehaviour::SpeechLocale(code), locale) << code;
}

TEST(SettingsScreen, OpeningItAgainAndAgainAddsNoListeners) {
  SettingsRig rig;
  for (int i = 0; i < 3; ++i) {
    rig.settings->Show(true, {});
    rig.Settle();
    rig.settings->Show(false, {});
    rig.Settle();
  }
  EXPECT_EQ(rig.Sent("opened_settings"), 3);
  EXPECT_EQ(rig.Entries(), 3u) << "the list is built anew, never added to";
  // Taking the count now leaves earlier refreshes out of the comparison. Had each of the three
  // openings added its own login listener, one login would raise the count by more than one.
  const int before = rig.settings->RefreshCount();
  rig.login->email = "guide@example.org";
  rig.login->login.Raise();
  EXPECT_EQ(rig.settings->RefreshCount(), before + 1) << "one login, one refresh";
  rig.Tap("en");
  EXPECT_EQ(rig.Sent("changed_language"), 1) << "one tap, one change";
}

struct OpenerCase {
  // Seconds since the start of the case, in ascending order, because the loop advances time by the
  // difference between neighbours.
  std::vector<double> taps;
  bool opens;
};

TEST(SettingsScreen, HiddenOpenerOpensOnTheThirdTapWithinOneAndAHalfSecondsOfTheFirst) {
  // The window starts at the first tap. With 0, 0.5 and 1.4 the third tap is in time; at 1.6 it is
  // too late. In the last case the tap at 1.6 starts a new window, so 2.0 is its second tap and
  // 2.5, only 0.9 s after the new start, is the third and opens the view.
  const OpenerCase cases[] = {{{0.0, 0.5}, false},
                              {{0.0, 0.5, 1.4}, true},
                              {{0.0, 0.5, 1.6}, false},
                              {{0.0, 1.6, 2.0, 2.5}, true}};
  for (const OpenerCase& c : cases) {
    // Each case gets its own rig, so taps from one cannot count towards the next.
    SettingsRig rig;
    double now = 0.0;
    for (double at : c.taps) {
      rig.world.RunFor(at - now, 0.05);
      now = at;
      rig.settings->ShowSettingsViewFromMirvelButton();
    }
    rig.Frames(2);
    EXPECT_EQ(rig.settings->isVisible, c.opens) << c.taps.size() << " taps, last at " << c.taps.back();
  }
}

// Calls become lines in one list, which lets tests check their order across the form and the
// support controller. Polls are counted apart in requests, so they do not add lines.
struct RecordingDesk : Engine::Component, ISupportDesk {
  std::vector<std::string> calls;
  void SetIdentity(const std::string& email, const std::string& name) override {
    calls.push_back("identity " + email + "/" + name);
  }
  void SetLocale(const std::string& name, const std::string& code) override { calls.push_back("locale " + name + " " + code); }
  void OpenHelpCenter() override { calls.push_back("help centre"); }
  void OpenRequests() override { calls.push_back("requests"); }
  void RequestSupportRequests() override { ++requests; }
  int NewReplyCount() const override { return replies; }
  std::vector<HelpCenterSection> HelpCenterSections() const override { return {{7, "", "Getting started"}}; }
  void LoadSectionArticles(std::int64_t id, std::function<void(bool)> done) override {
    calls.push_back("section " + std::to_string(id));
    // Answers at once rather than later, and reports success for section 7 alone; another id takes
    // the caller down its failure path.
    done(id == 7);
  }
  void ShowErrorScreen() override { calls.push_back("error screen"); }
  int requests = 0;
  int replies = 0;
};

TEST(SupportMenu, AsksTheHelpCentreInTheAppLanguageAndFollowsTheLogin) {
  SettingsRig rig("Key,Type,Desc,English [en],Deutsch (Liechtenstein) [de-LI]\r\nLocalizedLanguage,Text,,English,Deutsch\r\n");
  // The desk should receive the language's full name but only the part of the code before the
  // region: "de-LI" arrives as "de".
  LocalizationManager::Of(rig.world).SetCurrentLanguage("de-LI");
  auto* desk = rig.world.CreateNode("Desk")->AddComponent<RecordingDesk>();
  rig.login->email = "visitor@example.org";
  Engine::Node* node = rig.world.CreateNode("Support", rig.canvasNode);
  node->SetActive(false);
  auto* support = node->AddComponent<SupportViewController>();
  support->desk = desk->Weak<ISupportDesk>();
  support->loginState = rig.login->Weak<Data::ILoginState>();
  node->SetActive(true);
  rig.Frames(1);
  support->OpenSupportHelpCenter();
  // The two identity lines differ in the name: it is empty at first, and the login event then
  // sends the address as the name too. Logging out sends both fields empty, recorded as "identity
  // /".
  rig.login->login.Raise();
  support->OnUserLogout.Raise();
  EXPECT_EQ(desk->calls, (std::vector<std::string>{"identity visitor@example.org/", "locale Deutsch (Liechtenstein) de",
                                                   "help centre", "identity visitor@example.org/visitor@example.org",
                                                   "identity /"}));
}

struct ContactRig : SettingsRig {
  // The form and the support controller share this desk, so the identity set by one and the
  // request screen opened by the other land in the same list. The base rig is fully built before
  // this initialiser runs, so the world is ready.
  RecordingDesk* desk = world.CreateNode("Desk")->AddComponent<RecordingDesk>();
  SupportViewController* support = nullptr;
  SupportContactFormView* form = nullptr;
  Engine::InputField* email = nullptr;
  Engine::InputField* name = nullptr;
  Engine::Node* error = nullptr;

  ContactRig() {
    Engine::Node* formNode = world.CreateNode("Form", canvasNode);
    formNode->AddComponent<Engine::RectTransform>();
    formNode->SetActive(false);
    form = formNode->AddComponent<SupportContactFormView>();
    form->animationMethod = UI::ViewAnimationMethod::Instant;
    email = world.CreateNode("Email", formNode)->AddComponent<Engine::InputField>();
    name = world.CreateNode("Name", formNode)->AddComponent<Engine::InputField>();
    error = world.CreateNode("Error", formNode);
    // Hidden at the start, so the checks on it show that a refused address turned it on.
    error->SetActive(false);
    form->emailInputField = email->Weak<Engine::InputField>();
    form->nameInputField = name->Weak<Engine::InputField>();
    form->ValidEmailIdError = error->Weak();
    form->desk = desk->Weak<ISupportDesk>();
    formNode->SetActive(true);
    Engine::Node* node = world.CreateNode("Support", canvasNode);
    node->SetActive(false);
    support = node->AddComponent<SupportViewController>();
    support->desk = desk->Weak<ISupportDesk>();
    support->loginState = login->Weak<Data::ILoginState>();
    // The form has to exist by now, which is why it is built before the support controller that
    // refers to it.
    support->formView = form->Weak<SupportContactFormView>();
    node->SetActive(true);
    Frames(1);
  }
};

TEST(SupportContactForm, RefusesAMissingOrInvalidAddressAndOpensTheRequestsOnceSent) {
  ContactRig rig;
  // With nobody logged in, the request is put off: the form opens, and the request screen follows
  // once a valid address has been sent.
  rig.support->OpenSupportRequests();
  rig.Frames(2);
  EXPECT_TRUE(rig.form->isVisible) << "nobody logged in: who are you first";
  EXPECT_TRUE(rig.desk->calls.empty()) << "no request screen before the form is sent";
  // Covers an empty text, blanks, free text and an address without the at sign. After each, the
  // error is visible and the form stays open for another try.
  for (const char* bad : {"", "  ", "not an address", "visitor.example.org"}) {
    rig.email->SetText(bad);
    rig.form->OnSubmitButton();
    EXPECT_TRUE(rig.error->ActiveSelf()) << bad;
    EXPECT_TRUE(rig.form->isVisible) << bad;
  }
  EXPECT_TRUE(rig.desk->calls.empty()) << "the identity stays as it was";
  rig.email->SetText(" visitor@example.org\n");
  rig.name->SetText("Ada ");
  rig.form->OnSubmitButton();
  rig.Frames(2);
  EXPECT_FALSE(rig.error->ActiveSelf());
  EXPECT_FALSE(rig.form->isVisible);
  EXPECT_EQ(rig.desk->calls, (std::vector<std::string>{"identity visitor@example.org/Ada", "requests"}));
  // The first send used up the pending request, so this one adds a single identity line to the two
  // already there.
  rig.form->OnSubmitButton();
  EXPECT_EQ(rig.desk->calls.size(), 3u) << "a second send sets the identity, the requests open once";

  rig.desk->calls.clear();
  rig.login->email = "guide@example.org";
  rig.support->OpenSupportRequests();
  rig.Frames(2);
  EXPECT_FALSE(rig.form->isVisible) << "logged in: no form";
  EXPECT_EQ(rig.desk->calls, (std::vector<std::string>{"requests"}));
}

TEST(SupportSectionButton, OpensItsSectionOrTheErrorScreenAndTakesACategoryOnce) {
  ContactRig rig;
  Engine::Node* row = rig.world.CreateNode("Section", rig.canvasNode);
  // The row and its caption start hidden, so the checks after Init show that Init turned both on.
  row->SetActive(false);
  auto* button = row->AddComponent<GenerateButtons>();
  Engine::Node* caption = rig.world.CreateNode("Category", row);
  caption->SetActive(false);
  button->categoryGO = caption->Weak();
  button->categoryText = caption->AddComponent<Engine::Text>()->Weak<Engine::Text>();
  button->sectionText = rig.world.CreateNode("Title", row)->AddComponent<Engine::Text>()->Weak<Engine::Text>();
  ASSERT_TRUE(button->Init("On the tour", "Getting started", 7, rig.desk->Weak<ISupportDesk>()));
  EXPECT_TRUE(row->ActiveSelf());
  EXPECT_TRUE(caption->ActiveSelf());
  EXPECT_EQ(button->sectionText.Get()->GetText(), "Getting started");
  // The category is already taken, so Init refuses with false and keeps section 7 instead of
  // switching to 8.
  EXPECT_FALSE(button->Init("On the tour", "Other", 8, rig.desk->Weak<ISupportDesk>()));
  EXPECT_EQ(button->sectionId, 7);
  button->button_OpenSection();
  // The desk fails for section 9, so the error screen must follow the attempt to load it.
  button->sectionId = 9;
  button->button_OpenSection();
  EXPECT_EQ(rig.desk->calls, (std::vector<std::string>{"section 7", "section 9", "error screen"}));
}

// Both messages write to one list, which keeps their order relative to each other.
struct MessageLog : Engine::Component {
  std::vector<std::string> lines;
  void New(std::int32_t n) { lines.push_back("new " + std::to_string(n)); }
  void AllRead() { lines.push_back("all read"); }
};

TEST(SupportNotifications, AnnounceTheNewRepliesEveryThreeSecondsAndTheBadgeFollows) {
  Testing::UiScene scene;
  auto* desk = scene.world.CreateNode("Desk")->AddComponent<RecordingDesk>();
  auto* log = scene.world.CreateNode("Log")->AddComponent<MessageLog>();
  auto& bus = MessageBus::Messages::Of(scene.world);
  // Listeners are identified by method and object: the removal at the end binds the same pair
  // again instead of keeping a token.
  bus.Get<MessageBus::NewSupportMessage>().AddListener(
      MessageBus::MessageHandler<std::int32_t>::Bind<&MessageLog::New>(log));
  bus.Get<MessageBus::AllSupportMessagesRead>().AddListener(MessageBus::MessageHandler<>::Bind<&MessageLog::AllRead>(log));
  Engine::Node* badge = scene.world.CreateNode("Badge");
  auto* count = scene.world.CreateNode("Count", badge)->AddComponent<Engine::Text>();
  badge->SetActive(false);
  badge->AddComponent<SupportNotificationListener>()->text = count->Weak<Engine::Text>();
  badge->SetActive(true);
  Engine::Node* node = scene.world.CreateNode("Notifications");
  node->SetActive(false);
  node->AddComponent<SupportNotificationController>()->desk = desk->Weak<ISupportDesk>();
  // Two controllers sit on one node to show that just one of them works; otherwise requests would
  // be 2 after the first check and "all read" would appear twice at the start.
  auto* second = node->AddComponent<SupportNotificationController>();
  second->desk = desk->Weak<ISupportDesk>();
  node->SetActive(true);

  scene.world.RunFor(2.9, 0.05);
  EXPECT_EQ(desk->requests, 0) << "the first check comes 3 s after the start";
  EXPECT_EQ(log->lines, (std::vector<std::string>{"all read"}));
  // Time is now 3.1 s, just past the first check, which adds "new 0" because the desk reports no
  // replies.
  scene.world.RunFor(0.2, 0.05);
  EXPECT_EQ(desk->requests, 1) << "a second controller neither polls nor clears";
  EXPECT_FALSE(count->GetNode().ActiveSelf()) << "no new replies: the badge stays hidden";
  // Set between two checks, so the one at about 6 s announces it and the badge appears with the
  // text 2.
  desk->replies = 2;
  scene.world.RunFor(3.0, 0.05);
  EXPECT_TRUE(count->GetNode().ActiveSelf());
  EXPECT_EQ(count->GetText(), "2");
  desk->replies = 0;
  // These six seconds hold the checks at about 9 s and 12 s. Together they add "all read" and then
  // "new 0", and the badge is hidden again.
  scene.world.RunFor(6.0, 0.05);
  EXPECT_EQ(log->lines, (std::vector<std::string>{"all read", "new 0", "new 2", "all read", "new 0"}));
  EXPECT_FALSE(count->GetNode().ActiveSelf());
  bus.Get<MessageBus::NewSupportMessage>().RemoveListener(
      MessageBus::MessageHandler<std::int32_t>::Bind<&MessageLog::New>(log));
  bus.Get<MessageBus::AllSupportMessagesRead>().RemoveListener(
      MessageBus::MessageHandler<>::Bind<&MessageLog::AllRead>(log));
}

}  // namespace
}  // namespace Mirvel::Screens
