/*
 * Raises onTrigger here and on peers that are at the same station and scene. Trigger writes type,
 * identifier, optional fire time, station and scene into the inherited serializer and sends the
 * buffer; OnDataReceived reads the fields in that same order and then filters them. Both sides end
 * in FireAfter when tryToSyncTime is set and raise the event directly when it is not.
 */
#include "multiuser/NetEventTrigger.h"

#include <cmath>

#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "location/ContentManager.h"
#include "multiuser/NetworkManagerBase.h"
#include "multiuser/PeerPacket.h"

namespace Mirvel::Multiuser {

namespace {
constexpr auto kType = static_cast<std::uint8_t>(NetMessageType::SharedEvent);
}

std::string NetEventTrigger::StationId() const {
  const Location::ContentManager* c = contentManager.Get();
  // Empty text stands for "no current station", also when there is no content manager.
  // OnDataReceived relies on this, and SceneId follows the same rule.
  return c && c->currentStation ? c->currentStation->stationID.Text() : std::string();
}

std::string NetEventTrigger::SceneId() const {
  const Location::ContentManager* c = contentManager.Get();
  return c && c->currentScene ? c->currentScene->sceneID.Text() : std::string();
}

std::int64_t NetEventTrigger::FireMomentAfter(std::int64_t unixMillis) {
  // The wire's time text has whole seconds: a moment on a whole second is
  // read back exactly, so the peers fire with this device, not before it.
  const std::int64_t earliest = unixMillis + static_cast<std::int64_t>(kSyncDelaySeconds * 1000);
  // A trigger at 10,250 ms gives 10,550, rest 550, and fires at 11,000. At 10,700 the rest is 0
  // and it fires at 11,000 as well. Adding 1000 before the second remainder keeps the rest
  // positive for times before the epoch.
  const std::int64_t rest = ((earliest % 1000) + 1000) % 1000;
  return rest == 0 ? earliest : earliest + (1000 - rest);
}

void NetEventTrigger::FireAfter(double seconds) {
  // A moment already past fires on the next frame.
  (void)GetWorld().GetScheduler().After(
      seconds > 0 ? seconds : 0.0,
      [weak = Weak<NetEventTrigger>()] {
        if (NetEventTrigger* self = weak.Get()) self->onTrigger.Raise();
      },
      Anchor().Flag(), Engine::TimeMode::Unscaled);
}

void NetEventTrigger::Trigger() {
  NetworkManagerBase* manager = NetworkManager();
  // With nobody to tell, the event fires inside this call, without the delay.
  if (!manager || !manager->IsInitialized() || manager->GetConnectedUsersCount() == 0) {
    onTrigger.Raise();
    return;
  }
  const std::int64_t now = GetWorld().GetClock().UnixMillisNow();
  const std::int64_t fireAt = FireMomentAfter(now);
  serializer.Reset();
  serializer.Add(kType);
  serializer.Add(identifier);
  // The time field exists only with tryToSyncTime, so both devices need the same setting;
  // otherwise the receiver takes one field for another.
  if (tryToSyncTime) serializer.Add(NetworkManagerBase::ConnectTimeText(fireAt));
  serializer.Add(StationId());
  serializer.Add(SceneId());
  Send(serializer.GetBuffer(), PacketReliability::ReliableOrdered);
  if (tryToSyncTime)
    FireAfter(static_cast<double>(fireAt - now) / 1000.0);
  else
    onTrigger.Raise();
}

void NetEventTrigger::OnDataReceived(const ReceivedData& data) {
  if (serializer.GetByte(data.data) != kType) return;
  const std::string item = serializer.GetString(data.data);
  std::int64_t fireAt = 0;
  bool timeReads = true;
  if (tryToSyncTime) timeReads = NetworkManagerBase::ParseConnectTime(serializer.GetString(data.data), fireAt);
  const std::string stationId = serializer.GetString(data.data);
  const std::string sceneId = serializer.GetString(data.data);
  // One check after all reads is enough, because a failed read makes the later ones fail too.
  // Bytes left over also reject the message.
  if (serializer.Failed() || serializer.Index() != data.data.size() || !timeReads) {
    Engine::Log::Warning("Dropped a shared event from " + data.fromUserId + ": it does not read");
    return;
  }
  if (item != identifier) return;
  // Must come before the comparison: a sender without a station or scene writes empty texts, which
  // would equal the empty ones here.
  if (StationId().empty() || SceneId().empty()) {
    Engine::Log::Info("Ignored the shared event " + item + ": this device has no current station or scene");
    return;
  }
  if (stationId != StationId() || sceneId != SceneId()) return;
  if (!tryToSyncTime) {
    onTrigger.Raise();
    return;
  }
  FireAfter(static_cast<double>(fireAt - GetWorld().GetClock().UnixMillisNow()) / 1000.0);
}

}  // namespace Mirvel::Multiuser
