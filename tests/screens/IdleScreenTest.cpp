// The guest's idle screen: the persona rule, the black transition and its
// completions, the login button's cooldown and the listeners that hide or
// show it; and the adapters through which tour progress closes AR behind it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/Personas.h"
#include "data/UserManager.h"
#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "location/ContentManager.h"
#include "screens/ILoginScreen.h"
#include "screens/IdleScreenAdapters.h"
#include "screens/IdleScreenBehaviour.h"
#include "screens/ScreensCollaborators.h"
#include "ui/IPointOfInterestPanel.h"

namespace Mirvel::Screens {
namespace {

using Log = std::vector<std::string>;
// One sixty-fourth is exact in binary, so adding up frame times brings no rounding: 0.5 s is
// exactly 32 frames and 1 s exactly 64.
constexpr double kFrame = 1.0 / 64.0;

// Show only records its argument and leaves the screen invisible, so a test decides when the login
// screen comes up. Appear sets visible before it raises the event, so a listener that asks
// IsVisible during the event gets true.
struct FakeLoginScreen : Engine::Component, ILoginScreen {
  bool visible = false;
  std::vector<bool> shows;  // withBackButton of each Show
  Engine::Event<> becameVisible;
  bool IsVisible() const override { return visible; }
  void Show(bool withBackButton) override { shows.push_back(withBackButton); }
  Engine::Event<>& OnBecameVisible() override { return becameVisible; }
  void Appear() {
    visible = true;
    becameVisible.Raise();
  }
};

// The event's argument is true for an anonymous sign-in and false for one with an e-mail address,
// as the sign-in test below uses it.
struct FakeCloud : Engine::Component, ICloudSignIn {
  Engine::Event<bool> signedIn;
  Engine::Event<bool>& OnCloudLoginSucceeded() override { return signedIn; }
};

// Both completions run inside the call, so nothing that waits for the panel is delayed and the
// timings measured here belong to the idle screen alone. Hides that are not full leave the counter
// unchanged.
struct FakePanel : Engine::Component, General::IPointOfInterestPanel {
  int fullHides = 0;
  bool DontAllowShowing() const override { return false; }
  void SetDontAllowShowing(bool) override {}
  void Show(bool, bool, float, std::function<void(bool)> done) override {
    if (done) done(true);
  }
  void Hide(bool fully, std::function<void()> done) override {
    fullHides += fully ? 1 : 0;
    if (done) done();
  }
  bool IsShown() const override { return false; }
};

// Holds one guest device: a world, the idle screen and fakes for what it talks to. The world and
// its scope are declared first, so they exist before the other members and are destroyed after
// them. Notes capture the scene's address, so it must stay in place while a completion is pending.
struct IdleScene {
  Engine::World world;
  Engine::World::Scope scope{world};
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  IdleScreenBehaviour* idle = nullptr;
  Engine::CanvasGroup* black = nullptr;
  Engine::Button* loginButton = nullptr;
  FakeLoginScreen* login = nullptr;
  FakeCloud* cloud = nullptr;
  FakePanel* panel = nullptr;
  Log log;

