// SyncedVideoChannel: the guided-tour channel as the synchronized video
// players see it. It turns their commands into guided-tour commands on
// MultipeerManager and hands the video command types it hears back to
// them, with the sending peer's id. Register it once per world (Connect);
// without a channel the players act locally.
//
// Owner: a component of the main scene, next to the channel; it holds the
// channel weakly. Thread rules: main thread only.
#pragma once

#include <map>

#include "ar/scene/SyncedVideoCollaborators.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Multiuser {

class MultipeerManager;
struct TourCommandData;

class SyncedVideoChannel : public Engine::Component, public ARScene::ISyncedVideoChannel {
 public:
  SyncedVideoChannel() = default;
  // A clone starts unconnected, without listeners.
  SyncedVideoChannel(const SyncedVideoChannel& other) : Engine::Component(other) {}

  // Listens to the channel's video commands and registers this adapter as
  // the world's video channel. A second call moves to the new channel.
  void Connect(MultipeerManager& manager);

  int GetCalibratedPeerCount() override;
  void SendSyncedCommand(ARScene::SyncedVideoCommandType command, const ARScene::SyncedVideoCommand& param,
                         float delaySeconds, bool dontRunOnSelf, const std::string& toPeer,
                         bool sendReliably) override;
  Engine::EventToken AddCommandListener(ARScene::SyncedVideoCommandType command, Listener listener) override;

  void OnCommand(const TourCommandData& command);

 protected:
  void OnDestroy() override;

 private:
  void Disconnect();

  Engine::WeakPtr<MultipeerManager> manager_;
  std::map<ARScene::SyncedVideoCommandType, Engine::Event<const ARScene::SyncedVideoCommand&>> listeners_;
};

}  // namespace Mirvel::Multiuser
