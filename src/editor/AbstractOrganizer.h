// AbstractOrganizer: the list model behind one page of the content screen
// (stations, scenes, assets) as far as the screen drives it: the flags it
// reads and writes, the build and filter entry points, the filtered entries
// it searches, and the scroll jumps it asks for. The base is a neutral list
// that never builds: every operation does nothing and the list stays empty,
// so the screen works before the real lists exist.
//
// Owner: its node, under the content screen's view node. The screen holds
// weak handles. Subclasses raise OnInitializedItemList at the end of every
// build (also of a build that finds nothing) and keep isLoading true while a
// build runs.
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Data {
class SceneObjectRecord;
class SceneRecord;
class StationRecord;
}  // namespace Mirvel::Data

namespace Mirvel::Engine {
class Dropdown;
class ScrollRect;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {
class StackedView;
}

namespace Mirvel::Editor {

class DeridiriManager;

// One cell of a list: the record it shows (one of the three) and its height.
struct OrganizerListEntry {
  std::shared_ptr<Data::StationRecord> station;
  std::shared_ptr<Data::SceneRecord> scene;
  std::shared_ptr<Data::SceneObjectRecord> sceneObject;
  float cellHeight = 0.0f;
};

class AbstractOrganizer : public Engine::Component {
 public:
  // The content screen this list belongs to; set by the scene builder.
  Engine::WeakPtr<DeridiriManager> deridiriManager;
  // The type filter (only the asset page has one).
  Engine::WeakPtr<Engine::Dropdown> filterListTypeDropdown;
  // The navigation stack of the detail editor this list has open; none when
  // no editor is open.
  Engine::WeakPtr<UI::StackedView> openedDetailStackedView;

  bool isDirty = false;
  bool isLoading = false;
  bool isInitialized = false;
  bool scrollToCurrentlyActive = true;
  float lastScrollPosition = 0.0f;
  std::string lastFilterString;

  // Raised at the end of every build.
  Engine::Event<> OnInitializedItemList;

  // The content screen has a current page and it is this list's.
  bool IsOpen() const;

  // Shows this list's page: with selectScrollerPage the page menu selects it;
  // the list is built when stale or never built, else shown as it is.
  virtual void Show(bool selectScrollerPage);
  // Starts a build; refused (nothing happens) while one runs, or while the
  // node is inactive unless `force`.
  virtual void RefreshItemList(bool force);
  // Filters the unfiltered list again with the current filter text and type.
  virtual void RefreshFilters(bool forceReload);
  virtual void SortListByName() {}
  virtual void ScrollToTop() {}
  // Scrolls to the current station or scene; clears scrollToCurrentlyActive.
  virtual void ScrollToCurrentlyActive() { scrollToCurrentlyActive = false; }
  // Ends a running build without its completion event.
  virtual void StopLoading() { isLoading = false; }
  // Jumps at once to the entry at `index` of the filtered list.
  virtual void JumpToDataIndex(int /*index*/) {}
  // Moves the list to a stored scroll position.
  virtual void SetScrollPosition(float /*position*/) {}
  // Refreshes the visible cells from their records.
  virtual void RefreshActiveCellViews() {}
  // The asset list lets go of the scene-object records it holds.
  virtual void ClearSceneObjectReferences() {}
  // The list's scroll view; none when it has none.
  virtual Engine::ScrollRect* ListScrollRect() const { return nullptr; }
  // The entries as shown; none before the first build.
  virtual const std::vector<OrganizerListEntry>* FilteredList() const { return nullptr; }

  // The number of cells shown now (0 before the first build).
  int CellCount() const;
};

}  // namespace Mirvel::Editor
