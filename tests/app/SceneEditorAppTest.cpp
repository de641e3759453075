// The scene editor on the assembled app: a creator opens a scene from the
// scene list, titles and dates it, moves it between stations (the badges
// follow), is told it cannot be shown in AR while no station lists it,
// reorders and deletes its object cards, opens it again from the station
// editor's scene card and deletes it; the saved tour no longer holds it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "host/EditorActs.h"
#include "host/VisitorRoad.h"
#include "data/DatabaseManager.h"
#include "data/Personas.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "editor/DeridiriContentInfo.h"
#include "editor/DeridiriItemField.h"
#include "editor/DeridiriManager.h"
#include "editor/SceneListItemManager.h"
#include "editor/SceneOrganizer.h"
#include "editor/StationListItemManager.h"
#include "editor/StationOrganizer.h"
#include "engine/Text.h"
#include "location/ContentManager.h"
#include "SceneEditorPhone.h"
#include "TourPhones.h"

namespace Mirvel::App {
namespace {

using Editor::DeridiriManager;

struct SceneEditorTest : ::testing::Test, SceneEditorPhone {
  using SceneEditorPhone::Run;
  void TapCard(Editor::DeridiriContentInfo& card) {
    phone.On([&](Engine::World&) { card.OnPointerDown(); });
    Run(kPhoneFrame);
    phone.On([&](Engine::World&) { card.OnPointerUp(); });
  }
};

std::shared_ptr<Data::SceneObjectRecord> Picture(const std::string& id) {
  auto object = std::make_shared<Data::SceneObjectRecord>();
  object->objectID = id;
  object->imagePath = "Tour/_Vista Images/" + id + ".jpg";
  return object;
}

TEST_F(SceneEditorTest, ASceneIsEditedFromItsRowAndItsStationCardAndDeleted) {
  phone.Start();
  Run(4.0);
  Data::DatabaseManager* db = phone.On([](Engine::World&) { return General::Global::Instance()->databaseManager.get(); });
  ASSERT_TRUE(db);
  ASSERT_GE(db->stations().size(), 2u);
  const auto* content = phone.On([](Engine::World& w) { return w.FindComponent<Location::ContentManager>(true); });
  // A scene that is not the current one, so no AR question comes first.
  std::shared_ptr<Data::SceneRecord> scene;
  for (const auto& s : db->scenes())
    if (!content->currentScene || !(*s == *content->currentScene)) scene = s;
  ASSERT_TRUE(scene);
  ASSERT_EQ(Act("open"), std::nullopt) << phone.Dump();
  ASSERT_EQ(Act("press", "scenes"), std::nullopt);
  Run(1.0);
  ASSERT_EQ(Act("pick", phone.On([&](Engine::World&) { return Scenes()->DisplayTitle(*scene); })), std::nullopt)
      << phone.Dump();
  Editor::SceneListItemManager* editor = SceneEditor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->sceneRecord, scene);
  EXPECT_EQ(editor->idText.Get()->GetText(), Editor::WithoutLeadingZeros(scene->sceneID.Text()));

  ASSERT_EQ(Act("type", "title", "Pier Lights"), std::nullopt);
  EXPECT_EQ(Scenes()->DisplayTitle(*scene), "Pier Lights");
  ASSERT_EQ(Act("type", "date", "2024/05/31"), std::nullopt);
  EXPECT_EQ(scene->datetime.Text(), "2024/05/31");
  EXPECT_TRUE(Act("type", "date", "31.05.2024").has_value());
  EXPECT_FALSE(Screen()->dataDeleted);

  // No station: the one badge reads "None", and AR cannot show the scene.
  ASSERT_EQ(Act("type", "station", "None"), std::nullopt);
  for (const auto& station : db->stations())
    for (const auto& listed : station->scenes) EXPECT_FALSE(*listed == *scene);
  EXPECT_EQ(editor->stationBadges, std::vector<std::string>{"None"});
  ASSERT_EQ(Act("press", "showInAR"), std::nullopt);
  ASSERT_TRUE(RunUntil(phone, "Scene not available", 2)) << phone.Dump();
  ASSERT_TRUE(phone.On([](Engine::World& w) { return AnswerPopup(w, "Button.Okay"); }));
  EXPECT_EQ(SceneEditor(), nullptr);

