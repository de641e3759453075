/*
 * Waits a short delay, then lists the scene's movers and listens on the distance trigger beside
 * each one. A trigger's call unhooks that trigger, starts the mover and raises the share moved so
 * far. Once connected, ConnectSceneObjects does nothing until Disconnect clears the flag, so a
 * restart has to pass through Disconnect first.
 */
#include "content/ContentMovementMasterController.h"

#include "content/ContentMoveBehaviour.h"
#include "content/ContentTriggeredByDistance.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::Content {

// A second call within the delay drops the first timer, so the wait starts over and the connection
// runs once.
void ContentMovementMasterController::StartPrefab() {
  auto& scheduler = GetWorld().GetScheduler();
  scheduler.Abort(connect_);
  auto self = Weak<ContentMovementMasterController>();
  connect_ = scheduler.After(kConnectDelaySeconds, [self] {
    if (auto* me = self.Get()) me->ConnectSceneObjects();
  }, Anchor().Flag());
}

void ContentMovementMasterController::OnDisable() {
  GetWorld().GetScheduler().Abort(connect_);
  Disconnect();
}

void ContentMovementMasterController::ConnectSceneObjects() {
  connect_ = {};
  if (connected_) return;
  Engine::Node* root = Kit::CurrentSceneRoot();
  // Leaves connected_ false, so a later call can still connect once there is a scene.
  if (!root) return;
  MovingContent.clear();
  for (ContentMoveBehaviour* mover : root->GetComponentsInChildren<ContentMoveBehaviour>(false))
    MovingContent.push_back(mover->Weak<ContentMoveBehaviour>());
  connected_ = true;
  executedContent = 0;
  contentAmount = static_cast<int>(MovingContent.size());
  auto self = Weak<ContentMovementMasterController>();
  for (const auto& weak : MovingContent) {
    ContentMoveBehaviour* mover = weak.Get();
    auto* trigger = mover ? mover->GetNode().GetComponent<ContentTriggeredByDistance>() : nullptr;
    if (!trigger) continue;
    hooks_.push_back({trigger->Weak<ContentTriggeredByDistance>(), trigger->onStayInRange.Subscribe([self](Engine::Node* n) {
                        if (auto* me = self.Get()) me->TriggeredContent(n);
                      })});
  }
  // Raised after the counters are set, so a handler that reads them sees 0 moved of the new total.
  onContentProgressChanged.Raise(0.0f);
  onContentConnected.Raise(static_cast<float>(contentAmount));
}

void ContentMovementMasterController::TriggeredContent(Engine::Node* node) {
  if (!node) return;
  if (auto* trigger = node->GetComponent<ContentTriggeredByDistance>()) {
    // The handler goes before the move, so a further raise cannot start or count this mover again.
    for (Hook& hook : hooks_)
      if (hook.trigger.Get() == trigger) hook.token.Remove();
    trigger->StopPrefab();
  }
  if (auto* mover = node->GetComponent<ContentMoveBehaviour>()) {
    mover->MoveToTransform(&GetNode());
    ++executedContent;
    // With 4 movers the first one gives 1 / 4 = 0.25; the cast prevents an integer division, and
    // an amount of 0 reports 1 instead of dividing by zero.
    onContentProgressChanged.Raise(contentAmount > 0 ? static_cast<float>(executedContent) / contentAmount : 1.0f);
    if (executedContent == contentAmount) onAllMoved.Raise(1.0f);
  }
}

void ContentMovementMasterController::Disconnect() {
  for (Hook& hook : hooks_) hook.token.Remove();
  hooks_.clear();
  MovingContent.clear();
  connected_ = false;
}

void ContentMovementMasterController::ResetPrefab() {
  // Forgetting the movers without their handlers would move each twice.
  Disconnect();
  StartPrefab();
}

}  // namespace Mirvel::Content
