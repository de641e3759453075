// The scene editor's own controls on the assembled app, touched as a finger
// would through the touch input: a creator opens a scene, finds every
// switch and the slider showing the record (and the fill edits nothing),
// flips each shown switch, drags the show distance, types the description
// and the location, clears one, dates the scene and gives it a station
// through their popups. The editor comes in only once its cards are laid
// out, and every fill ends with its two events.
#include <gtest/gtest.h>

#include <vector>

#include "host/EditorActs.h"
#include "host/SceneEditorActs.h"
#include "app/SceneEditorControls.h"
#include "host/VisitorRoad.h"
#include "data/DatabaseManager.h"
#include "data/Personas.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "editor/DeridiriItemField.h"
#include "editor/DeridiriManager.h"
#include "editor/SceneListItemManager.h"
#include "editor/SceneOrganizer.h"
#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Dropdown.h"
#include "engine/InputField.h"
#include "engine/Node.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "frame/ProjectConfiguration.h"
#include "location/ContentManager.h"
#include "screens/ToggleSlider.h"
#include "ui/DatePicker.h"
#include "ui/PopupWindow.h"
#include "ui/PromptWindowReferenceHandler.h"
#include "SceneEditorPhone.h"
#include "TourPhones.h"

namespace Mirvel::App {
namespace {

using Editor::DeridiriManager;
using Editor::SceneListItemManager;

struct SceneEditorControls : ::testing::Test, SceneEditorPhone {
  using SceneEditorPhone::Run;
  Data::DatabaseManager* db = nullptr;
  std::shared_ptr<Data::SceneRecord> scene;

