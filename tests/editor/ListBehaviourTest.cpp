// How the content screen's lists behave around their data: the scrollbar
// rule for very long lists, rebuilding on tour database changes, heights
// measured by the cells, drags (taps wait while the list moves), pulling to
// refresh, scrolling to the current station while AR is on, the sources'
// file lists reloaded before a stale list is built, and the glide to the top.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/AssetListEntry.h"
#include "data/UploadDownloadManager.h"
#include "editor/ObjectOrganizer.h"
#include "editor/PullToRefresh.h"
#include "editor/RecyclingListView.h"
#include "editor/SceneOrganizer.h"
#include "editor/StationListItemManager.h"
#include "editor/StationOrganizer.h"
#include "location/ContentManager.h"
#include "EditorTestRig.h"

namespace Mirvel::Editor::Testing {
namespace {

// A device with one station list page: twenty or so lines of wiring that the list tests share. The
// page carries the organizer, a list view, a pull-to-refresh and its hint, and stands in screen
// slot 0. Rows get a rectangle only when a height is asked for, so a test chooses whether the
// cells have anything to measure.
struct ListDevice : EditorDevice {
  StationOrganizer* list = nullptr;
  RecyclingListView* view = nullptr;
  Engine::Node* hint = nullptr;
  float rowHeight = 0.0f;  // 0: rows have no rectangle