  explicit IdleScene(std::shared_ptr<Data::Persona> persona = std::make_shared<Data::Guest>(), bool fade = false,
                     General::AppFlow flow = General::AppFlow::Guided) {
    // The project settings and the persona are in place before the nodes are built, because the
    // idle screen decides from the persona whether it starts visible.
    settings->appFlow = flow;
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    Data::UserManager::SetCurrentPersona(std::move(persona));
    world.Build([&] {
      Engine::Node* services = world.CreateNode("Services");
      login = services->AddComponent<FakeLoginScreen>();
      cloud = services->AddComponent<FakeCloud>();
      panel = services->AddComponent<FakePanel>();
      black = world.CreateNode("Black")->AddComponent<Engine::CanvasGroup>();
      // Black starts fully clear, so an alpha above zero in a test can come only from a
      // transition.
      black->SetAlpha(0.0f);
      Engine::Node* node = world.CreateNode("IdleScreen");
      loginButton = world.CreateNode("Login", node)->AddComponent<Engine::Button>();
      idle = node->AddComponent<IdleScreenBehaviour>();
      // With fade off, a show or hide completes inside the call. With it on, the completion comes
      // after the black transition, even one that takes no time.
      idle->fadeInIdleScreen = fade;
      idle->blackImageCanvasGroup = black->Weak<Engine::CanvasGroup>();
      idle->loginButton = loginButton->Weak<Engine::Button>();
      // The links use the interface types, so the idle screen reaches the fakes just as it would
      // reach real screens.
      idle->loginScreen = login->Weak<ILoginScreen>();
      idle->cloudSignIn = cloud->Weak<ICloudSignIn>();
      idle->poiPanel = panel->Weak<General::IPointOfInterestPanel>();
    });
    // A new scene may start with a transition and with the login button's cooldown. Letting 2.5 s
    // pass outlasts both, so a test can press the button as its first step.
    Settle();
  }

