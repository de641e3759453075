// The station editor's fields chosen in the asset picker (thumbnail, intro
// video), its tag switches, the cloud-anchor switch and the popups of the
// display number, the dates and the unlock progress, on the real station
// list and catalog of the content screen.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "data/SceneObjectRecord.h"
#include "editor/ObjectItemCellManager.h"
#include "editor/ObjectOrganizer.h"
#include "editor/StationListItemManager.h"
#include "editor/StationOrganizer.h"
#include "editor/TagToggleBehaviour.h"
#include "EditorTestRig.h"

namespace Mirvel::Editor::Testing {
namespace {

// Checks what the station editor writes to the record when a value comes from outside it: from a
// tap in the asset catalog, a tag switch or a popup's callback. The device adds a station page,
// one detail editor and the catalog to the base screen. Edit opens the editor for a station, a
// select method of the editor switches to the catalog, and Tap picks an asset there, which lands
// in the record and brings the station list back. Settle runs after a switch of screen made by an
// editor or screen call, and the screen's dataChanged tells whether an edit was noted.
struct FieldsDevice : EditorDevice {
  StationOrganizer* list = nullptr;
  ObjectOrganizer* catalog = nullptr;
  StationListItemManager* editor = nullptr;

  FieldsDevice() {
    Engine::Node* stationsPage = world.CreateNode("StationList", &screen->GetNode());
    stationsPage->AddComponent<Engine::CanvasGroup>();
    list = stationsPage->AddComponent<StationOrganizer>();
    list->deridiriManager = screen->Weak<DeridiriManager>();
    Engine::Node* detail = world.CreateNode("StationDetail", &screen->GetNode());
    editor = detail->AddComponent<StationListItemManager>();
    editor->isDetailView = true;
    editor->deridiriManager = screen->Weak<DeridiriManager>();
    editor->deridiriTagsListSection = world.CreateNode("Tags", detail)->Weak();
    // The recipe for one tag switch: a name and a function that fills a fresh node with the toggle
    // and its label.
    editor->tagToggleObject = {"Tag", [](Engine::World& w, Engine::Node& root) {
                                 auto* toggle = root.AddComponent<TagToggleBehaviour>();
                                 toggle->tagToggleLabel = w.CreateNode("Label", &root)->AddComponent<Engine::Text>()->Weak<Engine::Text>();
                               }};
    detail->SetActive(false);
    list->detailEditor = editor->Weak<StationListItemManager>();
    // The entries are indexed, not appended, so the base device must already have made at least
    // three screens; 0 becomes the station page and 2 the catalog.
    screen->screens[0].organizer = list->Weak<AbstractOrganizer>();
    screen->screens[0].root = stationsPage->Weak();

    Engine::Node* assetsPage = world.CreateNode("Catalog", &screen->GetNode());
    assetsPage->AddComponent<Engine::CanvasGroup>();
    catalog = assetsPage->AddComponent<ObjectOrganizer>();
    catalog->deridiriManager = screen->Weak<DeridiriManager>();
    screen->screens[2].organizer = catalog->Weak<AbstractOrganizer>();
    screen->screens[2].root = assetsPage->Weak();
    Open();
  }
  // Looks the station up by its present position, so after a reordering the same index can give
  // another record.
  std::shared_ptr<Data::StationRecord> Station(std::size_t i) { return db->stations()[i]; }
  void Edit(std::size_t i) {
    // One editor serves all stations, so the previous one is closed before the next is opened; on
    // the first call nothing is open yet.
    list->CloseDetailView();
    list->OpenDetailViewForStation(Station(i));
  }
  // A tap on an asset cell of the catalog.
  void Tap(std::shared_ptr<Data::SceneObjectRecord> record) {
    auto data = std::make_shared<ObjectItemData>();
    data->sceneObject = std::move(record);
    auto* cell = world.CreateNode("Cell", &catalog->GetNode())->AddComponent<ObjectItemCellManager>();
    cell->parentOrganizer = catalog->Weak<AbstractOrganizer>();
    cell->deridiriManager = screen->Weak<DeridiriManager>();
    cell->SetData(data);
    cell->OnSelect();
  }
  // Makes a picture or a video by leaving the other path unset: an empty string is skipped, so ""
  // for the video gives a plain picture. Both paths are dereferenced and must not be null.
  static std::shared_ptr<Data::SceneObjectRecord> Record(const char* id, const char* image, const char* video) {
    auto r = std::make_shared<Data::SceneObjectRecord>();
    r->objectID = id;
    if (*image) r->imagePath = image;
    if (*video) r->videoPath = video;
    return r;
  }
};

TEST(StationEditorFields, APickedThumbnailGoesToTheStationThePickerWasOpenedFor) {
  FieldsDevice device;
  device.Edit(0);
  device.editor->SelectStationThumbnail();
  device.Settle();
  EXPECT_EQ(device.screen->CurrentOrganizer(), device.catalog);
  EXPECT_TRUE(device.screen->isAssigningStationThumbnail);
  // Opening the picker may have set the flag; cleared here, it can only come from the tap.
  device.screen->dataChanged = false;
  auto picture = FieldsDevice::Record("pier", "Tour/_Vista Images/pier.jpg", "");
  device.Tap(picture);
  EXPECT_EQ(device.Station(0)->thumbnailObject, picture);
  EXPECT_FALSE(device.screen->isAssigningStationThumbnail);
  EXPECT_TRUE(device.screen->dataChanged);
  // No Settle in between: the return to the station list must be done when the tap returns.
  EXPECT_EQ(device.screen->CurrentOrganizer(), device.list);
  EXPECT_EQ(device.list->openedListItemDetailView.Get(), device.editor);
  EXPECT_EQ(device.editor->stationRecord, device.Station(0));
  device.editor->ClearStationThumbnail();
  // Clearing does not null the field; it holds another, non-null record afterwards.
  EXPECT_NE(device.Station(0)->thumbnailObject, picture);
  EXPECT_TRUE(device.Station(0)->thumbnailObject);
}

TEST(StationEditorFields, AThumbnailPickerLeftForAnotherStationWritesNothing) {
  FieldsDevice device;
  device.Edit(0);
  device.editor->SelectStationThumbnail();
  device.Settle();
  // Back to the list without choosing, then another station's editor.
  device.screen->GoToStationsScreen();
  device.Settle();
  device.Edit(1);
  // The catalog is now opened by plain navigation, so the tap must write neither to station 0,
  // which asked earlier, nor to station 1, whose editor was opened last.
  device.screen->GoToObjectsScreen();
  device.Settle();
  const auto before0 = device.Station(0)->thumbnailObject;
  const auto before1 = device.Station(1)->thumbnailObject;
  device.Tap(FieldsDevice::Record("pier", "Tour/_Vista Images/pier.jpg", ""));
  EXPECT_EQ(device.Station(0)->thumbnailObject, before0);
  EXPECT_EQ(device.Station(1)->thumbnailObject, before1);
}

TEST(StationEditorFields, TheIntroVideoTakesOnlyAVideoAndOnlyForTheCurrentLanguage) {
  FieldsDevice device;
  std::string error;
  // The import gives the terms an English and a German column, so that "en" can be made current
  // while "de" serves as the language that must stay untouched.
  ASSERT_TRUE(device.terms->ImportCsv("Key,Type,Desc,English [en],Deutsch [de]\r\nOther.Term,Text,,One,Eins\r\n",
                                      Platform::Localization::TermMergeMode::Replace, error))
      << error;
  ASSERT_TRUE(Platform::Localization::LocalizationManager::Of(device.world).SetCurrentLanguage("en"));
  device.Station(0)->introVideoLocalized.SetAsset("de", std::string("Tour/_Videos/de.mp4"));
  device.Edit(0);
  device.editor->OnSelectIntroVideo();
  device.Settle();
  EXPECT_TRUE(device.screen->isAssigningVideoFile);
  // A picture is no intro video: the picker waits on.
  device.Tap(FieldsDevice::Record("pier", "Tour/_Vista Images/pier.jpg", ""));
  EXPECT_EQ(device.screen->CurrentOrganizer(), device.catalog);
  EXPECT_TRUE(device.catalog->IsPicking());
  // The refused picture left the request open, so this second tap answers it without another call
  // of OnSelectIntroVideo.
  device.Tap(FieldsDevice::Record("walk", "", "Tour/_Videos/walk.mp4"));
  const std::string lang = "en";
  EXPECT_EQ(device.Station(0)->introVideoLocalized.GetAssetPath(lang), "Tour/_Videos/walk.mp4");
  EXPECT_EQ(device.Station(0)->introVideoLocalized.GetAssetPath("de"), "Tour/_Videos/de.mp4");
  EXPECT_FALSE(device.screen->isAssigningVideoFile);
  EXPECT_TRUE(device.editor->introVideoItemField.assigned);
  device.editor->ClearIntroVideo();
  EXPECT_EQ(device.Station(0)->introVideoLocalized.GetAssetPath(lang), "");
  EXPECT_EQ(device.Station(0)->introVideoLocalized.GetAssetPath("de"), "Tour/_Videos/de.mp4");
}

TEST(StationEditorFields, TagSwitchesAreMadeOnceAndFollowTheStationShown) {
  FieldsDevice device;
  // The tag is added to station 1 only, so a switch found on below shows that the switches follow
  // the last station opened.
  device.Station(1)->AddTag(Data::Tag::HomeMode);
  device.Edit(0);
  // Three openings in all: two switches made anew each time would give 6, not the 2 expected
  // below.
  device.Edit(0);
  device.Edit(1);
  auto toggles = device.editor->deridiriTagsListSection.Get()->GetComponentsInChildren<TagToggleBehaviour>(true);
  ASSERT_EQ(toggles.size(), 2u);
  EXPECT_EQ(toggles[0]->_tag, Data::Tag::OnSite);
  EXPECT_FALSE(toggles[0]->tagToggleSlider);
  EXPECT_TRUE(toggles[1]->tagToggleSlider);
  device.screen->dataChanged = false;
  toggles[0]->OnTagToggle(true);
  EXPECT_TRUE(device.Station(1)->HasTag(Data::Tag::OnSite));
  EXPECT_FALSE(device.Station(0)->HasTag(Data::Tag::OnSite));
  EXPECT_TRUE(device.screen->dataChanged);
}

TEST(StationEditorFields, TheNumberDatesAndProgressAreAskedInPopups) {
  FieldsDevice device;
  device.Edit(1);
  device.editor->OnOrderTapped();
  ASSERT_EQ(device.popup->asked.size(), 1u);
  EXPECT_EQ(device.popup->asked[0].title, "Popup.StationOrderIndex");
  // The reference points into the first recorded popup and is used only before the next one is
  // asked, which may move the entries.
  const auto& options = device.popup->asked[0].buttons[0].optionData;
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[1].text, "2");
  // Choice 0 is the first place: station 002 moves from index 1 to 0 and keeps its ID. From here
  // on Station(0) is the station being edited.
  device.popup->asked[0].buttons[0].dropdownCallback(0);
  EXPECT_EQ(device.Station(0)->stationID.Text(), "002");

