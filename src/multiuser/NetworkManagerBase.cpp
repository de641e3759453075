/*
 * Carries a multi-user session from start to stop and moves packets between a backend and the
 * subscribers. A start runs through StartService, ContinueStart and FinishStart, waiting on the
 * backend's optional capabilities on the way. Update then drains the backend's queue through
 * ReceiveLoop, HandlePacket and Deliver, while a scheduled routine sends pings and removes silent
 * users. Both paths share the user table, whose changes are told to subscribers. A generation
 * counter keeps late callbacks of a stopped start from taking effect.
 */
#include "multiuser/NetworkManagerBase.h"

#include <algorithm>
#include <cstdio>

#include "engine/Log.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "frame/Logger.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "multiuser/NetworkedComponent.h"
#include "multiuser/PeerPacket.h"

namespace Mirvel::Multiuser {

namespace {

using General::Logger;

constexpr std::uint8_t kPing = static_cast<std::uint8_t>(NetMessageType::Ping);
constexpr std::uint8_t kStateRequest = static_cast<std::uint8_t>(NetMessageType::StateRequest);
constexpr std::uint8_t kStateAnswer = static_cast<std::uint8_t>(NetMessageType::StateAnswer);

// False also while no AppStatus exists; Deliver then hands state messages on as ordinary data.
bool SceneVisible() {
  if (!General::AppStatus::isInstantiated()) return false;
  General::AppStatus* status = General::AppStatus::Instance();
  return status && status->arState() == General::AppStatus::ARState::sceneVisible;
}

}  // namespace

NetworkManagerBase::NetworkManagerBase() = default;
NetworkManagerBase::~NetworkManagerBase() = default;

std::string NetworkManagerBase::DeviceUniqueIdentifier() const { return GetWorld().Name(); }

std::int64_t NetworkManagerBase::Now() const { return GetWorld().GetClock().UnixMillisNow(); }

// Zero-padded fields at fixed places, which ParseConnectTime relies on. For example 90,061,000 ms,
// one day and 3,661 seconds after the epoch, becomes "01/02/1970 01:01:01".
std::string NetworkManagerBase::ConnectTimeText(std::int64_t unixMillis) {
  const Engine::DateTime t = Engine::Clock::FromUnixMillis(unixMillis);
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", t.month, t.day, t.year, t.hour, t.minute,
                t.second);
  return text;
}

// Writes unixMillis on success only, so a caller's value survives an unreadable text.
bool NetworkManagerBase::ParseConnectTime(const std::string& text, std::int64_t& unixMillis) {
  // Exactly "MM/dd/yyyy HH:mm:ss": nineteen characters, digits where digits go.
  static constexpr char kShape[] = "00/00/0000 00:00:00";
  // sizeof counts the terminating zero, so 20 - 1 gives the 19 characters required.
  if (text.size() != sizeof kShape - 1) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    // A '0' in the shape accepts any digit; any other character there must match exactly.
    if (kShape[i] == '0' ? !digit : text[i] != kShape[i]) return false;
  }
  // Needs no checks of its own, since the loop above proved these places hold digits. The year
  // "2024" builds up as 2, 20, 202, 2024.
  auto number = [&](std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) value = value * 10 + (text[at + i] - '0');
    return value;
  };
  Engine::DateTime t;
  t.month = number(0, 2);
  t.day = number(3, 2);
  t.year = number(6, 4);
  t.hour = number(11, 2);
  t.minute = number(14, 2);
  t.second = number(17, 2);
  // Only upper bounds are needed for the time fields, because digits alone cannot form a negative
  // number.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 59)
    return false;
  unixMillis = Engine::Clock::ToUnixMillis(t);
  return true;
}

void NetworkManagerBase::Awake() {
  // A first value only; FinishStart stamps it again once the service runs.
  _connectedAt = Now();
  auto& bus = MessageBus::Messages::Of(GetWorld());
  auto weak = Weak<NetworkManagerBase>();
  // These handlers bind the bare this pointer, so OnDestroy has to remove them before the object
  // goes away.
  bus.Get<MessageBus::StartMultiUserMsg>().AddListener(
      MessageBus::MessageHandler<>::Bind<&NetworkManagerBase::StartServiceFromMessage>(this));
  bus.Get<MessageBus::StopMultiUserMsg>().AddListener(
      MessageBus::MessageHandler<>::Bind<&NetworkManagerBase::StopServiceFromMessage>(this));
  if (General::AppStatus* status = General::AppStatus::Instance())
    arStateToken_ = status->OnARStateUpdated.Subscribe(
        [weak](General::AppStatus::ARState, General::AppStatus::ARState now) {
          if (NetworkManagerBase* self = weak.Get()) self->OnARStateChanged(static_cast<int>(now));
        });
}

