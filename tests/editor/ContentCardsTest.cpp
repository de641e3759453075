// The station editor's content cards: the grid's rows and fillers, the press
// that pops a card out and in, quick taps, reordering scenes, deleting cards
// and the switches an object card offers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/DatabaseManager.h"
#include "data/SceneObjectRecord.h"
#include "data/StationRecord.h"
#include "editor/DeridiriContentInfo.h"
#include "editor/DeridiriDynamicGridLayout.h"
#include "editor/StationCalibrationEditor.h"
#include "editor/StationListItemManager.h"
#include "editor/StationOrganizer.h"
#include "engine/Button.h"
#include "engine/RawImage.h"
#include "engine/Texture2D.h"
#include "location/ContentManager.h"
#include "EditorTestRig.h"

namespace Mirvel::Editor::Testing {
namespace {

// Makes a template from a name and a function that fills the new node. The label gives a card
// somewhere to show its text, which Rows() reads. withPicture is captured by value because the
// function runs after this call has returned.
Engine::Template Named(const std::string& name, bool withPicture = false) {
  return {name, [withPicture](Engine::World& w, Engine::Node& root) {
            w.CreateNode("Label", &root)->AddComponent<Engine::Text>();
            if (withPicture) w.CreateNode("Picture", &root)->AddComponent<Engine::RawImage>();
          }};
}

// A station's detail view with one grid for scenes and one for media. Fill() shows a station,
// Press() stands in for a finger, and Rows() and SceneIds() read back what is on screen and what
// is in the data.
struct CardsDevice : EditorDevice {
  StationListItemManager* editor = nullptr;
  DeridiriDynamicGridLayout* scenesGrid = nullptr;
  DeridiriDynamicGridLayout* mediaGrid = nullptr;
  // Two separate textures, compared by pointer, so a test can tell which box the add card shows
  // even though both are one pixel in size.
  std::shared_ptr<Engine::Texture2D> open = std::make_shared<Engine::Texture2D>(1, 1);
  std::shared_ptr<Engine::Texture2D> closed = std::make_shared<Engine::Texture2D>(1, 1);
  // The IDs of the scenes whose cards asked to be opened, in the order of the requests.
  std::vector<std::string> activated;

