/*
 * Switches a log row between one line and its full height. The line height comes from the owning
 * controller while it lives, else from a default. An expanded row holds a subscription to the
 * panel's drag event, and shrinking gives it up.
 */
#include "frame/LogCell.h"

#include <algorithm>
#include <atomic>

#include "frame/IPanelHandler.h"
#include "frame/LogController.h"

namespace Mirvel::General {

namespace {
constexpr int kDefaultLineHeight = 40;
std::atomic<int> g_nextPrivateMaterial{1};
}  // namespace

int LogCell::CountExplicitLines(const TextModel& text) {
  const std::string& s = text.text;
  // Empty text still takes one line; "a\nb\n" counts 1 + 2 breaks, less the final one, so 2.
  if (s.empty()) return 1;
  int lines = 1 + static_cast<int>(std::count(s.begin(), s.end(), '\n'));
  if (s.back() == '\n') --lines;
  return lines;
}

void LogCell::Awake() { textOriginalMaterial = logText.material; }

void LogCell::OnDestroy() { draggingToken_.Remove(); }

int LogCell::LineHeight() const {
  const LogController* owner = logController.Get();
  return owner ? owner->lineHeight : kDefaultLineHeight;
}

// Leaves the expanded state, wrapping and material alone; LogController::GetCellView collapses a
// reused row afterwards.
void LogCell::SetData(const LogData& data, LogController* owner) {
  logText.text = data.log;
  logController = owner ? owner->Weak<LogController>() : Engine::WeakPtr<LogController>();
  layoutElement.minHeight = static_cast<float>(LineHeight());
}

void LogCell::SetBackground(const glm::vec4& color) { backgroundImage.color = color; }

void LogCell::ResizeCell() {
  if (isExpanded)
    Shrink();
  else
    Expand();
}

void LogCell::Expand() {
  isExpanded = true;
  // A private copy, so changing this row's text settings leaves the other rows alone.
  logText.material = g_nextPrivateMaterial.fetch_add(1);
  // Wrapping must be on before the layout below, which measures this same model. At least one line
  // is counted, and 3 lines of 40 give a height of 120.
  logText.enableWordWrapping = true;
  const int lines = std::max(1, layoutText ? layoutText(logText) : CountExplicitLines(logText));
  layoutElement.minHeight = static_cast<float>(lines * LineHeight());
  // Dropping the earlier subscription first keeps a repeated call from leaving two.
  draggingToken_.Remove();
  LogController* owner = logController.Get();
  IPanelHandler* panel = owner ? owner->panelHandler.Get() : nullptr;
  if (panel) {
    draggingToken_ = panel->OnDraggingStarted().Subscribe([self = Weak<LogCell>()] {
      if (LogCell* cell = self.Get()) cell->Shrink();
    });
  }
}

void LogCell::Shrink() {
  isExpanded = false;
  logText.material = textOriginalMaterial;
  layoutElement.minHeight = static_cast<float>(LineHeight());
  logText.enableWordWrapping = false;
  draggingToken_.Remove();
}

}  // namespace Mirvel::General
