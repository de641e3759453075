// MultipeerManager: the guided-tour command channel, one per device
// (MultipeerManager::Instance()). Senders call SendSyncedCommand; the
// command is stamped with an agreed moment a little ahead, handed to the
// peer transport when guide sync is on, and normally run here too through
// the same scheduling, so every device acts together. Received texts are
// read, filtered (addressee, sender) and scheduled the same way. RunCommand
// runs the built-in handling (ITourCommandInterpreter) and then the type's
// listeners. The channel also keeps the peer table with its freshness rules.
//
// Guide sync is the project setting useMultipeerGuideSync (off without a
// configuration). Off: commands go to no transport and run here at once.
// Where the platform has no transport the peer connection never starts:
// no peer connects and every command runs on the sending device only.
//
// Safety: a text from the transport is accepted only from a peer that is
// connected on the running session, and only when its fromPeer is that
// sender's id; the reader refuses oversized and deeply nested texts. A
// received command may wait at most kMaxScheduleAheadMillis for its moment
// (the senders schedule at most 2.1 s ahead; the rest allows for clocks
// that differ), and at most kMaxWaitingReceivedCommands received commands
// wait at a time; others are dropped with a warning, so a peer cannot make
// this device hold texts for ever.
//
// Owner: a single-instance component; it owns the peer session, the peer
// table and the listener lists. A deferred command stays with the world's
// scheduler until it runs (it is dropped if the channel is destroyed).
// Thread rules: main thread only; transport events arrive there too.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/IMultipeerManager.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "frame/Singleton.h"
#include "multiuser/ITourCommandInterpreter.h"
#include "multiuser/PeerInfo.h"
#include "multiuser/TourCommandData.h"
#include "multiuser/TourCommandListener.h"

namespace Mirvel::General {
class ICurrentStation;
struct ProjectConfiguration;
}  // namespace Mirvel::General

namespace Mirvel::Platform::Peer {
class IPeerSession;
}

namespace Mirvel::Multiuser {

class MultipeerManager : public Helpers::Singleton<MultipeerManager>, public Data::IMultipeerManager {
 public:
  static constexpr std::int64_t kMaxScheduleAheadMillis = 5'000;
  static constexpr std::size_t kMaxWaitingReceivedCommands = 64;

  MultipeerManager();
  ~MultipeerManager() override;

  // The transport's service name; empty takes the configuration's multipeer name.
  std::string serviceName;
  std::map<std::string, PeerInfo> connectedPeers;
  std::vector<TourCommandType> loggingIgnoredTourCommands{TourCommandType::hello, TourCommandType::isCalibrated,
                                                          TourCommandType::seekVideoImmediately};
  float defaultSyncDelay = 0.6f;
  bool isInitializing = false;
  bool isRunning = false;
  std::string connectionPeerId;
  // The guide status display's repeating start-up attempt; it aborts it.
  Engine::ScheduleHandle initializeLoop;
  // A peer joined or left the running session (its transport id).
  Engine::Event<std::string> OnPeerConnected;
  Engine::Event<std::string> OnPeerDisconnected;

  // Set by the composition root; none gives the neutral behaviour noted.
  Engine::WeakPtr<ITourCommandInterpreter> interpreter;      // none: listeners only
  Engine::WeakPtr<General::ICurrentStation> currentStation;  // none: no current station

  // Stamps, sends (guide sync on) and runs here (unless dontRunOnSelf).
  // With guide sync off or no connected peer the delay becomes 0.
  void SendSyncedCommand(TourCommandType commandType, const TourCommandParam& param, float delay,
                         bool dontRunOnSelf = false, const std::string& toPeer = "", bool sendReliably = true);
  // The tour data's entry (setDatabase).
  void SendSyncedCommand(Data::TourCommandType command, const Data::TourCommandParam& param, float delaySeconds,
                         bool dontRunOnSelf, const std::string& toPeer, bool sendReliably) override;
  // Hands the command to the transport (to toPeer, or to all) while the
  // peer connection runs; logs either way.
  void SendCommand(const TourCommandData& commandData, bool reliable);
  // One received text: read, addressee check, log, schedule. A text that
  // gives no command is dropped (a console warning says why).
  void RunCommandFromJson(std::string_view commandDataJson);
  // runAtTime: at scheduleEpochTime on this device's clock (at once when it
  // has passed, else after the difference in real time, at the earliest on
  // a following frame); runNow: at once.
  void RunCommandScheduled(TourCommandData commandData);
  // Received commands waiting for their moment.
  std::size_t WaitingReceivedCommandCount() const { return waitingReceived_; }
  // Built-in handling, then the type's listeners in the order added.
  void RunCommand(const TourCommandData& commandData);

  void AddCommandListener(TourCommandType commandType, TourCommandListener listener);
  // Removes the first equal listener; nothing when there is none.
  void RemoveCommandListener(TourCommandType commandType, const TourCommandListener& listener);
  std::size_t ListenerCount(TourCommandType commandType) const;

  // Prunes entries that are no longer connected and the own entry, then counts.
  std::int32_t GetConnectedPeerCount();
  // Calibrated entries plus the own entry (calibrated or not); no pruning.
  std::int32_t GetCalibratedPeerCount();
  bool GetAllPeersHaveDownloadedContent(std::int32_t connectedPeerCount);

  // Starts the peer connection; nothing without a transport, or while it
  // starts or runs.
  void Initialize(bool silent = false);
  void Deinitialize(bool silent = false);

  // Transport notifications. The transport admits only peers of the same
  // project and service.
  bool ReceivedInvitationEventHandler(const std::string& peerID);
  void OnPeerDidChangeStateToConnectedEvent(const std::string& s);
  void OnPeerDidChangeStateToNotConnectedEvent(const std::string& s);
  void OnBrowserDidNotStartBrowsingForPeersEvent(const std::string& s);
  void OnAdvertiserDidNotStartAdvertisingPeerEvent(const std::string& s);
  // A payload from the transport: accepted only from a connected sender
  // whose id the command's fromPeer repeats.
  void OnTransportReceived(const std::string& fromPeer, const std::string& payload);

  bool IsGuideSyncOn() const;
  std::int64_t NowUnixMillis() const;
  std::int64_t NowUnixSeconds() const;
  bool IsLoggingIgnored(TourCommandType type) const;

 protected:
  void OnDestroyed() override;
  void OnApplicationFocus(bool hasFocus) override;

 private:
  std::shared_ptr<General::ProjectConfiguration> Settings() const;
  void OnSessionStarted(const std::string& localPeerId);
  void StopSession();
  void Schedule(TourCommandData commandData, bool received);

  std::unique_ptr<Platform::Peer::IPeerSession> session_;
  std::map<TourCommandType, std::vector<TourCommandListener>> _tourCommandHandlers;
  std::size_t waitingReceived_ = 0;
};

}  // namespace Mirvel::Multiuser