  CardsDevice() {
    Engine::Node* node = world.CreateNode("StationDetail");
    editor = node->AddComponent<StationListItemManager>();
    editor->isDetailView = true;
    editor->deridiriManager = screen->Weak<DeridiriManager>();
    editor->parentOrganizer = stations->Weak<AbstractOrganizer>();
    scenesGrid = world.CreateNode("Scenes", node)->AddComponent<DeridiriDynamicGridLayout>();
    mediaGrid = world.CreateNode("Media", node)->AddComponent<DeridiriDynamicGridLayout>();
    for (DeridiriDynamicGridLayout* grid : {scenesGrid, mediaGrid}) {
      // Rows and fillers are bare nodes without a label, so a filler appears in Rows() under its
      // node name.
      grid->rowTemplate = {"Row", {}};
      grid->fillerTemplate = {"Filler", {}};
    }
    editor->deridiriStationSceneParent = scenesGrid->Weak<DeridiriDynamicGridLayout>();
    editor->deridiriMediaObjectParent = mediaGrid->Weak<DeridiriDynamicGridLayout>();
    editor->sceneCardTemplate = Named("SceneCard");
    editor->mediaCardTemplate = Named("MediaCard");
    // The button has to sit on the root, where the test presses it, and the picture below it,
    // where the box texture is read.
    editor->addContentCard = {"AddCard", [](Engine::World& w, Engine::Node& root) {
                                root.AddComponent<Engine::Button>();
                                w.CreateNode("Picture", &root)->AddComponent<Engine::RawImage>();
                              }};
    editor->dottedBoxOpen = open;
    editor->dottedBoxClosed = closed;
    world.StepFrames(1, kFrame);
  }
  // The rig's first station is 001 with scenes 001 and 002; the second is 002 with scene 003.
  std::shared_ptr<Data::StationRecord> Station(std::size_t i) { return db->stations()[i]; }
  // Populating makes new cards, so the callback is attached again each time. Cards from a rebuild
  // that the editor starts itself do not have it. The callback refers to the device, which must
  // therefore outlive the cards.
  void Fill(std::size_t station) {
    editor->PopulateWithValues(Station(station), false);
    for (const auto& weak : editor->contentEntryList)
      if (DeridiriContentInfo* card = weak.Get())
        card->onActivateScene = [this](DeridiriContentInfo& c) { activated.push_back(c.sceneRecord->sceneID.Text()); };
  }
  // The names in each row of a grid, rows in order.
  std::vector<std::vector<std::string>> Rows(DeridiriDynamicGridLayout* grid) {
    std::vector<std::vector<std::string>> out;
    for (const auto& weak : grid->layoutParents) {
      Engine::Node* row = weak.Get();
      out.emplace_back();
      // A row that no longer exists still adds an empty entry, so the number of rows stays true to
      // the grid's own list.
      for (std::size_t i = 0; row && i < row->ChildCount(); ++i) {
        Engine::Node* child = row->Child(i);
        const auto* text = child->GetComponentInChildren<Engine::Text>(true);
        // A card is known by its label. Without text there, as in the add card and the fillers,
        // the node's name stands in.
        out.back().push_back(text && !text->GetText().empty() ? text->GetText() : child->Name());
      }
    }
    return out;
  }
  // An index past the end throws. Fetch the card again after anything that rebuilds the list,
  // because an older pointer may no longer be valid.
  DeridiriContentInfo* Card(std::size_t i) { return editor->contentEntryList.at(i).Get(); }
  // Holds a card for a stretch of virtual time. The tests use 1.2 s for a long press and 0.2 s for
  // a tap. The card is used again after the wait, so it must survive the time it is held.
  void Press(DeridiriContentInfo* card, double seconds) {
    card->OnPointerDown();
    world.RunFor(seconds, kFrame);
    card->OnPointerUp();
  }
  // Copies the IDs, so a result taken before a change can be compared with one taken after it.
  std::vector<std::string> SceneIds(std::size_t station) {
    std::vector<std::string> out;
    for (const auto& s : Station(station)->scenes) out.push_back(s->sceneID.Text());
    return out;
  }
};

TEST(ContentCards, ScenesFillRowsOfThreeEndingInTheAddCardAndFillers) {
  CardsDevice device;
  const auto station = device.Station(0);
  // Adds three scenes to the two the station has already.
  for (int i = 0; i < 3; ++i) device.db->AddSceneToStation(device.db->CreateScene(std::nullopt, false), station);
  device.Fill(0);
  ASSERT_EQ(device.SceneIds(0).size(), 5u);
  const auto rows = device.Rows(device.scenesGrid);
  // Five scenes and the add card make six cells, which fill two rows of three exactly and need no
  // filler here.
  ASSERT_EQ(rows.size(), 2u);
  // The third ID is read from the data because CreateScene picks it.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Scene 001", "Scene 002", "Scene " + device.SceneIds(0)[2]}));
  EXPECT_EQ(rows[1].size(), 3u);
  EXPECT_EQ(rows[1][2], "AddCard");
  // A station that shows scenes has no use for the media grid, so the whole node is switched off.
  EXPECT_FALSE(device.mediaGrid->GetNode().ActiveSelf());
  // Refilling rebuilds the cards without leaving the old ones behind.
  device.Fill(0);
  EXPECT_EQ(device.Rows(device.scenesGrid).size(), 2u);
  // Counts the real nodes besides the grid's own list, which would reveal old rows that the list
  // had forgotten.
  EXPECT_EQ(device.scenesGrid->GetNode().ChildCount(), 2u);
}

TEST(ContentCards, AStationWithoutContentShowsTheClosedAddCardAndTwoFillers) {
  CardsDevice device;
  // This switch makes the editor show the media grid. The station still has scene 003, but it does
  // not appear there.
  device.Station(1)->isARStation = false;
  device.Fill(1);
  const auto rows = device.Rows(device.mediaGrid);
  // With no objects the add card is alone, so two fillers complete its row of three.
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"AddCard", "Filler", "Filler"}}));
  Engine::Node* add = device.editor->addCard.Get();
  ASSERT_TRUE(add);
  EXPECT_EQ(add->GetComponentInChildren<Engine::RawImage>(true)->Texture(), device.closed);
}

TEST(ContentCards, ALongPressPopsACardOutAndInWithoutAClick) {
  CardsDevice device;
  device.Station(0)->isARStation = true;
  device.Fill(0);
  DeridiriContentInfo* card = device.Card(0);
  int clicks = 0;
  // Replaces the card's click handler with a counter, as a long press must not also count as a
  // click when the finger lifts.
  card->OnClick = [&](DeridiriContentInfo&) { ++clicks; };
  device.Press(card, 1.2);
  EXPECT_TRUE(card->isPoppedOut);
  // The list notes the popped-out state as well as the card, and both must change together, since
  // other cards behave differently meanwhile.
  EXPECT_TRUE(device.stations->isPoppedOut);
  EXPECT_EQ(card->faceLift, DeridiriContentInfo::kPopOutLift);
  EXPECT_EQ(clicks, 0);
  // The same gesture works both ways: a second long press puts the card back.
  device.Press(card, 1.2);
  EXPECT_FALSE(card->isPoppedOut);
  EXPECT_FALSE(device.stations->isPoppedOut);
  // A press while the list scrolls does nothing.
  device.stations->isScrolling = true;
  device.Press(card, 1.2);
  EXPECT_FALSE(card->isPoppedOut);
}

