// The station page's real list: the recycling list over many stations, the
// station editor's field edits, and placing stations on the map.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "data/CloudAnchorRecord.h"
#include "editor/DeridiriItem.h"
#include "editor/RecyclingListView.h"
#include "editor/StationListItemManager.h"
#include "editor/StationOrganizer.h"
#include "EditorTestRig.h"

namespace Mirvel::Editor::Testing {
namespace {

// Runs the station page on a real database, real terms and the recycling list, with fakes for the
// map, AR, popup, panel and location. StationListDevice writes JSON and CSV for a given number of
// stations, loads both and then builds the scene; Open shows it and lets it run. From there the
// tests scroll, filter and sort through the organizer, edit through the one detail editor and
// place stations through the screen, then compare cells, records and terms. The map, AR and panel
// fakes share one log, so their calls can be read in order.
struct PlacementMap : FakeMap {
  // Tests pan the map by writing this field; MarkerLocation reports it, so a placement lands
  // wherever it last pointed.
  Data::GeoLocation centre{48.6, 11.4};
  std::optional<Data::GeoLocation> MarkerLocation() const override { return centre; }
  void MoveMapTo(const Data::GeoLocation& where) override {
    centre = where;
    Note("map to station");
  }
};

// Keeps the on flag in step with both calls, so a test can read whether AR runs now and not just
// which calls came.
struct SwitchingAR : FakeAR {
  void SetAREnabled(bool enabled) override {
    on = enabled;
    Note(enabled ? "AR on" : "AR off");
  }
  void StartAR() override {
    on = true;
    Note("start AR");
  }
};

// Pads to three digits: 7 gives "007". The width is a minimum, so 1000 stays "1000", which fits
// the 8 bytes with its terminator.
std::string Id(int i) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%03d", i);
  return buffer;
}

// A tour of `count` stations "001"...; every station but the third has the
// title term "stationNNN.title" translated as "Station N".
struct StationListDevice {
  Engine::World world;
  // Declared right after the world, so the scope is open while the later members are made and
  // closes only after they are destroyed, with the world still alive.
  Engine::World::Scope scope{world};
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  std::unique_ptr<Data::DatabaseManager> db;
  Platform::Localization::LanguageSource* terms = nullptr;
  Log log;
  DeridiriManager* screen = nullptr;
  StationOrganizer* stations = nullptr;
  RecyclingListView* list = nullptr;
  StationListItemManager* detail = nullptr;
  FakePopup* popup = nullptr;
  PlacementMap* map = nullptr;
  SwitchingAR* ar = nullptr;
  Engine::Text* marker = nullptr;
  Engine::InputField* filter = nullptr;

  explicit StationListDevice(int count) {
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    Data::UserManager::SetCurrentPersona(std::make_shared<Data::Creator>());
    auto& localization = Platform::Localization::LocalizationManager::Of(world);
    terms = &localization.AddSource("Terms");
    std::string csv = "Key,Type,Desc,English [en],Deutsch [de]\r\n";
    std::string json = R"({"timestamp":"2024-03-05T14-07-09Z","scenes":[],"stations":[)";
    for (int i = 1; i <= count; ++i) {
      // The third station gets neither a titleTerm in the JSON nor a row in the CSV, which makes
      // it the untitled case for the tests.
      const bool titled = i != 3;
      // Latitude rises by 0.001 per station at a fixed longitude: station 1 lies at 48.501,
      // station 25 at 48.525. The distance from a point south of them therefore grows with the
      // number.
      json += std::string(i > 1 ? "," : "") + R"({"stationID":")" + Id(i) + R"(","stationIDInt":)" + std::to_string(i) +
              R"(,"latitude":)" + std::to_string(48.5 + i * 0.001) + R"(,"longitude":11.25)" +
              (titled ? R"(,"titleTerm":"station)" + Id(i) + R"(.title")" : std::string()) + "}";
      if (titled) csv += "station" + Id(i) + ".title,Text,,Station " + std::to_string(i) + ",Halt " + std::to_string(i) + "\r\n";
    }
    json += "]}";
    std::string error;
    EXPECT_TRUE(terms->ImportCsv(csv, Platform::Localization::TermMergeMode::Replace, error)) << error;
    localization.SetCurrentLanguage("en");
    db = std::make_unique<Data::DatabaseManager>(world);
    db->LoadFromParsedJSON(db->ParseJSON(json));
    world.Build([this] { BuildScene(); });
    world.StepFrames(1, kFrame);
  }

