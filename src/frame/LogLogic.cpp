/*
 * Opens the log panels and keeps the stored list of open ones in step. Start restores the saved
 * ids, or takes each dropdown option when there are none, by setting the dropdown's value and
 * calling AddLogView as a user's choice would. AddLogView enters a channel in addedLogs for this
 * session and in savedLogs for the next; PanelRemoved takes it out of both.
 */
#include "frame/LogLogic.h"

#include <algorithm>

#include "engine/Log.h"
#include "frame/ICurrentContent.h"
#include "frame/LogController.h"
#include "frame/LogStore.h"

namespace Mirvel::General {

using LogType = Logger::LogType;

LogLogic::LogLogic()
    : panelTemplate{"LogPanel", [](Engine::World&, Engine::Node& root) { root.AddComponent<LogController>(); }} {}

void LogLogic::Start() {
  const std::string stored = GetWorld().Prefs().GetString(SavedLogs::preferenceKey, "");
  if (!stored.empty()) {
    if (auto parsed = SavedLogs::Parse(stored)) {
      savedLogs = std::move(*parsed);
    } else {
      Engine::Log::Warning(std::string("LogLogic: the preference ") + SavedLogs::preferenceKey +
                           " is not a list of log panels; every panel opens and the list is written anew.");
      savedLogs = {};
    }
  }
  // An empty list counts as first use, so once the last panel has been closed the next start opens
  // them all again.
  if (!savedLogs.savedLogIds.empty()) {
    // A copy: AddLogView may change the list while it is walked.
    const std::vector<int> ids = savedLogs.savedLogIds;
    for (int id : ids) {
      logDropdown.value = id;
      AddLogView();
    }
  } else {
    savedLogs = {};
    for (int i = 0; i < static_cast<int>(logDropdown.options.size()); ++i) {
      logDropdown.value = i;
      AddLogView();
    }
  }
  logDropdown.value = 0;
}

void LogLogic::OnEnable() {
  if (ICurrentContent* content = contentManager.Get()) {
    const std::string sceneId = content->CurrentSceneId();
    if (!sceneId.empty()) Logger::LogToUI(LogType::SceneID, sceneId);
    const std::string stationId = content->CurrentStationId();
    if (!stationId.empty()) Logger::LogToUI(LogType::StationID, stationId);
  }
  LogStore::Of(GetWorld())->MarkAllDirty();
}

void LogLogic::AddLogView() {
  const int v = logDropdown.value;
  // Must precede the cast: 0 to 2 are the line channels. A restored id outside that range opens
  // nothing.
  if (v < 0 || v > 2) return;
  const auto type = static_cast<LogType>(v);
  if (std::find(addedLogs.begin(), addedLogs.end(), type) != addedLogs.end()) return;

  Engine::Node* parent = logWindowContent.Get() ? logWindowContent.Get() : &GetNode();
  Engine::Node* panelNode = GetWorld().Instantiate(panelTemplate, parent);
  LogController* panel = panelNode ? panelNode->GetComponent<LogController>() : nullptr;
  if (!panel) {
    Engine::Log::Error("LogLogic: the panel template's root has no LogController; give panelTemplate one.");
    if (panelNode) GetWorld().Destroy(panelNode);
    return;
  }
  auto& ids = savedLogs.savedLogIds;
  // During a restore the id is already in the list, so it is not added twice.
  if (std::find(ids.begin(), ids.end(), v) == ids.end()) ids.push_back(v);
  panel->logLogic = Weak<LogLogic>();
  panel->type = type;
  panel->logValue = v;
  panel->logger = logger;
  // Entered before Initialize, so a nested request for the same channel returns early.
  addedLogs.push_back(type);
  panel->Initialize();
  SaveLogs();
  // The refresh skips clean channels; without this a new panel would stay empty until its
  // channel's next line.
  LogStore::Of(GetWorld())->MarkAllDirty();
}

void LogLogic::PanelRemoved(LogType type, int logValue) {
  std::erase(addedLogs, type);
  // Every copy: a stored list with a repeated id must not reopen a closed panel.
  std::erase(savedLogs.savedLogIds, logValue);
  SaveLogs();
}

void LogLogic::SaveLogs() {
  Engine::PlayerPreferences& prefs = GetWorld().Prefs();
  prefs.SetString(SavedLogs::preferenceKey, savedLogs.ToJson());
  prefs.Save();
}

}  // namespace Mirvel::General
