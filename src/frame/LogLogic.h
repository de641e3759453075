// LogLogic: the debug log's window: opens one panel (LogController) per
// chosen line channel, at most one per channel, and remembers the open ones
// in the player preference "GuideLogs" so they open again next time (all
// three on first use). When enabled it shows the current scene and station.
//
// Owner: the guide's tool UI in the main scene; panels are children of
// `logWindowContent` (else of this node). Thread rules: main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/WeakPtr.h"
#include "engine/World.h"
#include "frame/Logger.h"
#include "frame/SavedLogs.h"

namespace Mirvel::General {

class ICurrentContent;

class LogLogic : public Engine::Component {
 public:
  // The channel dropdown as a model: option index == LogType value.
  struct DropdownModel {
    std::vector<std::string> options{"Logic", "ARTracking", "Scenes"};
    int value = 0;
  };

  LogLogic();

  DropdownModel logDropdown;
  // Builds one panel; its root node must carry the LogController. By default
  // a node "LogPanel" with a LogController and nothing else.
  Engine::Template panelTemplate;
  Engine::WeakPtr<Engine::Node> logWindowContent;
  Engine::WeakPtr<Logger> logger;
  // Channels with an open panel, each at most once.
  std::vector<Logger::LogType> addedLogs;
  SavedLogs savedLogs;
  // Where the current scene and station ids come from; none until the
  // content subsystem sets it.
  Engine::WeakPtr<ICurrentContent> contentManager;

  // Bound to the window's add control: opens a panel for the dropdown's
  // value unless it is not 0..2 or already open, then saves and redraws.
  void AddLogView();
  // Writes savedLogs to "GuideLogs" and persists the preferences.
  void SaveLogs();
  // Called by a closing panel: forgets its channel and id, then saves.
  void PanelRemoved(Logger::LogType type, int logValue);

 protected:
  void OnEnable() override;
  void Start() override;
};

}  // namespace Mirvel::General