// Undoes Awake. The listeners are removed by binding the same methods to the same object again.
void NetworkManagerBase::OnDestroy() {
  arStateToken_.Remove();
  auto& bus = MessageBus::Messages::Of(GetWorld());
  bus.Get<MessageBus::StartMultiUserMsg>().RemoveListener(
      MessageBus::MessageHandler<>::Bind<&NetworkManagerBase::StartServiceFromMessage>(this));
  bus.Get<MessageBus::StopMultiUserMsg>().RemoveListener(
      MessageBus::MessageHandler<>::Bind<&NetworkManagerBase::StopServiceFromMessage>(this));
}

// The message carries no callback, so a start made this way announces its success through
// OnMultiUserStartedMsg alone.
void NetworkManagerBase::StartServiceFromMessage() { StartService(); }
void NetworkManagerBase::StopServiceFromMessage() { StopService(); }

// Starting ------------------------------------------------------------------

void NetworkManagerBase::StartService(ResultsCallback onComplete) {
  // Holds onComplete by reference, so it serves only the failures reported before this method
  // returns. The backend callbacks below capture their own copy.
  auto complete = [&onComplete](Results r, std::string message) {
    if (onComplete) onComplete(ResultsData{r, std::move(message)});
  };
  if (!IsSupported()) {
    Engine::Log::Warning("This multiuser backend is not supported by the current platform or Persona");
    complete(Results::Failure, "Current platform or Persona does not support this multiuser backend");
    return;
  }
  // One start at a time: a second start would ping and subscribe twice.
  if (starting_ || IsRunning()) {
    complete(Results::Failure, "The multiuser service is already starting or running");
    return;
  }
  // Stays set while the backend's answers are pending; FinishStart, a failed step or a successful
  // stop clears it.
  starting_ = true;
  // Looked up once here because Update uses it on every frame; null for a backend without ITick.
  tick_ = dynamic_cast<ITick*>(this);
  _userId = DeviceUniqueIdentifier();
  // Marks the callbacks of this start. If it is number 1 and a successful stop raises the counter
  // to 2, a late answer still carrying 1 is ignored.
  const int generation = ++startGeneration_;
  if (auto* init = dynamic_cast<IInitialize*>(this)) {
    // The answer may come after this component is gone, hence the weak reference in place of this.
    init->Initialize([weak = Weak<NetworkManagerBase>(), onComplete, generation](const ResultsData& result) {
      NetworkManagerBase* self = weak.Get();
      if (!self || generation != self->startGeneration_) return;
      if (result.results == Results::Failure) {
        self->starting_ = false;
        if (onComplete) onComplete(result);
        return;
      }
      self->_isInitialized = true;
      self->ContinueStart(onComplete, generation);
    });
    return;
  }
  // A backend without IInitialize has nothing to wait for and counts as initialized at once.
  _isInitialized = true;
  ContinueStart(std::move(onComplete), generation);
}

// Second step, reached with _isInitialized set. IsRunning turns true when authentication succeeds,
// or at once for a backend without IAuthenticate.
void NetworkManagerBase::ContinueStart(ResultsCallback onComplete, int generation) {
  // The transport may name this device only once it runs.
  _userId = DeviceUniqueIdentifier();
  if (auto* auth = dynamic_cast<IAuthenticate*>(this)) {
    auth->Authenticate([weak = Weak<NetworkManagerBase>(), onComplete, generation](const ResultsData& result) {
      NetworkManagerBase* self = weak.Get();
      if (!self || generation != self->startGeneration_) return;
      if (result.results == Results::Failure) {
        self->starting_ = false;
        if (onComplete) onComplete(result);
        return;
      }
      self->_isAuthenticated = true;
      self->FinishStart(onComplete);
    });
    return;
  }
  _isAuthenticated = true;
  FinishStart(std::move(onComplete));
}