  SceneEditorControls() {
    // The autoplay switch's row is shown; the human-occlusion one stays hidden.
    phone.d.settings->autoPlaySceneAudio = true;
  }
  void StartOnAScene() {
    phone.Start();
    Run(4.0);
    db = phone.On([](Engine::World&) { return General::Global::Instance()->databaseManager.get(); });
    ASSERT_TRUE(db);
    const auto* content = phone.On([](Engine::World& w) { return w.FindComponent<Location::ContentManager>(true); });
    // Not the current scene, so no AR question comes first.
    for (const auto& s : db->scenes())
      if (!content->currentScene || !(*s == *content->currentScene)) scene = s;
    ASSERT_TRUE(scene);
  }
  SceneListItemManager* Editor() { return SceneEditor(); }
  void OpenScenePage() {
    ASSERT_EQ(Act("open"), std::nullopt);
    ASSERT_EQ(Act("press", "scenes"), std::nullopt);
    Run(1.0);
  }
  std::optional<std::string> Tap(Engine::Node& node) {
    return phone.On([&](Engine::World& w) { return TapControl(w, node, [this] { Run(kPhoneFrame); }); });
  }
  UI::PromptWindowReferenceHandler* Popup() {
    auto* window = phone.On([](Engine::World& w) { return w.FindComponent<UI::PopupWindow>(true); });
    return window && window->currentlyActive ? window->ReferenceHandler() : nullptr;
  }
};

TEST_F(SceneEditorControls, EachControlEditsItsFieldAndAFillEditsNothing) {
  StartOnAScene();
  // A mixed record, so each switch shows its own flag.
  scene->keepVisible = true;
  scene->useGlimoMode = false;
  scene->useDirectionIndicator = true;
  scene->indoorShadows = false;
  scene->shadowsEnabled = true;
  scene->autoPlayAudio = false;
  scene->showSceneDistance = 7.0f;
  OpenScenePage();
  DeridiriManager* screen = Screen();
  screen->dataChanged = screen->dataDeleted = false;
  ASSERT_EQ(Act("pick", phone.On([&](Engine::World&) { return Scenes()->DisplayTitle(*scene); })), std::nullopt)
      << phone.Dump();
  SceneListItemManager* editor = Editor();
  ASSERT_TRUE(editor);
  EXPECT_FALSE(screen->dataChanged) << "showing a scene edited it";

  struct SwitchCase {
    const char* name;
    Engine::WeakPtr<Screens::ToggleSlider> SceneListItemManager::*toggle;
    bool Data::SceneRecord::*flag;
    bool shown;
  };
  const SwitchCase switches[] = {
      {"keepVisible", &SceneListItemManager::keepSceneVisibleToggle, &Data::SceneRecord::keepVisible, true},
      {"humanSegmentation", &SceneListItemManager::humanSegmentationToggle, &Data::SceneRecord::useHumanSegmentation,
       false},
      {"glimoMode", &SceneListItemManager::glimoModeToggle, &Data::SceneRecord::useGlimoMode, true},
      {"directionIndicator", &SceneListItemManager::dirIndicatorToggle, &Data::SceneRecord::useDirectionIndicator,
       true},
      {"indoorShadows", &SceneListItemManager::indoorShadowsToggle, &Data::SceneRecord::indoorShadows, true},
      {"shadowsEnabled", &SceneListItemManager::shadowsEnabled, &Data::SceneRecord::shadowsEnabled, true},
      {"audioAutoPlay", &SceneListItemManager::audioAutoPlayToggle, &Data::SceneRecord::autoPlayAudio, true},
  };
  for (const SwitchCase& c : switches) {
    Screens::ToggleSlider* toggle = (editor->*c.toggle).Get();
    ASSERT_TRUE(toggle) << c.name;
    EXPECT_EQ(toggle->IsEnabled(), (*scene).*c.flag) << c.name << " does not show the record";
    EXPECT_EQ(toggle->GetNode().ActiveInHierarchy(), c.shown) << c.name;
    const bool before = (*scene).*c.flag;
    screen->dataChanged = false;
    const auto flipped = Act("toggle", c.name);
    if (!c.shown) {
      EXPECT_TRUE(flipped.has_value()) << c.name << ": a hidden switch took a tap";
      EXPECT_EQ((*scene).*c.flag, before) << c.name;
      continue;
    }
    ASSERT_EQ(flipped, std::nullopt) << c.name;
    EXPECT_EQ((*scene).*c.flag, !before) << c.name;
    EXPECT_EQ(toggle->IsEnabled(), !before) << c.name;
    EXPECT_TRUE(screen->dataChanged) << c.name;
    ASSERT_EQ(Act("toggle", c.name), std::nullopt) << c.name;
    EXPECT_EQ((*scene).*c.flag, before) << c.name << " did not flip back";
  }
  EXPECT_TRUE(Act("toggle", "sparkles").has_value());

  // The slider shows the distance, and a drag sets it in whole metres.
  Engine::Slider* slider = editor->showSceneDistanceSlider.Get();
  ASSERT_TRUE(slider);
  EXPECT_EQ(slider->Value(), 7.0f);
  screen->dataChanged = false;
  ASSERT_EQ(Act("type", "distance", "25"), std::nullopt);
  EXPECT_EQ(scene->showSceneDistance, 25.0f);
  EXPECT_TRUE(screen->dataChanged);
  EXPECT_TRUE(Act("type", "distance", "80").has_value()) << "beyond the slider's reach";
  EXPECT_EQ(scene->showSceneDistance, 25.0f);

  // Typed texts reach the terms at the input's end of edit; the clear button empties one.
  ASSERT_EQ(Act("type", "description", "Lamps along the quay"), std::nullopt);
  ASSERT_EQ(Act("type", "location", "Old harbour"), std::nullopt);
  const auto translation = [&](const std::string& term) {
    return phone.On([&](Engine::World& w) {
      return Platform::Localization::LocalizationManager::Of(w).GetTranslationOrEmpty(term);
    });
  };
  EXPECT_EQ(translation(scene->descriptionTerm.Text()), "Lamps along the quay");
  EXPECT_EQ(translation(scene->locationTerm.Text()), "Old harbour");
  Editor::DeridiriItemField* location = editor->locationItemField.Get();
  EXPECT_TRUE(location->IsAssigned());
  EXPECT_FALSE(location->IsReadOnly());
  EXPECT_FALSE(screen->dataDeleted);
  ASSERT_EQ(Act("type", "location", ""), std::nullopt);
  EXPECT_TRUE(screen->dataDeleted);
  EXPECT_FALSE(location->IsAssigned());
  EXPECT_EQ(translation(scene->locationTerm.Text()), "");

  // The date field's add button asks for the date; the answer shows read-only.
  Editor::DeridiriItemField* date = editor->dateItemField.Get();
  if (date->IsAssigned()) ASSERT_EQ(Tap(date->clearButton.Get()->GetNode()), std::nullopt);
  ASSERT_EQ(Tap(date->assignButton.Get()->GetNode()), std::nullopt);
  ASSERT_TRUE(RunUntil(phone, "popup: Date - ", 2)) << phone.Dump();
  UI::PromptWindowReferenceHandler* popup = Popup();
  ASSERT_TRUE(popup && popup->datePickerField.Get());
  phone.On([&](Engine::World&) {
    popup->datePickerField->monthDropdown->SetValue(4);
    popup->datePickerField->dayInput->SetText("31");
    popup->datePickerField->yearInput->SetText("2024");
  });
  ASSERT_TRUE(phone.On([](Engine::World& w) { return AnswerPopup(w, "Button.OK"); }));
  EXPECT_EQ(scene->datetime.Text(), "2024/05/31");
  EXPECT_TRUE(date->IsAssigned());
  EXPECT_TRUE(date->IsReadOnly());
  EXPECT_EQ(date->valueLabel.Get()->GetText(), "2024/05/31");
  Run(0.5);  // the popup closes

  // The station tap target asks with the station list; the first station takes the scene.
  ASSERT_EQ(Tap(*editor->assignToStationButton.Get()), std::nullopt);
  ASSERT_TRUE(RunUntil(phone, "popup: Station - ", 2)) << phone.Dump();
  popup = Popup();
  ASSERT_TRUE(popup && popup->dropdownField.Get());
  phone.On([&](Engine::World&) { popup->dropdownField->SetValue(1); });
  ASSERT_TRUE(phone.On([](Engine::World& w) { return AnswerPopup(w, "Button.OK"); }));
  const auto& first = db->stations().front()->scenes;
  EXPECT_TRUE(std::any_of(first.begin(), first.end(), [&](const auto& s) { return *s == *scene; }));
  EXPECT_EQ(editor->stationBadges, std::vector<std::string>{"1"});
  Run(0.5);

  // The title's tap asks for the title.
  ASSERT_EQ(Tap(editor->titleText.Get()->GetNode()), std::nullopt);
  ASSERT_TRUE(RunUntil(phone, "popup: Title of the scene - ", 2)) << phone.Dump();
  popup = Popup();
  ASSERT_TRUE(popup && popup->inputField.Get());
  phone.On([&](Engine::World&) { popup->inputField->SetText("Pier Lights"); });
  ASSERT_TRUE(phone.On([](Engine::World& w) { return AnswerPopup(w, "Button.OK"); }));
  EXPECT_EQ(Scenes()->DisplayTitle(*scene), "Pier Lights");
  Run(0.5);

  // Another scene in the same editor: the controls follow it, and nothing is edited.
  std::shared_ptr<Data::SceneRecord> other;
  for (const auto& s : db->scenes())
    if (!(*s == *scene)) other = s;
  ASSERT_TRUE(other);
  other->keepVisible = !scene->keepVisible;
  other->showSceneDistance = 3.0f;
  ASSERT_EQ(Act("press", "closeSceneEditor"), std::nullopt);
  EXPECT_EQ(Editor(), nullptr);
  screen->dataChanged = false;
  ASSERT_EQ(Act("pick", phone.On([&](Engine::World&) { return Scenes()->DisplayTitle(*other); })), std::nullopt)
      << phone.Dump();
  EXPECT_FALSE(screen->dataChanged);
  EXPECT_EQ(editor->keepSceneVisibleToggle.Get()->IsEnabled(), other->keepVisible);
  EXPECT_EQ(slider->Value(), 3.0f);
  EXPECT_EQ(scene->showSceneDistance, 25.0f);

  // The audio field: its clear button empties the current language's audio,
  // its add button hands the choice to the asset picker.
  editor = Editor();
  Editor::DeridiriItemField* audio = editor->audioItemField.Get();
  ASSERT_TRUE(audio);
  phone.On([&](Engine::World&) {
    other->audioFiles.SetAsset("en", std::string("Tour/Audio/harbour.mp3"));
    editor->RefreshCellView();
  });
  ASSERT_TRUE(audio->IsAssigned());
  EXPECT_TRUE(audio->IsReadOnly());
  screen->dataChanged = false;
  ASSERT_EQ(Tap(audio->clearButton.Get()->GetNode()), std::nullopt);
  EXPECT_EQ(other->audioFiles.GetAssetPath("en").value_or(""), "");
  EXPECT_TRUE(screen->dataChanged);
  EXPECT_FALSE(audio->IsAssigned());
  ASSERT_EQ(Tap(audio->assignButton.Get()->GetNode()), std::nullopt);
  EXPECT_TRUE(screen->isAssigningAudioFile);
  EXPECT_EQ(Editor(), nullptr) << "the picker takes the screen";
}

TEST_F(SceneEditorControls, TheEditorComesInOnceItsCardsAreLaidOutAndEveryFillEndsWithItsEvents) {
  StartOnAScene();
  scene->objects.Clear();
  for (const char* id : {"a==_harbour", "lighthouse", "pier"}) {
    auto object = std::make_shared<Data::SceneObjectRecord>();
    object->objectID = id;
    object->imagePath = std::string("Tour/_Vista Images/") + id + ".jpg";
    scene->objects.Add(object);
  }
  OpenScenePage();
  SceneListItemManager* editor = Scenes()->detailEditor.Get();
  ASSERT_TRUE(editor);
  int cardsMade = 0, initialized = 0;
  std::size_t cardsAtEvent = 0;
  auto tokens = phone.On([&](Engine::World&) {
    return std::vector<Engine::EventToken>{editor->onFinishedCreatingObjectCards.Subscribe([&] {
                                             ++cardsMade;
                                             cardsAtEvent = editor->contentEntryList.size();
                                           }),
                                           editor->onFinishedInitializing.Subscribe([&] { ++initialized; })};
  });
  phone.On([&](Engine::World&) { Editor::OpenSceneEditor(*Screen(), Scenes(), scene); });
  auto* group = editor->GetNode().GetComponent<Engine::CanvasGroup>();
  ASSERT_TRUE(group);
  // Before its cards are laid out the editor shows nothing and takes no touch.
  EXPECT_EQ(group->Alpha(), 0.0f);
  EXPECT_FALSE(Scenes()->IsDetailViewShown());
  EXPECT_EQ(cardsMade, 0);
  const bool kept = scene->keepVisible;
  const auto blocked = Tap(editor->keepSceneVisibleToggle.Get()->GetNode());
  ASSERT_TRUE(blocked.has_value()) << "a touch reached an editor that had not come in";
  EXPECT_EQ(scene->keepVisible, kept);
  Run(0.5);
  EXPECT_EQ(cardsMade, 1);
  EXPECT_EQ(cardsAtEvent, 3u) << "the event came before the cards";
  EXPECT_EQ(initialized, 1);
  EXPECT_TRUE(Scenes()->IsDetailViewShown());
  EXPECT_EQ(group->Alpha(), 1.0f);

  // A refill (an edit's) ends with both events again; the editor stays in.
  phone.On([&](Engine::World&) { editor->RefreshCellView(); });
  Run(0.2);
  EXPECT_EQ(cardsMade, 2);
  EXPECT_EQ(initialized, 2);
  EXPECT_TRUE(Scenes()->IsDetailViewShown());
  for (auto& token : tokens) token.Remove();
}

}  // namespace
}  // namespace Mirvel::App