  void BuildScene() {
    Engine::Node* fakes = world.CreateNode("Fakes");
    popup = fakes->AddComponent<FakePopup>();
    map = fakes->AddComponent<PlacementMap>();
    map->log = &log;
    ar = fakes->AddComponent<SwitchingAR>();
    ar->log = &log;
    auto* panel = fakes->AddComponent<FakePanel>();
    panel->log = &log;
    auto* where = fakes->AddComponent<FakeWhere>();
    Engine::Node* canvas = world.CreateNode("Canvas");
    canvas->AddComponent<Engine::Canvas>();
    world.CreateNode("UIManager", canvas)->AddComponent<UI::UIManager>();
    Engine::Node* root = world.CreateNode("ContentScreen", canvas);
    root->AddComponent<Engine::RectTransform>();
    screen = root->AddComponent<DeridiriManager>();
    screen->view = root->Weak();
    // The screen gets a bare pointer captured by value, so db must be filled before the scene is
    // built and must not be replaced afterwards.
    Data::DatabaseManager* raw = db.get();
    screen->databaseManager = [raw] { return raw; };
    screen->popup = popup->Weak<General::IPopupWindow>();
    screen->map = map->Weak<IEditorMap>();
    screen->arCalibration = ar->Weak<IEditorAR>();
    screen->poiPanel = panel->Weak<IEditorPanel>();
    screen->location = where->Weak<IEditorLocation>();
    filter = world.CreateNode("Filter", root)->AddComponent<Engine::InputField>();
    screen->filterField = filter->Weak<Engine::InputField>();
    Engine::Node* overlay = world.CreateNode("Placement", canvas);
    marker = world.CreateNode("Marker", overlay)->AddComponent<Engine::Text>();
    screen->stationPlacementParent = overlay->Weak();
    screen->markerText = marker->Weak<Engine::Text>();
    overlay->SetActive(false);

    Engine::Node* page = world.CreateNode("Stations", root);
    page->AddComponent<Engine::CanvasGroup>();
    stations = page->AddComponent<StationOrganizer>();
    stations->deridiriManager = screen->Weak<DeridiriManager>();
    list = world.CreateNode("List", page)->AddComponent<RecyclingListView>();
    auto weakScreen = screen->Weak<DeridiriManager>();
    Engine::World* w = &world;
    // The list calls this for a new cell and otherwise reuses the ones it has. The row therefore
    // gets its parts here but no station; that comes with each binding.
    list->cellFactory = [w, weakScreen](Engine::Node& container) -> DeridiriItem* {
      Engine::Node* node = w->CreateNode("Row", &container);
      auto* row = node->AddComponent<StationListItemManager>();
      row->titleText = w->CreateNode("Title", node)->AddComponent<Engine::Text>()->Weak<Engine::Text>();
      row->deridiriManager = weakScreen;
      return row;
    };
    stations->scrollList = list->Weak<RecyclingListView>();
    Engine::Node* detailNode = world.CreateNode("Detail", page);
    detail = detailNode->AddComponent<StationListItemManager>();
    detail->titleText = world.CreateNode("Title", detailNode)->AddComponent<Engine::Text>()->Weak<Engine::Text>();
    detail->deridiriManager = weakScreen;
    // Rows and editor are the same class; this flag marks the one that edits.
    detail->isDetailView = true;
    detailNode->SetActive(false);
    stations->detailEditor = detail->Weak<StationListItemManager>();
    DeridiriManager::DeridiriScreen record;
    record.type = DeridiriManager::DeridiriScreenType::Stations;
    record.root = page->Weak();
    record.organizer = stations->Weak<AbstractOrganizer>();
    screen->screens.push_back(record);
  }

  void Open() {
    screen->Show(true);
    world.RunFor(0.5, kFrame);
  }

  // Every bound cell shows the entry of the index it is bound to.
  void ExpectCellsShowTheirRows() {
    const auto* entries = stations->FilteredList();
    // A failed ASSERT in this helper ends the helper, not the calling test.
    ASSERT_TRUE(entries);
    for (DeridiriItem* item : list->ActiveCells()) {
      auto* row = dynamic_cast<StationListItemManager*>(item);
      ASSERT_TRUE(row);
      ASSERT_GE(row->dataIndex, 0);
      ASSERT_LT(row->dataIndex, static_cast<int>(entries->size()));
      // dataIndex counts within the filtered and sorted list, not the database: after a filter,
      // index 0 is the first match.
      const auto& want = (*entries)[static_cast<std::size_t>(row->dataIndex)].station;
      ASSERT_EQ(row->stationRecord, want) << "row " << row->dataIndex;
      EXPECT_EQ(row->titleText.Get()->GetText(), stations->DisplayTitle(*want)) << "row " << row->dataIndex;
    }
  }