// Last step. starting_ is cleared first, and the caller's callback hears of the success before the
// started message goes out.
void NetworkManagerBase::FinishStart(ResultsCallback onComplete) {
  starting_ = false;
  if (onComplete) onComplete(ResultsData{Results::Success, "The multiuser backend was successfully initialized"});
  MessageBus::Messages::Of(GetWorld()).Get<MessageBus::OnMultiUserStartedMsg>().Send();
  // Pings carry this time and peers compare it with their own, so it is taken after the backend's
  // steps; time spent waiting for them does not make this device look earlier.
  _connectedAt = Now();
  // The handle of a previous run is aborted before a new routine is made, or a restart could leave
  // two of them pinging.
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  (void)scheduler.Abort(pingRoutine_);
  pingRoutine_ = scheduler.Every(
      kPingIntervalSeconds,
      [weak = Weak<NetworkManagerBase>()] {
        if (NetworkManagerBase* self = weak.Get()) self->PingAndTimeOut();
      },
      kPingIntervalSeconds, Anchor().Flag());
}

void NetworkManagerBase::StopService(ResultsCallback onComplete) {
  auto* uninit = dynamic_cast<IUninitialize*>(this);
  if (!uninit) return;
  // The session state changes only on Success. The caller's callback gets the result in either
  // case, even if the manager no longer exists.
  uninit->Uninitialize([weak = Weak<NetworkManagerBase>(), onComplete](const ResultsData& result) {
    NetworkManagerBase* self = weak.Get();
    if (self && result.results == Results::Success) {
      self->_isAuthenticated = false;
      self->_isInitialized = false;
      self->starting_ = false;
      // Voids the answers still pending from an earlier start.
      ++self->startGeneration_;
      // Emptied without UserDisconnected or OnUserTimedOut; the stopped message below marks the
      // end for everyone. After a restart each sender counts as new again.
      self->_connectedUsers.clear();
      MessageBus::Messages::Of(self->GetWorld()).Get<MessageBus::OnMultiUserStoppedMsg>().Send();
    }
    if (onComplete) onComplete(result);
  });
}

// Sending -------------------------------------------------------------------

void NetworkManagerBase::Send(const Bytes& data, const std::string& toUserId, PacketReliability reliability) {
  // Empty data has no type byte, which receivers read first.
  if (!IsRunning() || data.empty()) return;
  std::optional<Bytes> packet = PeerPacket::Frame(_userId, toUserId, data);
  if (!packet || packet->size() > PeerPacket::kMaxPacketBytes) {
    Engine::Log::Warning("Not sending a multiuser packet: it is larger than peers accept or its ids are too long");
    return;
  }
  // Even a packet for one user goes to all peers; the recipient id in its frame lets the others
  // ignore it in HandlePacket.
  SendToAllInternal(*packet, reliability);
}

// Subscribers ---------------------------------------------------------------

void NetworkManagerBase::Subscribe(NetworkedComponent* component) {
  if (!component) return;
  // A second entry for the same component would hand it each packet twice.
  for (const auto& weak : components_)
    if (weak.Get() == component) return;
  components_.push_back(component->Weak<NetworkedComponent>());
}

void NetworkManagerBase::Unsubscribe(NetworkedComponent* component) {
  // The same pass clears out entries whose component no longer exists.
  std::erase_if(components_, [component](const auto& weak) { return !weak.Get() || weak.Get() == component; });
}

void NetworkManagerBase::Subscribe(const std::shared_ptr<NetworkedBehaviour>& behaviour) {
  if (!behaviour) return;
  for (const auto& weak : behaviours_)
    if (weak.lock() == behaviour) return;
  behaviours_.push_back(behaviour);
}

void NetworkManagerBase::Unsubscribe(const std::shared_ptr<NetworkedBehaviour>& behaviour) {
  std::erase_if(behaviours_, [&](const auto& weak) {
    auto locked = weak.lock();
    return !locked || locked == behaviour;
  });
}

// Counts living subscribers, so the result can be lower than the number of stored entries.
std::size_t NetworkManagerBase::SubscribedCount() const {
  std::size_t n = 0;
  for (const auto& weak : components_) n += weak.Get() ? 1 : 0;
  for (const auto& weak : behaviours_) n += weak.expired() ? 0 : 1;
  return n;
}

