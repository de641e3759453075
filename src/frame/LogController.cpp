/*
 * Turns a channel's lines into numbered rows and serves them to a recycling list view. Initialize
 * links the panel to its logger and view; updates then append rows and reload the view, which gets
 * its row views filled through GetCellView.
 */
#include "frame/LogController.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ILogListView.h"
#include "frame/IPanelHandler.h"
#include "frame/LogCell.h"
#include "frame/LogFormat.h"
#include "frame/LogLogic.h"

namespace Mirvel::General {

namespace {

// A weak handle to an interface that a component implements.
template <class I>
Engine::WeakPtr<I> WeakOf(I* iface) {
  // The interface is no component itself, so a cross cast finds the object behind it; null or a
  // non-component gives an empty handle.
  auto* component = dynamic_cast<Engine::Component*>(iface);
  return component ? component->Weak<I>() : Engine::WeakPtr<I>();
}

}  // namespace

void LogController::Initialize() {
  _data.clear();
  if (!panelHandler) panelHandler = WeakOf(GetNode().GetComponentInParent<IPanelHandler>(true));
  if (!listView) listView = WeakOf(GetNode().GetComponentInChildren<ILogListView>(true));
  if (ILogListView* view = listView.Get()) view->SetDataSource(Weak<LogController>());
  if (!logger) {
    if (Logger* found = GetWorld().FindComponent<Logger>(true)) logger = found->Weak<Logger>();
  }
  logLabel = Logger::LogTypeName(type);
  Logger* log = logger.Get();
  if (!log) {
    Engine::Log::Warning("LogController: no Logger in the loaded scenes; the " + logLabel +
                         " panel shows no lines until a Logger is set as its logger.");
    return;
  }
  // A type without a slot leaves the panel unregistered, yet logging is still turned on.
  if (Engine::WeakPtr<LogController>* slot = log->PanelSlot(type)) *slot = Weak<LogController>();
  log->loggingEnabled = true;
}

void LogController::Remove() {
  if (LogLogic* window = logLogic.Get()) window->PanelRemoved(type, logValue);
  GetWorld().Destroy(&GetNode());
}

void LogController::UpdateScrollerWithLogStrings(std::span<const std::string> lines, std::size_t firstIndex) {
  const std::size_t count = firstIndex + lines.size();
  // Starting at the larger index skips lines already taken and keeps i - firstIndex from going
  // below zero. With 6 taken, firstIndex 5 and 3 lines, rows 6 and 7 are added.
  for (std::size_t i = std::max(previousListSize, firstIndex); i < count; ++i) {
    // The test runs before the push, so the list may hold one row more than visibleMessageCount.
    if (_data.size() > static_cast<std::size_t>(Logger::visibleMessageCount)) _data.pop_front();
    _data.push_back(LogData{FormatLogText("#{0:000} {1}\n", {i, lines[i - firstIndex]})});
  }
  if (ILogListView* view = listView.Get()) {
    view->ReloadData();
    if (view->IsActiveInHierarchy()) view->JumpToLastRow();
  }
  previousListSize = count;
}

float LogController::GetCellViewSize(int) const { return static_cast<float>(lineHeight); }

LogCell* LogController::GetCellView(int rowIndex, int viewIndex) {
  if (rowIndex < 0 || static_cast<std::size_t>(rowIndex) >= _data.size()) return nullptr;
  ILogListView* view = listView.Get();
  LogCell* cell = view ? view->TakeCellView() : nullptr;
  if (!cell) return nullptr;
  cell->SetData(_data[static_cast<std::size_t>(rowIndex)], this);
  cell->SetBackground((viewIndex & 1) == 0 ? backgroundColor1 : backgroundColor2);
  // A recycled view may still be expanded from its earlier row. ResizeCell toggles, hence the
  // check, and it runs after SetData so the collapsed height uses this controller's lineHeight.
  if (cell->isExpanded) cell->ResizeCell();
  return cell;
}

}  // namespace Mirvel::General
