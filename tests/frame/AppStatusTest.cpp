/*
 * Checks AppStatus, the shared state object reached through AppStatus::Instance(), and
 * NavigationStateSetter, which writes a UI state into it. Each test creates a World before asking
 * for the instance. Preferences that should affect start-up are written before the world is
 * stepped, and the results are read afterwards.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/World.h"
#include "frame/AppStatus.h"
#include "frame/NavigationStateSetter.h"

namespace Mirvel::General {
namespace {

using Engine::World;
using UI = AppStatus::AppUIState;
using AR = AppStatus::ARState;

// Counts the clear calls. It is also a component, so it can live on a node and lend its anchor to
// a weak pointer.
class FakeProgress : public Engine::Component, public ITourProgress {
 public:
  int clears = 0;
  void ClearStationsVisitedDictionary() override { ++clears; }
};

TEST(AppStatus, UiStateRaisesOnEveryWriteArStateOnlyOnChange) {
  World world;
  AppStatus* s = AppStatus::Instance();
  std::vector<std::pair<UI, UI>> ui;
  std::vector<std::pair<AR, AR>> ar;
  UI seenInHandler = UI::init;
  auto t1 = s->OnAppUIStateUpdated.Subscribe([&](UI o, UI n) {
    ui.emplace_back(o, n);
    // Reads the state back from inside the event, which shows that the new value is stored before
    // handlers run.
    seenInHandler = s->appUIState();
  });
  auto t2 = s->OnARStateUpdated.Subscribe([&](AR o, AR n) { ar.emplace_back(o, n); });
  s->SetAppUIState(UI::map);
  s->SetAppUIState(UI::map);
  s->SetArState(AR::calibrated);
  s->SetArState(AR::calibrated);
  EXPECT_EQ(ui, (std::vector<std::pair<UI, UI>>{{UI::init, UI::map}, {UI::map, UI::map}}));
  EXPECT_EQ(seenInHandler, UI::map) << "handlers see the new value stored";
  EXPECT_EQ(ar, (std::vector<std::pair<AR, AR>>{{AR::init, AR::calibrated}}));
}

TEST(AppStatus, SeedsOnboardingKeysOnceAndKeepsChangedValues) {
  World world;
  AppStatus::Instance();
  world.Step(1.0 / 60);
  Engine::PlayerPreferences& p = world.Prefs();
  const std::pair<const char*, int> expected[] = {{"firstStart", 1},          {"locTutorialShown", 0},
                                                  {"camOnboardingShown", 0},  {"homeOnboardingShown", 0},
                                                  {"notificationSystemPromptShown", 0}, {"showStartOnboarding", 1}};
  for (const auto& [key, value] : expected) {
    EXPECT_TRUE(p.HasKey(key)) << key;
    // The fallback of -1 differs from all expected values, so a key without a value cannot pass.
    EXPECT_EQ(p.GetInt(key, -1), value) << key;
  }
  EXPECT_FALSE(p.HasKey("lastCam"));

  World later;
  // Seeding would write 1 here; a value that is already stored has to survive it.
  later.Prefs().SetInt("showStartOnboarding", 0);
  AppStatus::Instance();
  later.Step(1.0 / 60);
  EXPECT_EQ(later.Prefs().GetInt("showStartOnboarding", -1), 0);
}

TEST(AppStatus, ResetTourProgressClearsVisitedOnceAndResetsTheKey) {
  World world;
  world.Prefs().SetInt("reset_tour_progress", 1);
  auto* progress = world.CreateNode("content")->AddComponent<FakeProgress>();
  AppStatus* s = AppStatus::Instance();
  // Connected before the first step, so that the pending reset finds something to clear.
  s->contentManager = Engine::WeakPtr<ITourProgress>(progress, progress->Anchor().Flag());
  // Clearing sets the key back to 0, so the later steps do not clear again.
  world.StepFrames(3, 1.0 / 60);
  EXPECT_EQ(progress->clears, 1);
  EXPECT_EQ(world.Prefs().GetInt("reset_tour_progress", -1), 0);
}

TEST(AppStatus, ResetRequestIsKeptWhenNoTourProgressIsConnected) {
  World world;
  world.Prefs().SetInt("reset_tour_progress", 1);
  AppStatus::Instance();
  world.Step(1.0 / 60);
  // The key stays at 1, so the request is still pending.
  EXPECT_EQ(world.Prefs().GetInt("reset_tour_progress", -1), 1);
}

TEST(AppStatus, FocusEventsAndAdminStaysOff) {
  World world;
  AppStatus* s = AppStatus::Instance();
  int focus = 0, unfocus = 0, admin = 0;
  auto a = s->onFocus.Subscribe([&] { ++focus; });
  auto b = s->onUnfocus.Subscribe([&] { ++unfocus; });
  auto c = s->OnAdminStateChanged.Subscribe([&] { ++admin; });
  world.SetFocus(false);
  world.SetFocus(true);
  EXPECT_EQ(focus, 1);
  EXPECT_EQ(unfocus, 1);
  // Asking for the opposite admin state has no effect: it remains off and no event is raised.
  s->SetIsAdmin(!s->IsAdmin());
  EXPECT_FALSE(s->IsAdmin());
  EXPECT_EQ(admin, 0);
}

TEST(NavigationStateSetter, DoesNothingWithoutAppStatusAndWritesOtherwise) {
  World world;
  auto* setter = world.CreateNode("button")->AddComponent<NavigationStateSetter>();
  setter->uiState = UI::AR;
  setter->SetState();
  EXPECT_FALSE(AppStatus::isInstantiated()) << "SetState must not create AppStatus";
  EXPECT_EQ(world.FindComponent<AppStatus>(), nullptr);
  AppStatus* s = AppStatus::Instance();
  // The same setter now finds an instance and writes its uiState.
  setter->SetState();
  EXPECT_EQ(s->appUIState(), UI::AR);
}

}  // namespace
}  // namespace Mirvel::General