// The ids come out in ascending order, as the map keeps them.
std::vector<std::string> NetworkManagerBase::GetConnectedUsers() const {
  std::vector<std::string> ids;
  for (const auto& [id, user] : _connectedUsers) ids.push_back(id);
  return ids;
}

// A snapshot: a subscriber may subscribe or unsubscribe others while told.
template <class Fn>
void NetworkManagerBase::ForEachSubscriber(Fn&& fn) {
  // The copies hold weak references: a subscriber destroyed during the walk is skipped, one that
  // unsubscribes is still told this time, and one that joins waits for the next walk. fn gets
  // exactly one of its two pointers non-null.
  const auto components = components_;
  for (const auto& weak : components)
    if (NetworkedComponent* c = weak.Get()) fn(c->serializer, c, static_cast<NetworkedBehaviour*>(nullptr));
  const auto behaviours = behaviours_;
  for (const auto& weak : behaviours)
    if (auto b = weak.lock()) fn(b->serializer, static_cast<NetworkedComponent*>(nullptr), b.get());
}

// Receiving -----------------------------------------------------------------

void NetworkManagerBase::Update() {
  // Ticks from StartService on, before IsRunning is true, so a backend can make progress on a
  // pending start.
  if (tick_) tick_->Tick();
  if (IsRunning()) ReceiveLoop();
}

void NetworkManagerBase::ReceiveLoop() {
  // IsRunning is asked again each round because a subscriber may stop the service while handling a
  // packet.
  while (IsRunning() && GetPacketQueueSize() > 0) {
    ReceivedData received = ReceiveInternal();
    if (!received.success) return;
    HandlePacket(std::move(received));
  }
}

void NetworkManagerBase::Drop(const std::string& why) {
  ++dropped_;
  Engine::Log::Warning("Dropped a multiuser packet: " + why);
}

// The order matters: frame, sender, recipient and ping fields are checked before the user table
// changes, and a newcomer is announced before its data is delivered.
void NetworkManagerBase::HandlePacket(ReceivedData received) {
  PacketReadError error = PacketReadError::None;
  std::optional<PeerPacket> packet = PeerPacket::Read(received.data, &error);
  if (!packet) return Drop(PacketReadErrorText(error));
  // The transport knows who sent it; a header that names someone else lies.
  if (!received.fromUserId.empty() && received.fromUserId != packet->fromUserId)
    return Drop("its header names another sender than " + received.fromUserId);
  // Not counted as dropped, since packets for other devices arrive here as a matter of course. The
  // sender is not entered in the table either.
  if (!packet->toUserId.empty() && packet->toUserId != _userId) return;

  ReceivedData data;
  data.success = true;
  data.fromUserId = packet->fromUserId;
  data.toUserId = packet->toUserId.empty() ? received.toUserId : packet->toUserId;
  data.data = std::move(packet->payload);
  const std::uint8_t type = data.data[0];

  // A ping's fields are read before any bookkeeping, so a lying one changes nothing.
  std::int64_t pingTime = 0;
  if (type == kPing) {
    serializer_.Reset();
    (void)serializer_.GetByte(data.data);
    // The cursor must end exactly at the end of the data: a ping is 24 bytes, 1 for the type, 4
    // for the length and 19 for the text. Trailing bytes make it unreadable.
    const std::string text = serializer_.GetString(data.data);
    if (serializer_.Failed() || serializer_.Index() != data.data.size() || !ParseConnectTime(text, pingTime))
      return Drop("a ping without a readable connect time from " + data.fromUserId);
  }

  // Packets of this device that come back never enter the table, and its own pings end here, but
  // its other messages are still delivered.
  const bool own = data.fromUserId == _userId;
  if (!own && !_connectedUsers.contains(data.fromUserId)) {
    if (_connectedUsers.size() >= kMaxUsers) return Drop("more senders than a group has: " + data.fromUserId);
    User user;
    user.userId = data.fromUserId;
    // Any first packet starts the time-out clock; after that only pings renew it.
    user.lastPingUnixMillis = Now();
    // Stored before anyone is told, so a listener that asks for the connected users already finds
    // the newcomer.
    _connectedUsers[user.userId] = user;
    Logger::LogToUI(Logger::LogType::Logic, "User " + data.fromUserId + " connected");
    OnUserJoined.Raise(data.fromUserId);
    Logger::LogToConsole("Subscribed networked components: " + std::to_string(SubscribedCount()));
    ForEachSubscriber([&](NetSerializer&, NetworkedComponent* c, NetworkedBehaviour* b) {
      if (c) c->UserConnected(data.fromUserId);
      if (b) b->UserConnected(data.fromUserId);
    });
    if (type == kPing) {
      // Looked up afresh because the listeners just called may have stopped the service and
      // emptied the table.
      auto it = _connectedUsers.find(data.fromUserId);
      if (it == _connectedUsers.end()) return;
      it->second.connectedAtUnixMillis = pingTime;
      it->second.lastPingUnixMillis = Now();
      // Only a peer that connected before this device is picked. With an own time of 12:00:30, a
      // newcomer's ping reading 12:00:10 is taken and one reading 12:01:00 is not; a later match
      // replaces an earlier one.
      if (pingTime < _connectedAt) _userToRequestStateFrom = data.fromUserId;
      return;
    }
  } else if (type == kPing) {
    if (!own)
      if (auto it = _connectedUsers.find(data.fromUserId); it != _connectedUsers.end())
        it->second.lastPingUnixMillis = Now();
    return;
  }
  Deliver(data, type);
}