  device.editor->OnDateFromPressed();
  EXPECT_EQ(device.popup->asked.back().title, "Popup.AssignDate");
  device.popup->asked.back().buttons[0].dateCallback(std::chrono::year{2024} / std::chrono::May / 31);
  EXPECT_EQ(device.Station(0)->fromDateTime.Text(), "2024/05/31");
  EXPECT_EQ(device.Station(0)->dateTime.Text(), "2024/05/31");

  device.editor->OnProgressPressed();
  EXPECT_EQ(device.popup->asked.back().title, "Popup.AssignProgress");
  EXPECT_EQ(device.popup->asked.back().buttons[0].height, 100.0f);
  device.popup->asked.back().buttons[0].intCallback(4);
  EXPECT_EQ(device.Station(0)->numberOfStationsToUnlock, 4);
}

TEST(StationEditorFields, TheCloudAnchorSwitchAndAMissingNetworkLayer) {
  FieldsDevice device;
  device.Edit(0);
  EXPECT_FALSE(device.editor->enableMultiUserToggleShown);
  device.screen->dataChanged = false;
  device.editor->OnToggleECA(true);
  EXPECT_TRUE(device.Station(0)->useCloudAnchors);
  EXPECT_TRUE(device.screen->dataChanged);
}

}  // namespace
}  // namespace Mirvel::Editor::Testing