  // The loop starts at 2 because the rig's database already holds two stations: a count of 20 adds
  // 18, and any count of 2 or less adds none. The stations are created before the list opens, so
  // the first build already counts them.
  explicit ListDevice(int stationCount = 2, float rows = 0.0f) : rowHeight(rows) {
    for (int i = 2; i < stationCount; ++i) db->CreateStation(std::nullopt, false, false);
    Engine::Node* page = world.CreateNode("StationList", &screen->GetNode());
    page->AddComponent<Engine::CanvasGroup>();
    list = page->AddComponent<StationOrganizer>();
    list->deridiriManager = screen->Weak<DeridiriManager>();
    view = world.CreateNode("List", page)->AddComponent<RecyclingListView>();
    auto weakScreen = screen->Weak<DeridiriManager>();
    // The factory captures this and reads rowHeight whenever a row is made, so a ListDevice must
    // stay where it was constructed for as long as its view can ask for rows.
    view->cellFactory = [this, weakScreen](Engine::Node& container) -> DeridiriItem* {
      Engine::Node* node = world.CreateNode("Row", &container);
      // The size is set before the row component is added, so the rectangle exists from the row's
      // first moment. Without one the list has no measured height to take over.
      if (rowHeight > 0.0f) node->AddComponent<Engine::RectTransform>()->SetSizeDelta({500.0f, rowHeight});
      auto* row = node->AddComponent<StationListItemManager>();
      row->deridiriManager = weakScreen;
      return row;
    };
    // The organizer, the hint and the screen slot are handed weak references; the nodes themselves
    // belong to the world.
    list->scrollList = view->Weak<RecyclingListView>();
    auto* pull = page->AddComponent<PullToRefresh>();
    hint = world.CreateNode("Hint", page);
    hint->SetActive(false);
    pull->releaseToRefreshHint = hint->Weak();
    screen->screens[0].organizer = list->Weak<AbstractOrganizer>();
    screen->screens[0].root = page->Weak();
    // Opening comes last because it builds the list for the first time, and by then the row
    // factory, the list view and the screen slot must all be in place.
    Open();
  }
};

TEST(EditorLists, AListEndingAtTheLimitHasNoScrollbar) {
  // The two counts sit on either side of the limit: 357 stations is the last length that keeps the
  // scrollbar, 358 the first that loses it. Both the organizer's flag and what the view shows are
  // checked, since either could be right without the other.
  for (auto [stations, scrollbar] : {std::pair{357, true}, {358, false}}) {
    ListDevice device(stations);
    ASSERT_EQ(device.list->CellCount(), stations);
    EXPECT_EQ(device.list->_showScrollbar, scrollbar) << stations;
    EXPECT_EQ(device.view->ScrollbarShown(), scrollbar) << stations;
  }
  // The flag is only a permission. With two rows the organizer still allows a scrollbar, but the
  // view shows none, because the content fits.
  ListDevice shortList(2);
  EXPECT_TRUE(shortList.list->_showScrollbar);
  EXPECT_FALSE(shortList.view->ScrollbarShown());  // nothing overflows
}

TEST(EditorLists, ADatabaseChangeRebuildsTheOpenListAndMarksAHiddenOneStale) {
  ListDevice device;
  EXPECT_EQ(device.list->CellCount(), 2);
  device.db->CreateStation(std::nullopt, false, false);
  // The test raises the change event itself, so the result does not depend on whether creating a
  // station announces anything.
  device.db->TriggerDatabaseChangedEvent();
  device.Settle();
  EXPECT_EQ(device.list->CellCount(), 3);
  EXPECT_FALSE(device.list->isDirty);
  // Leaving for the scene screen hides the station list. From here a database change may only mark
  // it stale: the database grows to four stations while the list keeps its three cells.
  device.screen->GoToSceneScreen();
  device.Settle();
  device.db->CreateStation(std::nullopt, false, false);
  device.db->TriggerDatabaseChangedEvent();
  device.Settle();
  EXPECT_TRUE(device.list->isDirty);
  EXPECT_EQ(device.list->CellCount(), 3);
  // Coming back is what makes the stale list catch up: 2 stations at first, 1 added while open and
  // 1 while hidden make 4 cells.
  device.screen->GoToStationsScreen();
  device.Settle();
  EXPECT_EQ(device.list->CellCount(), 4);
}

TEST(EditorLists, RowsTellTheListTheirMeasuredHeight) {
  ListDevice device(2, 350.0f);
  // The filtered list is checked first because the next line dereferences it.
  ASSERT_TRUE(device.list->FilteredList());
  EXPECT_EQ((*device.list->FilteredList())[0].cellHeight, 350.0f);
  // With two rows of 350 the second starts at 350 and the content ends at 700, so the measured
  // heights are simply added up, with no spacing or padding between them.
  EXPECT_EQ(device.view->PositionOfDataIndex(1), 350.0f);
  EXPECT_EQ(device.view->ContentSize(), 700.0f);
}

TEST(EditorLists, TapsWaitWhileTheListIsDraggedAndThePlaceIsKept) {
  ListDevice device(20);
  device.view->BeginDrag();
  // The scrolling flag must be set as soon as the drag begins, without waiting for a frame, as a
  // tap can follow at once.
  EXPECT_TRUE(device.list->isScrolling);
  device.view->DragTo(2100.0f);
  // A frame has to pass before the row is fetched, so that the view can build the cells for its
  // new position. Row 3 has a cell only if it is near the visible part.
  device.world.StepFrames(1, kFrame);
  auto* row = dynamic_cast<StationListItemManager*>(device.view->GetCellViewAtDataIndex(3));
  ASSERT_TRUE(row);
  // The tap goes straight to the row, past any hit testing, so it is the isScrolling flag that has
  // to hold it back. The drag is still open at this point.
  row->OnRowTapped();
  EXPECT_FALSE(device.list->openedListItemDetailView.Get());
  device.view->EndDrag();
  EXPECT_FALSE(device.list->isScrolling);
  // Once the drag has ended, the organizer remembers the place, so that the list can be brought
  // back to it.
  EXPECT_EQ(device.list->lastScrollPosition, 2100.0f);
}

TEST(EditorLists, AFingerMovingUpScrollsTheListDown) {
  ListDevice device(20);
  // This test goes through the pointer event handlers, while the others call BeginDrag and DragTo
  // directly. It therefore covers the step from finger movement to scroll position.
  Engine::PointerEventData finger;
  device.view->OnBeginDrag(finger);
  EXPECT_TRUE(device.list->isScrolling);
  // The delta is the movement since the last event, not a place on the screen. Sending the same
  // event twice moves the list twice: 900 + 900 = 1800. A positive y, the finger going up, raises
  // the scroll position.
  finger.delta = {0.0f, 900.0f};
  device.view->OnDrag(finger);
  device.view->OnDrag(finger);
  device.view->OnEndDrag(finger);
  EXPECT_EQ(device.view->ScrollPosition(), 1800.0f);
  EXPECT_EQ(device.list->lastScrollPosition, 1800.0f);
  EXPECT_FALSE(device.list->isScrolling);
}

TEST(EditorLists, PullingTheStationListOnlyShowsTheHint) {
  ListDevice device;
  // The size of the rig's log is kept as a baseline. If it is the same after the release, the pull
  // has set off no logged work.
  const std::size_t builds = device.log.size();
  device.view->BeginDrag();
  // Negative positions lie above the top of the list. The hint's threshold is somewhere between
  // 100 and 200: a pull of 100 leaves it hidden and 200 shows it, while the finger is still down.
  device.view->DragTo(-100.0f);
  EXPECT_FALSE(device.hint->ActiveSelf());
  device.view->DragTo(-200.0f);
  EXPECT_TRUE(device.hint->ActiveSelf());
  // Letting go hides the hint again at once. For the station list nothing else follows, unlike the
  // asset list, which reloads.
  device.view->EndDrag();
  EXPECT_FALSE(device.hint->ActiveSelf());
  device.Settle();
  EXPECT_EQ(device.log.size(), builds);
  EXPECT_FALSE(device.list->isLoading);
}

// A source that counts its listings.
struct CountingSource : Data::IUploadDownloadHandler {
  int listings = 0;
  SupportedFeatures GetSupportedFeatures() const override { return {}; }
  void DownloadAsset(Data::AssetKind, const std::string&, Data::OnAssetCompleted, Data::OnHandlerFailed onFailed,
                     Data::OnHandlerProgress) override {
    // The failure is reported before the call returns, so a caller must be ready for its callback
    // to run inside its own request.
    onFailed(Data::UploadDownloadHandlerStatus::NotFound, {});
  }
  void UploadAsset(const std::string&, const std::optional<std::string>&, Data::OnHandlerDone,
                   Data::OnHandlerFailed onFailed, Data::OnHandlerProgress) override {
    onFailed(Data::UploadDownloadHandlerStatus::GenericError, {});
  }
  // Counts the request and answers it at once with a list that is present but empty. emplace()
  // matters: without it the result would carry no list at all, which is not the same as a source
  // without assets.
  void ListAllAssets(Data::OnAssetListCompleted onCompleted, Data::OnHandlerFailed, Data::OnHandlerProgress) override {
    ++listings;
    auto result = std::make_shared<Data::AssetListDownloadResult>();
    result->assets.emplace();
    onCompleted(result);
  }
  // Reports completion at once, so a build that waits for the sources to reload goes straight on.
  // HeldReloadSource overrides this to keep the build waiting.
  void ReloadFileList(Data::OnHandlerDone onCompleted) override { onCompleted(); }
};

TEST(EditorLists, PullingTheAssetListReloadsIt) {
  EditorDevice device;
  auto source = std::make_shared<CountingSource>();
  // The source is registered before the screen opens, so it is there for the first listing.
  Data::UploadDownloadManager::AddHandler(source);
  Engine::Node* page = device.world.CreateNode("Catalog", &device.screen->GetNode());
  page->AddComponent<Engine::CanvasGroup>();
  auto* catalog = page->AddComponent<ObjectOrganizer>();
  catalog->deridiriManager = device.screen->Weak<DeridiriManager>();
  auto* view = device.world.CreateNode("List", page)->AddComponent<RecyclingListView>();
  catalog->scrollList = view->Weak<RecyclingListView>();
  page->AddComponent<PullToRefresh>();
  // Slot 2 is the page that GoToObjectsScreen shows, so the catalog has to be put there before the
  // screen is opened.
  device.screen->screens[2].organizer = catalog->Weak<AbstractOrganizer>();
  device.screen->screens[2].root = page->Weak();
  device.Open();
  device.screen->GoToObjectsScreen();
  device.Settle();
  // How often the first showing lists the assets is not fixed here, only that it does so at least
  // once. The number is kept so that the pull can be measured against it.
  const int before = source->listings;
  EXPECT_GE(before, 1);
  view->BeginDrag();
  // A pull of 500 is well past the distance at which the hint appears, so the release counts as a
  // refresh. It must cause exactly one more listing, not one for each drag event.
  view->DragTo(-500.0f);
  view->EndDrag();
  device.Settle();
  EXPECT_EQ(source->listings, before + 1);
}

// A source whose reloads end only when the test lets them.
struct HeldReloadSource : CountingSource {
  int reloads = 0;
  Data::OnHandlerDone held;
  void ReloadFileList(Data::OnHandlerDone onCompleted) override {
    // Only the callback is stored. The reload stays unfinished until Finish is called, and a
    // second request would replace the first one's callback.
    ++reloads;
    held = std::move(onCompleted);
  }
  void Finish() {
    // The callback is taken out of held before it runs. If it asks for another reload, the new
    // callback is stored and not wiped afterwards, and a second Finish with nothing held does
    // nothing.
    if (auto done = std::exchange(held, nullptr)) done();
  }
};

TEST(EditorLists, AStaleListShownIsBuiltOnlyAfterTheSourcesReloadedTheirFileLists) {
  auto source = std::make_shared<HeldReloadSource>();
  ListDevice device;  // opening builds the list for the first time
  // The source joins only after the opening, so the first build adds nothing to its reload count
  // and the 1 expected below belongs to the stale list alone.
  Data::UploadDownloadManager::AddHandler(source);
  // The list is marked stale by hand and no change event is raised, so Show is the one thing that
  // can start the rebuild.
  device.list->isDirty = true;
  device.db->CreateStation(std::nullopt, false, false);
  device.list->Show(false);
  device.Settle();
  EXPECT_EQ(source->reloads, 1);
  // The database holds three stations by now, but the list keeps its two cells and stays dirty for
  // as long as the source is still reloading.
  EXPECT_EQ(device.list->CellCount(), 2) << "built before the sources had reloaded";
  EXPECT_TRUE(device.list->isDirty);
  // Finishing the reload releases the waiting build, which then picks up the third station and
  // clears the dirty flag.
  source->Finish();
  device.Settle();
  EXPECT_EQ(device.list->CellCount(), 3);
  EXPECT_FALSE(device.list->isDirty);
  // A clean list is shown as it is, without asking the sources.
  device.list->Show(false);
  device.Settle();
  // The count still stands at 1 after the second Show, so a clean list starts no reload.
  EXPECT_EQ(source->reloads, 1);
}

// A source whose asset lists arrive only when the test sends them, in the
// order they were asked for.
struct HeldListSource : CountingSource {
  // The index in this vector is the order of the requests: held[0] belongs to the first build,
  // held[1] to the second. The callbacks are kept after use, so the indexes never shift.
  std::vector<Data::OnAssetListCompleted> held;
  void ListAllAssets(Data::OnAssetListCompleted onCompleted, Data::OnHandlerFailed, Data::OnHandlerProgress) override {
    ++listings;
    held.push_back(std::move(onCompleted));
  }
  // Answers the chosen request with a single PNG entry. Using at() makes a request that was never
  // made throw instead of reading past the end.
  void Send(std::size_t listing, const std::string& picture) {
    auto result = std::make_shared<Data::AssetListDownloadResult>();
    Data::AssetListEntry entry;
    entry.name = picture;
    entry.extension = "png";
    entry.address = picture + ".png";
    result->assets.emplace({entry});
    held.at(listing)(result);
  }
};

TEST(EditorLists, AnAssetBuildStoppedByClosingRunsToItsEndUnlessANewerOneOvertakesIt) {
  EditorDevice device;
  auto source = std::make_shared<HeldListSource>();
  Data::UploadDownloadManager::AddHandler(source);
  Engine::Node* page = device.world.CreateNode("Catalog", &device.screen->GetNode());
  page->AddComponent<Engine::CanvasGroup>();
  auto* catalog = page->AddComponent<ObjectOrganizer>();
  catalog->deridiriManager = device.screen->Weak<DeridiriManager>();
  catalog->scrollList = device.world.CreateNode("List", page)->AddComponent<RecyclingListView>()->Weak<RecyclingListView>();
  device.screen->screens[2].organizer = catalog->Weak<AbstractOrganizer>();
  device.screen->screens[2].root = page->Weak();
  device.Open();
  device.screen->GoToObjectsScreen();
  device.Settle();
  // One request is waiting and the catalog is loading. Both are asserted because the rest of the
  // test makes no sense without a build to interrupt.
  ASSERT_EQ(source->held.size(), 1u);
  ASSERT_TRUE(catalog->isLoading);
  device.Close();
  EXPECT_FALSE(catalog->isLoading) << "closing stops the loading";
  // Closing has stopped the loading but not withdrawn the callback. As no newer build has started,
  // the late answer still fills the list, and the object's ID is the entry's name without its
  // extension.
  source->Send(0, "late");
  device.Settle();
  ASSERT_EQ(catalog->CellCount(), 1) << "the stopped build took its late list";
  EXPECT_EQ(catalog->SceneObjects().at(0)->objectID, "late");

  // Closed while a build waits, opened again: the newer build owns the list.
  catalog->isDirty = true;
  device.Open();
  device.screen->GoToObjectsScreen();
  device.Settle();
  // The second build is now waiting with request 1. Closing and opening once more, without
  // answering it, starts a third build with request 2.
  ASSERT_EQ(source->held.size(), 2u);
  device.Close();
  device.Open();
  device.screen->GoToObjectsScreen();
  device.Settle();
  ASSERT_EQ(source->held.size(), 3u);
  // The older request is answered first, which is the order that could do damage: its list must
  // not appear, not even for the time until the newer answer arrives. The count of 0 also shows
  // that the earlier "late" row is gone.
  source->Send(1, "overtaken");
  device.Settle();
  EXPECT_EQ(catalog->CellCount(), 0) << "an overtaken build's list is dropped";
  source->Send(2, "newest");
  device.Settle();
  ASSERT_EQ(catalog->CellCount(), 1);
  EXPECT_EQ(catalog->SceneObjects().at(0)->objectID, "newest");
}

TEST(EditorLists, ScrollingToTheTopGlidesThereInAQuarterSecond) {
  ListDevice device(20);
  device.view->SetScrollPosition(2100.0f);
  device.list->ScrollToTop();
  // ScrollToTop only starts the glide; the position changes in the frames that follow.
  EXPECT_EQ(device.view->ScrollPosition(), 2100.0f);
  // Half of the quarter second has passed, so the list must be strictly between its start and the
  // top. The next 0.2 seconds bring the total to 0.325, past the end of the glide.
  device.world.RunFor(0.125, kFrame);
  EXPECT_GT(device.view->ScrollPosition(), 0.0f);
  EXPECT_LT(device.view->ScrollPosition(), 2100.0f);
  device.world.RunFor(0.2, kFrame);
  EXPECT_EQ(device.view->ScrollPosition(), 0.0f);
  // A second glide starts from where the list stands.
  device.view->SetScrollPosition(700.0f);
  device.list->ScrollToTop();
  device.world.RunFor(0.3, kFrame);
  EXPECT_EQ(device.view->ScrollPosition(), 0.0f);
}

TEST(EditorLists, WithARTheStationListScrollsToTheCurrentStation) {
  ListDevice device(20);
  auto* content = device.world.CreateNode("Content")->AddComponent<Location::ContentManager>();
  device.screen->contentManager = content->Weak<Location::ContentManager>();
  // The list shows the stations in database order here, so the station at index 12 is expected at
  // data index 12. The current station and AR are both set before the scroll is asked for.
  content->currentStation = device.db->stations()[12];
  device.ar->on = true;
  device.list->ScrollToCurrentlyActive();
  // The request flag is already down when the call returns, so the same request is not carried out
  // again later.
  EXPECT_FALSE(device.list->scrollToCurrentlyActive);
  device.world.RunFor(0.1, kFrame);
  // The scroll does not begin at once: after 0.1 seconds the list has not moved. The delay and the
  // glide together fit into the 0.4 seconds that have passed by the next check.
  EXPECT_EQ(device.view->ScrollPosition(), 0.0f);
  device.world.RunFor(0.3, kFrame);
  EXPECT_EQ(device.view->ScrollPosition(), device.view->PositionOfDataIndex(12));
  EXPECT_EQ(device.list->lastScrollPosition, device.view->ScrollPosition());
}

}  // namespace
}  // namespace Mirvel::Editor::Testing

