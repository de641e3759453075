/*
 * Checks what a tap does with the current station: one with both tags fades in a choice on the
 * selector's canvas group, while any other tested station is entered at once through the gate. A
 * small scene is built for each case, with the real content manager, global object and selector
 * but a recording gate in place of the real one. Tests set the current station first, then tap,
 * then run the world's time so that fades can progress. Results are read from the canvas group,
 * the gate's entry count and the selector's click count.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "location/ContentManager.h"
#include "app/Global.h"
#include "app/ModeSelector.h"
#include "location/IPreviewPanelController.h"
#include "data/StationRecord.h"
#include "data/TourEnums.h"
#include "engine/CanvasGroup.h"
#include "engine/World.h"
#include "frame/AppStatus.h"

namespace Mirvel::App {
namespace {

using General::AppStatus;
using General::Global;
using General::ModeSelector;

// The text id is the number behind two fixed zeros, so 1 becomes "001"; it has three digits only
// for ids from 0 to 9.
std::shared_ptr<Data::StationRecord> Station(int id, std::vector<Data::Tag> tags) {
  auto s = std::make_shared<Data::StationRecord>();
  s->stationIDInt = id;
  s->stationID = "00" + std::to_string(id);
  s->tags = std::move(tags);
  return s;
}

// The entry gate as the selector sees it: counts its attempts, enters.
class RecordingGate : public Engine::Component, public General::IPreviewPanelController {
 public:
  // Counts the call even when no station was set, and answers before returning: true if a station
  // is held, false otherwise.
  void ShowPreviewedStation(std::function<void(bool)> done) override {
    ++enters_;
    if (done) done(lastPreviewedStation != nullptr);
  }
  // Keeps the very object it was given, so tests can compare pointers to see that the current
  // station was passed on.
  void SetLastPreviewedStation(std::shared_ptr<Data::StationRecord> station) override {
    lastPreviewedStation = std::move(station);
  }
  int EnterCount() const { return enters_; }
  std::shared_ptr<Data::StationRecord> lastPreviewedStation;

 private:
  int enters_ = 0;
};

// A station preview: Global with the tour progress and the entry gate, and
// the selector, hidden, on its own canvas group.
struct Preview {
  explicit Preview(bool selectorWakesFirst = false) : scope(world) {
    // The builder writes the scene's components into this object's members, so they are null until
    // the scene has been loaded.
    world.SceneBuilders().Register("Preview", [this, selectorWakesFirst](Engine::World& w, Engine::Scene&) {
      // Held in a lambda so that the selector can be created either before or after the global
      // object, which covers both wake orders.
      auto makeSelector = [&] {
        Engine::Node* n = w.CreateNode("mode selector");
        group = n->AddComponent<Engine::CanvasGroup>();
        // Starts in the state that Hidden() checks for: invisible and with both kinds of input
        // off.
        group->SetAlpha(0);
        group->SetInteractable(false);
        group->SetBlocksRaycasts(false);
        selector = n->AddComponent<ModeSelector>();
      };
      if (selectorWakesFirst) makeSelector();
      Engine::Node* g = w.CreateNode("global");
      content = g->AddComponent<Location::ContentManager>();
      preview = g->AddComponent<RecordingGate>();
      auto* global = g->AddComponent<Global>();
      global->contentManager = content->Weak<General::ICurrentStation>();
      global->previewPanelController = preview->Weak<General::IPreviewPanelController>();
      if (!selectorWakesFirst) makeSelector();
    });
    world.LoadScene("Preview", Engine::LoadSceneMode::Single);
    // Needed for taps to count, since the selector ignores them while the app is in onboarding.
    AppStatus::Instance()->SetAppUIState(AppStatus::AppUIState::map);
  }
  // Requires all three values together. In the middle of a fade neither this nor Hidden() holds,
  // so the two are not opposites.
  bool Shown() const { return group->Alpha() == 1.0f && group->Interactable() && group->BlocksRaycasts(); }
  bool Hidden() const { return group->Alpha() == 0.0f && !group->Interactable() && !group->BlocksRaycasts(); }

  // The world comes before the scope, which is built from it and must be destroyed first.
  Engine::World world;
  Engine::World::Scope scope;
  Engine::CanvasGroup* group = nullptr;
  ModeSelector* selector = nullptr;
  Location::ContentManager* content = nullptr;
  RecordingGate* preview = nullptr;
};

TEST(ModeSelector, StationWithBothVersionsShowsTheChoiceAndASecondTapHidesIt) {
  Preview p;
  auto both = Station(1, {Data::Tag::OnSite, Data::Tag::HomeMode});
  p.content->SetCurrentStation(both);
  p.selector->ShowModeSwitcherOrEnterAR();
  EXPECT_EQ(p.selector->ClickSoundsPlayed(), 1);
  // Stops partway through the fade; the further 0.3 below brings it to 0.4, by which time it must
  // be complete.
  p.world.RunFor(0.1);
  EXPECT_GT(p.group->Alpha(), 0.0f) << "fading in";
  EXPECT_FALSE(p.group->Interactable()) << "input only once shown";
  p.world.RunFor(0.3);
  EXPECT_TRUE(p.Shown());
  EXPECT_EQ(p.preview->EnterCount(), 0) << "the visitor chooses first";

  p.selector->ShowModeSwitcherOrEnterAR();
  p.world.RunFor(0.1);
  EXPECT_GT(p.group->Alpha(), 0.1f) << "still fading out";
  // Taps during the fade-out change nothing.
  p.selector->ShowModeSwitcherOrEnterAR();
  // Had the tap in between reversed the fade, the group would not be hidden by now.
  p.world.RunFor(0.3);
  EXPECT_TRUE(p.Hidden());
  EXPECT_EQ(p.preview->EnterCount(), 0);
  EXPECT_EQ(p.selector->ClickSoundsPlayed(), 1) << "hiding plays no click";

  // Once hidden, a tap shows it again.
  p.selector->ShowModeSwitcherOrEnterAR();
  p.world.RunFor(0.4);
  EXPECT_TRUE(p.Shown());
  EXPECT_EQ(p.selector->ClickSoundsPlayed(), 2);
}

TEST(ModeSelector, StationWithOneVersionIsEnteredAtOnce) {
  const struct {
    const char* name;
    std::vector<Data::Tag> tags;
  } cases[] = {{"on site only", {Data::Tag::OnSite}}, {"home only", {Data::Tag::HomeMode}}, {"no tags", {}}};
  // A fresh preview for each case starts the counts at 0, so each must end at exactly 1.
  for (const auto& c : cases) {
    Preview p;
    auto station = Station(2, c.tags);
    p.content->SetCurrentStation(station);
    p.selector->ShowModeSwitcherOrEnterAR();
    EXPECT_EQ(p.preview->EnterCount(), 1) << c.name;
    EXPECT_EQ(p.preview->lastPreviewedStation, station) << c.name;
    EXPECT_EQ(p.selector->ClickSoundsPlayed(), 1) << c.name;
    // Runs longer than a fade takes, so a choice that wrongly started to appear would be seen.
    p.world.RunFor(0.5);
    EXPECT_TRUE(p.Hidden()) << c.name;
  }
}

TEST(ModeSelector, DoesNothingDuringOnboarding) {
  Preview p;
  // With both tags a tap would normally show the choice, so onboarding alone must be what stops
  // it.
  p.content->SetCurrentStation(Station(1, {Data::Tag::OnSite, Data::Tag::HomeMode}));
  AppStatus::Instance()->SetAppUIState(AppStatus::AppUIState::onboarding);
  p.selector->ShowModeSwitcherOrEnterAR();
  p.world.RunFor(0.5);
  EXPECT_TRUE(p.Hidden());
  EXPECT_EQ(p.selector->ClickSoundsPlayed(), 0);
  EXPECT_EQ(p.preview->EnterCount(), 0);
}

TEST(ModeSelector, StartArEntersTheCurrentStationWhicheverButton) {
  // The station offers both versions, yet either value of the flag enters it directly, with one
  // click and no choice shown first.
  for (bool home : {false, true}) {
    Preview p;
    auto station = Station(3, {Data::Tag::OnSite, Data::Tag::HomeMode});
    p.content->SetCurrentStation(station);
    p.selector->StartAR(home);
    EXPECT_EQ(p.selector->ClickSoundsPlayed(), 1) << home;
    EXPECT_EQ(p.preview->EnterCount(), 1) << home;
    EXPECT_EQ(p.preview->lastPreviewedStation, station) << home;
  }
}

TEST(ModeSelector, StationChangeHidesItAtOnceWhicheverWakesFirst) {
  for (bool selectorFirst : {false, true}) {
    Preview p(selectorFirst);
    p.content->SetCurrentStation(Station(1, {Data::Tag::OnSite, Data::Tag::HomeMode}));
    p.selector->ShowModeSwitcherOrEnterAR();
    p.world.RunFor(0.4);
    ASSERT_TRUE(p.Shown()) << selectorFirst;
    // No time runs between this change and the check, so the selector has to hide within the call
    // itself.
    p.content->SetCurrentStation(Station(2, {}));
    EXPECT_TRUE(p.Hidden()) << selectorFirst << ": without fading and without input";
  }
}

}  // namespace
}  // namespace Mirvel::App
