// Navigation buttons by AR state, calibration, persona, login and station
// mode; multi-face buttons cycling and their groups.
#include <gtest/gtest.h>

#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "ui/INavButtonEnvironment.h"
#include "ui/MultiButton.h"
#include "ui/NavButton.h"
#include "UiTestWorld.h"

namespace Mirvel::UI {
namespace {

using Testing::UiTestWorld;

// Stands in for the app state that the buttons read. Setting a field tells nobody: a test changes
// the fields first and then calls Change(), which raises the event the buttons subscribed to, so
// several fields can change before one check.
class FakeNavEnvironment : public Engine::Component, public INavButtonEnvironment {
 public:
  bool IsAREnabled() const override { return ar; }
  bool IsCalibrated() const override { return calibrated; }
  std::string CurrentLoginName() const override { return login; }
  std::string CurrentPersonaName() const override { return persona; }
  std::optional<Data::CalibrationMode> CurrentCalibrationMode() const override { return mode; }
  // Each call adds one subscription, so changed.Count() tells how many are alive. The caller must
  // keep the returned token to stay subscribed.
  std::vector<Engine::EventToken> SubscribeToChanges(std::function<void()> check) override {
    std::vector<Engine::EventToken> tokens;
    tokens.push_back(changed.Subscribe(check));
    return tokens;
  }
  void Change() { changed.Raise(); }
  bool ar = false, calibrated = false;
  std::string login, persona = "Traveller";
  std::optional<Data::CalibrationMode> mode;
  Engine::Event<> changed;
};

class NavButtonTest : public ::testing::Test {
 protected:
  NavButtonTest() {
    env = t.world.CreateNode("env")->AddComponent<FakeNavEnvironment>();
    // Registered in the constructor, so the environment is in place before a test creates its
    // first button.
    INavButtonEnvironment::Register(t.world, env->Weak<INavButtonEnvironment>());
  }
  NavButton* Button(int general, int personas = 7, bool calibratedOnly = false, int modes = 15) {
    Engine::Node* n = t.world.CreateNode("button");
    // The node stays inactive while the flags are set, so the button first judges its visibility
    // on activation, with the final values. The tests check ActiveSelf() straight after this,
    // without running a frame.
    n->SetActive(false);
    auto* b = n->AddComponent<NavButton>();
    b->generalVisibility = general;
    b->personaVisibility = personas;
    b->onlyIfCalibrated = calibratedOnly;
    b->calibrationModeVisibility = modes;
    n->SetActive(true);
    return b;
  }
  UiTestWorld t;
  // Declared after t, so the scope ends before the world it refers to is destroyed.
  Engine::World::Scope scope{t.world};
  FakeNavEnvironment* env = nullptr;
};

TEST_F(NavButtonTest, FollowsTheARStateAndCalibration) {
  NavButton* map = Button(NavButton::Map);
  // Needs both conditions: it stays hidden with AR off, stays hidden with AR on but uncalibrated,
  // and appears only when both are true.
  NavButton* calibrated = Button(NavButton::AR, 7, true);
  EXPECT_TRUE(map->GetNode().ActiveSelf());
  EXPECT_FALSE(calibrated->GetNode().ActiveSelf());
  env->ar = true;
  env->Change();
  EXPECT_FALSE(map->GetNode().ActiveSelf());
  EXPECT_FALSE(calibrated->GetNode().ActiveSelf());
  env->calibrated = true;
  env->Change();
  EXPECT_TRUE(calibrated->GetNode().ActiveSelf());
  // Calibration stays true here, and the map button still returns, so it depends on the AR state
  // alone.
  env->ar = false;
  env->Change();
  EXPECT_TRUE(map->GetNode().ActiveSelf());
}

TEST_F(NavButtonTest, PersonasLoginsAndStationModes) {
  NavButton* editor = Button(NavButton::Map, NavButton::Guide | NavButton::Creator);
  NavButton* home = Button(NavButton::Map, 7, false, NavButton::FreePlacement);
  EXPECT_FALSE(editor->GetNode().ActiveSelf()) << "a Traveller";
  EXPECT_TRUE(home->GetNode().ActiveSelf()) << "no station: any mode flag shows it";
  struct Case {
    std::string persona;
    std::optional<Data::CalibrationMode> mode;
    bool editorShown, homeShown;
  };
  // The editor button follows the persona: Creator and Guide match its flags, Guest does not. The
  // home button carries only the FreePlacement mode flag, so it hides for ImageMarker and
  // Geospatial.
  for (const Case& c : {Case{"Creator", Data::CalibrationMode::FreePlacement, true, true},
                        Case{"Guest", Data::CalibrationMode::ImageMarker, false, false},
                        Case{"Guide", Data::CalibrationMode::Geospatial, true, false}}) {
    env->persona = c.persona;
    env->mode = c.mode;
    env->Change();
    EXPECT_EQ(editor->GetNode().ActiveSelf(), c.editorShown) << c.persona;
    EXPECT_EQ(home->GetNode().ActiveSelf(), c.homeShown) << c.persona;
  }
  // A filled login list adds a further condition. The mode goes back to FreePlacement so that the
  // login alone decides: the empty login is not in the list and hides the button, the listed one
  // shows it.
  home->loginVisibility = {"guide@example.org"};
  env->mode = Data::CalibrationMode::FreePlacement;
  env->Change();
  EXPECT_FALSE(home->GetNode().ActiveSelf());
  env->login = "guide@example.org";
  env->Change();
  EXPECT_TRUE(home->GetNode().ActiveSelf());
}

// Under ASan a handler left behind would touch the freed button.
TEST_F(NavButtonTest, ADestroyedButtonLeavesNoSubscription) {
  NavButton* b = Button(NavButton::Map);
  EXPECT_EQ(env->changed.Count(), 1u);
  // Destroyed immediately, so the count can be checked without running a frame.
  t.world.DestroyImmediate(&b->GetNode());
  EXPECT_EQ(env->changed.Count(), 0u);
  env->Change();
}

class MultiButtonTest : public ::testing::Test {
 protected:
  // Builds a button with the given number of faces, each reporting to events, and returns it after
  // its first frame.
  MultiButton* Make(int faces, bool startActive) {
    Engine::Node* n = t.world.CreateNode("multi");
    n->SetActive(false);
    n->AddComponent<Engine::Button>();
    n->AddComponent<Engine::Image>();
    auto* m = n->AddComponent<MultiButton>();
    m->startActive = startActive;
    for (int i = 0; i < faces; ++i) {
      ButtonInfo face;
      face.buttonText = "face" + std::to_string(i);
      // Subscribing before the copy works because buttonOnClick is held through a pointer: the
      // face stored in buttonFaces raises the same event.
      Listen(face, i);
      m->buttonFaces.push_back(face);
    }
    n->SetActive(true);
    t.Frames(1);
    // Drops whatever the faces reported while starting, so a test sees only what its own clicks
    // cause.
    events.clear();
    return m;
  }
  // Records a face switched on as "1+" and one switched off as "0-", so the order of the
  // notifications can be checked.
  void Listen(ButtonInfo& face, int i) {
    tokens.push_back(face.buttonOnClick->Subscribe(
        [this, i](bool on) { events.push_back(std::to_string(i) + (on ? "+" : "-")); }));
  }
  void Click(MultiButton* m) { m->button.Get()->Press(); }

