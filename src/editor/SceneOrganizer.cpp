/*
 * Builds the entries of the scene list, supplies the sort keys, search test and cell filling for
 * it, and runs the scene editor that this list shares with others. An opening goes through
 * OpenDetailViewForScene, which makes the editor transparent, subscribes to the end of its fill
 * and only then starts the fill; that event leads to StartPushViewAnimation, and touches are let
 * in once the fade ends. openedListItemDetailView marks the editor as taken, and while it is set
 * further openings are ignored; CloseDetailView clears it.
 */
#include "editor/SceneOrganizer.h"

#include <algorithm>

#include "data/DatabaseManager.h"
#include "data/SceneRecord.h"
#include "editor/DeridiriItem.h"
#include "editor/DeridiriManager.h"
#include "editor/EditorCollaborators.h"
#include "editor/EditorText.h"
#include "editor/SceneListItemManager.h"
#include "engine/CanvasGroup.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "location/ContentManager.h"
#include "location/CurrentLocationManager.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/StackedView.h"

namespace Mirvel::Editor {

Data::DatabaseManager* SceneOrganizer::Database() const {
  const DeridiriManager* screen = deridiriManager.Get();
  return screen && screen->databaseManager ? screen->databaseManager() : nullptr;
}

void SceneOrganizer::InitItemList() {
  // Emplacing drops the entries of an earlier build and leaves both lists present but empty.
  // RemoveEntryForScene relies on this presence to tell a built list from one never built.
  _dataUnfiltered.emplace();
  _dataFiltered.emplace();
  const DeridiriManager* screen = deridiriManager.Get();
  const IEditorLocation* where = screen ? screen->location.Get() : nullptr;
  const Data::GeoLocation user = where ? where->GetCurrentLocation() : Data::GeoLocation{};
  if (Data::DatabaseManager* db = Database())
    for (const auto& scene : db->scenes()) {
      if (!scene) continue;
      OrganizerListEntry entry;
      entry.scene = scene;
      entry.distance = Location::CurrentLocationManager::GeoDistance(user.latitude, user.longitude, scene->latitude,
                                                                     scene->longitude);
      entry.cellHeight = kCellHeight;
      _dataUnfiltered->push_back(std::move(entry));
    }
  // Runs without a database too, so the build still completes, with no entries.
  FinishBuild();
}

std::string SceneOrganizer::SortByNamePredicate(const OrganizerListEntry& entry) const {
  if (!entry.scene) return {};
  return Platform::Localization::LocalizationManager::Of(GetWorld()).GetTranslationOrTerm(entry.scene->titleTerm.Text());
}

bool SceneOrganizer::FilterByStringPredicate(const OrganizerListEntry& entry, const std::string& filter) const {
  if (filter.empty()) return true;
  if (!entry.scene) return false;
  const Data::SceneRecord& scene = *entry.scene;
  const auto& terms = Platform::Localization::LocalizationManager::Of(GetWorld());
  // The search uses the title as displayed, so the filter "unt" also finds scenes that show as
  // "Untitled".
  const std::string title = DisplayTitle(scene);
  const std::string description =
      scene.descriptionTerm.empty() ? std::string() : terms.GetTranslationOrTerm(scene.descriptionTerm.Text());
  const std::string place = scene.locationTerm.empty() ? std::string() : terms.GetTranslationOrTerm(scene.locationTerm.Text());
  const std::string audio = scene.audioFiles.GetAssetPath(terms.CurrentLanguageCode()).value_or(std::string());
  for (const std::string* text : {&title, &description, &place, &audio, &scene.datetime.Text()})
    if (ContainsIgnoreCase(*text, filter)) return true;
  // The id is compared with case, unlike the texts above: "ab" finds the id "x-ab1" but not
  // "x-AB1".
  return scene.sceneID.Text().find(filter) != std::string::npos;
}

std::string SceneOrganizer::DisplayTitle(const Data::SceneRecord& scene) const {
  // Asks for the translation or an empty text, not for the term as the sort key does, so a title
  // missing in the current language shows as "Untitled" and not as its term key. A title of blanks
  // counts as missing too.
  const std::string title = scene.titleTerm.empty() ? std::string()
                                                    : Platform::Localization::LocalizationManager::Of(GetWorld())
                                                          .GetTranslationOrEmpty(scene.titleTerm.Text());
  return IsBlank(title) ? "Untitled" : title;
}

void SceneOrganizer::FillCell(DeridiriItem& cell, const OrganizerListEntry& entry) {
  // Cells that don't implement ISceneCell are left as they are.
  if (auto* row = dynamic_cast<ISceneCell*>(&cell)) row->SetSceneData(entry.scene);
}

void SceneOrganizer::OnCreateScene() {
  Data::DatabaseManager* db = Database();
  DeridiriManager* screen = deridiriManager.Get();
  if (!db || !screen) return;
  const IEditorLocation* where = screen->location.Get();
  // Without a location source the scene is created with no position given, not with the default
  // one that InitItemList measures from.
  std::shared_ptr<Data::SceneRecord> scene =
      db->CreateScene(where ? std::optional<Data::GeoLocation>(where->GetCurrentLocation()) : std::nullopt, true);
  if (!scene) return;
  if (Location::ContentManager* content = screen->contentManager.Get()) content->SetCurrentScene(scene, false, true);
  RefreshItemList(false);
}

void SceneOrganizer::OpenDetailViewForScene(AbstractOrganizer* parent, std::shared_ptr<Data::SceneRecord> sceneRecord) {
  SceneListItemManager* editor = detailEditor.Get();
  if (!editor || !sceneRecord || openedListItemDetailView.Get()) return;
  editor->isDetailView = true;
  // The editor keeps the list it was opened from, which may be a station's; with no parent given,
  // this list takes that place.
  editor->parentOrganizer = parent ? parent->Weak<AbstractOrganizer>() : Weak<AbstractOrganizer>();
  editor->deridiriManager = deridiriManager;
  openedListItemDetailView = detailEditor;
  // The editor comes in as a pushed page once its cards are laid out; until
  // then it shows nothing and takes no touch.
  GetWorld().Tweens().Kill(pushIn_);
  if (auto* group = editor->GetNode().GetComponent<Engine::CanvasGroup>()) {
    group->SetAlpha(0.0f);
    group->SetBlocksRaycasts(false);
  }
  // Removing the tag first keeps a single subscription, so one fill starts one fade. Subscribing
  // before PopulateWithValues means that a fill which ends within that call is heard as well.
  editor->onFinishedInitializing.RemoveTagged(kPushTag);
  auto weak = Weak<SceneOrganizer>();
  (void)editor->onFinishedInitializing.Subscribe(kPushTag, [weak] {
    if (SceneOrganizer* self = weak.Get()) self->StartPushViewAnimation();
  });
  editor->GetNode().SetActive(true);
  editor->PopulateWithValues(std::move(sceneRecord), false);
}

void SceneOrganizer::StartPushViewAnimation() {
  SceneListItemManager* editor = detailEditor.Get();
  if (!editor) return;
  // The event serves one opening only; a later fill of the open editor must not start the fade
  // again.
  editor->onFinishedInitializing.RemoveTagged(kPushTag);
  auto* group = editor->GetNode().GetComponent<Engine::CanvasGroup>();
  if (!group) return;
  // The tween can outlive the editor's node, so its callbacks hold the group weakly and check it
  // each time.
  auto weakGroup = group->Weak<Engine::CanvasGroup>();
  pushIn_ = GetWorld()
                .Tweens()
                .Float(group->Alpha(), 1.0f, UI::StackedView::kNewPageSeconds,
                       [weakGroup](float alpha) {
                         if (Engine::CanvasGroup* g = weakGroup.Get()) g->SetAlpha(alpha);
                       })
                .SetTarget(group->Anchor().Flag())
                .OnComplete([weakGroup] {
                  if (Engine::CanvasGroup* g = weakGroup.Get()) g->SetBlocksRaycasts(true);
                })
                .Handle();
}

// Full alpha alone is not enough: touches are enabled in the fade's completion callback, so both
// are checked. An editor without a CanvasGroup has no fade and counts as shown once it is active.
bool SceneOrganizer::IsDetailViewShown() const {
  const SceneListItemManager* editor = openedListItemDetailView.Get();
  if (!editor || !editor->GetNode().ActiveInHierarchy()) return false;
  const auto* group = editor->GetNode().GetComponent<Engine::CanvasGroup>();
  return !group || (group->Alpha() >= 1.0f && group->BlocksRaycasts());
}

void SceneOrganizer::CloseDetailView() {
  // Stopping the fade and dropping the subscription covers both stages of an opening: a running
  // fade can't go on changing the hidden editor, and a fill that ends later can't start one.
  GetWorld().Tweens().Kill(pushIn_);
  if (SceneListItemManager* editor = detailEditor.Get()) {
    editor->onFinishedInitializing.RemoveTagged(kPushTag);
    editor->GetNode().SetActive(false);
  }
  openedListItemDetailView.Reset();
}

void SceneOrganizer::RemoveEntryForScene(const Data::SceneRecord& scene) {
  if (!_dataUnfiltered) return;
  const auto at = std::find_if(_dataUnfiltered->begin(), _dataUnfiltered->end(),
                               [&scene](const OrganizerListEntry& e) { return e.scene && *e.scene == scene; });
  // The position is taken before the erase, which invalidates the iterator. An unknown scene gives
  // -1: nothing is erased, but the filters are still refreshed.
  const int removedAt = at == _dataUnfiltered->end() ? -1 : static_cast<int>(at - _dataUnfiltered->begin());
  if (removedAt >= 0) _dataUnfiltered->erase(at);
  RefreshFilters(true);
  JumpToDataIndex(removedAt > 0 ? removedAt - 1 : 0);
}

// Looks up the scene page's organizer whatever list the call comes from, because that organizer
// holds the editor; parentOrganizer is only handed on. If the screen has no such organizer,
// nothing opens.
void OpenSceneEditor(DeridiriManager& screen, AbstractOrganizer* parentOrganizer,
                     std::shared_ptr<Data::SceneRecord> scene) {
  if (auto* list = dynamic_cast<SceneOrganizer*>(screen.Organizer(DeridiriManager::DeridiriScreenType::Scenes)))
    list->OpenDetailViewForScene(parentOrganizer, std::move(scene));
}

void SceneOrganizer::ScrollToCurrentRecord() {
  DeridiriManager* screen = deridiriManager.Get();
  const Location::ContentManager* content = screen ? screen->contentManager.Get() : nullptr;
  if (content && content->currentScene) screen->ScrollToSelectedEntry(nullptr, content->currentScene.get(), nullptr);
}

}  // namespace Mirvel::Editor
