/*
 * Carries a tour command from the moment it is issued to the handlers that act on it, here and on
 * connected peers. SendSyncedCommand stamps the command, gives it to SendCommand for the session
 * and then to Schedule; an incoming payload passes OnTransportReceived and RunCommandFromJson and
 * meets the same Schedule, which ends in RunCommand now or later. Initialize opens the session,
 * but nothing leaves the device until OnSessionStarted has set isRunning and connectionPeerId, the
 * id that stamps outgoing commands and filters incoming ones. StopSession undoes that state, while
 * listeners, the peer table and commands already waiting stay.
 */
#include "multiuser/MultipeerManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "data/Personas.h"
#include "data/StationRecord.h"
#include "data/UserManager.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/Logger.h"
#include "frame/ProjectConfiguration.h"
#include "location/ICurrentStation.h"
#include "platform/peer/IPeerTransport.h"

namespace Mirvel::Multiuser {

namespace {

using General::Logger;
using Platform::Peer::IPeerTransport;
using Platform::Peer::PeerDelivery;
using Platform::Peer::PeerSendResult;

void LogLogic(std::string_view format, std::initializer_list<General::LogArg> args = {}) {
  Logger::LogFormatToUI(Logger::LogType::Logic, format, args);
}

// Shortest text that reads back as the same float ("0.6", "0", "1.35").
std::string FloatText(float value) {
  // The shortest form of a float fits well within 32 characters, so the error code of to_chars is
  // not looked at.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Empty text counts as blank too, because the search then finds nothing. RunCommandFromJson takes
// a blank addressee to mean every peer.
bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos; }

// Callers dereference undoActionParam right after this returns true, so the check for a present
// parameter must stay part of the condition.
bool CarriesUndoAction(const TourCommandData& c) {
  return (c.command == TourCommandType::syncDoCommand || c.command == TourCommandType::syncUndoCommand) &&
         c.param.undoActionParam;
}

// Types the interpreter has no built-in handling for: only listeners act on them.
bool HasBuiltInHandling(TourCommandType type) {
  // True means the type has built-in handling. Numbers below 0 or above validateVideoState, and
  // the five types listed in the switch, give false. The answer only decides whether RunCommand
  // logs an error; the interpreter is called in either case.
  const auto n = static_cast<std::int32_t>(type);
  if (n < 0 || n > static_cast<std::int32_t>(TourCommandType::validateVideoState)) return false;
  switch (type) {
    case TourCommandType::showFullscreenARVideo:
    case TourCommandType::seekVideoImmediately:
    case TourCommandType::seekAndPlayVideo:
    case TourCommandType::seekAndPauseVideo:
    case TourCommandType::validateVideoState:
      return false;
    default:
      return true;
  }
}

const char* SendFailureText(PeerSendResult result) {
  switch (result) {
    case PeerSendResult::Sent:
      return "sent";
    case PeerSendResult::NotSupported:
      return "no peer transport";
    case PeerSendResult::NotRunning:
      return "the peer connection is not running";
    case PeerSendResult::UnknownPeer:
      return "the peer is not connected";
    case PeerSendResult::TooLarge:
      return "the command is too large";
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return "unknown";
}

}  // namespace

MultipeerManager::MultipeerManager() = default;
// Defined here and not in the header because the header only forward-declares IPeerSession, and
// destroying the unique_ptr that holds it needs the complete type.
MultipeerManager::~MultipeerManager() = default;

// This device's configuration, whichever world's frame is running.
std::shared_ptr<General::ProjectConfiguration> MultipeerManager::Settings() const {
  Engine::World& world = GetWorld();
  // The service is not looked up while the world shuts down. Callers must therefore accept null,
  // which IsGuideSyncOn turns into "off".
  if (world.IsQuitting()) return nullptr;
  return world.Service<General::ActiveProjectConfiguration>().Get();
}

bool MultipeerManager::IsGuideSyncOn() const {
  auto settings = Settings();
  return settings && settings->useMultipeerGuideSync;
}

std::int64_t MultipeerManager::NowUnixMillis() const { return GetWorld().GetClock().UnixMillisNow(); }

std::int64_t MultipeerManager::NowUnixSeconds() const {
  const std::int64_t ms = NowUnixMillis();
  // Rounds towards minus infinity, where plain division would round towards zero: 1999 ms gives 1,
  // -1 ms gives -1, -1000 ms gives -1 and -1001 ms gives -2. Seconds thus keep the same length on
  // both sides of the epoch.
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

// Silences only the Logic lines for a type. Warnings about commands that were dropped or could not
// be sent are written regardless of this list.
bool MultipeerManager::IsLoggingIgnored(TourCommandType type) const {
  return std::find(loggingIgnoredTourCommands.begin(), loggingIgnoredTourCommands.end(), type) !=
         loggingIgnoredTourCommands.end();
}

// Sending -------------------------------------------------------------------

void MultipeerManager::SendSyncedCommand(TourCommandType commandType, const TourCommandParam& param, float delay,
                                         bool dontRunOnSelf, const std::string& toPeer, bool sendReliably) {
  const bool sync = IsGuideSyncOn();
  // Waiting only serves to let peers receive the command in time, so with nobody to wait for the
  // moment becomes now. The count also prunes the peer table, so entries that are no longer fresh
  // do not cause a delay.
  if (!sync || GetConnectedPeerCount() == 0) delay = 0;
  const std::int32_t peers = GetConnectedPeerCount();
  // The delay is turned into whole milliseconds on the wall clock: at 10,000 ms a delay of 0.6
  // gives the moment 10,600. Peers compare this number with their own clocks, so the devices act
  // together only as closely as their clocks agree.
  const std::int64_t moment = NowUnixMillis() + std::llround(static_cast<double>(delay) * 1000.0);

  if (peers > 0 && sync && !IsLoggingIgnored(commandType))
    LogLogic("sending {0} to execute at system epoch + {1} seconds: {2}",
             {TourCommandTypeName(commandType), FloatText(delay), moment});

  TourCommandData command;
  command.command = commandType;
  command.param = param;
  command.scheduleEpochTime = moment;
  // With sync off, runNow makes Schedule skip the clock comparison and run the command inside this
  // call. With sync on, even a delay of 0 goes through the runAtTime path.
  command.schedule = sync ? TourCommandSchedule::runAtTime : TourCommandSchedule::runNow;
  // Receivers drop a command whose fromPeer differs from the id the transport reports for its
  // sender, so this must be the id given to OnSessionStarted.
  command.fromPeer = connectionPeerId;
  command.toPeer = toPeer;

  // Sending comes first because the local run may happen at once and because the command is moved
  // away in the next step. A failed send does not stop the local run: SendCommand only logs it. A
  // toPeer does not stop it either; only dontRunOnSelf does.
  if (sync) SendCommand(command, sendReliably);
  if (!dontRunOnSelf) RunCommandScheduled(std::move(command));
}

void MultipeerManager::SendSyncedCommand(Data::TourCommandType command, const Data::TourCommandParam& param,
                                         float delaySeconds, bool dontRunOnSelf, const std::string& toPeer,
                                         bool sendReliably) {
  // Of the tour data's parameter only stringParam is carried over; the other fields keep their
  // defaults. The command type is converted by number, so both enums must give the same command
  // the same value.
  TourCommandParam p;
  p.stringParam = param.stringParam;
  SendSyncedCommand(static_cast<TourCommandType>(command), p, delaySeconds, dontRunOnSelf, toPeer, sendReliably);
}

void MultipeerManager::SendCommand(const TourCommandData& commandData, bool reliable) {
  if (!IsLoggingIgnored(commandData.command)) {
    LogLogic("{0}sending multipeer command {1} to {2}",
             {isRunning ? "" : "(Would be) ", TourCommandTypeName(commandData.command),
              commandData.toPeer.empty() ? std::string("all peers") : commandData.toPeer});
    if (CarriesUndoAction(commandData)) LogLogic("(of type {0})", {commandData.param.undoActionParam->KindName()});
  }
  // The log lines above are written even without a session, marked "(Would be)", so a tour can be
  // followed on a single device. From here on a running session is required.
  if (!isRunning || !session_) return;
  const std::string text = commandData.ToJson();
  // Checked on the finished JSON, since its size is known only then. A text of exactly
  // kMaxCommandTextBytes still goes out.
  if (text.size() > kMaxCommandTextBytes) {
    Engine::Log::Warning("Not sending multipeer command " + TourCommandTypeName(commandData.command) +
                         ": its text is larger than the peers accept");
    return;
  }
  const PeerSendResult result =
      session_->Send(commandData.toPeer, text, reliable ? PeerDelivery::Reliable : PeerDelivery::Unreliable);
  if (result != PeerSendResult::Sent)
    Engine::Log::Warning("Couldn't send multipeer command " + TourCommandTypeName(commandData.command) + ": " +
                         SendFailureText(result));
}

// Receiving -----------------------------------------------------------------

void MultipeerManager::OnTransportReceived(const std::string& fromPeer, const std::string& payload) {
  // Only a connected sender may speak, and only for itself.
  if (!session_ || !session_->IsConnected(fromPeer)) {
    Engine::Log::Warning("Dropped a multipeer command from a peer that is not connected");
    return;
  }
  // This first read serves only to check the text and its sender. RunCommandFromJson reads the
  // payload again and runs its own copy, so a change made to this one would have no effect.
  TourCommandReadResult read = TourCommandData::FromJson(payload);
  if (!read.command) {
    Engine::Log::Warning(std::string("Dropped a multipeer command text from ") + fromPeer + ": " +
                         std::string(TourCommandReadErrorText(read.error)) +
                         (read.member.empty() ? "" : " (" + read.member + ")"));
    return;
  }
  if (read.command->fromPeer != fromPeer) {
    Engine::Log::Warning("Dropped a multipeer command from " + fromPeer + " that names another sender");
    return;
  }
  RunCommandFromJson(payload);
}

void MultipeerManager::RunCommandFromJson(std::string_view commandDataJson) {
  TourCommandReadResult read = TourCommandData::FromJson(commandDataJson);
  if (!read.command) {
    Engine::Log::Warning(std::string("Dropped a multipeer command text: ") +
                         std::string(TourCommandReadErrorText(read.error)) +
                         (read.member.empty() ? "" : " (" + read.member + ")"));
    return;
  }
  TourCommandData& command = *read.command;
  // A command for another peer is normal traffic, not an error, and is dropped without a log line.
  // While no session runs connectionPeerId is empty, so only commands with a blank addressee pass.
  if (!IsBlank(command.toPeer) && command.toPeer != connectionPeerId) return;
  if (command.schedule == TourCommandSchedule::runAtTime) {
    // Negative when the moment has passed. Such a command is never held, so neither limit below
    // applies to it and Schedule runs it at once. A runNow command skips both limits for the same
    // reason.
    const std::int64_t ahead = command.scheduleEpochTime - NowUnixMillis();
    // The limit itself is still accepted: 5000 ms ahead may wait, 5001 ms is dropped.
    if (ahead > kMaxScheduleAheadMillis) {
      Engine::Log::Warning("Dropped multipeer command " + TourCommandTypeName(command.command) + " from " +
                           command.fromPeer + ": it is scheduled " + std::to_string(ahead) +
                           " ms ahead, more than a sender schedules");
      return;
    }
    // The test ahead >= 0 mirrors Schedule, which defers a command due exactly now as well. With
    // 64 received commands waiting, the next one that would wait is dropped, while late ones still
    // run.
    if (ahead >= 0 && waitingReceived_ >= kMaxWaitingReceivedCommands) {
      Engine::Log::Warning("Dropped multipeer command " + TourCommandTypeName(command.command) + " from " +
                           command.fromPeer + ": " + std::to_string(waitingReceived_) +
                           " received commands wait already");
      return;
    }
  }
  if (!IsLoggingIgnored(command.command)) {
    LogLogic("received multipeer command {0} from {1}", {TourCommandTypeName(command.command), command.fromPeer});
    if (CarriesUndoAction(command)) LogLogic("(of type {0})", {command.param.undoActionParam->KindName()});
  }
  Schedule(std::move(command), /*received=*/true);
}

// Scheduling and running ----------------------------------------------------

void MultipeerManager::RunCommandScheduled(TourCommandData commandData) {
  Schedule(std::move(commandData), /*received=*/false);
}

// Shared end of the local and the received path. The received flag only decides whether a waiting
// command counts towards waitingReceived_; commands issued on this device are not limited.
void MultipeerManager::Schedule(TourCommandData commandData, bool received) {
  if (commandData.schedule != TourCommandSchedule::runAtTime) {
    RunCommand(commandData);
    return;
  }
  const std::int32_t peers = GetConnectedPeerCount();
  const std::int64_t now = NowUnixMillis();
  const std::int64_t at = commandData.scheduleEpochTime;
  // Worked out before the command is moved into the scheduled callback. The log line after that
  // point uses only copied numbers and must not read commandData.
  const bool logIt = peers > 0 && IsGuideSyncOn() && !IsLoggingIgnored(commandData.command);
  // Only a moment strictly in the past runs inside this call. One equal to now goes to the
  // scheduler with a wait of 0, so the caller returns before the command runs.
  if (at < now) {
    RunCommand(commandData);
    if (logIt) LogLogic("our time: {0}, command to be run at {1}, running immediately", {now, at});
    return;
  }
  const std::int64_t wait = at - now;
  // Paired with the decrement in the callback below. Each received command that is deferred must
  // pass both, or the count would drift and use up the places for waiting commands.
  if (received) ++waitingReceived_;
  // Real time: the agreed moment is on the wall clock, whatever the time scale.
  (void)GetWorld().GetScheduler().After(
      static_cast<double>(wait) / 1000.0,
      [weak = Weak<MultipeerManager>(), command = std::move(commandData), received] {
        MultipeerManager* self = weak.Get();
        if (!self) return;
        // Lowered before the command runs, so handlers that ask for the waiting count no longer
        // see this command in it.
        if (received) --self->waitingReceived_;
        self->RunCommand(command);
      },
      Anchor().Flag(), Engine::TimeMode::Unscaled);
  if (logIt)
    LogLogic("our time: {0}, command to be run at {1}, running command after delay of {2} ms", {now, at, wait});
}

void MultipeerManager::RunCommand(const TourCommandData& commandData) {
  const auto it = _tourCommandHandlers.find(commandData.command);
  if (!HasBuiltInHandling(commandData.command) && it == _tourCommandHandlers.end())
    LogLogic("Error: command not implemented!");
  // The interpreter may veto: when it returns false the listeners are not called. Without an
  // interpreter the command goes straight to the listeners.
  if (ITourCommandInterpreter* built = interpreter.Get())
    if (!built->RunBuiltInHandling(commandData)) return;
  // Looked up again because the built-in handling may have added or removed listeners. Those
  // changes take effect in this run; changes made by the listeners themselves wait for the next
  // one.
  const auto again = _tourCommandHandlers.find(commandData.command);
  if (again == _tourCommandHandlers.end()) return;
  // A listener may add or remove listeners; this run keeps the list it started with.
  const std::vector<TourCommandListener> snapshot = again->second;
  for (const TourCommandListener& listener : snapshot) listener(commandData);
}

// Listeners -----------------------------------------------------------------

void MultipeerManager::AddCommandListener(TourCommandType commandType, TourCommandListener listener) {
  _tourCommandHandlers[commandType].push_back(std::move(listener));
}

void MultipeerManager::RemoveCommandListener(TourCommandType commandType, const TourCommandListener& listener) {
  const auto it = _tourCommandHandlers.find(commandType);
  if (it == _tourCommandHandlers.end()) return;
  auto& list = it->second;
  // Erases one entry at most, so a listener added twice must be removed twice. The type's list
  // stays in the map even when it becomes empty.
  if (const auto found = std::find(list.begin(), list.end(), listener); found != list.end()) list.erase(found);
}

std::size_t MultipeerManager::ListenerCount(TourCommandType commandType) const {
  const auto it = _tourCommandHandlers.find(commandType);
  return it == _tourCommandHandlers.end() ? 0 : it->second.size();
}

// Peer table ----------------------------------------------------------------

std::int32_t MultipeerManager::GetConnectedPeerCount() {
  const std::int64_t now = NowUnixSeconds();
  // Changes the table as a side effect, and SendSyncedCommand and Schedule both call this. Do not
  // call it, directly or through them, while iterating over connectedPeers.
  std::erase_if(connectedPeers,
                [&](const auto& entry) { return entry.first == connectionPeerId || !entry.second.IsConnected(now); });
  return static_cast<std::int32_t>(connectedPeers.size());
}

std::int32_t MultipeerManager::GetCalibratedPeerCount() {
  const std::int64_t now = NowUnixSeconds();
  std::int32_t count = 0;
  for (auto& [id, info] : connectedPeers)
    if (info.IsCalibrated(now) || id == connectionPeerId) ++count;
  return count;
}

bool MultipeerManager::GetAllPeersHaveDownloadedContent(std::int32_t connectedPeerCount) {
  std::string stationId;
  bool hasStation = false;
  if (General::ICurrentStation* source = currentStation.Get())
    if (auto station = source->CurrentStation()) {
      stationId = station->stationID;
      hasStation = true;
    }
  std::int32_t count = 0;
  if (hasStation)
    for (const auto& [id, info] : connectedPeers)
      if (info.downloadedContentPerStation.contains(stationId)) ++count;
  // Compares with the caller's number and not with the size of the table: if two of three entries
  // have the station, the result is true for 2 and false for 3. Without a current station the
  // count stays 0, so only 0 gives true.
  return count == connectedPeerCount;
}

// Peer connection -----------------------------------------------------------

void MultipeerManager::Initialize(bool /*silent*/) {
  // A start in progress counts as well, so repeated attempts do not open a second session.
  if (isInitializing || isRunning) return;
  auto transport = IPeerTransport::Of(GetWorld());
  if (!transport->IsSupported()) return;

  std::string name = serviceName;
  // A configured serviceName wins over the project's name. If there is no configuration either,
  // the transport is started with an empty name.
  if (name.empty())
    if (auto settings = Settings()) name = settings->GetMultipeerName();

  Platform::Peer::PeerSessionEvents events;
  // The session stops raising events before it is destroyed, and this
  // component destroys it before itself, so `this` is valid in each.
  events.onStarted = [this](const std::string& id) { OnSessionStarted(id); };
  events.onInvitation = [this](const std::string& id) { return ReceivedInvitationEventHandler(id); };
  events.onPeerConnected = [this](const std::string& id) { OnPeerDidChangeStateToConnectedEvent(id); };
  events.onPeerDisconnected = [this](const std::string& id) { OnPeerDidChangeStateToNotConnectedEvent(id); };
  events.onReceived = [this](const std::string& from, const std::string& payload) {
    OnTransportReceived(from, payload);
  };
  // Either half failing to start ends the whole session. StopSession clears both flags, so a later
  // Initialize can try again.
  events.onBrowserDidNotStart = [this](const std::string& error) {
    OnBrowserDidNotStartBrowsingForPeersEvent(error);
    StopSession();
  };
  events.onAdvertiserDidNotStart = [this](const std::string& error) {
    OnAdvertiserDidNotStartAdvertisingPeerEvent(error);
    StopSession();
  };
  session_ = transport->Start(name, std::move(events));
  // A null session leaves the flag false and allows another attempt. Otherwise it stays true until
  // OnSessionStarted or StopSession clears it.
  isInitializing = session_ != nullptr;
}

void MultipeerManager::OnSessionStarted(const std::string& localPeerId) {
  isInitializing = false;
  isRunning = true;
  connectionPeerId = localPeerId;
}

void MultipeerManager::StopSession() {
  // May be called repeatedly or without a session. Commands already handed to the scheduler are
  // not cancelled and still run at their moment.
  if (session_) session_->Stop();
  session_.reset();
  isInitializing = false;
  isRunning = false;
  connectionPeerId.clear();
}

void MultipeerManager::Deinitialize(bool silent) {
  if (!silent) LogLogic("Stopping Multipeer Session");
  StopSession();
}

void MultipeerManager::OnDestroyed() { StopSession(); }

void MultipeerManager::OnApplicationFocus(bool hasFocus) {
  // Asked in every build: a debug build is how this app runs on a desk, and
  // a guest there must find the tour again as on a phone.
  if (!hasFocus) return;
  auto persona = Data::UserManager::CurrentPersona();
  if (!dynamic_cast<const Data::Guest*>(persona.get())) return;
  // A returning guest may have missed commands, so it asks for the current state. The request is
  // not run here, and with guide sync off the call therefore does nothing.
  SendSyncedCommand(TourCommandType::askForGuideSceneState, TourCommandParam{}, 0.6f, /*dontRunOnSelf=*/true, "",
                    /*sendReliably=*/true);
}

// Transport notifications ---------------------------------------------------

bool MultipeerManager::ReceivedInvitationEventHandler(const std::string& peerID) {
  LogLogic("accepting invitation from {0}", {peerID});
  // The result is the session's answer to the invitation, so each one that reaches this handler is
  // accepted.
  return true;
}

void MultipeerManager::OnPeerDidChangeStateToConnectedEvent(const std::string& s) {
  LogLogic("Peer {0} changed state to connected", {s});
  // Only announces the change; connectedPeers is not touched here, so a connected transport peer
  // and a counted peer are separate things.
  OnPeerConnected.Raise(s);
}

void MultipeerManager::OnPeerDidChangeStateToNotConnectedEvent(const std::string& s) {
  LogLogic("Peer {0} changed state to not connected", {s});
  OnPeerDisconnected.Raise(s);
}

void MultipeerManager::OnBrowserDidNotStartBrowsingForPeersEvent(const std::string& s) {
  LogLogic("Couldn't start multipeer browser: {0}", {s});
}

void MultipeerManager::OnAdvertiserDidNotStartAdvertisingPeerEvent(const std::string& s) {
  LogLogic("Couldn't start multipeer advertiser: {0}", {s});
}

}  // namespace Mirvel::Multiuser
