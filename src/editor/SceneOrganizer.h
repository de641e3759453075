// SceneOrganizer: the scene page's list: one entry per scene of the tour
// database, in database order, with its distance from the user at build
// time; found by title, description, location, audio file, date or id, and
// sorted by name or distance. OnCreateScene adds a scene at the user's place
// and makes it current.
//
// Its rows are whatever cells the page's list makes that take a scene
// (ISceneCell). Owner: its page node. Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>

#include "editor/AbstractOrganizer.h"
#include "engine/Tween.h"

namespace Mirvel::Data {
class DatabaseManager;
}

namespace Mirvel::Editor {

// A row of the scene list. Implemented by the scene rows of the content
// screen (SceneListRow, made by the page's list in BuildContentScreen).
class ISceneCell {
 public:
  virtual ~ISceneCell() = default;
  virtual void SetSceneData(std::shared_ptr<Data::SceneRecord> scene) = 0;
};

// Opens the scene editor of the content screen from a scene card or row.
void OpenSceneEditor(DeridiriManager& screen, AbstractOrganizer* parentOrganizer,
                     std::shared_ptr<Data::SceneRecord> scene);

class SceneListItemManager;

class SceneOrganizer : public AbstractOrganizer {
 public:
  static constexpr float kCellHeight = 620.0f;

  // The scene editor (isDetailView), hidden while no scene is edited.
  Engine::WeakPtr<SceneListItemManager> detailEditor;
  // The editor this list has open; none otherwise.
  Engine::WeakPtr<SceneListItemManager> openedListItemDetailView;

  // Fills the scene editor with the scene and shows it; `parentOrganizer`
  // is the list it was opened from (this one, or the station list for a
  // scene card). Nothing while an editor is open.
  void OpenDetailViewForScene(AbstractOrganizer* parentOrganizer, std::shared_ptr<Data::SceneRecord> sceneRecord);
  // Hides the scene editor.
  void CloseDetailView();
  // The open editor has come in (its fill finished and it takes touches).
  bool IsDetailViewShown() const;
  // Takes a deleted scene's entry out and shows the entry before it.
  void RemoveEntryForScene(const Data::SceneRecord& scene);

  // The add control of the page: a scene at the user's place, made current.
  void OnCreateScene();
  // A scene's title as the rows show it: its translation, or "Untitled".
  std::string DisplayTitle(const Data::SceneRecord& scene) const;

 protected:
  void InitItemList() override;
  void ScrollToCurrentRecord() override;
  std::string SortByNamePredicate(const OrganizerListEntry& entry) const override;
  double SortByDistancePredicate(const OrganizerListEntry& entry) const override { return entry.distance; }
  bool FilterByStringPredicate(const OrganizerListEntry& entry, const std::string& filter) const override;
  void FillCell(DeridiriItem& cell, const OrganizerListEntry& entry) override;

 private:
  static constexpr const char* kPushTag = "SceneOrganizer";
  Data::DatabaseManager* Database() const;
  // The open editor's fill finished: it fades in as a pushed page would.
  void StartPushViewAnimation();
  Engine::TweenHandle pushIn_;
};

}  // namespace Mirvel::Editor