TEST(ContentCards, AQuickTapOpensASceneButNotAnObject) {
  CardsDevice device;
  device.Station(0)->isARStation = true;
  device.Fill(0);
  device.Press(device.Card(1), 0.2);
  // Card 1 is the second scene of the station, hence 002.
  EXPECT_EQ(device.activated, (std::vector<std::string>{"002"}));
  // While another card is popped out a quick tap does not open it.
  device.Press(device.Card(0), 1.2);
  device.Press(device.Card(1), 0.2);
  // The count is still 1, so the second tap did not open its scene although it was as short as the
  // first.
  EXPECT_EQ(device.activated.size(), 1u);
}

TEST(ContentCards, TappingAnotherSceneMovesThePoppedOutOneThere) {
  CardsDevice device;
  const auto station = device.Station(0);
  device.db->AddSceneToStation(device.db->CreateScene(std::nullopt, false), station);
  device.Fill(0);
  const std::vector<std::string> before = device.SceneIds(0);
  ASSERT_EQ(before.size(), 3u);
  device.Press(device.Card(0), 1.2);
  // Cleared so that the flag, when checked below, can only come from the move.
  device.screen->dataChanged = false;
  device.Press(device.Card(2), 0.2);
  // The scene that was popped out takes the place of the tapped one and those between move up: A,
  // B, C becomes B, C, A.
  EXPECT_EQ(device.SceneIds(0), (std::vector<std::string>{before[1], before[2], before[0]}));
  EXPECT_TRUE(device.screen->dataChanged);
  // The cards were rebuilt in the new order.
  EXPECT_EQ(device.Card(2)->sceneRecord->sceneID.Text(), before[0]);
}

TEST(ContentCards, DeletingAMediaCardTakesTheObjectOffTheStationOnly) {
  CardsDevice device;
  const auto station = device.Station(1);
  station->isARStation = false;
  auto picture = std::make_shared<Data::SceneObjectRecord>();
  picture->objectID = "pier";
  picture->imagePath = "Tour/_Vista Images/pier.jpg";
  station->noARObjects.push_back(picture);
  device.Fill(1);
  // The card is labelled with the object's ID, not with its file name.
  EXPECT_EQ(device.Rows(device.mediaGrid)[0][0], "pier");
  // Filling the list may already have touched the flags, so both start from false here.
  device.screen->dataChanged = device.screen->dataDeleted = false;
  device.Card(0)->OnDeleteButton();
  EXPECT_TRUE(station->noARObjects.empty());
  EXPECT_TRUE(device.screen->dataChanged);
  // A deletion sets a flag of its own in addition to the general one for changed data.
  EXPECT_TRUE(device.screen->dataDeleted);
  // Objects outside AR hang on the station itself, so none of the three scenes is affected.
  EXPECT_EQ(device.db->scenes().size(), 3u);
  EXPECT_EQ(device.Rows(device.mediaGrid), (std::vector<std::vector<std::string>>{{"AddCard", "Filler", "Filler"}}));
}

TEST(ContentCards, DeletingTheSceneShownInARAsksFirst) {
  CardsDevice device;
  auto* content = device.world.CreateNode("Content")->AddComponent<Location::ContentManager>();
  device.screen->contentManager = content->Weak<Location::ContentManager>();
  content->currentScene = device.Station(0)->scenes[0];
  // Two things make a scene the one being shown: it is the content manager's current scene, and AR
  // is on.
  device.ar->on = true;
  device.Fill(0);
  // The scene that is not being shown goes first and without a question. This also leaves the
  // other card at index 0.
  device.Card(1)->OnDeleteButton();
  EXPECT_EQ(device.SceneIds(0), (std::vector<std::string>{"001"}));
  EXPECT_TRUE(device.popup->asked.empty());
  device.Card(0)->OnDeleteButton();
  ASSERT_EQ(device.popup->asked.size(), 1u);
  EXPECT_EQ(device.popup->asked[0].title, "Popup.DeletingCurrentScene.Title");
  // Asking must not remove anything yet; the scene goes only once Proceed is chosen.
  EXPECT_EQ(device.SceneIds(0).size(), 1u);
  device.popup->Answer("Button.Proceed");
  EXPECT_TRUE(device.SceneIds(0).empty());
}

