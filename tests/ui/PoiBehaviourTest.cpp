/*
 * Drives the panel behaviour against fakes and checks three outputs: the rows it builds, the show
 * and hide requests it sends to the sheet, and the calls it makes on its environment. A PanelScene
 * publishes the settings and registers the fake environment first; a test then adjusts them,
 * creates the panel, raises a state change or event, and runs simulated time before comparing text
 * logs. Order matters, because a state set before the panel exists is its starting point, while
 * one set afterwards is a change it reacts to. Table tests build a fresh scene for each row, so no
 * timer or log entry carries over. One test swaps the fake layout for the real controller to check
 * that a real drag stops the automatic retract.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "ui/IPoiPanelEnvironment.h"
#include "ui/PoiBehaviour.h"
#include "ui/PoiPanelLayoutBinding.h"
#include "ui/PoiPanelLayoutController.h"
#include "ui/PoiSheetBuilder.h"
#include "UiTestWorld.h"
#include "engine/PointerEventData.h"
#include "ui/PoiSelectorComponent.h"
#include "ui/PoiSheetTestSupport.h"

namespace Mirvel::Testing {
namespace {

using Location = UI::PoiBehaviourBase::Location;
using ARState = General::AppStatus::ARState;
using DisplayType = UI::IPoiPanelEnvironment::StationDisplayType;
using Lines = std::vector<std::string>;

// Answers the panel's questions from public fields, so a test changes a condition by assignment,
// even after the panel exists. Requests that would have an effect outside the panel are appended
// to `calls` in the order they arrive. The defaults describe a started tour with a current
// station, no guest, no onboarding and no calibration, so a test names just what differs.
class FakePanelEnvironment : public Engine::Component, public UI::IPoiPanelEnvironment {
 public:
  bool contentManager = true;
  bool guest = false;
  bool onboarding = false;
  bool calibrating = false;
  bool tourStarted = true;
  bool station = true;
  // A scene exists by default, but its four fields are empty. That differs from an empty optional,
  // which would mean there is no current scene.
  std::optional<SceneContent> scene = SceneContent{"", "", "", ""};
  std::vector<bool> markers;
  DisplayType displayType = DisplayType::All;
  bool permissionDenied = false;
  bool pickedUp = false;
  Lines calls;

  bool HasContentManager() const override { return contentManager; }
  bool IsGuest() const override { return guest; }
  bool IsOnboardingVisible() const override { return onboarding; }
  bool IsCalibrationRunning() const override { return calibrating; }
  bool IsTourStarted() const override { return tourStarted; }
  bool HasCurrentStation() const override { return station; }
  std::optional<SceneContent> CurrentScene() const override { return scene; }
  std::vector<bool> MapMarkersFreePlacement() const override { return markers; }
  DisplayType MapStationDisplayType() const override { return displayType; }
  bool IsLocationPermissionDenied() const override { return permissionDenied; }
  bool IsObjectPickedUp() const override { return pickedUp; }
  void CancelNextSceneNudge() override { calls.push_back("cancel nudge"); }
  // Records the node's name, so a test can tell which control the hint was aimed at, for example
  // "nudge Selector" or "nudge Next".
  void ScheduleNextSceneNudge(Engine::Node& target) override { calls.push_back("nudge " + target.Name()); }
  void StartAudioAutoplay() override { calls.push_back("autoplay"); }

  Engine::Event<> selected, deselected, editorWillShow, editorWillHide, sceneChanged, databaseChanged;
  Engine::Event<bool> tourState;
  bool hasSelection = false;
  bool guideOrGuest = false;
  // The event getters hand out pointers to this object's own members. Raising `selected` or
  // `sceneChanged` from a test therefore reaches whatever the panel subscribed, with no further
  // plumbing.
  Engine::Event<>* ObjectSelected() override { return &selected; }
  Engine::Event<>* ObjectDeselected() override { return &deselected; }
  Engine::Event<>* EditorScreenWillShow() override { return &editorWillShow; }
  Engine::Event<>* EditorScreenWillHide() override { return &editorWillHide; }
  Engine::Event<bool>* TourStateChanged() override { return &tourState; }
  Engine::Event<>* CurrentSceneChanged() override { return &sceneChanged; }
  Engine::Event<>* DatabaseChanged() override { return &databaseChanged; }
  bool HasSelectedObject() const override { return hasSelection; }
  bool IsGuideOrGuest() const override { return guideOrGuest; }
  void FreeStationThumbnails() override { calls.push_back("free thumbnails"); }
  void ForgetCurrentSceneAudioLoaded() override { calls.push_back("forget audio"); }
};

// Holds everything a panel needs except the panel itself, which stays null until MakePanel. It is
// a plain struct rather than a gtest fixture so that table tests can create one per row inside a
// loop; PoiBehaviourTest inherits it for the TEST_F cases.
struct PanelScene {
  SheetScene scene;
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  FakePanelEnvironment* env = nullptr;
  UI::PoiBehaviour* panel = nullptr;

  PanelScene() {
    // Settings and environment are put into the world before any panel can be made, so both are
    // there when the panel starts. The shared pointer stays in `settings`, which lets a test
    // change the configuration after it was published.
    scene.world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    env = scene.world.CreateNode("PanelEnv")->AddComponent<FakePanelEnvironment>();
    UI::IPoiPanelEnvironment::Register(scene.world, env->Weak<UI::IPoiPanelEnvironment>());
  }

  General::AppStatus& Status() { return *General::AppStatus::Instance(); }
  // AR on, calibrated and the tour started, in `state`, without raising events.
  void InAR(ARState state) {
    scene.ar->enabled = true;
    scene.env->calibrated = true;
    Status().SetAppUIState(General::AppStatus::AppUIState::AR);
    Status().SetArState(state);
  }
  // Kept apart from the constructor so that a test can first set up AR, the settings and the
  // environment. Calling InAR before this gives the panel a starting state without a change to
  // handle.
  void MakePanel() { panel = scene.Make<UI::PoiBehaviour>(); }

  // Turns a row into one comparable string: the kind, then a colon before the first text and a bar
  // before each further one. A row with "1 May 1900" and "Harbour" reads "two texts:1 May
  // 1900|Harbour"; a row without texts is just its kind, such as "separator".
  static std::string Describe(UI::PoiRow* row) {
    std::string out(UI::PoiRow::KindName(row->kind));
    for (std::size_t i = 0; i < row->texts.size(); ++i) out += (i == 0 ? ":" : "|") + row->texts[i];
    return out;
  }
  Lines RowsOf(Location location) {
    Lines out;
    for (UI::PoiRow* row : panel->Rows(location)) out.push_back(Describe(row));
    return out;
  }
  // Only the sheet's show and hide requests.
  Lines Animations() const {
    Lines out;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Layout entries such as "refresh" and "measured" drop out, and the relative order of the rest
    // is kept.
    for (const std::string& line : scene.log)
      if (line.rfind("show", 0) == 0 || line.rfind("hide", 0) == 0) out.push_back(line);
    return out;
  }
};

struct PoiBehaviourTest : ::testing::Test, PanelScene {};

// One row of the show gate table. The fields are filled by position, so adding or moving one means
// changing each row of the table with it.
struct GateCase {
  const char* name;
  bool arOn;
  ARState state;
  bool guest;
  bool miniMap;
  bool onboardingVisible;
  bool permissionOnboarding;
  bool calibrated;
  bool tourStarted;
  bool calibrating;
  bool shows;
};

// Covers the conditions that block a show and, next to them, similar ones that do not. A guest is
// refused in AR at `calibrated` but not at `sceneVisible`; onboarding blocks when it is the
// permission-based kind, not when it is plain. In AR both calibration and a started tour are
// required, while on the map neither is.
TEST(PoiBehaviourTables, ShowGateRefusesInEachBlockedStateAndStillCompletes) {
  const GateCase cases[] = {
      {"map, nothing blocks", false, ARState::init, false, false, false, false, false, false, false, true},
      {"guest on the map", false, ARState::init, true, false, false, false, false, false, false, true},
      {"guest in AR before the scene is visible", true, ARState::calibrated, true, false, false, false, true, true,
       false, false},
      {"guest in AR with the scene visible", true, ARState::sceneVisible, true, false, false, false, true, true,
       false, true},
      {"mini map in AR while directing", true, ARState::directingToScene, false, true, false, false, true, true,
       false, false},
      {"mini map in AR with the scene visible", true, ARState::sceneVisible, false, true, false, false, true, true,
       false, true},
      {"permission onboarding visible", false, ARState::init, false, false, true, true, false, false, false, false},
      {"plain onboarding visible", false, ARState::init, false, false, true, false, false, false, false, true},
      {"AR calibrated but tour not started", true, ARState::sceneVisible, false, false, false, false, true, false,
       false, false},
      {"AR tour started but not calibrated", true, ARState::sceneVisible, false, false, false, false, false, true,
       false, false},
      {"calibration running on the map", false, ARState::init, false, false, false, false, false, false, true,
       false},
  };
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.name);
    PanelScene fixture;
    fixture.scene.ar->enabled = c.arOn;
    fixture.scene.env->calibrated = c.calibrated;
    // The state is set before the panel is made, so it cannot trigger the panel's own reaction to
    // a change. Any show in the log then comes from the explicit call below.
    fixture.Status().SetArState(c.state);
    fixture.env->guest = c.guest;
    fixture.env->onboarding = c.onboardingVisible;
    fixture.env->tourStarted = c.tourStarted;
    fixture.env->calibrating = c.calibrating;
    fixture.settings->useMiniMap = c.miniMap;
    fixture.settings->permissionBasedOnboarding = c.permissionOnboarding;
    fixture.MakePanel();
    // The completion writes "done" when the show went ahead and "done (refused)" when it did not.
    // Comparing the whole log thus checks both that the caller is answered and what it is told.
    fixture.panel->Show(true, false, 0.0f, fixture.scene.MarkShown("done"));
    fixture.scene.Run(1.0);
    if (c.shows) {
      EXPECT_EQ(fixture.scene.log, (Lines{"show(1,0,0)", "done"}));
    } else {
      EXPECT_EQ(fixture.scene.log, (Lines{"done (refused)"}))
          << "a refused show must not leave its caller waiting, nor pass for shown";
    }
  }
}

// One row of the content table: the conditions first, then the rows expected in the fixed
// navigation bar and in the scroll list, each in display order.
struct ContentCase {
  const char* name;
  bool arOn;
  ARState lastState;
  bool guest;
  UI::IPoiPanelEnvironment::SceneContent content;
  bool showNearby;
  std::vector<bool> markers;
  DisplayType displayType;
  bool permissionDenied;
  Lines navigationBar;
  Lines scrollList;
};

// In AR the rows depend on the last state the panel stored: the scene's texts and audio appear at
// `sceneVisible` and not yet at `directingToScene`. A guest gets the same texts but no audio row.
// On the map the content depends on how many markers the current display type lets through.
TEST(PoiBehaviourTables, RowsFollowTheARStateAndTheMapsStationDisplayType) {
  const UI::IPoiPanelEnvironment::SceneContent full{"scene.mp3", "1 May 1900", "Harbour", "Old pier"};
  // The description is two spaces rather than empty, so the table also shows that a blank text
  // produces no row.
  const UI::IPoiPanelEnvironment::SceneContent bare{"", "", "", "  "};
  // One marker with free placement and two without. `HomeMode` counts the first kind and gets 1,
  // `OnSite` counts the other and gets 2, `All` gets 3. The nearby list appears for 2 and 3 but
  // not for 1, so a single station is not enough to list.
  const std::vector<bool> mixed{true, false, false};
  const ContentCase cases[] = {
      {"AR, directing to the scene", true, ARState::directingToScene, false, full, false, {}, DisplayType::All, false,
       {"scene progress", "selector", "separator"}, {}},
      {"AR, scene visible", true, ARState::sceneVisible, false, full, false, {}, DisplayType::All, false,
       {"scene progress", "selector", "audio:scene.mp3", "separator"}, {"two texts:1 May 1900|Harbour", "text:Old pier"}},
      {"AR, scene visible, guest", true, ARState::sceneVisible, true, full, false, {}, DisplayType::All, false,
       {"scene progress", "selector", "separator"}, {"two texts:1 May 1900|Harbour", "text:Old pier"}},
      {"AR, scene visible, no audio and a blank description", true, ARState::sceneVisible, false, bare, false, {},
       DisplayType::All, false, {"scene progress", "selector", "separator"}, {}},
      {"map, nearby list with every marker", false, ARState::init, false, full, true, mixed, DisplayType::All, false,
       {"navigator", "separator", "nearby stations title"}, {"nearby stations"}},
      {"map, one home-mode marker", false, ARState::init, false, full, true, mixed, DisplayType::HomeMode, false,
       {"navigator"}, {}},
      {"map, two on-site markers", false, ARState::init, false, full, true, mixed, DisplayType::OnSite, false,
       {"navigator", "separator", "nearby stations title"}, {"nearby stations"}},
      {"map, location denied", false, ARState::init, false, full, true, mixed, DisplayType::All, true,
       {"navigator"}, {}},
      {"map, nearby list switched off", false, ARState::init, false, full, false, mixed, DisplayType::All, false,
       {"navigator"}, {}},
  };
  for (const ContentCase& c : cases) {
    SCOPED_TRACE(c.name);
    PanelScene fixture;
    fixture.scene.ar->enabled = c.arOn;
    fixture.env->guest = c.guest;
    fixture.env->scene = c.content;
    fixture.env->markers = c.markers;
    fixture.env->displayType = c.displayType;
    fixture.env->permissionDenied = c.permissionDenied;
    fixture.MakePanel();
    fixture.panel->showStationsNearby = c.showNearby;
    // Written straight into the panel because the rows follow this stored state. The application's
    // own AR state is left alone here, so no change event or delayed evaluation interferes.
    fixture.panel->lastNewState = c.lastState;
    fixture.panel->Populate(Location::All);
    // A rebuild is spread over frames, so the rows are read only after a few have passed.
    fixture.scene.Frames(5);
    EXPECT_EQ(fixture.RowsOf(Location::NavigationBar), c.navigationBar);
    EXPECT_EQ(fixture.RowsOf(Location::ScrollList), c.scrollList);
  }
}

// Two ways of suppressing the map's own rows. Without the content manager nothing is added at all;
// during onboarding the delegate supplies the content instead of the map, which is why "navigator"
// is missing from the second result.
TEST_F(PoiBehaviourTest, WithoutTheContentManagerOrDuringOnboardingTheMapRowsAreNotBuilt) {
  MakePanel();
  env->contentManager = false;
  panel->Populate(Location::All);
  scene.Frames(5);
  EXPECT_TRUE(RowsOf(Location::All).empty());

  env->contentManager = true;
  env->onboarding = true;
  // The delegate adds its row while the rebuild is under way, and the row still belongs to that
  // same rebuild.
  panel->onboardingContentDelegate = [this] { panel->AddText("Welcome", Location::ScrollList); };
  panel->Populate(Location::All);
  scene.Frames(5);
  EXPECT_EQ(RowsOf(Location::All), (Lines{"text:Welcome"}));
}

// Separates what happens at once from what waits. Each change is handled immediately and updates
// the stored pair of states, while the evaluation that opens the sheet happens later and sees just
// the newest pair. Timeline: first change at 0 s, second at 0.2 s, checks at 0.65 s, 0.85 s and
// 2.85 s.
TEST_F(PoiBehaviourTest, TwoChangesWithinHalfASecondAreEvaluatedOnceButHandledAtOnceEachTime) {
  // Only the description is filled. The scroll list therefore has exactly one row to look for, and
  // the missing audio leads to the next-scene hint checked at the end.
  env->scene = UI::IPoiPanelEnvironment::SceneContent{"", "", "", "Old pier"};
  InAR(ARState::calibrated);
  MakePanel();

  Status().SetArState(ARState::directingToScene);
  EXPECT_EQ(Animations(), (Lines{"hide(full)"}));
  scene.Run(0.2);
  Status().SetArState(ARState::sceneVisible);
  // The pair has already moved on, without any time passing since the second change. The earlier
  // pair, from `calibrated` to `directingToScene`, is overwritten, so the delayed evaluation can
  // no longer act on it.
  EXPECT_EQ(panel->lastPrevState, ARState::directingToScene);
  EXPECT_EQ(panel->lastNewState, ARState::sceneVisible);
  // The immediate rebuild ran before the pair was stored: no scene rows yet.
  EXPECT_EQ(RowsOf(Location::NavigationBar), (Lines{"scene progress", "selector", "separator"}));
  EXPECT_TRUE(RowsOf(Location::ScrollList).empty());

  // Now 0.65 s have passed since the first change but only 0.45 s since the second. The show is
  // expected already, so the second change must not push it back by another half second.
  scene.Run(0.45);
  EXPECT_EQ(Animations(), (Lines{"hide(full)", "show(1,0,0)"}));
  scene.Run(0.2);
  EXPECT_EQ(RowsOf(Location::ScrollList), (Lines{"text:Old pier"}));
  // Long enough for a second, unwanted evaluation or a late hint to turn up in the logs.
  scene.Run(2.0);
  // The first pair (directing from calibrated) would have asked for one more show.
  EXPECT_EQ(Animations(), (Lines{"hide(full)", "show(1,0,0)", "show(1,0,75)"}));
  // No audio: the next-scene hint points at the selector a second after the evaluation.
  EXPECT_EQ(env->calls, (Lines{"cancel nudge", "cancel nudge", "cancel nudge", "nudge Selector"}));
}

// Counterpart to the hint in the previous test. There the selector had no next button and the hint
// fell back to the selector node; here the template supplies one and the hint must use it.
TEST_F(PoiBehaviourTest, TheNextSceneHintPointsAtTheSelectorsNextButton) {
  InAR(ARState::directingToScene);
  MakePanel();
  // The template callback builds the row's contents under `root`. The button sits on a child with
  // its own name, so "nudge Next" cannot be confused with a hint at the selector itself.
  panel->selectorElement = {"Selector", [](Engine::World& world, Engine::Node& root) {
                              root.AddComponent<Engine::RectTransform>()->SetSizeDelta({0.0f, 100.0f});
                              Engine::Node* next = world.CreateNode("Next", &root);
                              next->AddComponent<Engine::RectTransform>();
                              auto* button = next->AddComponent<Engine::Button>();
                              root.AddComponent<UI::PoiSelectorComponent>()->nextButton =
                                  button->Weak<Engine::Button>();
                            }};
  Status().SetArState(ARState::sceneVisible);
  scene.Run(3.0);
  // An assertion rather than an expectation, because calling back() on an empty vector is
  // undefined.
  ASSERT_FALSE(env->calls.empty());
  EXPECT_EQ(env->calls.back(), "nudge Next");
}

// Both variants start with the immediate hide. The delayed evaluation then decides the second
// entry: another full hide when the mini map is used, a show when it is not.
TEST(PoiBehaviourTables, ReachingCalibratedWithTheMiniMapHidesInsteadOfShowing) {
  for (bool miniMap : {false, true}) {
    SCOPED_TRACE(miniMap ? "mini map" : "no mini map");
    PanelScene fixture;
    fixture.settings->useMiniMap = miniMap;
    // Starting from `init` makes the later step to `calibrated` a real change that the panel sees.
    fixture.InAR(ARState::init);
    fixture.MakePanel();
    fixture.Status().SetArState(ARState::calibrated);
    fixture.scene.Run(3.0);
    // The immediate handler closes the sheet for every state but scene-visible.
    EXPECT_EQ(fixture.Animations(),
              miniMap ? (Lines{"hide(full)", "hide(full)"}) : (Lines{"hide(full)", "show(1,0,0)"}));
  }
}

// Add calls only record what is wanted; the nodes appear with the next rebuild. Of the five calls
// below three become rows. The blank text and the nearby list, whose template is empty, are
// skipped without holding up those that follow.
TEST_F(PoiBehaviourTest, RowOperationsQueueUntilARebuildAndSkipWhatTheyCannotBuild) {
  panel = nullptr;
  MakePanel();
  // The text component is placed on a child instead of the root, so the last check also shows that
  // the panel finds it further down and fills it in.
  panel->textElement = Engine::Template{"Text", [](Engine::World& world, Engine::Node& root) {
                                          root.AddComponent<Engine::RectTransform>();
                                          world.CreateNode("Label", &root)->AddComponent<Engine::Text>();
                                        }};
  panel->nearbyStationsElement = Engine::Template{};
  panel->AddText("Hello", Location::ScrollList);
  // A space and a tab: text made of whitespace counts as nothing to show.
  panel->AddText(" \t", Location::ScrollList);
  panel->AddTextHorizontal("left", "right", true, Location::NavigationBar);
  panel->AddNearbyStationsComponent();
  panel->AddAudio("a.mp3", Location::ScrollList);
  EXPECT_TRUE(RowsOf(Location::All).empty());

  env->contentManager = false;  // the hooks add nothing of their own
  panel->Populate(Location::All);
  scene.Frames(5);
  EXPECT_EQ(RowsOf(Location::NavigationBar), (Lines{"two texts:left|right"}));
  EXPECT_EQ(RowsOf(Location::ScrollList), (Lines{"text:Hello", "audio:a.mp3"}));
  // Compares the text on the built node, not just the row's record of it, since RowsOf reads the
  // record alone.
  auto rows = panel->Rows(Location::ScrollList);
  EXPECT_EQ(rows.front()->GetNode().GetComponentInChildren<Engine::Text>()->GetText(), "Hello");
}

// The wait is five seconds. The drag comes at 4.5 s, shortly before the deadline, and the check at
// 5.5 s, shortly after it, so a drag that merely delayed the hide by less than half a second would
// still be noticed.
TEST(PoiBehaviourTables, AutoRetractHidesAfterFiveSecondsUnlessDragged) {
  for (bool dragged : {false, true}) {
    SCOPED_TRACE(dragged ? "dragged" : "untouched");
    PanelScene fixture;
    fixture.MakePanel();
    fixture.panel->CheckIfShouldAutoRetract(ARState::sceneVisible);
    fixture.scene.Run(4.5);
    if (dragged) fixture.scene.layout->dragged.Raise();
    fixture.scene.Run(1.0);
    EXPECT_EQ(fixture.Animations(), dragged ? Lines{} : (Lines{"hide(part)"}));
  }
  PanelScene fixture;
  fixture.MakePanel();
  fixture.panel->CheckIfShouldAutoRetract(ARState::sceneVisible);
  // A second call with a state that does not retract cancels the wait started by the first. By 6 s
  // the original deadline has passed and nothing was hidden.
  fixture.panel->CheckIfShouldAutoRetract(ARState::calibrated);
  fixture.scene.Run(6.0);
  EXPECT_TRUE(fixture.Animations().empty());
}

// The panel on the real layout controller: a drag of the sheet by the
// visitor's finger keeps it from retracting.
TEST(PoiBehaviourOnTheController, AutoRetractGivesWayToARealDragOfTheSheet) {
  for (bool dragged : {false, true}) {
    SCOPED_TRACE(dragged ? "dragged" : "untouched");
    UI::Testing::UiTestWorld w;
    Engine::World::Scope scope(w.world);
    General::AppStatus::Instance()->SetAppUIState(General::AppStatus::AppUIState::map);
    Engine::Node* canvasNode = w.Canvas();
    w.Frames(1);
    UI::PoiSheetNodes nodes = UI::BuildPoiSheet(w.world, *canvasNode, "sheet", 600.0f);
    nodes.root->AddComponent<UI::PoiPanelLayoutBinding>();
    auto* panel = nodes.root->AddComponent<UI::PoiBehaviour>();
    // The binding and the panel are attached before the node is activated, so both are in place
    // when the sheet starts up.
    nodes.root->SetActive(true);
    w.Run(0.5);
    UI::PoiPanelLayoutController* controller = nodes.controller;
    controller->Show(false, false, 300.0f);
    w.Run(1.0);
    // Guards the meaning of the final check: a sheet that never opened would look like one that
    // had retracted.
    ASSERT_FALSE(controller->isClosed);
    panel->CheckIfShouldAutoRetract(ARState::sceneVisible);
    w.Run(4.5);
    if (dragged) {
      Engine::PointerEventData step;
      // Moves the sheet 10 units towards closing, and no release follows. If the sheet is still
      // open later, it is because the drag cancelled the retract, not because it was pulled up.
      step.delta = {0.0f, -10.0f};
      controller->OnPanelDrag(step);
    }
    // Brings the total to 6 s, which leaves about a second after the five-second deadline for the
    // closing animation to finish.
    w.Run(1.5);
    EXPECT_EQ(controller->isClosed, !dragged);
  }
}

// Entering a state the panel is already in does nothing, so two calls start the audio once. The
// lock holds back an unforced change, while passing true gets past it.
TEST_F(PoiBehaviourTest, InspectingStartsTheSceneAudioOnlyWhenTheStateChanges) {
  MakePanel();
  panel->EnterPOIInspectingState(false);
  panel->EnterPOIInspectingState(false);
  panel->navigationStateLocked = true;
  panel->EnterPOISearchingState(false);
  EXPECT_EQ(panel->navigationState, UI::PoiBehaviourBase::NavigationState::Inspecting);
  panel->EnterPOISearchingState(true);
  EXPECT_EQ(panel->navigationState, UI::PoiBehaviourBase::NavigationState::Searching);
  EXPECT_EQ(env->calls, (Lines{"autoplay"}));
}

// What the panel does on the events of the tour, the editor and onboarding.
TEST(PoiBehaviourTables, TourEditorAndOnboardingEventsRebuildOpenAndClose) {
  // `setUp` runs before the panel exists and `raise` after it has settled. Both take the scene as
  // an argument, so the functions can be stored in a table that is built before any scene.
  struct Case {
    const char* name;
    bool arOn;
    std::function<void(PanelScene&)> setUp;
    std::function<void(PanelScene&)> raise;
    Lines sheet;  // the sheet's requests: rebuilds and animations
    Lines calls;  // what the panel asked of the environment
  };
  const Lines rebuild = {"refresh", "measured"};
  // Takes `a` by value and appends to that copy, so `rebuild` stays intact and calls can be
  // nested. The location onboarding row becomes "hide(full)", "refresh", "measured",
  // "show(0,0,0)".
  auto then = [](Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  auto none = [](PanelScene&) {};
  // Similar events sit side by side to show where they part. Both editor screen events free the
  // thumbnails, but only hiding the screen rebuilds. A scene change makes the panel forget the
  // audio just when AR is on and the user is a guide or guest; either condition alone does
  // nothing.
  const Case cases[] = {
      {"editor selects an object", false, none, [](PanelScene& f) { f.env->selected.Raise(); },
       then(rebuild, {"show(1,0,0)"}), {}},
      {"editor deselects, nothing selected 0.1 s later", false, none,
       [](PanelScene& f) { f.env->deselected.Raise(); }, then(rebuild, {"show(1,0,0)"}), {}},
      {"editor deselects, selected again within 0.1 s", false, none,
       [](PanelScene& f) {
         // The selection returns right after the event, before any simulated time passes. The
         // panel looks again 0.1 s later, finds an object selected, and leaves the sheet alone.
         f.env->deselected.Raise();
         f.env->hasSelection = true;
       },
       {}, {}},
      {"location onboarding finished", false, none,
       [](PanelScene& f) {
         MessageBus::Messages::Of(f.scene.world).Get<MessageBus::LocationOnboardingFinishedMsg>().Send();
       },
       then(then({"hide(full)"}, rebuild), {"show(0,0,0)"}), {}},
      {"editor screen will show", false, none, [](PanelScene& f) { f.env->editorWillShow.Raise(); }, {},
       {"free thumbnails"}},
      {"editor screen will hide", false, none, [](PanelScene& f) { f.env->editorWillHide.Raise(); }, rebuild,
       {"free thumbnails"}},
      {"tour started", false, none, [](PanelScene& f) { f.env->tourState.Raise(true); },
       then(rebuild, {"show(1,0,0)"}), {}},
      {"tour stopped", false, none, [](PanelScene& f) { f.env->tourState.Raise(false); }, {}, {}},
      {"tour started while calibrating", false, [](PanelScene& f) { f.env->calibrating = true; },
       [](PanelScene& f) { f.env->tourState.Raise(true); }, {}, {}},
      {"scene changed on the map", false, [](PanelScene& f) { f.env->guideOrGuest = true; },
       [](PanelScene& f) { f.env->sceneChanged.Raise(); }, {}, {}},
      {"scene changed in AR, visitor", true, none, [](PanelScene& f) { f.env->sceneChanged.Raise(); }, {}, {}},
      {"scene changed in AR, guide or guest", true, [](PanelScene& f) { f.env->guideOrGuest = true; },
       [](PanelScene& f) { f.env->sceneChanged.Raise(); }, {}, {"forget audio"}},
      {"database changed", false, none, [](PanelScene& f) { f.env->databaseChanged.Raise(); }, rebuild, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanelScene fixture;
    if (c.arOn) fixture.InAR(ARState::sceneVisible);
    c.setUp(fixture);
    fixture.MakePanel();
    fixture.scene.Run(0.2);
    // Drops whatever creating the panel wrote to the sheet's log. `env->calls` is not cleared, so
    // the comparison also requires that start-up asked nothing of the environment.
    fixture.scene.log.clear();
    c.raise(fixture);
    fixture.scene.Run(3.0);
    EXPECT_EQ(fixture.scene.log, c.sheet);
    EXPECT_EQ(fixture.env->calls, c.calls);
  }
}

// Both checks follow the event directly, with no frame in between: the old scene's texts must
// vanish at once, while the navigation bar stays as it was.
TEST_F(PoiBehaviourTest, SceneChangeInAREmptiesTheScrollListAndKeepsTheNavigationBar) {
  InAR(ARState::sceneVisible);
  env->scene = UI::IPoiPanelEnvironment::SceneContent{"", "1890", "Harbour", "The old harbour."};
  MakePanel();
  // The state given to InAR was set before the panel existed and never reached it as a change, so
  // the stored state is filled in by hand.
  panel->lastNewState = ARState::sceneVisible;
  panel->Populate(Location::All);
  scene.Run(1.0);
  // Without rows to begin with, the check for an empty list after the event would prove nothing.
  ASSERT_FALSE(RowsOf(Location::ScrollList).empty());
  const Lines navigation = RowsOf(Location::NavigationBar);
  env->sceneChanged.Raise();
  EXPECT_TRUE(RowsOf(Location::ScrollList).empty());
  EXPECT_EQ(RowsOf(Location::NavigationBar), navigation);
}

}  // namespace
}  // namespace Mirvel::Testing