  // The first station, picked twice: listed once, one badge.
  ASSERT_EQ(Act("pick", "Pier Lights"), std::nullopt) << phone.Dump();
  editor = SceneEditor();
  const std::string first = phone.On([&](Engine::World&) { return editor->StationOptions().at(1); });
  ASSERT_EQ(Act("type", "station", first), std::nullopt);
  ASSERT_EQ(Act("type", "station", first), std::nullopt);
  const auto station = db->stations().front();
  EXPECT_EQ(std::count_if(station->scenes.begin(), station->scenes.end(),
                          [&](const auto& s) { return *s == *scene; }),
            1);
  EXPECT_EQ(editor->stationBadges, std::vector<std::string>{"1"});

  // Object cards: three pictures; the first popped out and the third tapped
  // moves it to index 2; a card's delete takes its object out.
  phone.On([&](Engine::World&) {
    scene->objects.Clear();
    for (const char* id : {"a==_harbour", "lighthouse", "b==_c==_pier"}) scene->objects.Add(Picture(id));
    editor->RefreshCellView();
  });
  ASSERT_EQ(editor->contentEntryList.size(), 3u);
  Editor::DeridiriContentInfo* firstCard = editor->contentEntryList[0].Get();
  EXPECT_EQ(firstCard->GetNode().GetComponentInChildren<Engine::Text>(true)->GetText(), "Image harbour");
  EXPECT_EQ(editor->contentEntryList[2].Get()->GetNode().GetComponentInChildren<Engine::Text>(true)->GetText(),
            "Image pier");
  phone.On([&](Engine::World&) { firstCard->PopOut(); });
  TapCard(*editor->contentEntryList[2].Get());
  ASSERT_EQ(scene->objects.size(), 3u);
  EXPECT_EQ(scene->objects[2]->objectID.Text(), "a==_harbour");
  EXPECT_EQ(scene->objects[0]->objectID.Text(), "lighthouse");
  phone.On([&](Engine::World&) { editor->contentEntryList[0].Get()->OnDeleteButton(); });
  ASSERT_EQ(scene->objects.size(), 2u);
  EXPECT_EQ(scene->objects[0]->objectID.Text(), "b==_c==_pier");
  EXPECT_EQ(editor->contentEntryList.size(), 2u);

  // The station editor's card of the scene opens the scene editor over it.
  ASSERT_EQ(Act("press", "closeSceneEditor"), std::nullopt);
  ASSERT_EQ(Act("press", "stations"), std::nullopt);
  Run(1.0);
  auto* stations =
      dynamic_cast<Editor::StationOrganizer*>(Screen()->Organizer(DeridiriManager::DeridiriScreenType::Stations));
  ASSERT_EQ(Act("pick", phone.On([&](Engine::World&) { return stations->DisplayTitle(*station); })), std::nullopt)
      << phone.Dump();
  Editor::StationListItemManager* stationEditor = stations->openedListItemDetailView.Get();
  ASSERT_TRUE(stationEditor);
  Editor::DeridiriContentInfo* sceneCard = nullptr;
  for (const auto& card : stationEditor->contentEntryList)
    if (card.Get() && card.Get()->sceneRecord == scene) sceneCard = card.Get();
  ASSERT_TRUE(sceneCard);
  TapCard(*sceneCard);
  editor = SceneEditor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->sceneRecord, scene);
  EXPECT_EQ(editor->parentOrganizer.Get(), stations);

