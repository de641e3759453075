/*
 * Drives the prompt popup the way a visitor and the app would: a test sends requests through Show
 * or ShowRequest, presses buttons by their visible label or slot, and reads back the texts on
 * screen. PopupScene gives each popup a world of its own with fake terms and a fake AR switch, and
 * it counts the two window events. Time passes through Wait, which matters because a click that
 * leaves nothing queued starts a close of about a quarter second. Requests sent with Show during
 * that close are held back, so the tests either wait it out or stop inside it on purpose.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/FakeTerms.h"
#include "../ui/UiTestSupport.h"
#include "engine/Canvas.h"
#include "engine/Dropdown.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/LayoutElement.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/Texture2D.h"
#include "frame/AppStatus.h"
#include "frame/ITermTranslator.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/DatePicker.h"
#include "ui/IconRepository.h"
#include "ui/PopupWindow.h"
#include "ui/PromptWindowReferenceHandler.h"

namespace Mirvel::UI {
namespace {

using General::Icon;
using General::PromptButton;
using std::chrono::year_month_day;

using Terms = Mirvel::Testing::FakeTerms;

// The scene's popup on its own canvas, with terms, an AR switch and a
// record of the window's two events.
struct PopupScene : Testing::UiScene {
  // These pointers refer to components on nodes of the scene's world; the fixture does not delete
  // them, and they must not be used after the scene is gone.
  Terms* terms = nullptr;
  Testing::FakeAR* ar = nullptr;
  Engine::Canvas* popupCanvas = nullptr;
  PopupWindow* popup = nullptr;
  // Counts OnPromptClosed, which marks the window going idle, not the answer to a single prompt:
  // three prompts in a row raise it by one.
  int closed = 0;
  std::vector<std::string> shown;  // the title on screen at each OnBecameVisible

  // Registers the translator and the AR switch before the popup is added, so both are in place
  // whenever the popup asks for them.
  PopupScene() {
    terms = world.CreateNode("Terms")->AddComponent<Terms>();
    terms->table = {{"Button.OK", "OK"}, {"Popup.Title", "Hello"}, {"Popup.Message", "Welcome"},
                    {"Button.Yes", "Yes"}, {"Button.No", "No"}};
    General::ITermTranslator::Register(world, terms->Weak<General::ITermTranslator>());
    ar = world.CreateNode("AR")->AddComponent<Testing::FakeAR>();
    General::IARSwitch::Register(world, ar->Weak<General::IARSwitch>());
    Engine::Node* canvasNode = world.CreateNode("PopUpCanvas");
    popupCanvas = canvasNode->AddComponent<Engine::Canvas>();
    // 100 is the resting sort order; the canvas test expects to find it again after each close.
    popupCanvas->SetSortOrder(100);
    Engine::Node* node = world.CreateNode("GenericPopup", canvasNode);
    node->AddComponent<Engine::RectTransform>();
    popup = node->AddComponent<PopupWindow>();
    // Both handlers capture this, so a scene has to stay where it was built. The tests keep it as
    // a local and capture it by reference.
    popup->Own(popup->OnPromptClosed.Subscribe([this] { ++closed; }));
    popup->Own(popup->OnBecameVisible.Subscribe([this] { shown.push_back(popup->ShownTitle()); }));
  }

  PromptWindowReferenceHandler& Parts() { return *popup->ReferenceHandler(); }
  // A missing part counts as hidden, and a part that is itself active still counts as hidden when
  // a parent node is inactive.
  bool FieldShown(Engine::Component* part) { return part && part->GetNode().ActiveInHierarchy(); }
  // Shows a prompt with one OK button, no message and no icon. The nullptr as last argument
  // selects the form that takes a picture, since nullptr does not convert implicitly to the bool
  // of the other form.
  void ShowPlain(const std::string& title, std::function<void()> onClick = {}) {
    popup->Show(title, "", std::vector<PromptButton>{PromptButton("Button.OK", std::move(onClick))}, Icon::None,
                nullptr);
  }
  void Wait(double seconds) { world.RunFor(seconds, Testing::kFrame); }
};

// Three requests go in before any click: the first is on screen, so the queue holds the other two,
// and each click takes one from it. Only the click that finds the queue empty starts the close.
TEST(PopupWindow, RequestsInARowShowOneAfterAnotherAndTheWindowClosesOnce) {
  PopupScene s;
  s.ShowPlain("first");
  s.ShowPlain("second");
  s.ShowPlain("third");
  EXPECT_EQ(s.popup->ShownTitle(), "first");
  EXPECT_EQ(s.popup->promptQueue.size(), 2u);
  EXPECT_EQ(s.shown, (std::vector<std::string>{"first"})) << "queued requests are not visible yet";

  ASSERT_TRUE(s.popup->PressButton("OK"));
  EXPECT_EQ(s.popup->ShownTitle(), "second") << "a click shows the next request at once";
  ASSERT_TRUE(s.popup->PressButton("OK"));
  EXPECT_EQ(s.popup->ShownTitle(), "third");
  // One second is far longer than a close, so a deactivation wrongly started by one of the two
  // earlier clicks would have struck by now.
  s.Wait(1.0);
  EXPECT_TRUE(s.popup->currentlyActive) << "a shown request keeps the window active";
  EXPECT_EQ(s.closed, 0);

  ASSERT_TRUE(s.popup->PressButton("OK"));
  EXPECT_EQ(s.popup->ShownTitle(), "");
  EXPECT_TRUE(s.popup->currentlyActive) << "closing: still active for a quarter second";
  // The two waits bracket the end of the close: 0.2 s is still before the quarter second, 0.2 +
  // 0.1 = 0.3 s is past it. Steps much nearer to 0.25 s would make the result hang on the frame
  // length.
  s.Wait(0.2);
  EXPECT_TRUE(s.popup->currentlyActive);
  s.Wait(0.1);
  EXPECT_FALSE(s.popup->currentlyActive);
  EXPECT_EQ(s.closed, 1);
  EXPECT_EQ(s.shown, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(s.popup->ShownCount(), 3u);
  EXPECT_FALSE(s.popup->isVisible);
}

// A request that arrives after a click closed the popup, within its close,
// used to wait until some later show (and the picture form then dropped it).
TEST(PopupWindow, RequestArrivingWhileClosingShowsWhenTheCloseEnds) {
  PopupScene s;
  s.ShowPlain("first");
  ASSERT_TRUE(s.popup->PressButton("OK"));
  // Stops inside the close, so the next request arrives while the window is still active but shows
  // nothing.
  s.Wait(0.1);
  s.ShowPlain("late");
  EXPECT_EQ(s.popup->ShownTitle(), "") << "it waits while the window is closing";
  // 0.1 + 0.2 = 0.3 s since the click, so the close has ended and the waiting request takes over
  // the window instead of letting it go idle.
  s.Wait(0.2);
  EXPECT_EQ(s.popup->ShownTitle(), "late");
  EXPECT_EQ(s.shown, (std::vector<std::string>{"first", "late"}));
  EXPECT_EQ(s.closed, 0) << "the window never went idle in between";
  ASSERT_TRUE(s.popup->PressButton("OK"));
  s.Wait(0.3);
  EXPECT_EQ(s.closed, 1);
  EXPECT_TRUE(s.popup->promptQueue.empty());
}

TEST(PopupWindow, NewShowWithinTheCloseKeepsTheWindowActive) {
  PopupScene s;
  s.ShowPlain("first");
  ASSERT_TRUE(s.popup->PressButton("OK"));
  // Lets the first close run out, which raises closed to 1. The last check expects that same 1, so
  // the chooser and its follow-up must add nothing.
  s.Wait(0.3);
  ASSERT_FALSE(s.popup->currentlyActive);
  // A callback that asks for the next popup: queued during the click, shown by the close.
  s.ShowPlain("chooser", [&] { s.ShowPlain("follow-up"); });
  ASSERT_TRUE(s.popup->PressButton("OK"));
  EXPECT_EQ(s.popup->ShownTitle(), "follow-up");
  // Twice the length of a close: a deactivation left pending by the chooser's click would have hit
  // the follow-up within this time.
  s.Wait(0.5);
  EXPECT_TRUE(s.popup->currentlyActive) << "the follow-up cancelled the deactivation";
  EXPECT_EQ(s.closed, 1);
}

// Runs once for switching on and once for switching off, as either direction has to clear the
// popup.
TEST(PopupWindow, SwitchingARClosesThePopupAndDropsWaitingRequests) {
  for (bool on : {true, false}) {
    PopupScene s;
    // Starts from the opposite state, so the call to Switch is a real change in both passes.
    s.ar->enabled = !on;
    s.ShowPlain("first");
    s.ShowPlain("second");
    s.ShowPlain("third");
    s.ar->Switch(on);
    EXPECT_EQ(s.popup->ShownTitle(), "") << on;
    // Outlasts the close, the moment at which a request still in the queue would come up. The
    // later count of one shown title proves that none did.
    s.Wait(1.0);
    EXPECT_EQ(s.popup->ShownTitle(), "") << "neither waiting request shows";
    EXPECT_FALSE(s.popup->currentlyActive);
    EXPECT_EQ(s.shown.size(), 1u);
    EXPECT_EQ(s.closed, 1);
  }
}

// The last argument of Show says whether the prompt closes on lost focus. The request behind it
// follows the shown prompt: it is dropped when that one closes and stays queued when that one
// stays.
TEST(PopupWindow, LosingFocusClosesOnlyPromptsThatAskForIt) {
  for (bool closeOnLostFocus : {true, false}) {
    PopupScene s;
    s.popup->Show("Popup.Title", "Popup.Message", PromptButton("Button.OK"), Icon::None, closeOnLostFocus);
    s.ShowPlain("waiting");
    s.world.SetFocus(false);
    EXPECT_EQ(s.popup->ShownTitle(), closeOnLostFocus ? "" : "Hello");
    EXPECT_EQ(s.popup->promptQueue.size(), closeOnLostFocus ? 0u : 1u);
  }
}

TEST(Prompt, TextsShowAtMost500CodePoints) {
  const std::string ascii600(600, 'x');
  // 499 letters, é and three more letters make 503 code points in 504 bytes. The cut keeps 499 + 1
  // = 500 code points, which are 501 bytes; a cut at 500 bytes would split the é and leave invalid
  // UTF-8.
  const std::string accented = std::string(499, 'a') + "\xC3\xA9" + "bcd";  // é is 2 bytes
  struct Case {
    std::string text, shown;
  } const cases[] = {
      {ascii600, std::string(500, 'x')},
      {std::string(500, 'y'), std::string(500, 'y')},
      {accented, std::string(499, 'a') + "\xC3\xA9"},
      {"short", "short"},
  };
  for (const Case& c : cases) {
    PopupScene s;
    s.popup->Show("Popup.Title", c.text, PromptButton("Button.OK"), Icon::None, false);
    EXPECT_EQ(s.popup->ShownMessage(), c.shown) << c.text.size();
  }
  PopupScene s;
  // The term's name is short and its translation has 600 characters, so the limit has to be
  // applied after the lookup, not to the text that was passed in.
  s.terms->table["Long.Term"] = ascii600;
  s.popup->Show("Long.Term", "", PromptButton("Button.OK"), Icon::None, false);
  EXPECT_EQ(s.popup->ShownTitle().size(), 500u) << "the cut applies to translations too";
  EXPECT_FALSE(s.Parts().messageText->GetNode().ActiveSelf()) << "an empty message hides its text";
}

// Title, message and button label go through the same lookup. Because a text without an entry
// stands for itself, callers may pass plain sentences where a term is expected, and many tests
// here do so with titles such as "t".
TEST(Prompt, TermsShowTheirTranslationElseTheTextItself) {
  PopupScene s;
  s.popup->Show("Popup.Title", "No.Such.Term", PromptButton("Button.Yes"), Icon::None, false);
  EXPECT_EQ(s.popup->ShownTitle(), "Hello");
  EXPECT_EQ(s.popup->ShownMessage(), "No.Such.Term");
  EXPECT_EQ(s.popup->ShownButtonLabels(), (std::vector<std::string>{"Yes"}));
}

TEST(Prompt, WithoutButtonsOneOkButtonRunsTheCallbackThenCloses) {
  PopupScene s;
  std::vector<std::string> log;
  // This form takes a bare callback in place of a button. The callback notes whether the title is
  // still on screen, which tells if it ran before or after the close.
  s.popup->Show("Popup.Title", "Popup.Message",
                [&] { log.push_back(s.popup->ShownTitle().empty() ? "callback after close" : "callback"); },
                Icon::None, false);
  EXPECT_EQ(s.popup->ShownButtonLabels(), (std::vector<std::string>{"OK"}));
  ASSERT_TRUE(s.popup->PressButton("OK"));
  EXPECT_EQ(log, (std::vector<std::string>{"callback"}));
  EXPECT_EQ(s.popup->ShownTitle(), "");
  // An empty button array gets the same button instead of no way out.
  s.Wait(0.5);
  // The wait above has let the earlier close finish; without it this request would still be queued
  // and no label could be read yet.
  s.popup->Show("Popup.Title", "", std::vector<PromptButton>{}, Icon::None, nullptr);
  EXPECT_EQ(s.popup->ShownButtonLabels(), (std::vector<std::string>{"OK"}));
}

// Walks one window through its button forms in turn. The constructor arguments of PromptButton
// choose the field, and the shared log shows at the end that each callback ran once and in order.
TEST(Prompt, EachButtonFormBringsUpItsFieldAndPassesItsValue) {
  PopupScene s;
  std::vector<std::string> log;
  auto& parts = s.Parts();
  // The same field objects serve one prompt after another, the input field both for text and for
  // numbers. So each prompt must set up its field afresh and leave nothing behind for the next.
  Engine::InputField& input = *parts.inputField;
  DatePicker& picker = *parts.datePickerField;
  Engine::Dropdown& dropdown = *parts.dropdownField;

  // Label and click.
  s.popup->Show("t", "", PromptButton("Button.Yes", [&] { log.push_back("clicked"); }), Icon::None, false);
  EXPECT_FALSE(s.FieldShown(&input));
  ASSERT_TRUE(s.popup->PressButton("Yes"));
  // Label only (it waits for the close of the first).
  s.popup->Show("t", "", PromptButton("Button.No"), Icon::None, false);
  s.Wait(0.3);
  ASSERT_TRUE(s.popup->PressButton("No"));
  // The log has not grown: a button with a label alone runs nothing, yet its click still closes
  // the prompt.
  EXPECT_EQ(log, (std::vector<std::string>{"clicked"}));
  EXPECT_EQ(s.popup->ShownTitle(), "");

  // Text field: preset, tall enough, its text passed.
  s.Wait(0.5);
  s.popup->Show("t", "", std::vector<PromptButton>{PromptButton(
                             "Button.OK", [&](const std::string& text) { log.push_back("text " + text); },
                             "preset", 120.0f)},
                Icon::None, false);
  EXPECT_TRUE(s.FieldShown(&input));
  EXPECT_EQ(input.GetText(), "preset");
  EXPECT_EQ(input.ContentType(), Engine::InputContentType::Standard);
  // 120 is the last constructor argument of the button, handed on as the least height of the
  // field.
  EXPECT_EQ(input.GetNode().GetComponent<Engine::LayoutElement>()->MinHeight(), 120.0f);
  input.SetText("typed");
  ASSERT_TRUE(s.popup->PressButton("OK"));

  // Number field.
  s.popup->Show("t", "", std::vector<PromptButton>{PromptButton(
                             "Button.OK", [&](int n) { log.push_back("int " + std::to_string(n)); }, 80.0f)},
                Icon::None, false);
  s.Wait(0.3);  // shown when the previous close ends
  EXPECT_TRUE(s.FieldShown(&input));
  EXPECT_EQ(input.GetText(), "") << "nothing typed into an earlier prompt is carried over";
  EXPECT_EQ(input.ContentType(), Engine::InputContentType::IntegerNumber);
  // A leading minus is part of a valid entry; the callback gets the parsed int -42, not the text.
  input.SetText("-42");
  ASSERT_TRUE(s.popup->PressButton("OK"));
  EXPECT_FALSE(s.FieldShown(&input));
  EXPECT_EQ(input.ContentType(), Engine::InputContentType::Standard) << "the close resets the field";

  // Date picker.
  s.popup->Show("t", "", std::vector<PromptButton>{PromptButton("Button.OK", [&](year_month_day d) {
                  // Casting to plain numbers leaves out leading zeros, so February is logged as 2
                  // and the entry reads "date 2024-2-29".
                  log.push_back("date " + std::to_string(static_cast<int>(d.year())) + "-" +
                                std::to_string(static_cast<unsigned>(d.month())) + "-" +
                                std::to_string(static_cast<unsigned>(d.day())));
                })},
                Icon::None, false);
  s.Wait(0.3);  // shown when the previous close ends
  EXPECT_TRUE(s.FieldShown(&picker));
  // The month dropdown counts from zero, so 1 is February. Together with 29 and 2024, a leap year,
  // this is a valid date that most other years would refuse.
  picker.monthDropdown->SetValue(1);
  picker.dayInput->SetText("29");
  picker.yearInput->SetText("2024");
  ASSERT_TRUE(s.popup->PressButton("OK"));
  EXPECT_FALSE(s.FieldShown(&picker));

  // Dropdown.
  s.popup->Show("t", "",
                std::vector<PromptButton>{PromptButton(
                    "Button.OK", [&](int i) { log.push_back("choice " + std::to_string(i)); },
                    std::vector<Engine::DropdownOption>{{"red", nullptr}, {"green", nullptr}, {"blue", nullptr}})},
                Icon::None, false);
  s.Wait(0.3);  // shown when the previous close ends
  EXPECT_TRUE(s.FieldShown(&dropdown));
  ASSERT_EQ(dropdown.Options().size(), 3u);
  // The callback gets the index, counted from zero: 2 is "blue". The number form also takes an int
  // callback; the list of options instead of a height is what makes this one a dropdown.
  dropdown.SetValue(2);
  ASSERT_TRUE(s.popup->PressButton("OK"));
  EXPECT_FALSE(s.FieldShown(&dropdown));

  EXPECT_EQ(log, (std::vector<std::string>{"clicked", "text typed", "int -42", "date 2024-2-29", "choice 2"}));
}

TEST(Prompt, ButtonsOfAnArrayRunTheirOwnCallbacksAndExtraEntriesAreNotShown) {
  PopupScene s;
  std::vector<std::string> log;
  std::vector<PromptButton> buttons;
  // The loop variable is captured by value, so each callback keeps its own letter; a reference to
  // it would be dangling once the loop is over. The letters have no translation and serve as
  // labels themselves.
  for (const char* name : {"a", "b", "c", "d"})
    buttons.emplace_back(name, [&log, name] { log.push_back(name); });
  s.popup->Show("t", "", std::move(buttons), Icon::None, false);
  EXPECT_EQ(s.popup->ShownButtonLabels(), (std::vector<std::string>{"a", "b", "c"})) << "three slots";
  // Press takes the slot number from zero, so 1 is "b". After this click the prompt is closed and
  // slot 0 has nothing left to press.
  ASSERT_TRUE(s.popup->Press(1));
  EXPECT_EQ(log, (std::vector<std::string>{"b"}));
  EXPECT_FALSE(s.popup->Press(0)) << "closed";
}

// Each case enters something that cannot be turned into a value, clicks, corrects the entry and
// clicks again. The prompt must survive the first click and close on the second.
TEST(Prompt, ABadNumberOrDateRunsNothingAndKeepsThePromptOpen) {
  // The pointers of the other kind of entry stay null; the date flag decides which ones are read,
  // so a new case must fill in those of its kind.
  struct Case {
    const char* name;
    bool date;
    const char *number, *day, *year;
    int month;  // dropdown index
  } const cases[] = {
      {"empty number", false, "", nullptr, nullptr, 0},
      {"lone minus", false, "-", nullptr, nullptr, 0},
      {"too large", false, "99999999999", nullptr, nullptr, 0},
      {"31 April", true, nullptr, "31", "2024", 3},
      {"29 February 2023", true, nullptr, "29", "2023", 1},
      {"empty day", true, nullptr, "", "2024", 0},
      {"day 0", true, nullptr, "0", "2024", 0},
      {"empty year", true, nullptr, "1", "", 0},
  };
  for (const Case& c : cases) {
    PopupScene s;
    int calls = 0;
    auto& parts = s.Parts();
    PromptButton button = c.date ? PromptButton("Button.OK", [&](year_month_day) { ++calls; })
                                 : PromptButton("Button.OK", [&](int) { ++calls; }, 0.0f);
    // With both callbacks set, a refused entry must hold back two calls, not just the one that
    // needs the value. That is why calls goes from 0 straight to 2 after the correction.
    button.onClickCallback = [&] { ++calls; };  // no callback at all runs for that click
    s.popup->Show("t", "", std::vector<PromptButton>{button}, Icon::None, false);
    if (c.date) {
      parts.datePickerField->monthDropdown->SetValue(c.month);
      parts.datePickerField->dayInput->SetText(c.day);
      parts.datePickerField->yearInput->SetText(c.year);
    } else {
      parts.inputField->SetText(c.number);
    }
    // True means that a button with this label was found and pressed, not that the answer was
    // accepted.
    EXPECT_TRUE(s.popup->PressButton("OK")) << c.name;
    EXPECT_EQ(calls, 0) << c.name;
    EXPECT_EQ(s.popup->ShownButtonLabels(), (std::vector<std::string>{"OK"})) << c.name << ": still open";
    // The user corrects the entry.
    if (c.date) {
      // The month keeps its setting, as day 1 exists in each of them: the "31 April" case becomes
      // 1 April 2024.
      parts.datePickerField->dayInput->SetText("1");
      parts.datePickerField->yearInput->SetText("2024");
    } else {
      parts.inputField->SetText("7");
    }
    EXPECT_TRUE(s.popup->PressButton("OK"));
    EXPECT_EQ(calls, 2) << c.name << ": click and value callbacks";
    EXPECT_EQ(s.popup->ShownTitle(), "") << c.name;
  }
}

TEST(Prompt, ALanguageChangeSetsTheTextsAgainAndTheCallbackStillRunsOnce) {
  PopupScene s;
  int calls = 0;
  s.popup->Show("Popup.Title", "Popup.Message", PromptButton("Button.Yes", [&] { ++calls; }), Icon::None, false);
  // Replaces the whole table, so terms that are not listed here, such as "Button.OK", now show as
  // their own names.
  s.terms->table = {{"Popup.Title", "Hallo"}, {"Popup.Message", "Willkommen"}, {"Button.Yes", "Ja"}};
  auto& localization = Platform::Localization::LocalizationManager::Of(s.world);
  localization.LocalizeAll();
  // Relabelling twice would reveal a click handler that is added again each time: calls would then
  // end above 1.
  localization.LocalizeAll();
  EXPECT_EQ(s.popup->ShownTitle(), "Hallo");
  EXPECT_EQ(s.popup->ShownMessage(), "Willkommen");
  // The old label is gone from the screen, so it no longer finds the button.
  EXPECT_FALSE(s.popup->PressButton("Yes"));
  ASSERT_TRUE(s.popup->PressButton("Ja"));
  EXPECT_EQ(calls, 1);
  // A closed request stays closed, even within its close.
  localization.LocalizeAll();
  // The click above left the window inside its close. Relabelling must not use the answered
  // request to fill the texts again.
  EXPECT_EQ(s.popup->ShownTitle(), "");
  EXPECT_EQ(s.shown.size(), 1u) << "a language change is not a new request";
}

TEST(Prompt, ALanguageChangeKeepsWhatTheVisitorTypedAndPicked) {
  PopupScene s;
  auto& parts = s.Parts();
  auto& localization = Platform::Localization::LocalizationManager::Of(s.world);
  std::vector<std::string> log;

  s.popup->Show("Popup.Title", "", std::vector<PromptButton>{PromptButton(
                                       "Button.Yes", [&](const std::string& text) { log.push_back("text " + text); },
                                       "preset", 80.0f)},
                Icon::None, false);
  // Differs from the preset, so the check after relabelling can tell kept input from a field set
  // up anew.
  parts.inputField->SetText("my own words");
  s.terms->table = {{"Popup.Title", "Hallo"}, {"Button.Yes", "Ja"}};
  localization.LocalizeAll();
  EXPECT_EQ(s.popup->ShownTitle(), "Hallo");
  EXPECT_EQ(parts.inputField->GetText(), "my own words") << "not the preset again";
  ASSERT_TRUE(s.popup->PressButton("Ja"));

  // Lets the close end, so the next Show comes up at once and its dropdown can be set right away.
  s.Wait(0.5);
  s.popup->Show("Popup.Title", "",
                std::vector<PromptButton>{PromptButton(
                    "Button.Yes", [&](int i) { log.push_back("choice " + std::to_string(i)); },
                    std::vector<Engine::DropdownOption>{{"red", nullptr}, {"green", nullptr}, {"blue", nullptr}})},
                Icon::None, false);
  parts.dropdownField->SetValue(2);
  // The table already holds the new words, so this pass changes no wording. What counts is that
  // the choice stays at 2 and does not fall back to the first option.
  localization.LocalizeAll();
  EXPECT_EQ(parts.dropdownField->Value(), 2);
  ASSERT_TRUE(s.popup->PressButton("Ja"));
  EXPECT_EQ(log, (std::vector<std::string>{"text my own words", "choice 2"}));
}

TEST(Prompt, AnAnswerThatChangesATermDoesNotBringTheRequestBack) {
  PopupScene s;
  auto& parts = s.Parts();
  auto& localization = Platform::Localization::LocalizationManager::Of(s.world);
  std::vector<std::string> titles;
  // As a station's new title does: the answer writes a term, and the app relabels.
  s.popup->Show("Popup.StationTitle", "",
                std::vector<PromptButton>{PromptButton(
                    "Button.OK",
                    [&](const std::string& text) {
                      titles.push_back(text);
                      // Relabels from inside the answer's callback, while the click is still being
                      // handled and the prompt has not closed yet. A relabelling that shows the
                      // current request again would undo the close that follows.
                      localization.LocalizeAll();
                    },
                    "", 100.0f)},
                Icon::None, false);
  parts.inputField->SetText("Old Palace");
  ASSERT_TRUE(s.popup->PressButton("OK"));
  EXPECT_EQ(titles, std::vector<std::string>{"Old Palace"});
  EXPECT_EQ(s.popup->ShownTitle(), "") << "the answered request closed";
  s.Wait(0.5);
  // Past the close the window must be idle. A request brought back by the relabelling would keep
  // it active and block the queue.
  EXPECT_FALSE(s.popup->currentlyActive) << "and the next request can show";
}

TEST(Prompt, BulletPointsShowOnlyWithoutAButtonArray) {
  PopupScene s;
  PromptRequest request;
  request.title = "t";
  // One bullet is a term, one is empty and one is plain text, so two lines remain: "Hello" and
  // "plain". The request names no buttons and therefore gets the single OK button pressed below.
  request.bulletPoints = {"Popup.Title", "", "plain"};
  s.popup->ShowRequest(request);
  EXPECT_EQ(s.popup->ShownBulletPoints(), (std::vector<std::string>{"Hello", "plain"})) << "empty texts stay hidden";
  ASSERT_TRUE(s.popup->PressButton("OK"));
  EXPECT_TRUE(s.popup->ShownBulletPoints().empty());
  request.buttons = std::vector<PromptButton>{PromptButton("Button.Yes")};
  // Shows at once although the click just before started a close; ShowRequest does not hold the
  // request back as Show does. The bullet points are still set in it, so it is the button array
  // that hides them.
  s.popup->ShowRequest(request);
  EXPECT_TRUE(s.popup->ShownBulletPoints().empty());
  EXPECT_EQ(s.popup->ShownButtonLabels(), (std::vector<std::string>{"Yes"}));
}

TEST(IconRepository, GetIconReturnsTheEntryOfTheIconsNumberOrNone) {
  // Has to outlive the cases below, which point into it without owning it.
  const auto full = IconRepository::Default();
  ASSERT_EQ(full->icons.size(), 16u);
  IconRepository shortList;
  // The first ten entries include NoInternet but end before Warning, so an icon number beyond the
  // list must give no picture instead of reading past its end.
  shortList.icons.assign(full->icons.begin(), full->icons.begin() + 10);
  const IconRepository empty;
  struct Case {
    const IconRepository* repository;
    Icon icon;
    const char* name;  // nullptr: no picture
  } const cases[] = {
      {full.get(), Icon::Checkmark, "Checkmark"}, {full.get(), Icon::Warning, "Warning"},
      {full.get(), Icon::Trashcan, "Trashcan"},   {full.get(), Icon::None, nullptr},
      {&shortList, Icon::NoInternet, "NoInternet"}, {&shortList, Icon::Warning, nullptr},
      {&empty, Icon::Checkmark, nullptr},
  };
  for (const Case& c : cases) {
    auto picture = c.repository->GetIcon(c.icon);
    // Handles the rows without a picture first, as the checks further down read through the
    // pointer.
    if (!c.name) {
      EXPECT_EQ(picture, nullptr) << static_cast<int>(c.icon);
      continue;
    }
    ASSERT_NE(picture, nullptr) << c.name;
    EXPECT_EQ(picture->name, c.name);
    EXPECT_EQ(IconRepository::NameOf(c.icon), c.name);
    EXPECT_EQ(c.repository->FindByName(c.name), picture) << "toasts ask for their icons by this name";
  }
  EXPECT_EQ(full->FindByName("None"), nullptr);
  EXPECT_EQ(full->FindByName("noInternet"), nullptr) << "names are exact";
}

TEST(Prompt, ShowsTheIconAndPictureItIsGiven) {
  PopupScene s;
  auto& parts = s.Parts();
  auto picture = std::make_shared<Engine::Texture2D>(4, 4);
  s.popup->Show("t", "", std::vector<PromptButton>{PromptButton("Button.OK")}, Icon::NoLocation, picture);
  Engine::Node& icon = *parts.iconObject;
  EXPECT_TRUE(icon.ActiveInHierarchy());
  EXPECT_EQ(icon.GetComponent<Engine::Image>()->Sprite(), parts.iconRepository->GetIcon(Icon::NoLocation));
  EXPECT_TRUE(parts.imageContainer->ActiveInHierarchy());
  EXPECT_EQ(parts.imageContainer->GetComponentInChildren<Engine::Image>(true)->Sprite(), picture);
  ASSERT_TRUE(s.popup->PressButton("OK"));
  s.popup->Show("t", "", std::vector<PromptButton>{PromptButton("Button.OK")}, Icon::None, nullptr);
  s.Wait(0.3);
  // The title is empty during a close, so "t" proves that the second prompt is up. Without this,
  // the two checks below could pass merely because the window is closed.
  ASSERT_EQ(s.popup->ShownTitle(), "t");
  EXPECT_FALSE(icon.ActiveSelf()) << "None shows no icon";
  EXPECT_FALSE(parts.imageContainer->ActiveSelf()) << "no picture, no container";
}

TEST(PopupWindow, PressButtonFindsTheShownTranslatedLabel) {
  PopupScene s;
  EXPECT_FALSE(s.popup->PressButton("OK")) << "nothing shown";
  std::vector<std::string> log;
  s.popup->Show("t", "",
                std::vector<PromptButton>{PromptButton("Button.Yes", [&] { log.push_back("yes"); }),
                                          PromptButton("Button.No", [&] { log.push_back("no"); })},
                Icon::None, false);
  // The match is made against the translated text: "Button.No" is shown as "No", so just the
  // latter finds the button.
  EXPECT_FALSE(s.popup->PressButton("Button.No")) << "the term is not what the visitor sees";
  EXPECT_FALSE(s.popup->PressButton("Maybe"));
  EXPECT_TRUE(s.popup->PressButton("No"));
  EXPECT_EQ(log, (std::vector<std::string>{"no"}));
}

TEST(PopupWindow, BecameVisibleReportsTheResolvedTextsOfEachShownRequest) {
  PopupScene s;
  std::vector<std::string> lines;
  // Reads the texts inside the event, so title, message and labels must be in place before
  // OnBecameVisible is raised.
  s.popup->Own(s.popup->OnBecameVisible.Subscribe([&] {
    std::string line = s.popup->ShownTitle() + " - " + s.popup->ShownMessage();
    for (const std::string& label : s.popup->ShownButtonLabels()) line += " [" + label + "]";
    lines.push_back(line);
  }));
  s.popup->Show("Popup.Title", "Popup.Message",
                std::vector<PromptButton>{PromptButton("Button.Yes"), PromptButton("Button.No")}, Icon::None,
                nullptr);
  s.popup->Show("second", "", PromptButton("Button.OK"), Icon::None, false);
  EXPECT_EQ(lines, (std::vector<std::string>{"Hello - Welcome [Yes] [No]"}));
  ASSERT_TRUE(s.popup->PressButton("Yes"));
  // The two spaces come from the empty message between " - " and " [OK]".
  EXPECT_EQ(lines.back(), "second -  [OK]");
  EXPECT_EQ(lines.size(), 2u);
}

// The popup normally keeps its order of 100. Where it has to give way it goes one below the lower
// of the two screens: onboarding at 50 and media at 40 give 39.
TEST(Prompt, ThePopupCanvasLiesBelowOnboardingAndMediaScreensOnlyWhenTheyMatter) {
  struct Case {
    General::AppStatus::AppUIState state;
    bool onboardingVisible, loginVisible;
    int expected;
  } const cases[] = {
      {General::AppStatus::AppUIState::AR, false, false, 100},
      {General::AppStatus::AppUIState::AR, true, false, 39},
      {General::AppStatus::AppUIState::onboarding, false, false, 39},
      {General::AppStatus::AppUIState::map, false, false, 39},
      {General::AppStatus::AppUIState::map, false, true, 100},
  };
  for (const Case& c : cases) {
    PopupScene s;
    // The state is reached through Instance() and not through the scene, so each pass sets it anew
    // before showing.
    General::AppStatus::Instance()->SetAppUIState(c.state);
    s.popup->screens.onboardingVisible = [&] { return c.onboardingVisible; };
    s.popup->screens.loginVisible = [&] { return c.loginVisible; };
    // The orders are given in each case, even where neither screen is visible; the first row shows
    // that having an order is not enough to lower the popup.
    s.popup->screens.onboardingSortOrder = [] { return std::optional<int>(50); };
    s.popup->screens.fullscreenMediaSortOrder = [] { return std::optional<int>(40); };
    s.ShowPlain("t");
    EXPECT_EQ(s.popupCanvas->SortOrder(), c.expected) << static_cast<int>(c.state);
    ASSERT_TRUE(s.popup->PressButton("OK"));
    EXPECT_EQ(s.popupCanvas->SortOrder(), 100) << "the close puts it back";
  }
}

// Each reason for silence stands alone in one row. The fourth row repeats the media case with AR
// on, and there the sound plays.
TEST(Prompt, ThePromptSoundIsMutedByOnboardingSettingsAndMediaOutsideAR) {
  struct Case {
    bool onboarding, media, settings, arOn, plays;
  } const cases[] = {
      {false, false, false, false, true}, {true, false, false, false, false}, {false, true, false, false, false},
      {false, true, false, true, true},   {false, false, true, false, false},
  };
  for (const Case& c : cases) {
    PopupScene s;
    int played = 0;
    s.ar->enabled = c.arOn;
    // The hooks must be set before ShowPlain, since the sound is decided when the prompt comes up.
    s.popup->playPromptSound = [&] { ++played; };
    s.popup->screens.onboardingVisible = [&] { return c.onboarding; };
    s.popup->screens.fullscreenMediaVisible = [&] { return c.media; };
    s.popup->screens.settingsVisible = [&] { return c.settings; };
    s.ShowPlain("t");
    EXPECT_EQ(played, c.plays ? 1 : 0) << c.onboarding << c.media << c.settings << c.arOn;
  }
}

TEST(Prompt, AWindowWithoutButtonSlotsShowsNoButtons) {
  Testing::UiScene scene;
  Engine::Node* node = scene.world.CreateNode("Bare", scene.canvasNode);
  // Puts the parts on the node with counts of zero before the popup is added, so the popup works
  // with a window that has no button slots. PopupScene leaves this step out.
  PromptWindowReferenceHandler::Build(scene.world, *node, 0, 0);
  auto* popup = node->AddComponent<PopupWindow>();
  popup->Show("t", "m", PromptButton("OK"), Icon::None, false);
  EXPECT_EQ(popup->ShownTitle(), "t");
  EXPECT_TRUE(popup->ShownButtonLabels().empty());
  EXPECT_FALSE(popup->PressButton("OK"));
  EXPECT_TRUE(popup->isVisible);
  // With no button to press, the prompt stays up until it is reset from code.
  popup->ResetPrompt();
  EXPECT_FALSE(popup->isVisible);
}

}  // namespace
}  // namespace Mirvel::UI
