/*
 * Exercises the notification banner from request to close: one request is shown at a time, slides
 * in, is closed by a touch, a button, a timer or a reset, slides out, and makes room for the next
 * in the queue. NotificationScene builds the banner after its terms and AR switch are registered
 * and writes every event to a log. Tests ask either the banner directly or its window interface,
 * advance the clock in frame steps and compare log, position and callbacks. The order of the log
 * entries matters as much as their presence.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/FakeTerms.h"
#include "../ui/UiTestSupport.h"
#include "engine/Canvas.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "frame/ITermTranslator.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/INotificationWindow.h"
#include "ui/Notification.h"
#include "ui/PromptWindowReferenceHandler.h"

namespace Mirvel::UI {
namespace {

using General::Icon;
using General::PromptButton;

constexpr glm::vec4 kRed{1.0f, 0.0f, 0.0f, 1.0f};
constexpr glm::vec4 kBlue{0.0f, 0.0f, 1.0f, 1.0f};

using Terms = Mirvel::Testing::FakeTerms;

// The scene's banner on a popup canvas, with terms, an AR switch and a log
// of everything it reports.
struct NotificationScene : Testing::UiScene {
  Terms* terms = nullptr;
  Testing::FakeAR* ar = nullptr;
  Notification* banner = nullptr;
  std::vector<std::string> log;  // "in", "out", "shown <title>", "touch"/"hide", "closed"
  std::vector<NotificationShownInfo> shown;

  NotificationScene() {
    terms = world.CreateNode("Terms")->AddComponent<Terms>();
    // Titles and labels that are not in this table, such as "first", come out unchanged, so most
    // tests can use plain words.
    terms->table = {{"Button.OK", "OK"}, {"Button.Yes", "Yes"}, {"Button.No", "No"},
                    {"Notification.Title", "No internet"}, {"Notification.Message", "Check your connection"}};
    // Terms and AR switch are registered before the banner is built, so that it can find them from
    // the beginning.
    General::ITermTranslator::Register(world, terms->Weak<General::ITermTranslator>());
    ar = world.CreateNode("AR")->AddComponent<Testing::FakeAR>();
    General::IARSwitch::Register(world, ar->Weak<General::IARSwitch>());
    Engine::Node* popUpCanvas = world.CreateNode("PopUpCanvas");
    popUpCanvas->AddComponent<Engine::Canvas>();
    banner = Notification::BuildDefault(world, popUpCanvas);
    // The banner owns the subscriptions to its own events, so the scene has no handles to keep.
    banner->Own(banner->OnNotificationVisibilityChanged.Subscribe(
        [this](bool visible) { log.push_back(visible ? "in" : "out"); }));
    banner->Own(banner->OnNotificationShown.Subscribe([this](const NotificationShownInfo& info) {
      shown.push_back(info);
      log.push_back("shown " + info.title);
    }));
    banner->Own(banner->OnNotificationClosing.Subscribe([this](Notification::RequestId, NotificationCloseReason r) {
      // Every reason other than a touch is logged as "hide", so resets, focus losses and AR
      // changes look alike in the log.
      log.push_back(r == NotificationCloseReason::Touch ? "touch" : "hide");
    }));
    banner->Own(banner->OnPromptClosed.Subscribe([this] { log.push_back("closed"); }));
  }

  General::INotificationWindow& Window() { return *banner; }
  Engine::RectTransform& Content() { return *banner->ReferenceHandler()->ContentRectTransform.Get(); }
  float ContentY() { return Content().AnchoredPosition().y; }
  bool ContentShown() { return Content().GetNode().ActiveInHierarchy(); }
  Engine::Text* Label(std::size_t slot) {
    return banner->ReferenceHandler()->buttons[slot].Get()->GetComponentInChildren<Engine::Text>(true);
  }
  // Asks for a plain banner that a touch can close. With the default of 0 seconds no hide timer
  // runs and the banner stays until something else closes it.
  Notification::RequestId Dismissable(const std::string& title, std::function<void()> onDismiss,
                                      float hideAfterSeconds = 0.0f) {
    return banner->Show(title, "", kBlue, true, std::move(onDismiss), Icon::None, false, hideAfterSeconds);
  }
  void Wait(double seconds) { world.RunFor(seconds, Testing::kFrame); }
};

TEST(Notification, ADismissableBannerSlidesInAndOutOnATouchAndRunsItsCallbackOnceAfterwards) {
  NotificationScene s;
  int dismissed = 0;
  s.banner->Show("Notification.Title", "Notification.Message", kRed, true, [&] { ++dismissed; }, Icon::Warning,
                 false);
  ASSERT_EQ(s.shown.size(), 1u);
  EXPECT_EQ(s.shown[0].title, "No internet") << "texts are resolved through the terms";
  EXPECT_EQ(s.shown[0].message, "Check your connection");
  EXPECT_EQ(s.shown[0].buttons, (std::vector<std::string>{"OK"})) << "without buttons: the default button";
  EXPECT_TRUE(s.shown[0].dismissable);
  EXPECT_EQ(s.banner->notificationBackground.Get()->Color(), kRed);
  EXPECT_FLOAT_EQ(s.ContentY(), Notification::kHiddenY) << "starts above the screen";
  EXPECT_TRUE(s.banner->ReferenceHandler()->iconObject.Get()->ActiveSelf());

  // Halfway through the slide the banner lies strictly between its hidden position and its resting
  // place at 0.
  s.Wait(0.25);
  EXPECT_GT(s.ContentY(), 0.0f);
  EXPECT_LT(s.ContentY(), Notification::kHiddenY);
  EXPECT_EQ(s.log, (std::vector<std::string>{"shown No internet"})) << "not in before the slide ends";
  s.Wait(0.3);
  EXPECT_FLOAT_EQ(s.ContentY(), 0.0f);
  EXPECT_EQ(s.log.back(), "in");

  s.banner->TouchToDismiss();
  // Two touches in a row must leave one "touch" and one "out" in the log. "out" is reported when
  // the slide-out begins, whereas the callback runs at its end.
  s.banner->TouchToDismiss();
  EXPECT_EQ(s.log, (std::vector<std::string>{"shown No internet", "in", "touch", "out"})) << "a second touch does nothing";
  EXPECT_EQ(dismissed, 0) << "the callback waits for the slide-out";
  EXPECT_TRUE(s.ContentShown());
  // This is past the end of the slide but within the quarter second that follows it, so the
  // content is gone while the banner still counts as active.
  s.Wait(0.55);
  EXPECT_EQ(dismissed, 1);
  EXPECT_FLOAT_EQ(s.ContentY(), Notification::kHiddenY);
  EXPECT_FALSE(s.ContentShown());
  EXPECT_TRUE(s.banner->currentlyActive) << "closing: active for a quarter second more";
  s.Wait(0.3);
  EXPECT_FALSE(s.banner->currentlyActive);
  EXPECT_EQ(s.log.back(), "closed");
  EXPECT_EQ(dismissed, 1);
}

TEST(Notification, ATouchDoesNothingUnlessTheRequestIsDismissableByTouch) {
  struct Case {
    const char* label;
    std::function<void(NotificationScene&)> show;
  };
  // The two window forms take no dismissable flag, so these rows show that requests with buttons
  // made that way cannot be touched away.
  const std::vector<Case> cases = {
      {"dismiss form, not dismissable",
       [](NotificationScene& s) { s.banner->Show("T", "M", kBlue, false, [] {}, Icon::None, false); }},
      {"one button, through the window",
       [](NotificationScene& s) { s.Window().ShowWithButtons({"T", "M", "Info"}, {PromptButton("Button.Yes")}); }},
      {"button array, through the window",
       [](NotificationScene& s) {
         s.Window().ShowWithButtons({"T", "M", "Info"}, {PromptButton("Button.Yes"), PromptButton("Button.No")});
       }},
  };
  for (const Case& c : cases) {
    NotificationScene s;
    c.show(s);
    // The banner is fully in before the touch, so the touch is not ignored merely because of a
    // running slide. The second wait would be long enough for a slide-out to finish.
    s.Wait(0.6);
    s.banner->TouchToDismiss();
    s.Wait(0.6);
    // The request id is 0 when nothing is shown, so any other value means the request is still up.
    EXPECT_NE(s.banner->CurrentRequest(), 0u) << c.label;
    EXPECT_FALSE(s.banner->IsDismissing()) << c.label;
    EXPECT_FLOAT_EQ(s.ContentY(), 0.0f) << c.label;
  }
}

TEST(Notification, ButtonFormsTintTheirLabelsAndAPressRunsTheActionOnceThenSlidesOut) {
  struct Case {
    const char* label;
    bool array;
    std::vector<glm::vec4> tints;  // slot 0, slot 1
  };
  // A grey that no request uses, set on both labels before the show, tells a slot that was left
  // alone from one that was tinted. The single button fills slot 0 only.
  const glm::vec4 untouched{0.5f, 0.5f, 0.5f, 1.0f};
  const std::vector<Case> cases = {
      {"one button", false, {kRed, untouched}},
      {"array", true, {kRed, kRed}},
  };
  for (const Case& c : cases) {
    NotificationScene s;
    for (std::size_t i = 0; i < 2; ++i) s.Label(i)->SetColor(untouched);
    int yes = 0;
    int no = 0;
    // The two branches call different overloads, one taking a list of buttons and one a single
    // button; from here on both must behave the same.
    if (c.array)
      s.banner->Show("T", "M", std::vector<PromptButton>{PromptButton("Button.Yes", [&] { ++yes; }),
                                                         PromptButton("Button.No", [&] { ++no; })},
                     kRed, false, Icon::None, false);
    else
      s.banner->Show("T", "M", PromptButton("Button.Yes", [&] { ++yes; }), kRed, false, Icon::None, false);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(s.Label(i)->Color(), c.tints[i]) << c.label << " slot " << i;
    ASSERT_EQ(s.shown.size(), 1u);
    const std::vector<std::string> labels =
        c.array ? std::vector<std::string>{"Yes", "No"} : std::vector<std::string>{"Yes"};
    EXPECT_EQ(s.shown[0].buttons, labels) << c.label;
    EXPECT_FALSE(s.shown[0].dismissable);

    s.Wait(0.6);
    // A button is pressed by the label on screen, "Yes", and not by its term "Button.Yes". The
    // result tells whether the press was accepted.
    ASSERT_TRUE(s.banner->PressButton("Yes")) << c.label;
    EXPECT_EQ(yes, 1);
    EXPECT_TRUE(s.banner->IsDismissing());
    EXPECT_FALSE(s.banner->PressButton("Yes")) << c.label << ": no second click while it slides out";
    EXPECT_FALSE(s.banner->PressButton("No"));
    s.Wait(0.6);
    EXPECT_EQ(yes, 1) << c.label;
    // In the array form the other button's action must not run along with the pressed one's.
    EXPECT_EQ(no, 0) << c.label;
    EXPECT_FALSE(s.ContentShown()) << c.label;
    EXPECT_EQ(s.log.back(), "out") << c.label;
  }
}

TEST(Notification, ASecondRequestWaitsAndShowsWhenTheFirstHasSlidOutEachRunningOnlyItsOwnCallback) {
  NotificationScene s;
  std::vector<std::string> callbacks;
  s.Dismissable("first", [&] { callbacks.push_back("first"); });
  s.Dismissable("second", [&] { callbacks.push_back("second"); });
  // The first request is shown at once and does not count as queued, so the queue holds just the
  // second.
  EXPECT_EQ(s.banner->promptQueue.size(), 1u);
  ASSERT_EQ(s.shown.size(), 1u);
  s.Wait(0.6);

  s.banner->TouchToDismiss();
  // The slide-out is still running 0.45 s after the touch and over at 0.55 s. The second request
  // shows by then, so a waiting request is not held back for the quarter second that an idle close
  // takes.
  s.Wait(0.45);
  EXPECT_EQ(s.shown.size(), 1u) << "the second waits for the slide-out";
  s.Wait(0.1);
  ASSERT_EQ(s.shown.size(), 2u);
  EXPECT_EQ(s.shown[1].title, "second");
  EXPECT_EQ(callbacks, (std::vector<std::string>{"first"})) << "the second's callback is neither run nor lost";
  // Whether a touch may dismiss belongs to the request on screen, so it has to be set again for
  // the second one.
  EXPECT_TRUE(s.banner->canBeDismissedByClick());
  s.Wait(0.6);
  EXPECT_FLOAT_EQ(s.ContentY(), 0.0f);

  s.banner->TouchToDismiss();
  s.Wait(0.6);
  EXPECT_EQ(callbacks, (std::vector<std::string>{"first", "second"}));
}

TEST(Notification, AnAutomaticHideClosesItsOwnRequestWithoutItsCallbackAndNeverALaterOne) {
  NotificationScene s;
  std::vector<std::string> callbacks;
  // As the composition root asks: the first hides itself after 3 s.
  s.Window().ShowDismissable({"first", "", "Info", Icon::None, false, 3.0f}, [&] { callbacks.push_back("first"); });
  s.Wait(1.0);
  s.banner->TouchToDismiss();  // the visitor is quicker than the timer
  // The first is still sliding out at this moment, so the second is queued and shows once the
  // slide is over.
  s.Window().ShowDismissable({"second", "", "Info"}, [&] { callbacks.push_back("second"); });
  s.Wait(1.0);
  ASSERT_EQ(s.shown.size(), 2u);
  EXPECT_EQ(callbacks, (std::vector<std::string>{"first"}));

  // The first was shown at 0 s and its timer would fire at 3 s. This wait runs from 2 s to 5 s, so
  // a timer that closed whatever is on screen would take the second with it.
  s.Wait(3.0);  // well past the first request's 3 s
  EXPECT_EQ(s.banner->CurrentRequest(), s.shown[1].id) << "the first's timer left the second on screen";
  EXPECT_FALSE(s.banner->IsDismissing());
  s.banner->TouchToDismiss();
  s.Wait(0.6);
  EXPECT_EQ(callbacks, (std::vector<std::string>{"first", "second"})) << "and left it its callback";

  // The third request must be shown immediately, so that its two seconds count from the call and
  // the waits of 1.9 s and 2.1 s lie on either side of the end.
  s.Wait(0.5);  // the window is idle again

  // Untouched, a timed request slides out on its own and runs no callback.
  s.Window().ShowDismissable({"third", "", "Info", Icon::None, false, 2.0f}, [&] { callbacks.push_back("third"); });
  s.Wait(1.9);
  EXPECT_FALSE(s.banner->IsDismissing());
  s.Wait(0.2);
  EXPECT_TRUE(s.banner->IsDismissing());
  EXPECT_EQ(s.log.back(), "out");
  s.Wait(1.0);
  EXPECT_FALSE(s.ContentShown());
  // "third" is missing on purpose: unlike a touch, a timer closes the banner without running the
  // callback.
  EXPECT_EQ(callbacks, (std::vector<std::string>{"first", "second"}));
}

TEST(Notification, AHideTimerCountsFromWhenItsRequestIsShownNotWhileItWaits) {
  NotificationScene s;
  s.Dismissable("first", {});
  // This request is made at 0 s but shows only at about 2.0 s. Counted from the request, its two
  // seconds would be over just as it appears.
  s.Dismissable("timed", {}, 2.0f);
  s.Wait(1.5);
  EXPECT_EQ(s.shown.size(), 1u);
  s.banner->TouchToDismiss();
  s.Wait(0.6);  // the timed one shows at about 2.0 s
  ASSERT_EQ(s.shown.size(), 2u);
  // The clock is at about 3.9 s, some 1.9 s after the request showed. The next 0.3 s take it past
  // two seconds.
  s.Wait(1.8);
  EXPECT_EQ(s.banner->CurrentRequest(), s.shown[1].id);
  EXPECT_FALSE(s.banner->IsDismissing()) << "two seconds have not passed since it showed";
  s.Wait(0.3);
  EXPECT_TRUE(s.banner->IsDismissing());
}

TEST(Notification, AnARChangeOrAFocusLossItAskedForDropsTheWaitingRequestsAndClosesTheShownOne) {
  struct Case {
    const char* label;
    bool closeOnLostFocus;
    // Each cause acts on a scene that has one request fully shown and two waiting. The AR row
    // leaves the focus flag off, so an AR change closes the banner whatever that flag says.
    std::function<void(NotificationScene&)> cause;
    bool closes;
  };
  const std::vector<Case> cases = {
      {"AR switched on", false, [](NotificationScene& s) { s.ar->Switch(true); }, true},
      {"focus lost, asked for", true, [](NotificationScene& s) { s.world.SetFocus(false); }, true},
      {"focus lost, not asked for", false, [](NotificationScene& s) { s.world.SetFocus(false); }, false},
  };
  for (const Case& c : cases) {
    NotificationScene s;
    int dismissed = 0;
    s.banner->Show("shown", "", kBlue, true, [&] { ++dismissed; }, Icon::None, c.closeOnLostFocus);
    s.Dismissable("waiting 1", {});
    s.Dismissable("waiting 2", {});
    s.Wait(0.6);
    c.cause(s);
    // Long enough for the slide-out and the close, and also for a waiting request to appear if it
    // had not been dropped.
    s.Wait(2.0);
    if (c.closes) {
      EXPECT_EQ(s.shown.size(), 1u) << c.label << ": the waiting requests are dropped";
      EXPECT_FALSE(s.banner->currentlyActive) << c.label;
      // The shown request's callback does run on a reset, which sets this way of closing apart
      // from the hide timer.
      EXPECT_EQ(dismissed, 1) << c.label << ": a reset keeps the callback";
      // The entries before it are "shown shown" and "in", so the close comes third.
      EXPECT_EQ(s.log[2], "hide") << c.label;
    } else {
      EXPECT_EQ(s.banner->CurrentRequest(), s.shown[0].id) << c.label;
      // Without the flag a focus loss changes nothing: the same request is up and both others
      // still wait.
      EXPECT_EQ(s.banner->promptQueue.size(), 2u) << c.label;
    }
  }
}

TEST(Notification, AResetDuringTheSlideInNeverReportsTheBannerAsIn) {
  NotificationScene s;
  s.Dismissable("quick", {});
  s.Wait(0.2);
  s.Window().ResetPrompt();
  // The second reset finds the banner already closing and must not add another "hide" or "out".
  s.Window().ResetPrompt();
  s.Wait(1.0);
  // The reset comes at 0.2 s, before the slide-in ends. "in" must not turn up later from the slide
  // that was cut short, while "out" and "closed" still follow.
  EXPECT_EQ(s.log, (std::vector<std::string>{"shown quick", "hide", "out", "closed"}));
  EXPECT_FLOAT_EQ(s.ContentY(), Notification::kHiddenY);
}

TEST(Notification, ALanguageChangeSetsTheTextsAgainWithoutANewSlideOrShowReport) {
  NotificationScene s;
  s.banner->Show("Notification.Title", "", PromptButton("Button.Yes"), kRed, false, Icon::None, false);
  s.Wait(0.6);
  s.terms->table["Notification.Title"] = "Kein Internet";
  s.terms->table["Button.Yes"] = "Ja";
  // Changing the table alone does not touch the banner; this call makes it resolve its terms
  // again.
  Platform::Localization::LocalizationManager::Of(s.world).LocalizeAll();
  EXPECT_EQ(s.banner->ShownTitle(), "Kein Internet");
  EXPECT_EQ(s.banner->ShownButtonLabels(), (std::vector<std::string>{"Ja"}));
  EXPECT_EQ(s.Label(0)->Color(), kRed) << "the label keeps its tint";
  EXPECT_FLOAT_EQ(s.ContentY(), 0.0f);
  EXPECT_EQ(s.shown.size(), 1u);
  EXPECT_EQ(s.log, (std::vector<std::string>{"shown No internet", "in"}));
  // Presses are matched against the label now shown, so the new word works after the change.
  EXPECT_TRUE(s.banner->PressButton("Ja"));
}

TEST(Notification, TheWindowResolvesTheRequestsThemeColourByName) {
  NotificationScene s;
  // The lookup returns no value for an unknown name, and the banner then uses its fallback colour.
  s.banner->themeColor = [](std::string_view name) -> std::optional<glm::vec4> {
    if (name == "NotificationInfoColor") return kRed;
    return std::nullopt;
  };
  s.Window().ShowDismissable({"a", "", "NotificationInfoColor"}, {});
  EXPECT_EQ(s.banner->notificationBackground.Get()->Color(), kRed);
  s.banner->TouchToDismiss();
  s.Window().ShowDismissable({"b", "", "NoSuchColor"}, {});
  // The second request waits for the first to slide out, so its colour can be read only after
  // this.
  s.Wait(1.0);
  EXPECT_EQ(s.banner->notificationBackground.Get()->Color(), Notification::kFallbackBackgroundColor);
}

TEST(Notification, DisablingTheBannerWhileItSlidesOutStillFinishesTheCloseSoLaterRequestsShow) {
  NotificationScene s;
  int dismissed = 0;
  s.Dismissable("first", [&] { ++dismissed; });
  s.Wait(0.6);
  s.banner->TouchToDismiss();
  // Disabling cuts the running slide short. No time passes before the next checks, so the callback
  // and the clearing of the request must happen within this call.
  s.banner->SetEnabled(false);
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(s.banner->CurrentRequest(), 0u);
  s.banner->SetEnabled(true);
  s.Wait(0.5);
  s.Dismissable("second", {});
  // No time is run after the request, so it has to be shown at once; a banner that still thought
  // it was closing would have queued it.
  ASSERT_EQ(s.shown.size(), 2u) << "the window did not stay busy for ever";
  EXPECT_EQ(s.shown[1].title, "second");
}

}  // namespace
}  // namespace Mirvel::UI
