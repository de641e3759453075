// The permission overlay and the geofence popup: their texts and which
// handlers their buttons run after each call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "screens/GeofencesPopupController.h"
#include "screens/PermissionPopupOverlayController.h"
#include "ui/UiTestSupport.h"

namespace Mirvel::Screens {
namespace {

using Log = std::vector<std::string>;

// Puts a popup controller into a small UI scene, gives it hand-made labels and buttons, presses
// them and compares a log of handler names with the expected one. PopupScene holds the log and the
// helpers; OverlayScene and GeofenceScene add one controller, assign its weak references and run a
// frame before a test starts. Handlers made by Note append to the scene's log in the order they
// run, so one comparison checks which handlers ran and in what sequence.
struct PopupScene : Testing::UiScene {
  Log log;
  std::vector<Engine::EventToken> tokens;

  Engine::Text* AddText(Engine::Node* parent, const std::string& name) {
    return world.CreateNode(name, parent)->AddComponent<Engine::Text>();
  }
  Engine::Button* AddButton(Engine::Node* parent, const std::string& name) {
    return world.CreateNode(name, parent)->AddComponent<Engine::Button>();
  }
  // The closure keeps its own copy of the text but a bare pointer to the scene, so the scene must
  // outlive the last press.
  std::function<void()> Note(std::string line) {
    return [this, line] { log.push_back(line); };
  }
  // A handler the layout wired, outside the controller.
  void Wire(Engine::Button* button, const std::string& line) {
    tokens.push_back(button->OnClick().Subscribe(Note(line)));
  }
  ~PopupScene() {
    // This body runs before the members and the base scene are destroyed, so the buttons' events
    // still exist. A token may belong to a handler that the controller has already removed, as in
    // the first overlay test.
    for (auto& token : tokens) token.Remove();
  }
};

struct OverlayScene : PopupScene {
  PermissionPopupOverlayController* overlay = AddCanvasView<PermissionPopupOverlayController>(
      "PermissionOverlay", UI::ViewAnimationMethod::Instant);
  // Member initialisers run in declaration order, so the overlay has to stay declared above the
  // label and button that use its node as parent.
  Engine::Text* label = AddText(&overlay->GetNode(), "Label");
  Engine::Button* button = AddButton(&overlay->GetNode(), "Optional");

  OverlayScene() {
    overlay->disableViewNameLogging = true;
    overlay->indicationLabel = label->Weak<Engine::Text>();
    overlay->optionalButton = button->Weak<Engine::Button>();
    Frames(1);
  }
};

TEST(PermissionPopupOverlay, AnActionTakesTheButtonOverAndItsPressHidesButtonAndOverlay) {
  OverlayScene s;
  s.Wire(s.button, "layout");
  // Starting with a hidden button makes the ActiveSelf check below prove that showing an action
  // brings it back.
  s.button->GetNode().SetActive(false);
  s.overlay->ShowOverlay("Location is needed", s.Note("first"));
  s.overlay->ShowOverlay("Location is still needed", s.Note("second"));
  EXPECT_TRUE(s.overlay->isVisible);
  EXPECT_EQ(s.label->GetText(), "Location is still needed");
  ASSERT_TRUE(s.button->GetNode().ActiveSelf());

  s.button->Press();
  EXPECT_EQ(s.log, Log{"second"}) << "every earlier handler is gone, the layout's too";
  EXPECT_FALSE(s.button->GetNode().ActiveSelf());
  EXPECT_FALSE(s.overlay->isVisible);
}

TEST(PermissionPopupOverlay, WithoutAnActionTheButtonKeepsItsStateAndHandlers) {
  OverlayScene s;
  s.overlay->ShowOverlay("Camera", s.Note("action"));
  // The press leaves the button hidden with "action" still subscribed, which is the state the next
  // call must not touch. The log is then cleared, so a later "action" can come from the second
  // press alone.
  s.button->Press();
  s.log.clear();

  s.overlay->ShowOverlay("Just a message");
  EXPECT_TRUE(s.overlay->isVisible);
  EXPECT_EQ(s.label->GetText(), "Just a message");
  EXPECT_FALSE(s.button->GetNode().ActiveSelf()) << "hidden by the last press, and stays so";

  s.button->GetNode().SetActive(true);
  s.button->Press();
  EXPECT_EQ(s.log, Log{"action"}) << "the earlier handler is still there";
}

TEST(PermissionPopupOverlay, AnActionThatShowsTheOverlayAgainLeavesItHidden) {
  // The press hides after the action, whatever the action did.
  OverlayScene s;
  // The inner call runs in the middle of the press and changes the label to "Two". The outer press
  // then finishes by hiding, so the new text remains on an overlay that is no longer visible.
  s.overlay->ShowOverlay("One", [&s] { s.overlay->ShowOverlay("Two", s.Note("two")); });
  s.button->Press();
  EXPECT_FALSE(s.overlay->isVisible);
  EXPECT_EQ(s.label->GetText(), "Two");
}

struct GeofenceScene : PopupScene {
  GeofencesPopupController* popup =
      AddCanvasView<GeofencesPopupController>("GeofencesPopup", UI::ViewAnimationMethod::Instant);
  Engine::Text* message = AddText(&popup->GetNode(), "Message");
  Engine::Text* actionLabel = AddText(&popup->GetNode(), "ActionLabel");
  Engine::Button* action = AddButton(&popup->GetNode(), "Action");
  Engine::Button* skip = AddButton(&popup->GetNode(), "Skip");

