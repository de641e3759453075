/*
 * Covers how the editor screen opens and closes, switches between its station, scene and asset
 * pages, and keeps their lists, filters and labels up to date. The lists record their builds and
 * jumps and the device keeps a log, and the tests read the screen's behaviour from these. Opening,
 * closing and rebuilding take several frames, so most results are read after Settle, while checks
 * placed before it pin the state in between. A list's isDirty flag asks for a rebuild, which is
 * why some tests clear it by hand before the step they examine.
 */
#include <gtest/gtest.h>

#include <string>

#include "EditorTestRig.h"
#include "ui/DetectDeviceOrientationChange.h"

namespace Mirvel::Editor::Testing {
namespace {

using Type = DeridiriManager::DeridiriScreenType;
using Strings = std::vector<std::string>;

TEST(DeridiriManagerScreen, FirstOpeningShowsTheStationPageAndForgetsEarlierEdits) {
  EditorDevice d;
  int pagesLoaded = 0;
  // Subscribed before Show, so that the load of the first page cannot be missed.
  SubscribeOnce(d.screen->OnLoadPageComplete, [&] { ++pagesLoaded; });
  d.screen->dataChanged = true;
  d.screen->Show(true);
  EXPECT_FALSE(d.screen->isOpen) << "open only once the animation has ended";
  d.Settle();
  EXPECT_TRUE(d.screen->isOpen);
  EXPECT_FALSE(d.screen->dataChanged);
  ASSERT_NE(d.screen->CurrentScreen(), nullptr);
  EXPECT_EQ(d.screen->CurrentScreen()->type, Type::Stations);
  EXPECT_EQ(pagesLoaded, 1);
  EXPECT_EQ(d.Group(d.stations)->Alpha(), 1.0f);
  EXPECT_TRUE(d.Group(d.stations)->Interactable());
  EXPECT_EQ(d.Group(d.scenes)->Alpha(), 0.0f);
  EXPECT_EQ(d.Group(d.assets)->Alpha(), 0.0f);
  EXPECT_EQ(d.stations->CellCount(), 2);
  EXPECT_EQ(d.stations->jumps, (std::vector<int>{0}));
  EXPECT_TRUE(d.Logged("Stations: scroll to current")) << "scrollToCurrentlyActive is set at start";

  // Later openings keep the page, with nothing rebuilt while it is fresh.
  d.screen->GoToSceneScreen();
  d.Settle();
  d.Close();
  // Marked fresh by hand, so that reopening has no reason to rebuild and an unchanged build count
  // proves the list was reused.
  d.scenes->isDirty = false;
  const int builds = d.scenes->builds;
  d.Open();
  EXPECT_EQ(d.screen->CurrentScreen()->type, Type::Scenes);
  EXPECT_EQ(d.scenes->builds, builds);
}

TEST(DeridiriManagerScreen, EachPageKeepsItsOwnFilterTextInTheSharedInput) {
  EditorDevice d;
  d.Open();
  d.filter->SetText("Alt");
  d.screen->GoToSceneScreen();
  // The scene page has no text of its own yet, so the shared input goes empty instead of carrying
  // "Alt" over.
  EXPECT_EQ(d.filter->GetText(), "");
  d.filter->SetText("Neu");
  d.screen->GoToStationsScreen();
  EXPECT_EQ(d.filter->GetText(), "Alt");
  d.screen->GoToSceneScreen();
  EXPECT_EQ(d.filter->GetText(), "Neu");
  // The station list still holds the text it was filtered with, in step with what the input shows
  // on that page.
  EXPECT_EQ(d.stations->lastFilterString, "Alt");
}

TEST(DeridiriManagerScreen, OpeningInUncalibratedARAsksFirstAndOpensAFrameAfterYes) {
  EditorDevice d;
  // AR is on but not calibrated, and that combination is what brings up the question instead of
  // the screen.
  d.ar->on = true;
  d.screen->Show(true);
  ASSERT_EQ(d.popup->asked.size(), 1u);
  EXPECT_EQ(d.popup->asked[0].title, "Popup.CalibrateManually.Title");
  EXPECT_EQ(d.popup->asked[0].message, "Popup.CalibrateManually.Message");
  EXPECT_EQ(d.popup->asked[0].icon, General::Icon::Camera);
  EXPECT_EQ(d.popup->Labels(), (Strings{"Button.Yes", "Button.No"}));
  // This flag blocks further openings while the question is up. Both answers must clear it, or the
  // screen could not be opened again.
  EXPECT_TRUE(d.screen->isAskingForManualCalibration);
  d.screen->Show(true);
  EXPECT_EQ(d.popup->asked.size(), 1u) << "a second opening while the question is open does nothing";

  d.popup->Answer("Button.Yes");
  EXPECT_TRUE(d.Logged("fake calibration"));
  EXPECT_FALSE(d.screen->isAskingForManualCalibration);
  EXPECT_FALSE(d.screen->IsShowing()) << "the opening waits for the next frame";
  // One frame is enough for the view to start showing; isOpen follows only when the animation has
  // ended.
  d.world.Step(kFrame);
  EXPECT_TRUE(d.screen->IsShowing());
  d.Settle();
  EXPECT_TRUE(d.screen->isOpen);

  // A fresh device, so that nothing from the accepted calibration above can influence the refusal.
  EditorDevice refused;
  refused.ar->on = true;
  refused.screen->Show(true);
  refused.popup->Answer("Button.No");
  refused.Settle();
  EXPECT_FALSE(refused.screen->isAskingForManualCalibration);
  EXPECT_FALSE(refused.screen->isOpen);
  EXPECT_FALSE(refused.screen->IsShowing());
}

TEST(DeridiriManagerScreen, LoginAndRightsGateTheOpening) {
  EditorDevice d;
  d.settings->requireLogin = true;
  d.screen->Show(true);
  d.Settle();
  EXPECT_TRUE(d.Logged("login for ContentScreen"));
  EXPECT_FALSE(d.screen->isOpen);

  d.login->email = "author@example.org";
  // The first Show ended in the login request, and signing in is followed by a new Show, which now
  // passes the check.
  d.screen->Show(true);
  d.Settle();
  EXPECT_TRUE(d.screen->isOpen);

  EditorDevice visitor;
  // No login is required on this device, so the persona alone turns the opening down, and no part
  // of the view appears.
  Data::UserManager::SetCurrentPersona(std::make_shared<Data::Traveller>());
  visitor.screen->Show(true);
  visitor.Settle();
  EXPECT_FALSE(visitor.screen->isOpen);
  EXPECT_FALSE(visitor.screen->IsShowing());
}

TEST(DeridiriManagerScreen, AScreenSizeChangeOnTheAssetPageMarksEveryListAndRebuildsTheAssets) {
  EditorDevice d;
  d.Open();
  d.screen->GoToObjectsScreen();
  d.Settle();
  // Cleared by hand, so any mark seen afterwards comes from the orientation event.
  d.stations->isDirty = d.scenes->isDirty = d.assets->isDirty = false;
  const int builds = d.assets->builds;
  UI::DetectDeviceOrientationChange::Instance()->TriggerOrientationChangeEvent();
  // Marking happens within the event itself, while the rebuild of the current page needs the
  // following Settle. The other lists stay marked until they are needed.
  EXPECT_TRUE(d.stations->isDirty);
  EXPECT_TRUE(d.scenes->isDirty);
  d.Settle();
  EXPECT_EQ(d.assets->builds, builds + 1);
  EXPECT_FALSE(d.assets->isDirty);
  EXPECT_EQ(d.stations->builds, 1) << "only the current page is rebuilt";
}

TEST(DeridiriManagerScreen, ThePageMenuShowsTheTypeFilterOnlyOnTheAssetPage) {
  EditorDevice d;
  d.Open();
  d.screen->GoToObjectsScreen();
  // Leaves an old choice in the dropdown without running its change handler, so the reset to 0
  // below is visible as the work of OnPageChanged.
  d.typeDropdown->SetValueWithoutNotify(2);
  d.screen->OnPageChanged(2);
  EXPECT_TRUE(d.typeFilter->ActiveSelf());
  EXPECT_EQ(d.typeDropdown->Value(), 0);
  d.screen->GoToSceneScreen();
  // Index 1 is the scene page and index 2 the asset page.
  d.screen->OnPageChanged(1);
  EXPECT_FALSE(d.typeFilter->ActiveSelf());
}

TEST(DeridiriManagerScreen, AddingASceneJumpsToTheFormerCellCount) {
  EditorDevice d;
  d.Open();
  d.screen->GoToSceneScreen();
  d.Settle();
  d.screen->AddNewListItem();
  d.Settle();
  EXPECT_EQ(d.db->scenes().size(), 4u);
  // The three former scenes fill cells 0 to 2, so the new one is expected at 3.
  EXPECT_EQ(d.scenes->jumps.back(), 3);
  EXPECT_EQ(d.scenes->CellCount(), 4);
  EXPECT_TRUE(d.screen->dataChanged);
}

TEST(DeridiriManagerScreen, ScrollToSelectedEntryUsesTheFirstRecordWhoseListIsBuilt) {
  EditorDevice d;
  d.Open();
  d.screen->GoToSceneScreen();
  d.Settle();
  // Opening and switching pages already recorded jumps; without clearing them the exact
  // comparisons below would fail.
  d.scenes->jumps.clear();
  d.stations->jumps.clear();
  const auto scene = d.db->scenes()[2];
  const auto station = d.db->stations()[1];
  // The asset list was never built: the scene decides.
  d.screen->ScrollToSelectedEntry(d.objects[1].get(), scene.get(), station.get());
  EXPECT_EQ(d.scenes->jumps, (std::vector<int>{2}));
  EXPECT_TRUE(d.stations->jumps.empty());
  // With no object or scene given, the station decides. Its list was built on opening, so it can
  // jump although the scene page is the current one.
  d.screen->ScrollToSelectedEntry(nullptr, nullptr, station.get());
  EXPECT_EQ(d.stations->jumps, (std::vector<int>{1}));
}

TEST(DeridiriManagerScreen, SwitchingAROnClearsTheStationFilterAndScrollsToTheCurrentStationNextTime) {
  EditorDevice d;
  d.Open();
  d.filter->SetText("Alt");
  d.stations->scrollToCurrentlyActive = false;
  d.stations->lastFilterString = "Alt";
  d.log.clear();
  // State first, event second, so a handler that reads the state and one that uses the argument
  // see the same value.
  d.ar->on = true;
  d.ar->changed.Raise(true);
  EXPECT_EQ(d.filter->GetText(), "");
  EXPECT_EQ(d.stations->lastFilterString, "");
  EXPECT_TRUE(d.stations->scrollToCurrentlyActive);
  EXPECT_TRUE(d.Logged("Stations: filter"));
}

TEST(DeridiriManagerScreen, ClosingStopsALoadingListAndReappliesTheARLook) {
  EditorDevice d;
  d.Open();
  d.ar->on = true;
  // Set directly, without raising the change event, so the occlusion and quality entries can only
  // come from closing.
  d.ar->calibrated = true;
  d.log.clear();
  // Stands for a list caught halfway through its build. Closing must stop it and also mark it
  // dirty, or the next opening would show an incomplete list.
  d.stations->isLoading = true;
  d.screen->Show(false);
  d.Settle();
  EXPECT_TRUE(d.Logged("Stations: stop loading"));
  EXPECT_TRUE(d.stations->isDirty);
  EXPECT_TRUE(d.Logged("Assets: clear records")) << "the view starting to hide lets the catalog go";
  EXPECT_TRUE(d.Logged("occlusion"));
  EXPECT_TRUE(d.Logged("quality no shadows"));
}

TEST(DeridiriManagerScreen, LoadingProgressText) {
  struct Case {
    int current;
    int max;
    const char* text;
  };
  // A maximum of 0 counts as unknown: 3 of 0 shows "3", and 0 of 0 shows nothing. The negative
  // current value takes neither short form and prints both numbers, "-1/0".
  for (const Case& c : {Case{3, 0, "3"}, Case{3, 10, "3/10"}, Case{0, 0, ""}, Case{0, 5, "0/5"}, Case{-1, 0, "-1/0"}}) {
    SCOPED_TRACE(std::to_string(c.current) + "," + std::to_string(c.max));
    EXPECT_EQ(DeridiriManager::LoadingProgressText(c.current, c.max), c.text);
  }
  EditorDevice d;
  d.screen->SetLoadingSpinnerProgress(3, 10);
  EXPECT_EQ(d.progressText->GetText(), "3/10");
  // Hiding also empties the text, so the next loading does not start with old numbers.
  d.screen->ShowLoadingSpinner(false);
  EXPECT_FALSE(d.screen->loadingParent->ActiveSelf());
  EXPECT_EQ(d.progressText->GetText(), "");
}

TEST(DeridiriManagerScreen, TheTypeFilterIsRelabelledFromItsDesignedTextsOnEveryLanguageChange) {
  EditorDevice d;
  const Strings designed{"AdminUI.FilterObjectType.All", "AdminUI.FilterObjectType.VideoLoop",
                         "AdminUI.FilterObjectType.3DModel"};
  auto shown = [&] {
    Strings out;
    for (const auto& o : d.typeDropdown->Options()) out.push_back(o.text);
    return out;
  };
  EXPECT_EQ(shown(), designed) << "without translations the terms show";
  std::string error;
  // Only the video loop term is translated, so the other two entries must go on showing their
  // terms in both languages.
  ASSERT_TRUE(d.terms->ImportCsv("Key,Type,Desc,English [en],Deutsch [de]\r\n"
                                 "AdminUI.FilterObjectType.VideoLoop,Text,,Looping videos,Videoschleifen\r\n",
                                 Platform::Localization::TermMergeMode::Merge, error))
      << error;
  auto& localization = Platform::Localization::LocalizationManager::Of(d.world);
  localization.UpdateSources();
  ASSERT_TRUE(localization.SetCurrentLanguage("de"));
  EXPECT_EQ(shown(), (Strings{designed[0], "Videoschleifen", designed[2]}));
  ASSERT_TRUE(localization.SetCurrentLanguage("en"));
  // Going from German to English works only if the designed terms are kept. The shown
  // "Videoschleifen" is not a key, so looking up the visible text would find nothing.
  EXPECT_EQ(shown(), (Strings{designed[0], "Looping videos", designed[2]}));
}

}  // namespace
}  // namespace Mirvel::Editor::Testing