  // The index is the database position, and at() throws when it is out of range. Each call returns
  // the same editor, so a pointer kept from an earlier call shows the new station too.
  StationListItemManager* EditStation(int index) {
    stations->OpenDetailViewForStation(db->stations().at(static_cast<std::size_t>(index)));
    return detail;
  }
};

TEST(StationList, ScrollingAThousandStationsRecyclesCellsAndNeverShowsAnotherRow) {
  StationListDevice device(1000);
  device.Open();
  ASSERT_EQ(device.stations->CellCount(), 1000);
  device.ExpectCellsShowTheirRows();
  // Several jumps inside one frame leave fills of earlier rows pending on reused cells.
  for (float position : {0.0f, 5000.0f, 90000.0f, 4000.0f, 350000.0f, 349000.0f, 700000.0f, 10.0f, 123456.0f}) {
    device.list->SetScrollPosition(position);
    // A jump of 2100 is three rows of 700, so rows asked for by the first jump can lose their
    // cells before the frame runs.
    device.list->SetScrollPosition(position + 2100.0f);
    device.world.StepFrames(1, kFrame);
    device.ExpectCellsShowTheirRows();
  }
  // A new filter reorders rows under cells whose fills are still pending.
  device.list->SetScrollPosition(3000.0f);
  // Nineteen titles hold "99": 99, 199 and so on to 899, and 990 to 999. Rows move up from far
  // down the list, so the index a cell is bound to now means another station.
  device.filter->SetTextWithoutNotify("99");
  device.stations->RefreshFilters(true);
  device.world.StepFrames(1, kFrame);
  device.ExpectCellsShowTheirRows();
  // Only the window around the visible part has cells: (2000 + 2 x 1000) / 700, plus the edges.
  EXPECT_LE(device.list->CellsMade(), 12u);
}

TEST(StationList, FiltersSortsAndMeasuresAsTheStationPageDoes) {
  StationListDevice device(25);
  device.Open();
  auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& e : *device.stations->FilteredList()) out.push_back(e.station->stationID.Text());
    return out;
  };
  // Titles containing "2" and the second station by its number.
  device.filter->SetTextWithoutNotify("2");
  device.stations->RefreshFilters(false);
  EXPECT_EQ(ids(), (std::vector<std::string>{"002", "012", "020", "021", "022", "023", "024", "025"}));
  // The untitled third station matches "untitled", ignoring case.
  device.filter->SetTextWithoutNotify("UNTITLED");
  device.stations->RefreshFilters(false);
  EXPECT_EQ(ids(), (std::vector<std::string>{"003"}));
  device.filter->SetTextWithoutNotify("");
  device.stations->RefreshFilters(false);
  EXPECT_EQ(device.stations->CellCount(), 25);
  // Nearest first (the user stands south of station 001), then back to database order.
  device.stations->listSortedBy = AbstractOrganizer::SortKeyOrder::Descending;
  // The sort takes its direction from the field, so that is set first. Descending puts the
  // greatest distance in front, station 025 at latitude 48.525.
  device.stations->SortListByDistance();
  EXPECT_EQ(ids().front(), "025");
  device.stations->listSortedBy = AbstractOrganizer::SortKeyOrder::Ascending;
  device.stations->SortListByDistance();
  EXPECT_EQ(ids().front(), "001");
  // Ascending distance already equals database order here, so a sort by name comes in between to
  // give SortListByOrder something to undo.
  device.stations->SortListByName();
  device.stations->SortListByOrder();
  EXPECT_EQ(ids().at(2), "003");
  EXPECT_EQ(device.stations->GetCellViewSize(0), StationOrganizer::kCellHeight);
}

