// DeridiriItem: the base of every cell of the content screen's lists and of
// the detail editors built on them. A list cell carries the data index the
// recycling list bound it to (-1 while it is in the pool); the list compares
// it before a deferred fill, so a cell reused meanwhile never shows another
// row's data. UpdateTermData is the one way station and scene texts reach
// the localization terms: only the current language is written, and the
// content screen's term and data flags are raised only for a real change.
//
// Owner: its node (a cell made by the list, or a detail editor's node).
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Text;
}

namespace Mirvel::Editor {

class AbstractOrganizer;
class DeridiriManager;

class DeridiriItem : public Engine::Component {
 public:
  bool isDetailView = false;
  // The filtered-list index this cell shows; -1 while unbound.
  int dataIndex = -1;
  Engine::WeakPtr<Engine::Text> titleText;
  Engine::WeakPtr<Engine::Text> distanceText;
  Engine::WeakPtr<AbstractOrganizer> parentOrganizer;
  Engine::WeakPtr<DeridiriManager> deridiriManager;

  // Refills the cell from its record.
  virtual void RefreshCellView() {}

  // Measures the cell once the layout has settled (next frame): a list
  // cell's height becomes its entry's, and with `resizeList` the list lays
  // its cells out again at the same scroll position. Only while the cell is
  // active; a cell without a positive rectangle height keeps the estimate.
  // `onDone` runs after that frame's measuring (also for a detail editor,
  // which has nothing to measure), never when the cell is inactive.
  void Refresh(bool resizeList, AbstractOrganizer* organizer = nullptr, std::function<void()> onDone = {});

  // Adds a blank-free term without translations to the first term source
  // unless it is there already.
  void CreateTermDataIfMissing(const std::string& term);
  // Writes the current language's translation of `term`; sets the content
  // screen's termDataChanged and dataChanged only when the text changed.
  void UpdateTermData(const std::string& term, const std::string& newValue);

 protected:
  std::string TranslationOrEmpty(const std::string& term) const;

 private:
  void MeasureInto(AbstractOrganizer* list, bool resizeList);
  Engine::ScheduleHandle measure_;
};

}  // namespace Mirvel::Editor
