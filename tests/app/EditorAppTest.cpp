// The content editor on the assembled app: a creator places a new station
// on the map, titles it in the station editor and closes the screen; the
// tour database on disk holds the station with its title term. The asset
// page lists what the content sources offer and uploads a picked picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/device/GalleryPicker.h"
#include "app/EditorPageMenu.h"
#include "engine/CanvasGroup.h"
#include "engine/InputState.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/RectTransformUtility.h"
#include "host/EditorActs.h"
#include "host/VisitorRoad.h"
#include "ui/ScrollWidgets.h"
#include "data/DatabaseManager.h"
#include "data/UploadDownloadManager.h"
#include "editor/ObjectItemCellManager.h"
#include "editor/ObjectOrganizer.h"
#include "editor/RecyclingListView.h"
#include "ui/ContextMenuBehaviour.h"
#include "editor/StationOrganizer.h"
#include "engine/Texture2D.h"
#include "platform/media/ImageEncoder.h"
#include "data/Personas.h"
#include "data/StationRecord.h"
#include "editor/DeridiriManager.h"
#include "TourPhones.h"

namespace Mirvel::App {
namespace {

// Scripts one creator's phone through the content editor and checks the outcome in the live
// widgets, the database in memory and the file on disk. Each test starts the phone, lets it run
// and opens the content screen before its own steps. A step is a plain act value, made by Verb and
// often reused with changed fields; Act runs it in the phone's world with a callback that advances
// frames, and an empty result means it worked. Two tests add a picture source that answers its
// requests at once, so what the asset page lists is known beforehand.
struct CreatorPhone : ::testing::Test, TourPhones {
  using TourPhones::Run;
  TourPhone phone{"creator", std::make_shared<Data::Creator>()};
  // Members are constructed before this body runs, so the phone's address can already go into the
  // list.
  CreatorPhone() { phones = {&phone}; }
  std::optional<std::string> Act(ScenarioActs::EditorAct act) {
    return phone.On([&](Engine::World& w) { return RunEditorAct(w, act, [this] { Run(kPhoneFrame); }); });
  }
};

// Sets the verb alone; the caller fills in the fields that go with it: button for press, title for
// pick, field and text for type, latitude and longitude for moveMap.
ScenarioActs::EditorAct Verb(std::string verb) {
  ScenarioActs::EditorAct act;
  act.verb = std::move(verb);
  return act;
}

TEST_F(CreatorPhone, ANewStationPlacedAndTitledIsSavedToTheTourFile) {
  phone.Start();
  Run(4.0);
  ASSERT_EQ(Act(Verb("open")), std::nullopt) << phone.Dump();
  auto press = Verb("press");
  press.button = "placeNewStation";
  ASSERT_EQ(Act(press), std::nullopt);
  Run(1.0);
  auto move = Verb("moveMap");
  // The map has to be moved between the two presses: placeMarker gives the station the place the
  // map was moved to, as the latitude check below shows.
  move.latitude = 48.2101;
  move.longitude = 16.3702;
  ASSERT_EQ(Act(move), std::nullopt);
  press.button = "placeMarker";
  ASSERT_EQ(Act(press), std::nullopt);
  Run(1.0);
  // A borrowed pointer: the phone's Global keeps ownership of the database, so it is usable only
  // as long as that one lives.
  Data::DatabaseManager* db = phone.On([](Engine::World&) { return General::Global::Instance()->databaseManager.get(); });
  ASSERT_TRUE(db);
  // Relies on a new station being appended at the end of the list. The record is kept because its
  // ID is needed to find the title term in the file.
  const auto station = db->stations().back();
  EXPECT_NEAR(station->latitude, 48.2101, 1e-6);
  auto pick = Verb("pick");
  // The list's name for an untitled station carries the station count, with the new one included:
  // if it is the third, the act looks for "Untitled (3)".
  pick.title = "Untitled (" + std::to_string(db->stations().size()) + ")";
  ASSERT_EQ(Act(pick), std::nullopt) << phone.Dump();
  auto type = Verb("type");
  type.field = "title";
  type.text = "Old Harbour";
  ASSERT_EQ(Act(type), std::nullopt);
  // A guide or creator sees the wrong field named, not a silent no-op.
  type.field = "colour";
  EXPECT_TRUE(Act(type).has_value());
  press.button = "close";
  ASSERT_EQ(Act(press), std::nullopt);
  // The file is read only after the screen has closed and the phone has run on, so that the save
  // has had time to reach the disk.
  Run(2.0);
  std::ifstream in(db->persistentFilePath());
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration. A file that cannot be opened gives an empty string, and both searches below then
  // fail.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Looks for the key built from the station's ID, such as "station7.title" for ID 7. The typed
  // words themselves are not searched for here.
  EXPECT_NE(text.find("\"titleTerm\": \"station" + station->stationID.Text() + ".title\""), std::string::npos);
  EXPECT_NE(text.find("48.2101"), std::string::npos);
}

}  // namespace
}  // namespace Mirvel::App