namespace Mirvel::Editor::Testing {
namespace {

// The using declarations make the two predicates public, so a test can call them on single entries
// without building a list.
struct SceneList : SceneOrganizer {
  using SceneOrganizer::FilterByStringPredicate;
  using SceneOrganizer::SortByNamePredicate;
};

TEST(SceneList, FindsScenesByDateTextOrIdAndAddsOneAtTheUsersPlace) {
  EditorDevice device;
  auto* list = device.world.CreateNode("Scenes")->AddComponent<SceneList>();
  list->deridiriManager = device.screen->Weak<DeridiriManager>();
  // Only the second scene gets this date, so the date filter must find that one and no other.
  device.db->scenes()[1]->datetime = "2024/05/31";
  // Wraps one scene in a list entry with nothing else filled in; the filter has to manage with the
  // scene alone.
  auto entry = [&](std::size_t i) {
    OrganizerListEntry e;
    e.scene = device.db->scenes()[i];
    return e;
  };
  struct Case {
    const char* filter;
    // One answer for each of the three scenes, in database order. The empty filter finds
    // everything, "003" finds the third scene by its ID, and the lower-case "untitled" finds all
    // three by the title they are shown with, so letter case does not count.
    std::vector<bool> found;
  } cases[] = {{"", {true, true, true}},
               {"2024/05", {false, true, false}},
               {"003", {false, false, true}},
               {"untitled", {true, true, true}},
               {"nothing", {false, false, false}}};
  for (const Case& c : cases)
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(list->FilterByStringPredicate(entry(i), c.filter), c.found[i]) << c.filter << i;
  EXPECT_EQ(list->DisplayTitle(*device.db->scenes()[0]), "Untitled");
  auto* content = device.world.CreateNode("Content")->AddComponent<Location::ContentManager>();
  device.screen->contentManager = content->Weak<Location::ContentManager>();
  // The content manager is attached first because the new scene, added at the end of the database,
  // must also become its current scene.
  list->OnCreateScene();
  ASSERT_EQ(device.db->scenes().size(), 4u);
  EXPECT_EQ(content->currentScene, device.db->scenes().back());
  EXPECT_DOUBLE_EQ(device.db->scenes().back()->latitude, 48.5);
}

}  // namespace
}  // namespace Mirvel::Editor::Testing