  GeofenceScene() {
    popup->disableViewNameLogging = true;
    popup->notificationLabel = message->Weak<Engine::Text>();
    popup->notificationButtonLabel = actionLabel->Weak<Engine::Text>();
    popup->notificationButton = action->Weak<Engine::Button>();
    popup->skipButton = skip->Weak<Engine::Button>();
    Frames(1);
  }
};

struct GeofenceCase {
  const char* name;
  bool pressSkip;
  bool withSkipCallback;
  // Order counts as well as content, because the whole vector is compared.
  Log expected;
};

class GeofencesPopup : public ::testing::TestWithParam<GeofenceCase> {};

TEST_P(GeofencesPopup, EachButtonRunsOnlyTheLatestCallbacksThenHides) {
  const GeofenceCase& c = GetParam();
  GeofenceScene s;
  // Unlike the overlay, this controller leaves the layout's handler in place: the Action case
  // expects "layout" before "action". The skip button gets no such handler, so its log holds the
  // callback alone.
  s.Wire(s.action, "layout");
  s.popup->CreatePermissionPopup("old", "old", s.Note("old action"), s.Note("old skip"));
  // The second call must replace both texts and both callbacks of the first. In the last case it
  // passes an empty std::function, which would throw if called; the press must log nothing and
  // still hide the popup.
  s.popup->CreatePermissionPopup("Get notified near stations", "Allow", s.Note("action"),
                                 c.withSkipCallback ? s.Note("skip") : std::function<void()>{});
  EXPECT_TRUE(s.popup->isVisible);
  EXPECT_EQ(s.message->GetText(), "Get notified near stations");
  EXPECT_EQ(s.actionLabel->GetText(), "Allow");

  (c.pressSkip ? s.skip : s.action)->Press();
  EXPECT_EQ(s.log, c.expected);
  EXPECT_FALSE(s.popup->isVisible);
}

// The name field becomes the test's suffix, for example Skip, so names must be unique and made of
// characters that GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(
    Buttons, GeofencesPopup,
    ::testing::Values(GeofenceCase{"Action", false, true, {"layout", "action"}},
                      GeofenceCase{"Skip", true, true, {"skip"}},
                      GeofenceCase{"SkipWithoutCallback", true, false, {}}),
    [](const ::testing::TestParamInfo<GeofenceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Mirvel::Screens