namespace Mirvel::App {
namespace {

// A content source of the phone's chain that lists two pictures and takes uploads.
struct PictureSource : Data::IUploadDownloadHandler {
  std::vector<std::string> uploads;
  bool uploadedFileExisted = false;
  SupportedFeatures GetSupportedFeatures() const override { return {.supportsUpload = true}; }
  // Refuses every download as not found, so the tests using this source work with listed entries
  // and never with picture data from it.
  void DownloadAsset(Data::AssetKind, const std::string&, Data::OnAssetCompleted, Data::OnHandlerFailed onFailed,
                     Data::OnHandlerProgress) override {
    onFailed(Data::UploadDownloadHandlerStatus::NotFound, {});
  }
  void UploadAsset(const std::string& path, const std::optional<std::string>&, Data::OnHandlerDone onCompleted,
                   Data::OnHandlerFailed, Data::OnHandlerProgress onProgress) override {
    uploads.push_back(path);
    // Has to be noted during the call, before completion is reported: the test finds the uploaded
    // file gone afterwards, so a later check could not tell whether it was ever there.
    uploadedFileExisted = std::filesystem::exists(path);
    onProgress(1.0f);
    onCompleted();
  }
  void ListAllAssets(Data::OnAssetListCompleted onCompleted, Data::OnHandlerFailed, Data::OnHandlerProgress) override {
    auto result = std::make_shared<Data::AssetListDownloadResult>();
    // Creates the empty list inside the optional; without it the push_back below would act on an
    // optional that holds nothing.
    result->assets.emplace();
    for (const char* name : {"Harbour", "Lighthouse"}) {
      Data::AssetListEntry entry;
      // The address and the path differ on purpose in form: Harbour has the address
      // "source/Harbour" and the path "Tour/_Vista Images/Harbour.jpg". The tests pick an entry by
      // its path, while a station stores the address.
      entry.address = std::string("source/") + name;
      entry.name = name;
      entry.extension = "jpg";
      entry.path = std::string("Tour/_Vista Images/") + name + ".jpg";
      result->assets->push_back(entry);
    }
    onCompleted(result);
  }
  void ReloadFileList(Data::OnHandlerDone onCompleted) override { onCompleted(); }
};

TEST_F(CreatorPhone, TheAssetPageListsTheSourcesPicturesAndUploadsAPickedOne) {
  phone.Start();
  Run(4.0);
  auto source = std::make_shared<PictureSource>();
  // Added before the asset page is opened, so its pictures are there when the page asks for the
  // list. The test keeps its own pointer to read the recorded uploads later.
  phone.On([&](Engine::World&) { Data::UploadDownloadManager::AddHandler(source); });
  ASSERT_EQ(Act(Verb("open")), std::nullopt) << phone.Dump();
  auto press = Verb("press");
  press.button = "assets";
  ASSERT_EQ(Act(press), std::nullopt);
  Run(1.0);
  // The cast gives null if another page is current, so the assertion below also confirms that the
  // press led to the asset page.
  auto* catalog = phone.On([](Engine::World& w) {
    auto* screen = w.FindComponent<Editor::DeridiriManager>(true);
    return dynamic_cast<Editor::ObjectOrganizer*>(screen->CurrentOrganizer());
  });
  ASSERT_TRUE(catalog);
  ASSERT_TRUE(catalog->FilteredList());
  EXPECT_EQ(catalog->FilteredList()->size(), 2u);
  // Browsing without AR: a tap says the scene is not calibrated.
  auto pick = Verb("pick");
  pick.title = "Tour/_Vista Images/Lighthouse.jpg";
  ASSERT_EQ(Act(pick), std::nullopt) << phone.Dump();
  // The pick itself succeeds as an act; the refusal shows up only as a message, which is awaited
  // and then answered so that the popup does not stay open for the next steps.
  ASSERT_TRUE(RunUntil(phone, "Calibrate the station before you place objects", 2)) << phone.Dump();
  ASSERT_TRUE(phone.On([](Engine::World& w) { return AnswerPopup(w, "Button.Okay"); }));

  // The delete menu of an asset: one entry, which asks before deleting.
  phone.On([](Engine::World& w) {
    // The cell is dereferenced straight after the cast, so the first entry must have a live cell
    // of this type at this moment.
    auto* view = w.FindComponent<Editor::ObjectOrganizer>(true)->scrollList.Get();
    dynamic_cast<Editor::ObjectItemCellManager*>(view->GetCellViewAtDataIndex(0))->ToggleContextMenu();
  });
  Run(1.0);
  auto* menu = phone.On([](Engine::World& w) { return w.FindComponent<UI::ContextMenuBehaviour>(true); });
  ASSERT_TRUE(menu);
  // Fatal, because the entry at index 0 is read and its action run below.
  ASSERT_EQ(menu->contextMenu.size(), 1u);
  EXPECT_EQ(menu->contextMenu[0].icon, General::Icon::Trashcan);
  phone.On([&](Engine::World&) { menu->contextMenu[0].action(); });
  ASSERT_TRUE(RunUntil(phone, "popup: Delete object - ", 2)) << phone.Dump();
  // Answering No leaves the asset alone, so the test covers the question and not the deletion.
  ASSERT_TRUE(phone.On([](Engine::World& w) { return AnswerPopup(w, "No"); })) << phone.Dump();

  // The visitor picks a PNG of the phone's gallery; it goes up as a JPEG.
  const std::filesystem::path picked =
      phone.On([](Engine::World& w) { return w.DataFolder() / "Gallery" / "Camera" / "pier.png"; });
  {
    std::filesystem::create_directories(picked.parent_path());
    // The pixel list must match the size: 32 by 24 needs 768 entries. The stream that writes the
    // picture is a temporary, so the file is complete and closed at the end of that statement,
    // before the picker is pointed at it.
    const Engine::Texture2D picture(32, 24, std::vector<Engine::Color32>(32 * 24, Engine::Color32{90, 90, 90, 255}));
    std::ofstream(picked, std::ios::binary) << *Platform::Media::EncodePng(picture);
  }
  // The choice is queued before the upload menu is opened, since the picker takes it when the
  // gallery is chosen. The name is relative to the Gallery folder, so it leads to the file written
  // above.
  phone.On([&](Engine::World& w) { Platform::Device::SimulatedGalleryPickerOf(w)->ChooseNext("Camera/pier.png"); });
  press.button = "add";
  ASSERT_EQ(Act(press), std::nullopt);
  Run(0.5);
  ASSERT_TRUE(phone.On([](Engine::World& w) { return AnswerPopup(w, "CMS.Upload.Gallery"); })) << phone.Dump();
  ASSERT_TRUE(RunUntil(phone, "popup: Uploaded - ", 3)) << phone.Dump();
  ASSERT_EQ(source->uploads.size(), 1u);
  EXPECT_TRUE(source->uploadedFileExisted);
  // What was uploaded is a working copy that is removed once the upload is done, whereas the
  // visitor's own picture must stay in the gallery.
  EXPECT_FALSE(std::filesystem::exists(source->uploads[0]));
  EXPECT_TRUE(std::filesystem::exists(picked));
  ASSERT_TRUE(phone.On([](Engine::World& w) { return AnswerPopup(w, "Button.OK"); }));
}

TEST_F(CreatorPhone, AStationsPictureIsChosenOnTheAssetPageAndSaved) {
  phone.Start();
  Run(4.0);
  phone.On([&](Engine::World&) { Data::UploadDownloadManager::AddHandler(std::make_shared<PictureSource>()); });
  ASSERT_EQ(Act(Verb("open")), std::nullopt) << phone.Dump();
  auto pick = Verb("pick");
  Data::DatabaseManager* db = phone.On([](Engine::World&) { return General::Global::Instance()->databaseManager.get(); });
  ASSERT_TRUE(db);
  const auto station = db->stations().front();
  // Asks the station page for the text it shows, so the pick matches the list whether or not the
  // station has a title.
  pick.title = phone.On([&](Engine::World& w) {
    auto* screen = w.FindComponent<Editor::DeridiriManager>(true);
    return dynamic_cast<Editor::StationOrganizer*>(screen->Organizer(Editor::DeridiriManager::DeridiriScreenType::Stations))
        ->DisplayTitle(*station);
  });
  ASSERT_EQ(Act(pick), std::nullopt) << phone.Dump();
  auto press = Verb("press");
  press.button = "thumbnail";
  ASSERT_EQ(Act(press), std::nullopt);
  Run(1.0);
  pick.title = "Tour/_Vista Images/Harbour.jpg";
  // The page was reached through the thumbnail button, so this same kind of pick now sets the
  // station's picture instead of asking for calibration as it does when browsing.
  ASSERT_EQ(Act(pick), std::nullopt) << phone.Dump();
  EXPECT_EQ(station->thumbnailObject->imagePath.Text(), "source/Harbour");
  press.button = "close";
  ASSERT_EQ(Act(press), std::nullopt);
  Run(2.0);
  std::ifstream in(db->persistentFilePath());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"imagePath\": \"source/Harbour\""), std::string::npos);
}