  // Deleting asks first; the scene leaves the tour and its station.
  const std::string id = scene->sceneID.Text();
  ASSERT_EQ(Act("press", "deleteScene"), std::nullopt);
  ASSERT_TRUE(RunUntil(phone, "popup: Delete scene - ", 2)) << phone.Dump();
  ASSERT_TRUE(phone.On([](Engine::World& w) { return AnswerPopup(w, "Button.Yes"); })) << phone.Dump();
  EXPECT_EQ(SceneEditor(), nullptr);
  EXPECT_TRUE(Screen()->dataDeleted);
  for (const auto& s : db->scenes()) EXPECT_NE(s->sceneID.Text(), id);
  for (const auto& s : station->scenes) EXPECT_NE(s->sceneID.Text(), id);
  ASSERT_EQ(Act("press", "close"), std::nullopt);
  Run(2.0);
  std::ifstream in(db->persistentFilePath());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find("\"sceneID\": \"" + id + "\""), std::string::npos);
}


TEST_F(SceneEditorTest, BadgesNameEveryStationAndOnlyEmptiedTextsCountAsDeletions) {
  phone.Start();
  Run(4.0);
  Data::DatabaseManager* db = phone.On([](Engine::World&) { return General::Global::Instance()->databaseManager.get(); });
  ASSERT_TRUE(db);
  ASSERT_GE(db->stations().size(), 3u);
  const auto scene = db->scenes().back();
  // Listed by the second and third stations.
  for (const auto& station : db->stations()) std::erase_if(station->scenes, [&](const auto& s) { return *s == *scene; });
  db->stations()[1]->scenes.push_back(scene);
  db->stations()[2]->scenes.push_back(scene);
  ASSERT_EQ(Act("open"), std::nullopt) << phone.Dump();
  ASSERT_EQ(Act("press", "scenes"), std::nullopt);
  Run(1.0);
  ASSERT_EQ(Act("pick", phone.On([&](Engine::World&) { return Scenes()->DisplayTitle(*scene); })), std::nullopt)
      << phone.Dump();
  Editor::SceneListItemManager* editor = SceneEditor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->stationBadges, (std::vector<std::string>{"2", "\u00B73"}));
  EXPECT_TRUE(editor->isAssignedToStation);

  // Emptying the date or the audio is a change; emptying a text also a deletion.
  DeridiriManager* screen = Screen();
  screen->dataChanged = screen->dataDeleted = false;
  ASSERT_EQ(Act("type", "date", ""), std::nullopt);
  phone.On([&](Engine::World&) { editor->ClearAudio(); });
  EXPECT_TRUE(screen->dataChanged);
  EXPECT_FALSE(screen->dataDeleted);
  EXPECT_TRUE(scene->datetime.Text().empty());
  ASSERT_EQ(Act("type", "description", "Lamps along the quay"), std::nullopt);
  EXPECT_EQ(scene->descriptionTerm.Text(), "scene" + scene->sceneID.Text() + ".description");
  EXPECT_TRUE(editor->descriptionItemField.Get()->IsAssigned());
  EXPECT_FALSE(screen->dataDeleted);
  ASSERT_EQ(Act("type", "description", ""), std::nullopt);
  EXPECT_TRUE(screen->dataDeleted);
  EXPECT_FALSE(editor->descriptionItemField.Get()->IsAssigned());

  // Choosing the station that lists it already changes no list but is a change.
  screen->dataChanged = false;
  const std::string third = phone.On([&](Engine::World&) { return editor->StationOptions().at(3); });
  ASSERT_EQ(Act("type", "station", third), std::nullopt);
  EXPECT_TRUE(screen->dataChanged);
  EXPECT_EQ(editor->stationBadges, std::vector<std::string>{"3"});
  const auto listed = [&](std::size_t i) {
    return std::count_if(db->stations()[i]->scenes.begin(), db->stations()[i]->scenes.end(),
                         [&](const auto& s) { return *s == *scene; });
  };
  EXPECT_EQ(listed(1), 0);
  EXPECT_EQ(listed(2), 1);
  EXPECT_TRUE(Act("type", "station", "Nowhere (9)").has_value());
  EXPECT_TRUE(Act("type", "distance", "-3").has_value());
}

}  // namespace
}  // namespace Mirvel::App
