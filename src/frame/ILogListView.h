// ILogListView: the recycling list view of one log panel, as the panel uses
// it (the UI framework implements it). The view asks its data source, the
// panel's LogController, for the row count, the row height and the row views.
//
// Owner: the panel's node. The LogController keeps a weak handle and works
// without a view (its rows stay a model). Thread rules: main thread only.
#pragma once

#include "engine/WeakPtr.h"

namespace Mirvel::General {

class LogCell;
class LogController;

class ILogListView {
 public:
  virtual ~ILogListView() = default;
  virtual void SetDataSource(Engine::WeakPtr<LogController> source) = 0;
  // Asks the data source for its rows again.
  virtual void ReloadData() = 0;
  // Scrolls to the last row at once, without animation.
  virtual void JumpToLastRow() = 0;
  virtual bool IsActiveInHierarchy() const = 0;
  // A row view to fill, recycled or new from the row template; nullptr when
  // none can be made. Valid for the current call only.
  virtual LogCell* TakeCellView() = 0;
};

}  // namespace Mirvel::General
