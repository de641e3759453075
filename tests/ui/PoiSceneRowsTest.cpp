/*
 * Tests the rows of a scene sheet (title selector, progress dots, audio player, texts) against a
 * recording environment in a simulated world. RowsScene sets up the world and registers the fakes,
 * then a small builder struct per row creates its nodes and wires the component's references. A
 * test then clicks, raises events or sets state, advances time with Run or Frames, and compares
 * what the fakes recorded and what the row displays. The fakes have to be registered before a row
 * is built. Commands are recorded without being carried out, so a scene change happens when the
 * test itself makes it.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/RectTransformUtility.h"
#include "engine/Text.h"
#include "engine/TextMetric.h"
#include "engine/Texture2D.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "platform/device/SimulatedDevice.h"
#include "ui/IPoiSceneRowsEnvironment.h"
#include "ui/PoiAudioComponent.h"
#include "ui/PoiHorizontalTextComponent.h"
#include "ui/PoiSceneProgressComponent.h"
#include "ui/PoiSelectorComponent.h"
#include "ui/PoiTextComponent.h"
#include "ui/PoiSheetTestSupport.h"

namespace Mirvel::Testing {
namespace {

using ARState = General::AppStatus::ARState;
using Lines = std::vector<std::string>;
using SceneInfo = UI::IPoiSceneRowsEnvironment::SceneInfo;

// Scene i gets the ID "s" + i and the title "Title " + i, so Scenes(3) ends with "s2" and "Title
// 2". The tests rely on this numbering in their expected texts. The other strings stay empty and
// the last flag is false. A count of 0 gives an empty list, which is not the same as the nullopt
// that the environment can also hold.
std::vector<SceneInfo> Scenes(int count) {
  std::vector<SceneInfo> out;
  for (int i = 0; i < count; ++i)
    out.push_back({"s" + std::to_string(i), "Title " + std::to_string(i), "", "", "", false});
  return out;
}

// SyncedNextScene and SyncedPrevScene leave current untouched. That gap between request and
// arrival is what lets a test observe a row that is still waiting for its scene change.
class FakeRowsEnvironment : public Engine::Component, public UI::IPoiSceneRowsEnvironment {
 public:
  bool contentManager = true;
  std::optional<std::vector<SceneInfo>> scenes = Scenes(3);
  // A value outside the list, such as -1, means that there is no current scene.
  int current = 0;  // into scenes
  // Wins over current while it is set. It is the way to make a scene current that the station's
  // list does not contain.
  std::optional<SceneInfo> currentOverride;
  bool onboarding = false;
  bool guideSynced = false;
  bool audioPlayer = true;
  bool started = false;
  std::optional<AudioPosition> position;
  std::deque<bool> loadResults;  // one per load; loads succeed once it is empty
  Lines calls;
  Engine::Event<> sceneChanged;
  Engine::Event<bool> playState;
  Engine::Event<double> audioTime;

  bool HasContentManager() const override { return contentManager; }
  std::optional<std::vector<SceneInfo>> CurrentStationScenes() const override { return scenes; }
  // With Scenes(3), current 2 yields "s2", while 3 and -1 yield nullopt. The range check has to
  // come before the cast, because a negative index would turn into a huge unsigned one.
  std::optional<SceneInfo> CurrentScene() const override {
    if (currentOverride) return currentOverride;
    if (!scenes || current < 0 || current >= static_cast<int>(scenes->size())) return std::nullopt;
    return (*scenes)[static_cast<std::size_t>(current)];
  }
  Engine::Event<>* CurrentSceneChanged() override { return &sceneChanged; }
  void FinishCurrentStation() override { calls.push_back("finish station"); }
  bool IsOnboardingVisible() const override { return onboarding; }
  void SyncedNextScene() override { calls.push_back("next"); }
  void SyncedPrevScene() override { calls.push_back("prev"); }
  bool IsGuideSyncedWithOthers() const override { return guideSynced; }
  void CancelNextSceneNudge() override { calls.push_back("cancel nudge"); }
  bool HasAudioPlayer() const override { return audioPlayer; }
  // Answers before returning, so the caller's completion runs inside its own load call. The result
  // is taken off the queue before done is called; a load started from within done therefore gets
  // the next result and not the same one again. With {false, false, true} the third load succeeds,
  // and so does each later one.
  void LoadAudioFromAddress(const std::string& address, std::function<void(bool)> done) override {
    calls.push_back("load " + address);
    bool ok = true;
    if (!loadResults.empty()) {
      ok = loadResults.front();
      loadResults.pop_front();
    }
    if (done) done(ok);
  }
  void TogglePlay() override { calls.push_back("toggle"); }
  // The cast drops the fraction, which keeps the recorded text short: 10.0 becomes "skip 10" and
  // -10.0 becomes "skip -10".
  void SkipAudio(double seconds) override { calls.push_back("skip " + std::to_string(static_cast<int>(seconds))); }
  std::optional<AudioPosition> MainSourcePosition() const override { return position; }
  bool IsAudioStarted() const override { return started; }
  void UnloadSceneAudio() override { calls.push_back("unload"); }
  Engine::Event<bool>* PlayStateChanged() override { return &playState; }
  Engine::Event<double>* AudioTimeChanged() override { return &audioTime; }

  // The index is set before the event is raised, since listeners that ask for the current scene
  // during the event must already get the new one.
  void ChangeScene(int index) {
    current = index;
    sceneChanged.Raise();
  }
  // Compares whole strings, so a load is found only with its address, as in "load
  // audio/scene.mp3".
  int CountOf(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }
};

class RecordingAnalytics : public Engine::Component, public General::IAnalytics {
 public:
  Lines events;
  // The second argument is dropped; tests compare event names and their order.
  void SendAnalyticsEvent(std::string_view name, std::string_view) override { events.emplace_back(name); }
};

// A sheet whose show never answers, as a panel that drops its completion.
class SwallowingSheet : public TestSheet {
 public:
  // The completion is neither called nor kept, and nothing is logged here, so the counter is the
  // one trace that a show was requested.
  void Show(bool, bool, float, ShowDone) override { ++shows; }
  int shows = 0;
};

// The sheet is declared first and so is destroyed last among the members. The world is still there
// when the destructor below unsubscribes.
struct RowsScene {
  SheetScene sheet;
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  FakeRowsEnvironment* env = nullptr;
  RecordingAnalytics* analytics = nullptr;
  int closeAR = 0;
  // Held as a member so that the constructor and the destructor hand the same function to the
  // message bus. It captures this, so a RowsScene must stay where it was constructed and not be
  // copied or moved.
  std::function<void()> onCloseAR = [this] { ++closeAR; };

  // Both fakes are components on nodes of the world and are registered through weak handles. The
  // plain pointers env and analytics are therefore good only as long as those nodes live.
  RowsScene() {
    sheet.world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    env = sheet.world.CreateNode("RowsEnv")->AddComponent<FakeRowsEnvironment>();
    UI::IPoiSceneRowsEnvironment::Register(sheet.world, env->Weak<UI::IPoiSceneRowsEnvironment>());
    analytics = sheet.world.CreateNode("Analytics")->AddComponent<RecordingAnalytics>();
    General::IAnalytics::Register(sheet.world, analytics->Weak<General::IAnalytics>());
    MessageBus::Messages::Of(sheet.world)
        .Get<MessageBus::CloseARMsg>()
        .AddListener(MessageBus::MessageHandler<>::Callable(onCloseAR));
  }
  // Without this the bus could keep a handler that points into a destroyed RowsScene.
  ~RowsScene() {
    MessageBus::Messages::Of(sheet.world)
        .Get<MessageBus::CloseARMsg>()
        .RemoveListener(MessageBus::MessageHandler<>::Callable(onCloseAR));
  }

  Engine::World& World() { return sheet.world; }
  General::AppStatus& Status() { return *General::AppStatus::Instance(); }
  // A null parent leaves the node outside the sheet's layout, which the "row outside a panel" case
  // uses.
  Engine::Node* Node(const std::string& name, Engine::Node* parent, glm::vec2 size = {100.0f, 40.0f}) {
    Engine::Node* n = World().CreateNode(name, parent);
    n->AddComponent<Engine::RectTransform>()->SetSizeDelta(size);
    return n;
  }
  Engine::Node* NavBar() { return &sheet.layout->navBar->GetNode(); }
};

// ---------------------------------------------------------------- selector

struct SelectorRow {
  UI::PoiSelectorComponent* selector = nullptr;
  Engine::Text* name = nullptr;
  Engine::Node* nameParent = nullptr;
  Engine::CanvasGroup* backGroup = nullptr;
  Engine::Image* nextImage = nullptr;
  // Two separate textures of equal size: the tests compare the shared pointers, so identity and
  // not content tells the sprites apart.
  std::shared_ptr<Engine::Texture2D> nextSprite = std::make_shared<Engine::Texture2D>(4, 4);
  std::shared_ptr<Engine::Texture2D> finishSprite = std::make_shared<Engine::Texture2D>(4, 4);

  // The child nodes come first because the selector's fields are weak handles to components that
  // must already exist. All the wiring stays in the same World().Build call that adds the
  // selector.
  void Build(RowsScene& s, Engine::Node* parent) {
    s.World().Build([&] {
      Engine::Node* row = s.Node("Selector", parent, {400.0f, 100.0f});
      Engine::Node* back = s.Node("Back", row);
      back->AddComponent<Engine::Image>();
      auto* backButton = back->AddComponent<Engine::Button>();
      Engine::Node* next = s.Node("Next", row);
      nextImage = next->AddComponent<Engine::Image>();
      nextImage->SetSprite(nextSprite);
      auto* nextButton = next->AddComponent<Engine::Button>();
      nameParent = s.Node("NameParent", row, {300.0f, 40.0f});
      name = s.Node("Name", nameParent, {200.0f, 40.0f})->AddComponent<Engine::Text>();
      selector = row->AddComponent<UI::PoiSelectorComponent>();
      selector->backButton = backButton->Weak<Engine::Button>();
      selector->backButtonImage = back->GetComponent<Engine::Image>()->Weak<Engine::Image>();
      selector->nextButton = nextButton->Weak<Engine::Button>();
      selector->nextButtonImage = nextImage->Weak<Engine::Image>();
      selector->nextButtonLastSceneSprite = finishSprite;
      selector->sceneNameText = name->Weak<Engine::Text>();
    });
    // The builder above adds no CanvasGroup to the back node. The group must have been added by
    // the time Build returns, so this lookup cannot move into the lambda next to the other nodes.
    backGroup = selector->backButton.Get()->GetNode().GetComponent<Engine::CanvasGroup>();
  }
  // Raises the click event directly, past any state of the button or its canvas group. A press
  // thus reaches the selector even while the button is hidden, and the selector has to reject it
  // by itself.
  void PressNext() { selector->nextButton.Get()->OnClick().Raise(); }
  void PressBack() { selector->backButton.Get()->OnClick().Raise(); }
};

enum class PanelKind { Shows, RefusesAndAnswers, SwallowsCompletion, DoesNotAllowShowing, None };

struct SwitchCase {
  const char* name;
  PanelKind panel;
  // Whether the row should ask the panel to open at all. The scene switch itself is expected in
  // each case, whatever this says.
  bool expectShowRequest;
};

// Opening the panel is a courtesy that must not hold up the switch: a refusal, a lost completion
// or a missing panel still leads to exactly one "next". The second press checks that a busy row
// adds neither a second switch nor a second analytics event.
TEST(PoiSelectorTables, NextSwitchesOnceWhateverThePanelDoesWithItsShow) {
  const SwitchCase cases[] = {
      {"panel shows", PanelKind::Shows, true},
      {"panel refuses and answers", PanelKind::RefusesAndAnswers, false},
      {"panel never answers the show", PanelKind::SwallowsCompletion, true},
      {"panel does not allow showing", PanelKind::DoesNotAllowShowing, false},
      {"row outside a panel", PanelKind::None, false},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    RowsScene s;
    SwallowingSheet* swallowing = nullptr;
    Engine::Node* parent = s.NavBar();
    switch (c.panel) {
      case PanelKind::Shows: s.sheet.Make<TestSheet>(); break;
      case PanelKind::RefusesAndAnswers:
        // AR on but not calibrated and not on the map: the sheet's gate refuses.
        s.sheet.Make<TestSheet>();
        s.sheet.ar->enabled = true;
        s.Status().SetAppUIState(General::AppStatus::AppUIState::AR);
        break;
      case PanelKind::SwallowsCompletion: swallowing = s.sheet.Make<SwallowingSheet>(); break;
      case PanelKind::DoesNotAllowShowing: s.sheet.Make<TestSheet>()->dontAllowShowing = true; break;
      // No sheet is made here and the row hangs on a node without a parent, so there is no panel
      // to ask.
      case PanelKind::None: parent = s.Node("Loose", nullptr); break;
    }
    SelectorRow row;
    row.Build(s, parent);
    s.sheet.Run(0.1);
    row.PressNext();
    row.PressNext();  // ignored: busy
    EXPECT_TRUE(row.selector->IsBusy());
    // Covers the longest path: two title slides plus the full wait for a show that never answers,
    // with half a second to spare. A shorter run would fail the swallowing case first.
    s.sheet.Run(2 * UI::PoiSelectorComponent::kSlideSeconds + UI::PoiSelectorComponent::kShowWaitLimitSeconds + 0.5);
    EXPECT_EQ(s.env->CountOf("next"), 1);
    EXPECT_EQ(s.analytics->events, (Lines{"next_scene_pressed"}));
    // SwallowingSheet overrides Show without logging, so its own counter is read; the other cases
    // are judged by the log. Exactly one request counts as true, so a doubled show would fail the
    // cases that expect one.
    const bool showRequested = swallowing ? swallowing->shows == 1
                                          : std::count(s.sheet.log.begin(), s.sheet.log.end(), "show(1,0,0)") == 1;
    EXPECT_EQ(showRequested, c.expectShowRequest);
    // The environment still reports scene 0 at this point, so the row must have taken the title of
    // the target scene, "Title 1", without waiting for the change.
    EXPECT_EQ(row.name->GetText(), "Title 1");
    // After the slides the title has to be back at its parent's centre line and fully opaque, or
    // the next switch would start from a displaced or faded text.
    EXPECT_NEAR(row.name->GetNode().Position().x, row.nameParent->Position().x, 1e-3);
    EXPECT_NEAR(row.name->Color().a, 1.0f, 1e-6);
    EXPECT_TRUE(row.selector->IsBusy()) << "busy until the scene change arrives";

    // The arrival of the scene ends the busy state at once, with no frame in between. Scene 1 has
    // a predecessor, so the back button shows, and a further press can go on to scene 2.
    s.env->ChangeScene(1);
    EXPECT_FALSE(row.selector->IsBusy());
    EXPECT_EQ(row.backGroup->Alpha(), 1.0f);
    row.PressNext();
    s.sheet.Run(4.0);
    EXPECT_EQ(s.env->CountOf("next"), 2) << "the row takes presses again";
  }
}

// Follows the order slide, show, switch on the clock. Just after one slide the show is logged but
// "next" is not. One layout animation later the show has answered and "next" is there once. The
// last run passes the wait limit to catch a timeout that was left armed.
TEST(PoiSelectorTest, SwitchWaitsForTheShowToComplete) {
  RowsScene s;
  s.sheet.Make<TestSheet>();
  SelectorRow row;
  row.Build(s, s.NavBar());
  s.sheet.Run(0.1);
  row.PressNext();
  s.sheet.Run(UI::PoiSelectorComponent::kSlideSeconds + 0.1);
  EXPECT_EQ(s.sheet.log, (Lines{"show(1,0,0)"}));
  EXPECT_EQ(s.env->CountOf("next"), 0) << "the title slides out first, then the sheet opens";
  // The show began about 0.1 seconds before the end of the previous run, so a full animation
  // length from here is enough for it to complete.
  s.sheet.Run(FakeLayout::kAnimationSeconds);
  EXPECT_EQ(s.env->CountOf("next"), 1);
  s.sheet.Run(UI::PoiSelectorComponent::kShowWaitLimitSeconds);
  EXPECT_EQ(s.env->CountOf("next"), 1) << "the wait limit of a show that answered must not switch again";
}

struct LastSceneCase {
  const char* projectName;
  // Concerns the "finish station" call alone; the nudge, the AR message and the analytics event
  // are expected for both projects.
  bool finishes;
};

TEST(PoiSelectorTables, NextOnTheLastSceneClosesARAndFinishesTheStationExceptInKelverdune) {
  for (const LastSceneCase& c : {LastSceneCase{"harbour_walk", true}, LastSceneCase{"Kelverdune", false}}) {
    SCOPED_TRACE(c.projectName);
    RowsScene s;
    s.settings->projectName = c.projectName;
    // Index 2 is the last of the three default scenes, so the next button already carries the
    // finish sprite before it is pressed.
    s.env->current = 2;
    s.sheet.Make<TestSheet>();
    SelectorRow row;
    row.Build(s, s.NavBar());
    s.sheet.Run(0.1);
    EXPECT_EQ(row.nextImage->Sprite(), row.finishSprite);
    row.PressNext();
    // No time passes between the press and these checks: finishing happens inside the click,
    // without slide or show, and leaves the row free. The 4 seconds further down make sure that no
    // delayed "next" follows.
    EXPECT_EQ(s.env->CountOf("finish station"), c.finishes ? 1 : 0);
    EXPECT_EQ(s.env->CountOf("cancel nudge"), 1);
    EXPECT_EQ(s.closeAR, 1);
    EXPECT_EQ(s.analytics->events, (Lines{"pressed_checkmark_on_finished_station"}));
    EXPECT_FALSE(row.selector->IsBusy());
    s.sheet.Run(4.0);
    EXPECT_EQ(s.env->CountOf("next"), 0);
  }
}

// An unknown position must not be mistaken for the last one. The empty station is the delicate
// case: a not-found index of -1 equals the scene count minus 1 when the count is 0, yet nothing
// may be finished or closed, and there is no scene to switch to either.
TEST(PoiSelectorTables, NextWithoutACurrentSceneOfTheStationGoesToItsFirstSceneAndFinishesNothing) {
  struct Case {
    const char* name;
    int current;
    // Goes into currentOverride. The members not listed in the initializer keep their defaults.
    std::optional<SceneInfo> other;
    int sceneCount;
    bool switches;
  };
  const Case cases[] = {
      {"no current scene", -1, std::nullopt, 3, true},
      {"a scene of another station", -1, SceneInfo{"999", "Elsewhere"}, 3, true},
      {"a station without scenes", -1, std::nullopt, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowsScene s;
    s.env->scenes = Scenes(c.sceneCount);
    s.env->current = c.current;
    s.env->currentOverride = c.other;
    s.sheet.Make<TestSheet>();
    SelectorRow row;
    row.Build(s, s.NavBar());
    s.sheet.Run(0.1);
    row.PressNext();
    s.sheet.Run(2 * UI::PoiSelectorComponent::kSlideSeconds + UI::PoiSelectorComponent::kShowWaitLimitSeconds + 0.5);
    EXPECT_EQ(s.env->CountOf("finish station"), 0);
    EXPECT_EQ(s.closeAR, 0) << "only the last scene closes AR";
    EXPECT_EQ(s.env->CountOf("next"), c.switches ? 1 : 0);
    if (c.switches) EXPECT_EQ(row.name->GetText(), "Title 0") << "the station's first scene";
  }
}

// The first half presses back on scene 0 and expects silence: no environment call and no show. The
// second half presses the same button from scene 2, which shows that the row was not simply dead;
// its title becomes that of scene 2 - 1 = 1.
TEST(PoiSelectorTest, BackOnTheFirstSceneDoesNothingAndTheButtonIsHidden) {
  RowsScene s;
  s.sheet.Make<TestSheet>();
  SelectorRow row;
  row.Build(s, s.NavBar());
  s.sheet.Run(0.1);
  EXPECT_EQ(row.name->GetText(), "Title 0");
  EXPECT_EQ(row.backGroup->Alpha(), 0.0f);
  EXPECT_FALSE(row.backGroup->Interactable());
  EXPECT_EQ(row.nextImage->Sprite(), row.nextSprite);
  row.PressBack();
  s.sheet.Run(4.0);
  EXPECT_FALSE(row.selector->IsBusy());
  EXPECT_TRUE(s.env->calls.empty());
  EXPECT_TRUE(s.sheet.log.empty());

  // The index is written without raising the change event, so the row learns of it through
  // RefreshData.
  s.env->current = 2;
  row.selector->RefreshData();
  row.PressBack();
  s.sheet.Run(4.0);
  EXPECT_EQ(s.env->calls, (Lines{"prev"}));
  EXPECT_EQ(s.analytics->events, (Lines{"prev_scene_pressed"}));
  EXPECT_EQ(row.name->GetText(), "Title 1");
}

// ---------------------------------------------------------------- progress dots

struct ProgressRow {
  UI::PoiSceneProgressComponent* progress = nullptr;
  Engine::Node* origin = nullptr;
  // Dots compares against this colour exactly, so the two colours must differ and the component
  // must apply them unaltered.
  static constexpr glm::vec4 kVisited{0.0f, 1.0f, 0.0f, 1.0f};
  static constexpr glm::vec4 kNotVisited{0.5f, 0.5f, 0.5f, 1.0f};

  void Build(RowsScene& s) {
    s.World().Build([&] {
      Engine::Node* row = s.Node("Progress", s.NavBar());
      origin = s.Node("Origin", row);
      progress = row->AddComponent<UI::PoiSceneProgressComponent>();
      progress->origin = origin->GetComponent<Engine::RectTransform>()->Weak<Engine::RectTransform>();
      progress->visitedColor = kVisited;
      progress->notVisitedColor = kNotVisited;
      // Stands in for the dot prefab. The image is what Dots reads the colour from, so a template
      // without it would leave nothing to inspect.
      progress->sceneSymbolPrefab = Engine::Template{"Dot", [](Engine::World&, Engine::Node& root) {
                                                       root.AddComponent<Engine::RectTransform>();
                                                       root.AddComponent<UI::ProceduralImage>();
                                                     }};
    });
  }
  // "v" or "-" per dot, in scene order.
  std::string Dots(const FakeRowsEnvironment& env) const {
    std::string out;
    if (!env.scenes) return out;
    for (const SceneInfo& scene : *env.scenes) {
      auto it = progress->sceneSymbolDictionary.find(scene.sceneID);
      if (it == progress->sceneSymbolDictionary.end() || !it->second.Get()) continue;
      out += it->second.Get()->Color() == kVisited ? "v" : "-";
    }
    return out;
  }
};

// Dots are visited up to and including the current scene: index 1 of 3 gives "vv-". The test then
// grows the station from 3 to 4 scenes and shrinks it to 1 on the same row, so stale dots would be
// noticed.
TEST(PoiSceneProgressTest, DotsFollowTheCurrentSceneAndTheStationsSceneCount) {
  RowsScene s;
  s.env->current = 1;
  ProgressRow row;
  row.Build(s);
  s.sheet.Frames(2);
  EXPECT_TRUE(row.progress->GetNode().ActiveSelf());
  EXPECT_EQ(row.Dots(*s.env), "vv-");
  s.env->ChangeScene(2);
  EXPECT_EQ(row.Dots(*s.env), "vvv");
  s.env->currentOverride = SceneInfo{"elsewhere", "", "", "", "", false};
  s.env->sceneChanged.Raise();
  EXPECT_EQ(row.Dots(*s.env), "---") << "a current scene outside the station";

  // The override has to go first, as it hides current. The new list is also in place before the
  // event is raised, because the row reads it in response. If the old dots stayed, the origin
  // would hold 3 + 4 = 7 children instead of 4.
  s.env->currentOverride.reset();
  s.env->scenes = Scenes(4);
  s.env->ChangeScene(0);
  s.sheet.Frames(1);
  EXPECT_EQ(row.Dots(*s.env), "v---");
  EXPECT_EQ(row.origin->Children().size(), 4u) << "the dots of the old count are gone";

  s.env->scenes = Scenes(1);
  s.env->ChangeScene(0);
  EXPECT_FALSE(row.progress->GetNode().ActiveSelf()) << "one scene: no progress row";
}

// Both rows are alive, but the listener of the second replaces that of the first under a shared
// tag. The first therefore keeps the "v--" it drew for scene 0 while the second reaches "vvv".
// Destroying the second must take its listener along, which leaves the event with none.
TEST(PoiSceneProgressTest, OnlyTheNewestRowFollowsSceneChanges) {
  RowsScene s;
  ProgressRow first;
  first.Build(s);
  s.sheet.Frames(2);
  ProgressRow second;
  second.Build(s);
  s.sheet.Frames(2);
  s.env->ChangeScene(2);
  EXPECT_EQ(second.Dots(*s.env), "vvv");
  EXPECT_EQ(first.Dots(*s.env), "v--");
  EXPECT_EQ(s.env->sceneChanged.CountTagged(UI::PoiSceneProgressComponent::kSceneChangeTag), 1u);
  s.World().DestroyImmediate(&second.progress->GetNode());
  EXPECT_EQ(s.env->sceneChanged.Count(), 0u);
}

// ---------------------------------------------------------------- audio

TEST(PoiAudioTables, RemainingTimeIsWrittenInWholeUnits) {
  // Fractions are cut, not rounded: 59.99 stays at 0:59. From 3600 seconds on the form has hours,
  // and minutes get two digits: 3725 = 3600 + 2 * 60 + 5 gives 01h 02:05. Below that minutes are
  // unpadded, so 187.4 gives 3:07. Negative input is shown as zero, and the minus sign depends on
  // the flag alone.
  struct Case {
    double seconds;
    const char* withMinus;
    const char* plain;
  };
  const Case cases[] = {
      {187.4, "-3:07", "3:07"},           {3725.0, "-01h 02:05", "01h 02:05"}, {59.99, "-0:59", "0:59"},
      {3600.0, "-01h 00:00", "01h 00:00"}, {0.0, "-0:00", "0:00"},            {-4.0, "-0:00", "0:00"},
      {36000.0 + 61.0, "-10h 01:01", "10h 01:01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(UI::PoiAudioComponent::FormatRemaining(c.seconds, true), c.withMinus);
    EXPECT_EQ(UI::PoiAudioComponent::FormatRemaining(c.seconds, false), c.plain);
  }
}

struct AudioRow {
  UI::PoiAudioComponent* audio = nullptr;
  Engine::Button* play = nullptr;
  Engine::Image* playImage = nullptr;
  Engine::Node* spinner = nullptr;
  Engine::Image* bar = nullptr;
  Engine::Text* remaining = nullptr;
  Engine::Button* forward = nullptr;
  Engine::Button* backwards = nullptr;
  std::shared_ptr<Engine::Texture2D> playSprite = std::make_shared<Engine::Texture2D>(2, 2);
  std::shared_ptr<Engine::Texture2D> pauseSprite = std::make_shared<Engine::Texture2D>(2, 2);

  // The default address is repeated in the strings that the tests pass to CountOf, so changing it
  // here means changing them too.
  void Build(RowsScene& s, const std::string& address = "audio/scene.mp3") {
    s.World().Build([&] {
      Engine::Node* row = s.Node("Audio", s.NavBar());
      Engine::Node* playNode = s.Node("Play", row);
      play = playNode->AddComponent<Engine::Button>();
      // No field of the component receives this image. It sits on a child of the play button, and
      // the component has to find it from there, so the nesting matters.
      playImage = s.Node("Icon", playNode)->AddComponent<Engine::Image>();
      spinner = s.Node("Spinner", row);
      bar = s.Node("Bar", row)->AddComponent<Engine::Image>();
      remaining = s.Node("Remaining", row)->AddComponent<Engine::Text>();
      audio = row->AddComponent<UI::PoiAudioComponent>();
      audio->playButton = play->Weak<Engine::Button>();
      audio->playSprite = playSprite;
      audio->pauseSprite = pauseSprite;
      audio->spinningIcon = spinner->Weak();
      forward = s.Node("Forward", row)->AddComponent<Engine::Button>();
      backwards = s.Node("Backwards", row)->AddComponent<Engine::Button>();
      audio->forwardButton = forward->Weak<Engine::Button>();
      audio->backwardsButton = backwards->Weak<Engine::Button>();
      audio->progressBar = bar->Weak<Engine::Image>();
      audio->audioRemainingTimeText = remaining->Weak<Engine::Text>();
      audio->audioPath = address;
    });
  }
};

// The first load comes at the start and the retries about 1 and 2 seconds later, so 2.5 seconds
// hold all three. The 3 seconds after that prove that a success ends the retrying.
TEST(PoiAudioTest, FailedLoadsRetryEverySecondUntilTheRowGoes) {
  RowsScene s;
  s.Status().SetArState(ARState::sceneVisible);
  s.env->loadResults = {false, false, true};
  AudioRow row;
  row.Build(s);
  s.sheet.Frames(1);
  s.sheet.Run(2.5);
  EXPECT_EQ(s.env->CountOf("load audio/scene.mp3"), 3) << "two failures, then the load that works";
  s.sheet.Run(3.0);
  EXPECT_EQ(s.env->CountOf("load audio/scene.mp3"), 3);

  RowsScene t;
  t.Status().SetArState(ARState::sceneVisible);
  // The queue must not run dry: an empty one means success, which would stop the retries by itself
  // and prove nothing about the destroyed row.
  t.env->loadResults = std::deque<bool>(100, false);
  AudioRow failing;
  failing.Build(t);
  t.sheet.Run(1.5);
  const int before = t.env->CountOf("load audio/scene.mp3");
  EXPECT_GE(before, 2);
  t.World().Destroy(&failing.audio->GetNode());
  t.sheet.Run(5.0);
  EXPECT_EQ(t.env->CountOf("load audio/scene.mp3"), before) << "no retry once the row is gone";
  EXPECT_EQ(t.env->CountOf("unload"), 1);
}

// The row is built before its scene is visible and must neither show nor load until then. Becoming
// visible acts within SetArState, with no frame in between. Losing and regaining the scene
// afterwards must not load again.
TEST(PoiAudioTest, WaitsHiddenForTheSceneAndGoesWithTheSceneChange) {
  RowsScene s;
  s.Status().SetArState(ARState::directingToScene);
  AudioRow row;
  row.Build(s);
  s.sheet.Frames(2);
  EXPECT_FALSE(row.audio->GetNode().ActiveSelf());
  EXPECT_EQ(s.env->CountOf("load audio/scene.mp3"), 0);
  s.Status().SetArState(ARState::sceneVisible);
  EXPECT_TRUE(row.audio->GetNode().ActiveSelf());
  EXPECT_EQ(s.env->CountOf("load audio/scene.mp3"), 1);
  s.Status().SetArState(ARState::calibrated);
  s.Status().SetArState(ARState::sceneVisible);
  EXPECT_EQ(s.env->CountOf("load audio/scene.mp3"), 1) << "waits for the scene once";

  row.forward->OnClick().Raise();
  row.backwards->OnClick().Raise();
  EXPECT_EQ(s.env->CountOf("skip 10"), 1);
  EXPECT_EQ(s.env->CountOf("skip -10"), 1);

  // The scene change destroys the row, which leaves row.audio dangling. The weak handle can still
  // be asked and returns null.
  auto weak = row.audio->Weak<UI::PoiAudioComponent>();
  s.env->ChangeScene(1);
  s.sheet.Frames(1);
  EXPECT_EQ(weak.Get(), nullptr);
  EXPECT_EQ(s.env->CountOf("unload"), 1);
}

TEST(PoiAudioTest, ProgressShowsRemainingTimeWhilePlayingAndTheSpinnerWithoutAClip) {
  RowsScene s;
  s.Status().SetArState(ARState::sceneVisible);
  AudioRow row;
  row.Build(s);
  s.sheet.Frames(1);
  // Set before the play event, since the row reads the position while handling it. The remaining
  // time is 3800 - 75 = 3725 seconds, hence "-01h 02:05".
  s.env->position = UI::IPoiSceneRowsEnvironment::AudioPosition{75.0, 3800.0};
  s.env->playState.Raise(true);
  EXPECT_EQ(row.playImage->Sprite(), row.pauseSprite);
  EXPECT_EQ(row.remaining->GetText(), "-01h 02:05");
  EXPECT_NEAR(row.bar->FillAmount(), 75.0f / 3800.0f, 1e-6);
  EXPECT_FALSE(row.spinner->ActiveSelf());

  // Only the position moves and no event is raised, so the new text must come from the row's own
  // one-second refresh; 1.1 seconds covers one such step.
  s.env->position->time = 3800.0 - 187.4;
  s.sheet.Run(1.1);
  EXPECT_EQ(row.remaining->GetText(), "-3:07") << "refreshed once a second";
  s.env->position->time = 75.0;
  // A time event updates the text immediately and uses the form without the minus sign.
  s.env->audioTime.Raise(75.0);
  EXPECT_EQ(row.remaining->GetText(), "01h 02:05");

  s.env->playState.Raise(false);
  EXPECT_EQ(row.playImage->Sprite(), row.playSprite);
  // At 3000 seconds 800 would remain, written 13:20, so an unchanged text proves that the refresh
  // has stopped.
  s.env->position->time = 3000.0;
  s.sheet.Run(2.0);
  EXPECT_EQ(row.remaining->GetText(), "01h 02:05") << "paused: no more updates";

  // Without a position the row swaps its controls: the play button disappears and the spinner
  // takes over, even though playback was reported as started.
  s.env->position.reset();
  s.env->playState.Raise(true);
  EXPECT_FALSE(row.play->GetNode().ActiveSelf());
  EXPECT_TRUE(row.spinner->ActiveSelf());
}

// Each case after the first changes exactly one condition of the allowed one, so a failure names
// the condition that was ignored. At 0.9 seconds nothing may have toggled yet; at 1.1 the
// one-second delay is over.
TEST(PoiAudioTables, AutoPlayStartsOnceASecondAfterLoadingWhenAllowed) {
  struct Case {
    const char* name;
    bool projectAutoPlay;
    bool guideSynced;
    bool sceneAutoPlay;
    bool alreadyStarted;
    bool leavesSceneMeanwhile;
    bool plays;
  };
  const Case cases[] = {
      {"allowed", true, false, true, false, false, true},
      {"project does not auto-play", false, false, true, false, false, false},
      {"guide synced with others", true, true, true, false, false, false},
      {"scene does not auto-play", true, false, false, false, false, false},
      {"already started", true, false, true, true, false, false},
      {"scene no longer visible", true, false, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowsScene s;
    s.Status().SetArState(ARState::sceneVisible);
    s.settings->autoPlaySceneAudio = c.projectAutoPlay;
    s.env->guideSynced = c.guideSynced;
    (*s.env->scenes)[0].autoPlayAudio = c.sceneAutoPlay;
    s.env->started = c.alreadyStarted;
    AudioRow row;
    row.Build(s);
    s.sheet.Frames(1);
    // The scene was still visible when the audio loaded and is left during the delay. The
    // condition thus has to hold when the delay ends, not just when it begins.
    if (c.leavesSceneMeanwhile) s.Status().SetArState(ARState::directingToScene);
    s.sheet.Run(0.9);
    EXPECT_EQ(s.env->CountOf("toggle"), 0);
    s.sheet.Run(0.2);
    EXPECT_EQ(s.env->CountOf("toggle"), c.plays ? 1 : 0);
  }
}

// ---------------------------------------------------------------- texts

struct TextRow {
  UI::PoiTextComponent* component = nullptr;
  Engine::Text* text = nullptr;

  void Build(RowsScene& s) {
    s.World().Build([&] {
      Engine::Node* row = s.Node("Description", s.NavBar(), {400.0f, 200.0f});
      text = row->AddComponent<Engine::Text>();
      text->SetFontSize(20.0f);  // 10 units a character, 24 a line
      component = row->AddComponent<UI::PoiTextComponent>();
      component->text = text->Weak<Engine::Text>();
    });
  }
  // The screen point over visible character `index` of the first line.
  glm::vec2 Over(int index) const {
    // The x offset hits the middle of a character and the y offset the middle of the first line:
    // index 5 lies at 10 * 5 + 5 = 55 units from the left edge and 12 below the top. This holds
    // for the font size set in Build and for text that starts at the top left; the 400 unit width
    // fits 40 characters a line.
    auto* rect = text->GetNode().GetComponent<Engine::RectTransform>();
    const Engine::Rect r = rect->Rect();
    glm::vec3 world = text->GetNode().Position() + glm::vec3(r.x + 10.0f * index + 5.0f, r.y + r.height - 12.0f, 0.0f);
    glm::vec2 screen{0.0f};
    EXPECT_TRUE(Engine::RectTransformUtility::WorldToScreenPoint(text->GetNode(), world, screen));
    return screen;
  }
};

// Indices count visible characters, without tags: "pier" is 4 to 7, "x" is 13 and "y" is 15. All
// three links are coloured, also the two whose addresses are refused, so colour does not tell
// whether a tap will open something.
TEST(PoiTextTest, LinksAreColouredAndOpenOnlyForAllowedAddresses) {
  RowsScene s;
  (*s.env->scenes)[0].description =
      "See <link=\"https://example.org/pier\">pier</link>, <b>or</b> <link=\"javascript:alert(1)\">x</link> "
      "<link=\" \">y</link>";
  TextRow row;
  row.Build(s);
  s.sheet.Frames(2);
  ASSERT_EQ(row.component->Links().size(), 3u);
  EXPECT_EQ(Engine::TextMetric::Encode(row.component->VisibleCharacters()), "See pier, or x y");

  const Engine::Color32 blue{0, 0, 238, 255};
  const Engine::Color32 white{255, 255, 255, 255};
  const auto& colors = row.component->CharacterColors();
  for (int i : {4, 7, 13, 15}) EXPECT_EQ(colors[static_cast<std::size_t>(i)][3], blue) << i;
  for (int i : {0, 3, 8, 10}) EXPECT_EQ(colors[static_cast<std::size_t>(i)][0], white) << i;

  // A reference, so the checks in the loop see the device's list grow.
  auto& opened = Platform::Device::SimulatedDevice::Of(s.World()).openedURLs;
  struct Tap {
    int character;
    std::size_t openedAfter;
  };
  // The second number is the running total, not the gain per tap. The tap on 5 opens the pier
  // address and brings it to 1; the script address at 13, the blank one at 15 and the plain space
  // at 9 leave it there.
  for (Tap tap : {Tap{1, 0}, Tap{5, 1}, Tap{13, 1}, Tap{15, 1}, Tap{9, 1}}) {
    SCOPED_TRACE(tap.character);
    Engine::PointerEventData data;
    data.position = row.Over(tap.character);
    row.component->OnPointerClick(data);
    EXPECT_EQ(opened.size(), tap.openedAfter);
  }
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/pier"}));
}

// A refresh replaces the text at once but colours links one frame later. The new link starts at
// index 4, after "now ". The old text had four characters, so the colour list must already match
// the new text when index 4 is read right after the refresh.
TEST(PoiTextTest, RefreshRecoloursLinksOnTheNextFrame) {
  RowsScene s;
  (*s.env->scenes)[0].description = "<link=\"tel:+100\">call</link>";
  TextRow row;
  row.Build(s);
  s.sheet.Frames(2);
  (*s.env->scenes)[1].description = "now <link=\"mailto:a@b.c\">mail</link>";
  s.env->ChangeScene(1);
  row.component->RefreshData();
  EXPECT_EQ(row.text->GetText(), "now <link=\"mailto:a@b.c\">mail</link>");
  EXPECT_EQ(row.component->CharacterColors()[4][0], (Engine::Color32{255, 255, 255, 255}));
  s.sheet.Frames(1);
  EXPECT_EQ(row.component->CharacterColors()[4][0], (Engine::Color32{0, 0, 238, 255}));
  // A name that is not a colour falls back to opaque white.
  EXPECT_EQ(UI::PoiTextComponent::HtmlColor32("no colour"), (Engine::Color32{255, 255, 255, 255}));
}

// Scene 1 has neither date nor location, so the second half checks that a refresh clears both
// texts and does not leave those of scene 0 standing.
TEST(PoiHorizontalTextTest, ShowsDateAndLocationOfTheCurrentScene) {
  RowsScene s;
  (*s.env->scenes)[0].date = "1 May 1900";
  (*s.env->scenes)[0].location = "Harbour";
  UI::PoiHorizontalTextComponent* row = nullptr;
  Engine::Text* left = nullptr;
  Engine::Text* right = nullptr;
  s.World().Build([&] {
    Engine::Node* node = s.Node("DateLocation", s.NavBar());
    left = s.Node("Left", node)->AddComponent<Engine::Text>();
    right = s.Node("Right", node)->AddComponent<Engine::Text>();
    row = node->AddComponent<UI::PoiHorizontalTextComponent>();
    row->leftAlignedText = left->Weak<Engine::Text>();
    row->rightAlignedText = right->Weak<Engine::Text>();
  });
  s.sheet.Frames(1);
  EXPECT_EQ(left->GetText(), "1 May 1900");
  EXPECT_EQ(right->GetText(), "Harbour");
  s.env->current = 1;
  row->RefreshData();
  EXPECT_EQ(left->GetText(), "");
  EXPECT_EQ(right->GetText(), "");
}

}  // namespace
}  // namespace Mirvel::Testing