TEST(ContentCards, DeletingASceneCardOrAStationKeepsTheScenesAnotherStationLists) {
  CardsDevice device;
  // Station 002 lists scene 002 as well as its own 003.
  device.Station(1)->scenes.push_back(device.Station(0)->scenes[1]);
  device.Fill(0);
  // Takes scene 002 off station 001. A scene leaves the database only when no station lists it any
  // more, and station 002 still does.
  device.Card(1)->OnDeleteButton();
  EXPECT_EQ(device.SceneIds(0), (std::vector<std::string>{"001"}));
  // Reads the database afresh at each call, so the same helper serves before and after the station
  // is removed.
  const auto sceneIds = [&] {
    std::vector<std::string> out;
    for (const auto& s : device.db->scenes()) out.push_back(s->sceneID.Text());
    return out;
  };
  EXPECT_EQ(sceneIds(), (std::vector<std::string>{"001", "002", "003"})) << "station 002 still shows it";
  EXPECT_EQ(device.SceneIds(1), (std::vector<std::string>{"003", "002"}));

  // Deleting station 002 takes its own scenes only when nobody else lists them.
  device.Station(0)->scenes.push_back(device.Station(1)->scenes[0]);
  // RemoveStation takes its station from the editor it is linked to, so the editor has to show
  // station 002 first.
  device.editor->PopulateWithValues(device.Station(1), false);
  auto* calibration = device.editor->GetNode().AddComponent<StationCalibrationEditor>();
  calibration->stationEditor = device.editor->Weak<StationListItemManager>();
  calibration->deridiriManager = device.screen->Weak<DeridiriManager>();
  Data::DatabaseManager* db = device.db.get();
  // The database is supplied through a function, so the component asks for it when needed. The
  // plain pointer is valid as long as the device keeps the database.
  calibration->databaseManager = [db] { return db; };
  calibration->RemoveStation();
  ASSERT_EQ(device.db->stations().size(), 1u);
  EXPECT_EQ(sceneIds(), (std::vector<std::string>{"001", "003"})) << "003 is station 001's too; 002 was only 002's";
  // The remaining station's own list is checked too, as it must not lose the scene it shared with
  // the removed one.
  EXPECT_EQ(device.SceneIds(0), (std::vector<std::string>{"001", "003"}));
}

// The first two columns say which media the object has, the others which switches are expected.
// Either kind of media brings the backside and fullscreen switches; cutout needs a picture and
// autoplay a video. An object with neither gets none.
TEST(ContentCards, APoppedOutObjectCardOffersTheSwitchesThatFitIt) {
  CardsDevice device;
  struct Case {
    bool image, video;
    bool backside, cutout, fullscreen, autoPlay;
  } cases[] = {{true, false, true, true, true, false},
               {false, true, true, false, true, true},
               {true, true, true, true, true, true},
               {false, false, false, false, false, false}};
  for (const Case& c : cases) {
    auto record = std::make_shared<Data::SceneObjectRecord>();
    if (c.image) record->imagePath = "a.png";
    if (c.video) record->videoPath = "a.mp4";
    record->cutoutTransparency = true;
    auto* card = device.world.CreateNode("Card")->AddComponent<DeridiriContentInfo>();
    card->Initialize(record, false);
    // Initialize copies the record's setting into the switch even where the switch will not be
    // offered, so this holds in all four cases.
    EXPECT_TRUE(card->enableVistaCutoutToggle.value);
    // Popping out is the step that decides which switches are shown, so the checks must come after
    // it.
    card->PopOut();
    EXPECT_EQ(card->showVistaBacksideToggle.shown, c.backside);
    EXPECT_EQ(card->enableVistaCutoutToggle.shown, c.cutout);
    EXPECT_EQ(card->allowFullscreenToggle.shown, c.fullscreen);
    EXPECT_EQ(card->autoPlayToggle.shown, c.autoPlay);
    card->ToggleAutoPlay(true);
    // The switch writes straight to the record. That works even for a card that does not offer it,
    // because showing and storing are separate.
    EXPECT_TRUE(record->autoPlay);
  }
}

TEST(ContentCards, TheAddCardAddsASceneToTheStation) {
  CardsDevice device;
  device.Fill(1);
  device.screen->dataChanged = false;
  // Goes through the real button, so the link between the button and the editor is tested too.
  device.editor->addCard.Get()->GetComponent<Engine::Button>()->Press();
  EXPECT_EQ(device.SceneIds(1).size(), 2u);
  EXPECT_TRUE(device.screen->dataChanged);
  // Scene 003, the new scene and the add card fill one row of three.
  EXPECT_EQ(device.Rows(device.scenesGrid)[0].size(), 3u);
  // With scenes in the list the add card shows the open box, unlike the closed one of an empty
  // station. The card is fetched again because adding a scene rebuilds the list.
  EXPECT_EQ(device.editor->addCard.Get()->GetComponentInChildren<Engine::RawImage>(true)->Texture(), device.open);
}

}  // namespace
}  // namespace Mirvel::Editor::Testing