  Engine::CanvasGroup& Group() { return *idle->GetNode().GetComponent<Engine::CanvasGroup>(); }
  // All three properties must agree. GroupHidden is not the negation of this: a group at alpha
  // 0.5, or one that is clear but still blocks raycasts, is neither shown nor hidden, and both
  // checks fail.
  bool GroupShown() { return Group().Alpha() == 1.0f && Group().Interactable() && Group().BlocksRaycasts(); }
  bool GroupHidden() { return Group().Alpha() == 0.0f && !Group().Interactable() && !Group().BlocksRaycasts(); }
  // The line is captured by value, so the returned completion may run long after the call that
  // made it. The log then gives the order and the number of completions.
  std::function<void()> Note(std::string line) {
    return [this, line] { log.push_back(line); };
  }
  void Frames(int n) { world.StepFrames(n, kFrame); }
  void Run(double seconds) { world.RunFor(seconds, kFrame); }
  // Past any transition and the login button's cooldown.
  void Settle() { Run(2.5); }
};

// The name becomes part of the test's name, where GoogleTest accepts letters and digits but no
// spaces.
struct PersonaCase {
  const char* name;
  std::shared_ptr<Data::Persona> persona;
  bool guest;
};

class IdleScreenPersona : public ::testing::TestWithParam<PersonaCase> {};

// For personas other than a guest the show is ignored: the group stays hidden, the panel is left
// alone and the completion is dropped instead of being called at once. Code that must continue for
// every persona can't rely on that completion.
TEST_P(IdleScreenPersona, OnlyAGuestEverSeesItAndGetsTheCompletion) {
  IdleScene s(GetParam().persona);
  EXPECT_EQ(s.idle->IsVisible(), GetParam().guest) << "a guest starts on it";
  // Hiding first makes the next call a real change for a guest, who is already on the screen after
  // start-up.
  s.idle->ShowIdleScreen(false, true);
  s.idle->ShowIdleScreen(true, false, s.Note("done"));
  EXPECT_EQ(s.idle->IsVisible(), GetParam().guest);
  EXPECT_EQ(s.GroupShown(), GetParam().guest);
  EXPECT_EQ(s.GroupHidden(), !GetParam().guest);
  // Fade is off in this scene, so a guest's completion has already run when this line is reached
  // and no frames are needed.
  EXPECT_EQ(s.log, GetParam().guest ? Log{"done"} : Log{});
  EXPECT_EQ(s.panel->fullHides > 0, GetParam().guest) << "showing hides the point-of-interest panel fully";
}

INSTANTIATE_TEST_SUITE_P(Personas, IdleScreenPersona,
                         ::testing::Values(PersonaCase{"Guest", std::make_shared<Data::Guest>(), true},
                                           PersonaCase{"Traveller", std::make_shared<Data::Traveller>(), false},
                                           PersonaCase{"Guide", std::make_shared<Data::Guide>(), false},
                                           PersonaCase{"Creator", std::make_shared<Data::Creator>(), false}),
                         [](const ::testing::TestParamInfo<PersonaCase>& info) {
                           return std::string(info.param.name);
                         });

// The group's alpha alone does not decide visibility: an inactive node counts as not visible even
// though nothing hid the screen.
TEST(IdleScreen, IsNotVisibleWhileItsNodeIsInactive) {
  IdleScene s;
  s.idle->GetNode().SetActive(false);
  EXPECT_FALSE(s.idle->IsVisible());
}

TEST(IdleScreen, WithoutFadeTheCompletionRunsInTheCallAndSeesTheNewState) {
  IdleScene s;
  s.idle->ShowIdleScreen(false, true);
  bool visibleInCompletion = false;
  // The completion reads the state itself, which proves the order: the switch comes first, then
  // the callback. With the order reversed it would still see the hidden screen.
  s.idle->ShowIdleScreen(true, false, [&] { visibleInCompletion = s.idle->IsVisible(); });
  EXPECT_TRUE(visibleInCompletion);
}

// The screen switches at once and only the black image takes time. It is partly opaque at 0.5 s
// and again at 1.5 s, and clear with the completion done at 2.1 s, so a caller that needs the end
// of the transition must use the completion and not IsVisible.
TEST(IdleScreen, TheBlackTransitionPlaysOverTheImmediateSwitchThenCompletes) {
  IdleScene s(std::make_shared<Data::Guest>(), /*fade=*/true);
  ASSERT_TRUE(s.idle->IsVisible());
  s.idle->ShowIdleScreen(false, false, s.Note("done"));
  EXPECT_FALSE(s.idle->IsVisible()) << "the switch is immediate";
  EXPECT_TRUE(s.GroupHidden());
  s.Run(0.5);
  EXPECT_GT(s.black->Alpha(), 0.0f);
  EXPECT_LT(s.black->Alpha(), 1.0f);
  s.Run(1.0);  // 1.5 s: on the way back
  EXPECT_GT(s.black->Alpha(), 0.0f);
  EXPECT_LT(s.black->Alpha(), 1.0f);
  EXPECT_TRUE(s.log.empty());
  // This brings the total to 0.5 + 1.0 + 0.6 = 2.1 s, just past the end of the transition.
  s.Run(0.6);
  EXPECT_EQ(s.log, Log{"done"});
  EXPECT_EQ(s.black->Alpha(), 0.0f);
  EXPECT_TRUE(s.GroupHidden());
}

// The second argument shortens the transition to nothing but does not make the completion
// synchronous while fade is on. It arrives within three frames, about 47 ms, so callers must not
// expect it to have run when the call returns.
TEST(IdleScreen, WithDontFadeTheTransitionTakesNoTimeButTheCompletionStillFollowsIt) {
  IdleScene s(std::make_shared<Data::Guest>(), /*fade=*/true);
  s.idle->ShowIdleScreen(false, true, s.Note("done"));
  EXPECT_TRUE(s.log.empty()) << "not inside the call";
  s.Frames(3);
  EXPECT_EQ(s.log, Log{"done"});
  EXPECT_EQ(s.black->Alpha(), 0.0f);
}

// The first transition starts at 0 s and is taken over at 0.5 s. At 2.4 s it would have been over,
// yet the log is empty, because the second one counts its whole length from 0.5 s. At 2.7 s both
// completions have run, the older one first.
TEST(IdleScreen, ACallDuringATransitionTakesItOverAndBothCompletionsRunOnceInOrder) {
  IdleScene s(std::make_shared<Data::Guest>(), /*fade=*/true);
  s.idle->ShowIdleScreen(false, false, s.Note("first"));
  s.Run(0.5);
  s.idle->ShowIdleScreen(true, false, s.Note("second"));
  EXPECT_TRUE(s.idle->IsVisible());
  s.Run(1.9);
  EXPECT_TRUE(s.log.empty()) << "the new transition runs its full length";
  s.Run(0.3);
  EXPECT_EQ(s.log, (Log{"first", "second"}));
  EXPECT_TRUE(s.GroupShown());
  // Three more seconds would bring out a leftover of the first transition that runs a completion a
  // second time.
  s.Run(3.0);
  EXPECT_EQ(s.log.size(), 2u);
}

// The press at 0.9 s is dropped, not queued: after the press at 1.1 s there is one Show and not
// two. The idle screen then stays until the login screen reports that it is visible, so the guest
// is never left between two hidden screens.
TEST(IdleScreen, TheLoginButtonWaitsOneSecondAfterEveryShowOrHide) {
  IdleScene s;
  s.idle->ShowIdleScreen(true, false);
  s.Run(0.9);
  s.loginButton->Press();
  EXPECT_TRUE(s.login->shows.empty()) << "within 1 s of the show";
  s.Run(0.2);
  s.loginButton->Press();
  ASSERT_EQ(s.login->shows.size(), 1u);
  EXPECT_TRUE(s.idle->IsVisible()) << "it hides when the login screen is up";
  s.login->Appear();
  EXPECT_FALSE(s.idle->IsVisible());

  // The listener went with its first call.
  s.idle->ShowIdleScreen(true, true);
  // The event is raised directly, without a press before it, so a listener left over from the
  // earlier press would hide the screen here.
  s.login->becameVisible.Raise();
  EXPECT_TRUE(s.idle->IsVisible());
}

// When the login screen is already visible no event will follow, so waiting for one would leave
// the idle screen up. It hides in the press itself and does not ask the login screen to show
// again.
TEST(IdleScreen, TheLoginButtonHidesAtOnceWhenTheLoginScreenIsUp) {
  IdleScene s;
  s.login->visible = true;
  s.loginButton->Press();
  EXPECT_FALSE(s.idle->IsVisible());
  EXPECT_TRUE(s.login->shows.empty());
}

struct FlowCase {
  General::AppFlow flow;
  bool backButton;
};

class IdleScreenLoginFlow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(IdleScreenLoginFlow, TheLoginScreenHasItsBackButtonOnlyWhenSelfGuided) {
  IdleScene s(std::make_shared<Data::Guest>(), false, GetParam().flow);
  s.loginButton->Press();
  // The braces build a list with one element, so this checks the flag and also that one press
  // leads to exactly one Show.
  EXPECT_EQ(s.login->shows, std::vector<bool>{GetParam().backButton});
}

INSTANTIATE_TEST_SUITE_P(Flows, IdleScreenLoginFlow,
                         ::testing::Values(FlowCase{General::AppFlow::Guided, false},
                                           FlowCase{General::AppFlow::SelfGuided, true},
                                           FlowCase{General::AppFlow::SelfGuidedWithoutMap, true}));

TEST(IdleScreen, AnEMailSignInHidesItAndAnAnonymousOneDoesNot) {
  IdleScene s;
  // The anonymous sign-in comes first because it must leave the screen visible; after the other
  // one there would be nothing left to observe.
  s.cloud->signedIn.Raise(true);
  EXPECT_TRUE(s.idle->IsVisible());
  s.cloud->signedIn.Raise(false);
  EXPECT_FALSE(s.idle->IsVisible());
}

// Unlike the login button's listener, the one added by a persona change is not removed after its
// first call: it hides the screen again at the second Appear, although the persona is a guest by
// then.
TEST(IdleScreen, PersonaChangesShowItForAGuestAndHideItWithTheLoginScreen) {
  IdleScene s;
  Data::UserManager::SetCurrentPersona(std::make_shared<Data::Guide>());
  EXPECT_TRUE(s.idle->IsVisible()) << "kept until the login screen comes up";
  s.login->Appear();
  EXPECT_FALSE(s.idle->IsVisible());

  Data::UserManager::SetCurrentPersona(std::make_shared<Data::Guest>());
  EXPECT_TRUE(s.idle->IsVisible());
  s.login->visible = false;
  s.login->Appear();
  EXPECT_FALSE(s.idle->IsVisible()) << "the listener stays from then on";

  // A new Guest object counts as a change even though the current persona is already a guest, so
  // the hidden screen comes back.
  Data::UserManager::SetCurrentPersona(std::make_shared<Data::Guest>());
  ASSERT_TRUE(s.idle->IsVisible());
  Data::UserManager::SetCurrentPersona(std::make_shared<Data::Creator>());
  EXPECT_FALSE(s.idle->IsVisible()) << "login screen already up: hidden at once";
}

// ---- adapters ----

struct ClosingAR : IdleScene {
  Location::ContentManager* content = nullptr;
  IdleScreenProgressTools* tools = nullptr;

