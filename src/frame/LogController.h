// LogController: one log panel of the log window, showing the last lines of
// one line channel as numbered rows ("#007 [12:00:01] text"), at most 1001.
// It is the data source of the panel's recycling list view and colours and
// collapses the row views that view hands it.
//
// Owner: a panel node made by LogLogic from its panel template; lives until
// Remove. Screen parts (list view, floating panel) are weak handles and may
// be missing: the rows are a model either way. Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <span>
#include <string>

#include <glm/vec4.hpp>

#include "engine/Component.h"
#include "engine/WeakPtr.h"
#include "frame/Logger.h"

namespace Mirvel::General {

class ILogListView;
class IPanelHandler;
class LogCell;
class LogLogic;

// One row: its finished text.
struct LogData {
  std::string log;
};

class LogController : public Engine::Component {
 public:
  Logger::LogType type = Logger::LogType::Logic;
  // The dropdown value that opened the panel (equal to `type`).
  int logValue = 0;
  // The caption: the name of `type`.
  std::string logLabel;
  Engine::WeakPtr<Logger> logger;
  Engine::WeakPtr<LogLogic> logLogic;
  // How many lines of the channel this panel has taken.
  std::size_t previousListSize = 0;
  // Found among the panel's children by Initialize when not set.
  Engine::WeakPtr<ILogListView> listView;
  // The floating panel around the log window; found among the parents.
  Engine::WeakPtr<IPanelHandler> panelHandler;
  // Components above 1 render as full white.
  glm::vec4 backgroundColor1{100.0f, 100.0f, 100.0f, 0.1f};
  glm::vec4 backgroundColor2{0.0f, 0.0f, 0.0f, 0.1f};
  // The height of one collapsed row.
  int lineHeight = 40;

  const std::deque<LogData>& Rows() const { return _data; }

  // Empties the rows, finds the list view and floating panel, becomes the
  // list view's data source, takes the scene's Logger when none is set, sets
  // the caption, writes itself into the logger's slot for its channel and
  // turns the logger's loggingEnabled on. Without a Logger it logs a warning
  // and stays unregistered.
  void Initialize();
  // Closes the panel: forgets it in the log window (which saves the list)
  // and destroys the panel node at the end of the frame.
  void Remove();
  // Takes the new lines of the channel. `lines[k]` is the channel's line
  // `firstIndex + k`; lines this panel has already taken are skipped. Each
  // new line becomes the row "#" + index (at least three digits) + " " + line
  // + "\n", dropping the oldest row first while more than 1000 are held.
  // Then reloads the list view and, when it is active, jumps to its end.
  void UpdateScrollerWithLogStrings(std::span<const std::string> lines, std::size_t firstIndex = 0);

  // Data source of the list view.
  int GetNumberOfCells() const { return static_cast<int>(_data.size()); }
  float GetCellViewSize(int rowIndex) const;
  // Fills a row view from the list view for the row: text, owner, height,
  // background by view index parity, collapsed. nullptr for a row out of
  // range or when the list view has none to give.
  LogCell* GetCellView(int rowIndex, int viewIndex);

 private:
  std::deque<LogData> _data;
};

}  // namespace Mirvel::General