TEST(StationEditor, TitleEditsWriteOnlyTheCurrentLanguageAndCreateTheKeyOnce) {
  StationListDevice device(5);
  device.Open();
  StationListItemManager* editor = device.EditStation(2);
  EXPECT_EQ(editor->titleText.Get()->GetText(), "Untitled (3)");
  // A blank title keeps the station untitled and writes no term.
  editor->AssignTitle("  ");
  EXPECT_EQ(editor->titleText.Get()->GetText(), "Untitled (3)");
  // The record holds a key by now although no term was written; the next edit fills that key
  // instead of making another.
  EXPECT_EQ(device.db->stations()[2]->titleTerm.Text(), "station003.title");
  EXPECT_FALSE(device.screen->termDataChanged);
  editor->AssignTitle("Old Harbour");
  EXPECT_TRUE(device.screen->termDataChanged);
  EXPECT_TRUE(device.screen->dataChanged);
  EXPECT_EQ(editor->titleText.Get()->GetText(), "Old Harbour");
  const auto* term = device.terms->Table().Find("station003.title");
  ASSERT_TRUE(term);
  // Translations follow the column order, English then German: the German one stays empty.
  EXPECT_EQ(term->translations, (std::vector<std::string>{"Old Harbour", ""}));
  // The same text again changes no flag; a station with a key keeps it.
  device.screen->termDataChanged = device.screen->dataChanged = false;
  editor->UpdateTermData("station003.title", "Old Harbour");
  EXPECT_FALSE(device.screen->termDataChanged);
  StationListItemManager* first = device.EditStation(0);
  first->AssignTitle("Gate");
  EXPECT_EQ(device.db->stations()[0]->titleTerm.Text(), "station001.title");
  EXPECT_EQ(device.terms->Table().Find("station001.title")->translations,
            (std::vector<std::string>{"Gate", "Halt 1"}));
  EXPECT_EQ(device.log.back(), "markers");
}

TEST(StationEditor, DatesAreStoredInTheInvariantFormAndKeepTheWindowOrdered) {
  StationListDevice device(3);
  device.Open();
  // German usually writes the day below as 31.05.2024; with that language current, the stored text
  // must still be year, month and day with slashes.
  Platform::Localization::LocalizationManager::Of(device.world).SetCurrentLanguage("de");
  StationListItemManager* editor = device.EditStation(0);
  Data::StationRecord& s = *device.db->stations()[0];
  editor->AssignDateFrom({2024, 5, 31});
  EXPECT_EQ(s.fromDateTime.Text(), "2024/05/31");
  EXPECT_EQ(s.dateTime.Text(), "2024/05/31");
  s.fromDateTime = s.dateTime = "";
  editor->AssignDateTo({2024, 5, 10});
  editor->AssignDateFrom({2024, 5, 20});
  // A start of 20 May lies after the end of 10 May and is refused, leaving record and field unset.
  // The equal date next is accepted: a window of one day is allowed.
  EXPECT_EQ(s.fromDateTime.Text(), "");
  EXPECT_FALSE(editor->dateFromField.assigned);
  editor->AssignDateFrom({2024, 5, 10});
  EXPECT_EQ(s.fromDateTime.Text(), "2024/05/10");
  editor->ClearDateTo();
  EXPECT_EQ(s.toDateTime.Text(), "");
  EXPECT_EQ(s.fromDateTime.Text(), "2024/05/10");
  // The stored form only; a culture's form is not read.
  for (const char* bad : {"31.05.2024", "05/31/2024", "2024-05-31", "2024/13/01", "2023/02/29", "24/05/31", "2024/5/"})
    EXPECT_FALSE(ParseStoredDate(bad)) << bad;
  // One-digit months are read as well, and 29 February holds since 2024 is a leap year; the same
  // day in 2023 failed above.
  EXPECT_EQ(ParseStoredDate("2024/2/29"), (EditorDate{2024, 2, 29}));
  // Typing a date into the field uses the same form.
  EXPECT_TRUE(editor->TypeIntoField("to", "31.12.2024").has_value());
  // The returned value is the refusal, so an empty one means the text was accepted and stored.
  EXPECT_FALSE(editor->TypeIntoField("to", "2024/12/31").has_value());
  EXPECT_EQ(s.toDateTime.Text(), "2024/12/31");
}