// The content screen's page menu through the touch input: a tap on a tab
// shows its page and lights the tab; a swipe over the strip selects the
// tab nearest the screen's middle; a page shown by the screen's own
// controls is lit in the strip too.
TEST_F(CreatorPhone, ThePageMenuShowsTheTappedOrSwipedToPage) {
  phone.Start();
  Run(4.0);
  ASSERT_EQ(Act(Verb("open")), std::nullopt) << phone.Dump();
  // Returns the active page together with the page lit in the strip, so one comparison catches the
  // two drifting apart. Pages count 0 for stations, 1 for scenes and 2 for assets; -1 means that
  // no page is active.
  const auto shown = [&] {
    return phone.On([](Engine::World& w) {
      auto* screen = w.FindComponent<Editor::DeridiriManager>(true);
      auto* menu = screen->view.Get()->Find("PageMenu")->GetComponent<UI::HorizontalScrollMenu>();
      const int page = screen->currentlyActiveScreen ? static_cast<int>(*screen->currentlyActiveScreen) : -1;
      return std::pair{page, menu->currentlySelectedPage};
    });
  };
  EXPECT_EQ(shown(), (std::pair{0, 0})) << "the first opening shows the stations, lit in the menu";
  auto press = Verb("press");
  press.button = "scenes";
  ASSERT_EQ(Act(press), std::nullopt) << phone.Dump();
  Run(0.5);
  EXPECT_EQ(shown(), (std::pair{1, 1}));
  // The opacities are compared exactly, so the phone has to run on after the press until they have
  // settled at 1 and 0.5.
  EXPECT_TRUE(phone.On([](Engine::World& w) {
    const Engine::Node* strip = w.FindNode("PageMenu");
    const auto alpha = [strip](const char* tab) { return strip->Find(tab)->GetComponent<Engine::CanvasGroup>()->Alpha(); };
    return alpha("ScenesTab") == 1.0f && alpha("StationsTab") == 0.5f && alpha("AssetsTab") == 0.5f;
  })) << "the chosen tab is lit, the others dimmed";

  // A swipe from the assets tab towards the left ends on the middle tab's page.
  press.button = "assets";
  ASSERT_EQ(Act(press), std::nullopt) << phone.Dump();
  Run(0.5);
  ASSERT_EQ(shown(), (std::pair{2, 2}));
  phone.On([&](Engine::World& w) {
    Engine::Node* tab = ContentPageTab(*w.FindComponent<Editor::DeridiriManager>(true), "assets");
    // The average of two opposite corners is the tab's centre, which is then turned into the
    // screen position where the finger lands.
    const auto corners = tab->GetComponent<Engine::RectTransform>()->GetWorldCorners();
    glm::vec2 from(0.0f);
    // A failed ASSERT inside this lambda leaves only the lambda; the test itself goes on to the
    // checks after it.
    ASSERT_TRUE(Engine::RectTransformUtility::WorldToScreenPoint(*tab, (corners[0] + corners[2]) * 0.5f, from));
    // Makes sure that nothing covers the tab, as the swipe would otherwise start on a different
    // control.
    ASSERT_EQ(WhatReceivesTouch(w, from).node, tab);
    TouchScreen(w, from, Engine::TouchPhase::Began, [this] { Run(kPhoneFrame); });
    // The finger moves left in four steps, to 60, 120, 180 and 240 from its start, and is lifted
    // at 240, so the release adds no further movement.
    for (int i = 1; i <= 4; ++i)
      TouchScreen(w, from - glm::vec2(60.0f * i, 0), Engine::TouchPhase::Moved, [this] { Run(kPhoneFrame); });
    TouchScreen(w, from - glm::vec2(240, 0), Engine::TouchPhase::Ended, [this] { Run(kPhoneFrame); });
    // Starts a fresh input frame with no touches, so that the lifted finger is not seen again in
    // the frames that follow.
    w.Service<Engine::InputState>().BeginFrame();
    w.Service<Engine::InputState>().SetTouches({});
  });
  Run(0.5);
  EXPECT_EQ(shown(), (std::pair{1, 1})) << "the scenes tab stands nearest the middle";

  // The screen's own control for the station page lights the stations tab.
  phone.On([](Engine::World& w) { w.FindComponent<Editor::DeridiriManager>(true)->GoToStationsScreen(); });
  Run(0.5);
  // The page was changed by a direct call and not through the strip, so a lit tab still at 1 would
  // mean that the strip follows only its own taps.
  EXPECT_EQ(shown(), (std::pair{0, 0}));
}

}  // namespace
}  // namespace Mirvel::App
