// Test doubles for the debug log's screen parts: a recording list view that
// makes row views on child nodes, a floating panel whose drag start the test
// raises, a text field that records its writes, and a content manager.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ICurrentContent.h"
#include "frame/ILogListView.h"
#include "engine/ITextField.h"
#include "frame/IPanelHandler.h"
#include "frame/LogCell.h"
#include "frame/LogController.h"
#include "frame/Logger.h"

namespace Mirvel::General::Testing {

class FakeListView : public Engine::Component, public ILogListView {
 public:
  Engine::WeakPtr<LogController> source;
  int reloads = 0;
  int jumps = 0;
  bool active = true;
  // Handed out by the next TakeCellView, as a recycling view would.
  LogCell* recycled = nullptr;

  void SetDataSource(Engine::WeakPtr<LogController> s) override { source = s; }
  void ReloadData() override { ++reloads; }
  void JumpToLastRow() override { ++jumps; }
  bool IsActiveInHierarchy() const override { return active; }
  LogCell* TakeCellView() override {
    if (LogCell* reuse = std::exchange(recycled, nullptr)) return reuse;
    Engine::Node* row = GetWorld().CreateNode("row", &GetNode());
    return row->AddComponent<LogCell>();
  }
};

class FakePanelHandler : public Engine::Component, public IPanelHandler {
 public:
  Engine::Event<> dragging;
  Engine::Event<>& OnDraggingStarted() override { return dragging; }
};

class FakeTextField : public Engine::Component, public Engine::ITextField {
 public:
  std::vector<std::string> writes;
  void SetText(std::string_view text) override { writes.emplace_back(text); }
};

class FakeContent : public Engine::Component, public ICurrentContent {
 public:
  std::string scene;
  std::string station;
  std::string CurrentSceneId() const override { return scene; }
  std::string CurrentStationId() const override { return station; }
};

// Opens the current world's log whatever the build: the development editor,
// and the admin flag as given (the panels refresh only with it on).
inline void OpenTheLog(bool admin = true) {
  Logger::SetBuildFlags({true, true});
  Logger::SetAdminFlagSource([admin] { return std::optional<bool>(admin); });
}

// A template for LogLogic: a panel with a recording list view.
inline Engine::Template PanelWithListView() {
  return Engine::Template{"LogPanel", [](Engine::World&, Engine::Node& root) {
                            root.AddComponent<LogController>();
                            root.AddComponent<FakeListView>();
                          }};
}

// The row texts of a panel.
inline std::vector<std::string> RowTexts(const LogController& panel) {
  std::vector<std::string> out;
  for (const LogData& d : panel.Rows()) out.push_back(d.log);
  return out;
}

}  // namespace Mirvel::General::Testing
