/*
 * Carries video commands between the players' own types and the tour commands of MultipeerManager,
 * in both directions. Connect subscribes OnCommand for the video types and registers the adapter
 * with the world; after that a sent command is repacked as a TourCommandParam for the manager, and
 * a heard one is unpacked and raised to the listeners kept per type. Both directions rely on the
 * two enumerations sharing their numbers. Once the manager is gone, sending does nothing and the
 * peer count is 0.
 */
#include "multiuser/SyncedVideoChannel.h"

#include "engine/World.h"
#include "multiuser/MultipeerManager.h"
#include "multiuser/TourCommandListener.h"

namespace Mirvel::Multiuser {

namespace {

using VideoType = ARScene::SyncedVideoCommandType;

constexpr VideoType kVideoTypes[] = {VideoType::showFullscreenARVideo, VideoType::seekVideoImmediately,
                                     VideoType::seekAndPlayVideo, VideoType::seekAndPauseVideo,
                                     VideoType::validateVideoState};

// The video numbers are the guided-tour command numbers.
TourCommandType TourTypeOf(VideoType type) { return static_cast<TourCommandType>(static_cast<std::int32_t>(type)); }

bool IsVideoType(TourCommandType type) {
  for (VideoType v : kVideoTypes)
    if (TourTypeOf(v) == type) return true;
  return false;
}

}  // namespace

void SyncedVideoChannel::Connect(MultipeerManager& manager) {
  // Unsubscribes from the previous manager first, so a repeated call does not leave it still
  // delivering commands here.
  Disconnect();
  manager_ = manager.Weak<MultipeerManager>();
  for (VideoType type : kVideoTypes)
    manager.AddCommandListener(TourTypeOf(type),
                               TourCommandListener::Bind<&SyncedVideoChannel::OnCommand>(Weak<SyncedVideoChannel>()));
  ISyncedVideoChannel::Register(GetWorld(), Weak<ISyncedVideoChannel>());
}

void SyncedVideoChannel::Disconnect() {
  MultipeerManager* manager = manager_.Get();
  if (!manager) return;
  // Removal goes by an equal listener rather than a token, so this must bind the same method and
  // object as Connect does.
  const auto listener = TourCommandListener::Bind<&SyncedVideoChannel::OnCommand>(Weak<SyncedVideoChannel>());
  for (VideoType type : kVideoTypes) manager->RemoveCommandListener(TourTypeOf(type), listener);
  manager_ = {};
}

void SyncedVideoChannel::OnDestroy() { Disconnect(); }

int SyncedVideoChannel::GetCalibratedPeerCount() {
  MultipeerManager* manager = manager_.Get();
  if (!manager) return 0;
  // The channel counts this device only while its own entry is in the peer
  // table, and every send prunes that entry; the players need "others + me".
  const bool ownEntry = manager->connectedPeers.count(manager->connectionPeerId) != 0;
  // With a manager count of 2 and no entry for this device the result is 3; with the entry present
  // the count is returned unchanged.
  return manager->GetCalibratedPeerCount() + (ownEntry ? 0 : 1);
}

void SyncedVideoChannel::SendSyncedCommand(VideoType command, const ARScene::SyncedVideoCommand& param,
                                           float delaySeconds, bool dontRunOnSelf, const std::string& toPeer,
                                           bool sendReliably) {
  MultipeerManager* manager = manager_.Get();
  if (!manager) return;
  TourCommandParam tourParam;
  tourParam.stringParam = param.stringParam;
  tourParam.floatParam = param.floatParam;
  tourParam.numParam = param.numParam;
  manager->SendSyncedCommand(TourTypeOf(command), tourParam, delaySeconds, dontRunOnSelf, toPeer, sendReliably);
}

Engine::EventToken SyncedVideoChannel::AddCommandListener(VideoType command, Listener listener) {
  return listeners_[command].Subscribe(std::move(listener));
}

void SyncedVideoChannel::OnCommand(const TourCommandData& command) {
  // Guards the cast below, which has a meaning only for the numbers in kVideoTypes.
  if (!IsVideoType(command.command)) return;
  ARScene::SyncedVideoCommand heard;
  heard.command = static_cast<VideoType>(static_cast<std::int32_t>(command.command));
  heard.stringParam = command.param.StringOrEmpty();
  heard.floatParam = command.param.floatParam;
  heard.numParam = command.param.numParam;
  // A command made here carries this device's id; the players take an empty
  // sender for their own.
  if (MultipeerManager* manager = manager_.Get(); manager && command.fromPeer != manager->connectionPeerId)
    heard.fromPeer = command.fromPeer;
  // find, unlike operator[], does not add an empty event for a type nobody subscribed to.
  const auto found = listeners_.find(heard.command);
  if (found != listeners_.end()) found->second.Raise(heard);
}

}  // namespace Mirvel::Multiuser