TEST(StationEditor, OrderProgressAndSwitchesEditTheRecord) {
  StationListDevice device(5);
  device.Open();
  StationListItemManager* editor = device.EditStation(3);
  auto fourth = device.db->stations()[3];
  // The argument is a zero-based position. With five stations 0 to 4 are valid, so 7 changes
  // nothing.
  editor->AssignOrder(7);
  EXPECT_EQ(device.db->stations()[3], fourth);
  editor->AssignOrder(0);
  EXPECT_EQ(device.db->stations()[0], fourth);
  EXPECT_EQ(device.db->stations()[1]->stationID.Text(), "001");
  editor->ClearProgress();
  // Clearing sets the number to 1, not 0.
  EXPECT_EQ(fourth->numberOfStationsToUnlock, 1);
  EXPECT_FALSE(editor->TypeIntoField("progress", "3").has_value());
  EXPECT_EQ(fourth->numberOfStationsToUnlock, 3);
  editor->OnTogglePinned(true);
  EXPECT_TRUE(fourth->isPinned);
  // A tap on a row while the list scrolls does nothing.
  editor->CloseDetailView();
  device.world.StepFrames(1, kFrame);
  auto* row = dynamic_cast<StationListItemManager*>(device.list->ActiveCells().at(1));
  // The begun drag blocks the tap; only after OnEndDrag does the same row open the editor.
  device.stations->OnBeginDrag();
  row->OnRowTapped();
  EXPECT_FALSE(device.stations->openedListItemDetailView.Get());
  device.stations->OnEndDrag();
  row->OnRowTapped();
  EXPECT_EQ(device.stations->openedListItemDetailView.Get(), device.detail);
  EXPECT_EQ(device.detail->stationRecord, row->stationRecord);
}

TEST(StationPlacement, ANewStationIsCreatedUnderTheMarkerWithARSwitchedOffMeanwhile) {
  StationListDevice device(3);
  device.Open();
  device.ar->on = true;
  device.screen->EnableStationPlacementMode(DeridiriManager::PlacementMode::NewStation, nullptr, [] {});
  EXPECT_FALSE(device.ar->on);
  EXPECT_TRUE(device.screen->stationPlacementParent.Get()->ActiveSelf());
  EXPECT_EQ(device.marker->GetText(), "");
  // The map is panned after the mode starts, so the station must take the location at the time of
  // PlaceMarker.
  device.map->centre = {48.61, 11.41};
  device.screen->PlaceMarker();
  EXPECT_EQ(device.screen->placementMode, DeridiriManager::PlacementMode::None);
  EXPECT_TRUE(device.ar->on);
  ASSERT_EQ(device.db->stations().size(), 4u);
  EXPECT_DOUBLE_EQ(device.db->stations().back()->latitude, 48.61);
  EXPECT_DOUBLE_EQ(device.db->stations().back()->longitude, 11.41);
  EXPECT_TRUE(device.screen->dataChanged);
  // The database has the station at once; the list is given half a second to take it over before
  // its cells are counted.
  device.world.RunFor(0.5, kFrame);
  EXPECT_EQ(device.stations->CellCount(), 4);
}

TEST(StationPlacement, PlacingAnExistingStationAnewResetsItsAnchors) {
  StationListDevice device(8);
  device.Open();
  for (bool usesAnchors : {false, true}) {
    auto station = device.db->stations()[6];
    // Both passes use the same station, so the anchors emptied by the first are put back for the
    // second. The reset happens either way; the flag decides only whether a popup is asked.
    station->mainCloudAnchor = std::make_shared<Data::CloudAnchorRecord>();
    station->mainCloudAnchor->cloudAnchorID = "anchor-1";
    station->additionalCloudAnchors.push_back(std::make_shared<Data::CloudAnchorRecord>());
    station->useCloudAnchors = usesAnchors;
    device.popup->asked.clear();
    device.screen->EnableStationPlacementMode(DeridiriManager::PlacementMode::ExistingStation, station, {});
    EXPECT_EQ(device.marker->GetText(), "7");
    device.map->centre = {48.7, 11.5};
    device.screen->PlaceMarker();
    EXPECT_DOUBLE_EQ(station->latitude, 48.7);
    // The main anchor object stays and only its ID is blanked, whereas the additional anchors are
    // removed from the list.
    EXPECT_TRUE(station->mainCloudAnchor->cloudAnchorID.Text().empty());
    EXPECT_TRUE(station->additionalCloudAnchors.empty());
    EXPECT_EQ(device.popup->asked.size(), usesAnchors ? 1u : 0u);
    EXPECT_EQ(device.db->stations().size(), 8u);
  }
}

}  // namespace
}  // namespace Mirvel::Editor::Testing