void NetworkManagerBase::Deliver(const ReceivedData& data, std::uint8_t type) {
  ++delivered_;
  // While the scene is not visible, state messages take the ordinary path to OnDataReceived.
  const bool stateMessage = (type == kStateRequest || type == kStateAnswer) && SceneVisible();
  ForEachSubscriber([&](NetSerializer& serializer, NetworkedComponent* c, NetworkedBehaviour* b) {
    // Sets the cursor to 0 and clears an old failure, so each subscriber reads from the type byte.
    serializer.Reset();
    if (stateMessage) {
      auto* state = c ? dynamic_cast<IState*>(c) : dynamic_cast<IState*>(b);
      // Subscribers without IState do not see the message at all in this case.
      if (!state) return;
      if (type == kStateRequest)
        state->OnStateRequested(data.fromUserId);
      else
        state->OnStateReceived(data);
      return;
    }
    if (c) c->OnDataReceived(data);
    if (b) b->OnDataReceived(data);
  });
}

// Pings and state -----------------------------------------------------------

void NetworkManagerBase::PingAndTimeOut() {
  // StopService leaves the routine scheduled; it ends itself here at its next turn.
  if (!IsRunning()) {
    (void)GetWorld().GetScheduler().Abort(pingRoutine_);
    return;
  }
  // This serializer is also used for reading pings and for the state request, so each use begins
  // with a reset.
  serializer_.Reset();
  serializer_.Add(kPing);
  serializer_.Add(ConnectTimeText(_connectedAt));
  Send(serializer_.GetBuffer(), "", PacketReliability::ReliableUnordered);

  const std::int64_t now = Now();
  // Collected first and removed afterwards, because erasing or a listener's call would upset a
  // walk over the table. A last ping 20,000 ms ago still keeps the user; 20,001 ms does not.
  std::vector<std::pair<std::string, double>> gone;
  for (const auto& [id, user] : _connectedUsers)
    if (now - user.lastPingUnixMillis > kUserTimeoutMillis)
      gone.emplace_back(id, static_cast<double>(now - user.lastPingUnixMillis) / 1000.0);
  for (const auto& [id, silentSeconds] : gone) {
    // Erased before the notices, so listeners that query the table find the user already gone.
    _connectedUsers.erase(id);
    ForEachSubscriber([&](NetSerializer&, NetworkedComponent* c, NetworkedBehaviour* b) {
      if (c) c->UserDisconnected(id);
      if (b) b->UserDisconnected(id);
    });
    Logger::LogToUI(Logger::LogType::Logic, "User " + id + " has timed out");
    OnUserTimedOut.Raise(id, silentSeconds);
  }
}

void NetworkManagerBase::OnARStateChanged(int newState) {
  if (newState != static_cast<int>(General::AppStatus::ARState::sceneVisible)) return;
  // Empty as long as no earlier peer has been met, and then there is no one with older state to
  // ask.
  if (_userToRequestStateFrom.empty()) return;
  serializer_.Reset();
  serializer_.Add(kStateRequest);
  Send(serializer_.GetBuffer(), "", PacketReliability::ReliableOrdered);
}

}  // namespace Mirvel::Multiuser