  UiTestWorld t;
  Engine::World::Scope scope{t.world};
  std::vector<std::string> events;
  // Keeps the listeners subscribed for the whole test. Declared last, it is destroyed first,
  // before the events vector that the listeners write to.
  std::vector<Engine::EventToken> tokens;
};

TEST_F(MultiButtonTest, ClicksCycleTheFacesAndTheLastCanDeactivate) {
  MultiButton* m = Make(3, true);
  std::vector<int> shown;
  for (int i = 0; i < 4; ++i) {
    Click(m);
    shown.push_back(m->currentFace);
  }
  // The button starts on face 0, so four clicks on three faces give 1, 2, then 0 by wrapping
  // round, then 1. The old face is told it is off before the new one is told it is on.
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ(events.front(), "0-");
  EXPECT_EQ(events[1], "1+");

  MultiButton* d = Make(3, true);
  // With this flag the third click does not wrap from face 2 to face 0 but switches the button
  // off. The fourth click switches it on again at face 0.
  d->deactivateAfterLastFace = true;
  Click(d);
  Click(d);
  Click(d);  // on the last face: inactive, grey
  EXPECT_FALSE(d->isButtonActive);
  EXPECT_EQ(d->image.Get()->Color(), d->inactiveColor);
  Click(d);
  EXPECT_TRUE(d->isButtonActive);
  EXPECT_EQ(d->currentFace, 0);
}

TEST_F(MultiButtonTest, AnIndexOutsideTheFacesFailsClearly) {
  MultiButton* m = Make(2, false);
  EXPECT_TRUE(m->SetButtonFace(1));
  // Two faces allow the indices 0 and 1. A refused index returns false, logs the reason and leaves
  // face 1 in place.
  EXPECT_FALSE(m->SetButtonFace(2));
  EXPECT_FALSE(m->SetButtonFace(-1));
  EXPECT_EQ(m->currentFace, 1);
  EXPECT_TRUE(Engine::Log::Sink().Contains("face 2 does not exist (it has 2)"));
}

TEST_F(MultiButtonTest, AGroupKeepsOneButtonActive) {
  MultiButton* a = Make(1, false);
  MultiButton* b = Make(1, false);
  auto* group = t.world.CreateNode("group")->AddComponent<MultiButtonGroup>();
  group->buttonGroup = {a->Weak<MultiButton>(), b->Weak<MultiButton>()};
  // The list is filled after the group component was added, so a frame runs before the first
  // click.
  t.Frames(1);
  Click(a);
  EXPECT_TRUE(a->isButtonActive);
  // Neither button refers to the other: it is the group that switches a off when b becomes active.
  Click(b);
  EXPECT_TRUE(b->isButtonActive);
  EXPECT_FALSE(a->isButtonActive);
}

}  // namespace
}  // namespace Mirvel::UI
