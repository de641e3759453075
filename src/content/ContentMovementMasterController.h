// ContentMovementMasterController: gathers every active ContentMoveBehaviour
// of the current scene 0.5 s after it is enabled, and moves each to its own
// node the first time the visitor stays in range of that mover's distance
// trigger, reporting the share moved. Its handlers on the triggers are
// removed whenever it forgets the movers (reset, disable).
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include <vector>

#include "content/InteractivePrefab.h"
#include "engine/Component.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Content {

class ContentMoveBehaviour;
class ContentTriggeredByDistance;

class ContentMovementMasterController : public Engine::Component, public IInteractivePrefab {
 public:
  static constexpr double kConnectDelaySeconds = 0.5;

  ContentMovementMasterController() = default;
  ContentMovementMasterController(const ContentMovementMasterController& other) : Engine::Component(other) {}

  ContentProgressEvent onContentConnected;
  ContentProgressEvent onContentProgressChanged;
  ContentProgressEvent onAllMoved;
  std::vector<Engine::WeakPtr<ContentMoveBehaviour>> MovingContent;
  int contentAmount = 0;
  int executedContent = 0;

  void PreparePrefab() override {}
  void StartPrefab();
  void ResetPrefab();
  void ConnectSceneObjects();
  void TriggeredContent(Engine::Node* node);
  bool IsConnected() const { return connected_; }

 protected:
  void OnEnable() override { StartPrefab(); }
  void OnDisable() override;

 private:
  void Disconnect();

  bool connected_ = false;
  Engine::ScheduleHandle connect_;
  struct Hook {
    Engine::WeakPtr<ContentTriggeredByDistance> trigger;
    Engine::EventToken token;
  };
  std::vector<Hook> hooks_;
};

}  // namespace Mirvel::Content
