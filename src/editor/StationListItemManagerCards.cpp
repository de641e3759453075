// The station editor's card section: scene cards of an AR station (reorder

// by popping one out and tapping another, delete, add) and no-AR media cards
// of another station (delete, add through the asset picker).
#include <algorithm>
#include <filesystem>

#include "data/DatabaseManager.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/images/ImageManager.h"
#include "editor/DeridiriContentInfo.h"
#include "editor/DeridiriDynamicGridLayout.h"
#include "editor/DeridiriManager.h"
#include "editor/EditorCollaborators.h"
#include "editor/EditorPrompts.h"
#include "editor/ObjectOrganizer.h"
#include "editor/SceneOrganizer.h"
#include "editor/StationListItemManager.h"
#include "editor/SceneUse.h"
#include "editor/StationOrganizer.h"
#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/RawImage.h"
#include "engine/Text.h"
#include "location/ContentManager.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/IPopupWindow.h"

namespace Mirvel::Editor {

namespace {

// A thumbnail request may finish after the grid was rebuilt, so the card comes in weak and a
// vanished card or image ends the call quietly. The image node is shown only for a Success result
// that carries a texture; anything else hides it and leaves its old texture in place.
void ShowThumbnail(const Engine::WeakPtr<DeridiriContentInfo>& weakCard, Data::IGenerateThumbnail::Results result,
                   std::shared_ptr<Engine::Texture2D> texture) {
  DeridiriContentInfo* card = weakCard.Get();
  Engine::RawImage* image = card ? card->thumbnail.Get() : nullptr;
  if (!image) return;
  const bool ok = result == Data::IGenerateThumbnail::Results::Success && texture;
  image->GetNode().SetActive(ok);
  if (ok) image->SetTexture(std::move(texture));
}

// Drops the folder and the last extension: "media/intro.final.mp4" becomes "intro.final". An empty
// path gives an empty string.
std::string FileStem(const std::string& path) { return std::filesystem::path(path).stem().string(); }

}  // namespace

void StationListItemManager::BuildCards() {
  if (!stationRecord) return;
  if (stationRecord->isARStation)
    CreateSceneCards(false);
  else
    CreateNoArObjects(false);
}

// Does the part that scene and media cards share. It returns null when the template yields no
// node, and callers then skip that entry. The card comes back inactive and without a record: the
// caller still has to call Initialize and enter it in contentEntryList and grid.items.
DeridiriContentInfo* StationListItemManager::MakeCard(DeridiriDynamicGridLayout& grid, const Engine::Template& templ) {
  Engine::Node* node = GetWorld().Instantiate(templ, &grid.GetNode());
  if (!node) return nullptr;
  node->SetActive(false);
  auto* card = node->GetComponent<DeridiriContentInfo>();
  if (!card) card = node->AddComponent<DeridiriContentInfo>();
  // A new card means the section is being rebuilt, so a selection from the former set must not
  // steer the next tap in OnContentEntryClick.
  entrySelected.Reset();
  // The card stores these callbacks, so they hold the editor weakly: a call that comes after the
  // editor is gone does nothing.
  auto weak = Weak<StationListItemManager>();
  card->OnPopOut = [weak](DeridiriContentInfo& c) {
    if (StationListItemManager* self = weak.Get()) self->OnContentEntryPopOut(c);
  };
  card->OnPopIn = [weak](DeridiriContentInfo& c) {
    if (StationListItemManager* self = weak.Get()) self->OnContentEntryPopIn(c);
  };
  card->OnClick = [weak](DeridiriContentInfo& c) {
    if (StationListItemManager* self = weak.Get()) self->OnContentEntryClick(c);
  };
  card->OnDelete = [weak](DeridiriContentInfo& c) {
    if (StationListItemManager* self = weak.Get()) self->OnContentEntryDelete(c);
  };
  card->parentOrganizer = parentOrganizer;
  return card;
}

// Call this after the cards are in, since the tile is appended to grid.items and has to come last.
// The member function pointer lets both sections share the tile with different actions. It is not
// entered in contentEntryList, so the pop-out loop passes it by.
void StationListItemManager::AddAddCard(DeridiriDynamicGridLayout& grid, bool hasContent,
                                        void (StationListItemManager::*onTap)()) {
  Engine::Node* node = GetWorld().Instantiate(addContentCard, &grid.GetNode());
  if (!node) return;
  if (auto* picture = node->GetComponentInChildren<Engine::RawImage>(true))
    picture->SetTexture(hasContent ? dottedBoxOpen : dottedBoxClosed);
  Engine::Button* button = node->GetComponentInChildren<Engine::Button>(true);
  if (!button) button = node->AddComponent<Engine::Button>();
  (void)button->ReplaceOnClick();
  auto weak = Weak<StationListItemManager>();
  // A tap that arrives while the list is scrolling is dropped, so a drag across the tile does not
  // add content.
  Listen(button->OnClick(), [weak, onTap] {
    StationListItemManager* self = weak.Get();
    if (self && !self->ListScrolling()) (self->*onTap)();
  });
  addCard = node->Weak();
  grid.items.push_back(node->Weak());
}

// Rebuilds the section in the order of stationRecord->scenes. Null records and failed cards are
// skipped, so a card's index can differ from its scene's; the handlers therefore find scenes by
// record, not by position. With dontLoadThumbnails the images are neither requested nor hidden
// here.
void StationListItemManager::CreateSceneCards(bool dontLoadThumbnails) {
  DeridiriDynamicGridLayout* grid = deridiriStationSceneParent.Get();
  if (!grid || !stationRecord) return;
  // Former cards may still exist, and their callbacks lead to this editor. Emptying them before
  // the list is cleared keeps a late tap on an old card from moving or deleting a scene.
  for (const auto& weak : contentEntryList)
    if (DeridiriContentInfo* card = weak.Get()) card->OnPopOut = card->OnPopIn = card->OnClick = card->OnDelete = {};
  contentEntryList.clear();
  grid->items.clear();
  const auto& terms = Platform::Localization::LocalizationManager::Of(GetWorld());
  for (const auto& scene : stationRecord->scenes) {
    if (!scene) continue;
    DeridiriContentInfo* card = MakeCard(*grid, sceneCardTemplate);
    if (!card) continue;
    if (!dontLoadThumbnails) {
      Data::ImageManager* images = Data::ImageManager::Instance();
      // A scene without objects is not asked for a picture: its image is switched off, as it is
      // when there is no image manager.
      if (images && !scene->objects.empty()) {
        auto weakCard = card->Weak<DeridiriContentInfo>();
        images->recordThumbnails.GetThumbnail(*scene, [weakCard](auto result, auto texture) {
          ShowThumbnail(weakCard, result, std::move(texture));
        });
      } else if (Engine::RawImage* image = card->thumbnail.Get()) {
        image->GetNode().SetActive(false);
      }
    }
    card->Initialize(scene, false);
    card->onActivateScene = [weak = Weak<StationListItemManager>()](DeridiriContentInfo& c) {
      StationListItemManager* self = weak.Get();
      DeridiriManager* screen = self ? self->deridiriManager.Get() : nullptr;
      if (screen && c.sceneRecord) OpenSceneEditor(*screen, self->parentOrganizer.Get(), c.sceneRecord);
    };
    contentEntryList.push_back(card->Weak<DeridiriContentInfo>());
    const std::string title = scene->titleTerm.empty() ? std::string() : terms.GetTranslationOrEmpty(scene->titleTerm.Text());
    // An empty term and a blank translation both fall back to the id: a scene with id "7" reads
    // "Scene 7".
    if (Engine::Text* text = card->GetNode().GetComponentInChildren<Engine::Text>(true))
      text->SetText(IsBlank(title) ? "Scene " + scene->sceneID.Text() : title);
    grid->items.push_back(card->GetNode().Weak());
  }
  AddAddCard(*grid, !stationRecord->scenes.empty(), &StationListItemManager::AddSceneToStation);
  // The refresh comes last, when items holds the cards and the add tile together.
  grid->Refresh();
}

void StationListItemManager::CreateNoArObjects(bool dontLoadThumbnails) {
  DeridiriDynamicGridLayout* grid = deridiriMediaObjectParent.Get();
  if (!grid || !stationRecord) return;
  contentEntryList.clear();
  grid->items.clear();
  const auto& terms = Platform::Localization::LocalizationManager::Of(GetWorld());
  for (const auto& object : stationRecord->noARObjects) {
    if (!object) continue;
    DeridiriContentInfo* card = MakeCard(*grid, mediaCardTemplate);
    if (!card) continue;
    // RemoveSceneFromStation reads this flag to choose the record list and the grid; without it a
    // media card would be handled as a scene card.
    card->isNoARContent = true;
    if (!dontLoadThumbnails)
      if (Data::ImageManager* images = Data::ImageManager::Instance()) {
        auto weakCard = card->Weak<DeridiriContentInfo>();
        images->recordThumbnails.GetThumbnail(object, [weakCard](auto result, auto texture) {
          ShowThumbnail(weakCard, result, std::move(texture));
        });
      }
    card->Initialize(object, false);
    contentEntryList.push_back(card->Weak<DeridiriContentInfo>());
    std::string title = object->titleTerm.empty() ? std::string() : terms.GetTranslationOrEmpty(object->titleTerm.Text());
    // The name falls back to the image file and, when there is no image path, to the video file:
    // an object with only "clips/harbour.mp4" is shown as "harbour".
    if (IsBlank(title)) title = FileStem(object->imagePath.empty() ? object->videoPath.Text() : object->imagePath.Text());
    if (Engine::Text* text = card->GetNode().GetComponentInChildren<Engine::Text>(true)) text->SetText(title);
    grid->items.push_back(card->GetNode().Weak());
  }
  AddAddCard(*grid, !stationRecord->noARObjects.empty(), &StationListItemManager::AddNoARMedia);
  grid->Refresh();
}

// Keeps one card popped out at a time. The others pop in first and the selection is written last,
// because OnContentEntryPopIn is wired to those same cards and resets entrySelected; in the
// opposite order the new selection could be lost.
void StationListItemManager::OnContentEntryPopOut(DeridiriContentInfo& card) {
  for (const auto& weak : contentEntryList)
    if (DeridiriContentInfo* other = weak.Get(); other && other != &card && other->isPoppedOut) other->PopIn();
  if (Engine::Node* ui = card.poppedOutUI.Get()) ui->SetActive(true);
  entrySelected = card.Weak<DeridiriContentInfo>();
}

// Clears the selection whichever card pops in, so code that still needs the selected card must
// read it before calling PopIn, as OnContentEntryClick does.
void StationListItemManager::OnContentEntryPopIn(DeridiriContentInfo& card) {
  if (Engine::Node* ui = card.poppedOutUI.Get()) ui->SetActive(false);
  entrySelected.Reset();
}

// Second half of a reorder: the popped-out card's scene takes the place of the tapped one. Both
// cards need a scene record, otherwise nothing happens. Tapping the selected card itself gives
// from == to, which pops it in and changes no order.
void StationListItemManager::OnContentEntryClick(DeridiriContentInfo& card) {
  DeridiriContentInfo* selected = entrySelected.Get();
  if (!selected || !stationRecord || !selected->sceneRecord || !card.sceneRecord) return;
  auto& scenes = stationRecord->scenes;
  const auto from = std::find(scenes.begin(), scenes.end(), selected->sceneRecord);
  const auto to = std::find(scenes.begin(), scenes.end(), card.sceneRecord);
  card.PopIn();
  if (from == scenes.end() || to == scenes.end() || from == to) return;
  // Kept as an index because erase invalidates the iterators. With scenes A B C D, moving A onto C
  // gives target 2: the erase leaves B C D and the insert makes B C A D. Moving D onto B gives
  // target 1 and A D B C. The target is at most the old size minus one, which is the size after
  // the erase, so it stays in range.
  const std::ptrdiff_t target = to - scenes.begin();
  std::shared_ptr<Data::SceneRecord> moved = *from;
  scenes.erase(from);
  scenes.insert(scenes.begin() + target, std::move(moved));
  MarkChanged();
  RefreshCellView();
}

// Asks first only when the scene is the one AR is showing, matched by sceneID and not by pointer.
// In other cases, and when there is no popup window to ask with, the card is removed at once.
void StationListItemManager::OnContentEntryDelete(DeridiriContentInfo& card) {
  DeridiriManager* screen = deridiriManager.Get();
  IEditorAR* ar = screen ? screen->arCalibration.Get() : nullptr;
  const Location::ContentManager* content = screen ? screen->contentManager.Get() : nullptr;
  const bool shownInAR = ar && ar->IsAREnabled() && card.sceneRecord && content && content->currentScene &&
                         content->currentScene->sceneID == card.sceneRecord->sceneID;
  General::IPopupWindow* window = screen ? screen->popup.Get() : nullptr;
  if (!shownInAR || !window) {
    RemoveSceneFromStation(card);
    return;
  }
  auto weak = Weak<StationListItemManager>();
  auto weakCard = card.Weak<DeridiriContentInfo>();
  // Editor and card are looked up again when the answer comes; if either is gone, nothing is
  // deleted. AR is switched off before the removal, while the scene still exists.
  AskWithCancel(*window, "Popup.DeletingCurrentScene.Title", General::PromptButton("Button.Proceed", [weak, weakCard] {
    StationListItemManager* self = weak.Get();
    DeridiriContentInfo* c = weakCard.Get();
    if (!self || !c) return;
    DeridiriManager* s = self->deridiriManager.Get();
    if (IEditorAR* a = s ? s->arCalibration.Get() : nullptr) a->SetAREnabled(false);
    self->RemoveSceneFromStation(*c);
  }), "Popup.DeletingCurrentScene.Message", General::Icon::Warning);
}

void StationListItemManager::RemoveSceneFromStation(DeridiriContentInfo& card) {
  if (!stationRecord) return;
  // Copied up front because DestroyImmediate below ends the card: it must not be touched after
  // that, yet the scene is still needed for the database step.
  std::shared_ptr<Data::SceneRecord> scene = card.sceneRecord;
  std::shared_ptr<Data::SceneObjectRecord> object = card.objectRecord;
  const bool noAR = card.isNoARContent;
  // std::erase drops each entry equal to the pointer. A media object only leaves this station's
  // list; the database step further down is for scenes.
  if (noAR && object)
    std::erase(stationRecord->noARObjects, object);
  else if (scene)
    std::erase(stationRecord->scenes, scene);
  Engine::Node* cardNode = &card.GetNode();
  DeridiriDynamicGridLayout* grid = (noAR ? deridiriMediaObjectParent : deridiriStationSceneParent).Get();
  // Both lists are cleaned before the node is destroyed, since they are matched against the living
  // card; afterwards its weak pointers could no longer be told apart from other expired ones.
  if (grid) std::erase_if(grid->items, [cardNode](const Engine::WeakPtr<Engine::Node>& n) { return n.Get() == cardNode; });
  std::erase_if(contentEntryList, [&card](const Engine::WeakPtr<DeridiriContentInfo>& c) { return c.Get() == &card; });
  GetWorld().DestroyImmediate(cardNode);
  if (grid) grid->Refresh();
  if (isDetailView) RefreshCellView();
  if (!noAR && scene)
    if (Data::DatabaseManager* db = deridiriManager.Get() && deridiriManager.Get()->databaseManager
                                        ? deridiriManager.Get()->databaseManager()
                                        : nullptr)
      // Another station's card still shows it: only this station lets go.
      if (!IsSceneListedByOtherStation(*db, *scene, stationRecord.get())) db->RemoveScene(scene);
  if (DeridiriManager* screen = deridiriManager.Get()) {
    screen->dataChanged = true;
    screen->dataDeleted = true;
  }
  if (AbstractOrganizer* list = parentOrganizer.Get()) list->isPoppedOut = false;
}

// The scene is created in the database and then linked to the station. If creation fails, the
// method returns before the station, the view or the flags change. Without a location service the
// scene is created with no position.
void StationListItemManager::AddSceneToStation() {
  DeridiriManager* screen = deridiriManager.Get();
  Data::DatabaseManager* db = screen && screen->databaseManager ? screen->databaseManager() : nullptr;
  if (!db || !stationRecord) return;
  const IEditorLocation* where = screen->location.Get();
  std::shared_ptr<Data::SceneRecord> scene =
      db->CreateScene(where ? std::optional<Data::GeoLocation>(where->GetCurrentLocation()) : std::nullopt, true);
  if (!scene) return;
  db->AddSceneToStation(scene, stationRecord);
  if (isDetailView) RefreshCellView();
  if (AbstractOrganizer* scenes = screen->Organizer(DeridiriManager::DeridiriScreenType::Scenes)) scenes->isDirty = true;
  MarkChanged();
}

// Starts a pick that ends in OnObjectSelected. The station is made current first, because that
// method refuses a pick when currentStation is not its own record. The callback works on the
// editor it is handed, which OpenPicker opens anew, and not on this one.
void StationListItemManager::AddNoARMedia() {
  DeridiriManager* screen = deridiriManager.Get();
  if (!screen || !stationRecord) return;
  if (Location::ContentManager* content = screen->contentManager.Get()) content->SetCurrentStation(stationRecord, true);
  screen->isAssigningNoARObject = true;
  OpenPicker([](StationListItemManager& editor, const std::shared_ptr<Data::SceneObjectRecord>& record) {
    editor.OnObjectSelected(record);
  });
}

void StationListItemManager::OnObjectSelected(const std::shared_ptr<Data::SceneObjectRecord>& record) {
  DeridiriManager* screen = deridiriManager.Get();
  const Location::ContentManager* content = screen ? screen->contentManager.Get() : nullptr;
  // The pick is for the station the editor was opened for, and only while it is current.
  if (!screen || !record || !stationRecord || !content || content->currentStation != stationRecord ||
      stationRecord->isARStation)
    return;
  stationRecord->noARObjects.push_back(record);
  if (AbstractOrganizer* stations = screen->Organizer(DeridiriManager::DeridiriScreenType::Stations))
    stations->isDirty = true;
  screen->isAssigningNoARObject = false;
  // OpenPicker hid the type filter for the time of the pick, so it is brought back here.
  if (Engine::Node* typeFilter = screen->sortByTypeUI.Get()) typeFilter->SetActive(true);
  screen->dataChanged = true;
  screen->GoToStationsScreen();
  RefreshCellView();
}

}  // namespace Mirvel::Editor