  explicit ClosingAR(bool fade) : IdleScene(std::make_shared<Data::Guest>(), fade) {
    idle->ShowIdleScreen(false, true);
    Settle();
    world.Build([&] {
      Engine::Node* node = world.CreateNode("ContentManager");
      content = node->AddComponent<Location::ContentManager>();
      tools = node->AddComponent<IdleScreenProgressTools>();
      tools->idleScreen = idle->Weak<IdleScreenBehaviour>();
      content->guideTools = tools->Weak<Location::IProgressGuideTools>();
    });
    // The new components get one frame before a test sends them a message.
    Frames(1);
  }
  void CloseAR() { MessageBus::Messages::Of(world).Get<MessageBus::CloseARMsg>().Send(); }
};

TEST(IdleScreenProgressTools, WithoutFadeAGuestsClosingOfARShowsItAndFinishesAtOnce) {
  ClosingAR s(/*fade=*/false);
  s.CloseAR();
  EXPECT_TRUE(s.idle->IsVisible());
  EXPECT_TRUE(s.content->currentStationFinished);
}

// The screen is visible as soon as the message is sent, but the station is marked finished only in
// the transition's completion. The 2.2 s exceed the transition's length, so the flag must be set
// by then.
TEST(IdleScreenProgressTools, WithFadeTheRestOfTheClosingWaitsForTheTransition) {
  ClosingAR s(/*fade=*/true);
  s.CloseAR();
  EXPECT_TRUE(s.idle->IsVisible());
  EXPECT_FALSE(s.content->currentStationFinished);
  s.Run(2.2);
  EXPECT_TRUE(s.content->currentStationFinished);
}

TEST(IdleScreenProgressTools, WithoutAnIdleScreenTheClosingRunsAtOnce) {
  ClosingAR s(/*fade=*/true);
  // Only the screen link is emptied; the tools stay connected to the content manager. Fade is on,
  // so finishing at once shows that nothing waits for a transition that no screen would play.
  s.tools->idleScreen.Reset();
  s.CloseAR();
  EXPECT_TRUE(s.content->currentStationFinished);
}

TEST(IdleScreenFullscreenHost, ShowsTheIdleScreenAndAnswersNeutrallyAlone) {
  IdleScene s;
  s.idle->ShowIdleScreen(false, true);
  auto* host = s.world.CreateNode("Host")->AddComponent<IdleScreenFullscreenHost>();
  host->idleScreen = s.idle->Weak<IdleScreenBehaviour>();
  host->ShowIdleScreen();
  EXPECT_TRUE(s.idle->IsVisible());
  int answers = 0;
  // A request for a thumbnail is answered once, inside the call, with a null texture. Callers
  // therefore get their callback but must be ready for null.
  host->GetThumbnailForVideo("media/intro.mp4", [&](std::shared_ptr<Engine::Texture2D> texture) {
    ++answers;
    EXPECT_EQ(texture, nullptr);
  });
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(host->ARCamera(), nullptr);
}

}  // namespace
}  // namespace Mirvel::Screens
