// SyncedVideoCollaborators: what the synchronized video player handler needs
// of the guided-tour channel (built above this library), as the least it
// calls, plus the popup a failed start shows. The composition root registers
// weak handles per world; an unset or gone one gets the neutral behaviour
// written next to it, so videos play locally before guided tours exist.
// Thread rules: main thread only; listeners run on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class World;
}
namespace Mirvel::General {
class IPopupWindow;
}

namespace Mirvel::ARScene {

// The guided-tour command numbers videos use; they travel between devices.
enum class SyncedVideoCommandType : std::int32_t {
  showFullscreenARVideo = 15,
  seekVideoImmediately = 20,
  seekAndPlayVideo = 21,
  seekAndPauseVideo = 22,
  validateVideoState = 26,
};

// floatParam of a validateVideoState that confirms a request (a request
// carries 0), so a device can tell the question from the answer.
inline constexpr float kValidateVideoAnswerMarker = 1.0f;

// One command as a listener hears it, or the parameter of one to send.
struct SyncedVideoCommand {
  SyncedVideoCommandType command = SyncedVideoCommandType::seekVideoImmediately;
  std::string stringParam;
  float floatParam = 0;
  std::int64_t numParam = 0;
  // The sending device's peer id; empty for a command made on this device.
  std::string fromPeer;
};

// The guided-tour channel. Without one there are no calibrated peers (so
// every handler plays, pauses and seeks locally), nothing is sent and no
// command is heard.
class ISyncedVideoChannel {
 public:
  using Listener = std::function<void(const SyncedVideoCommand&)>;

  virtual ~ISyncedVideoChannel() = default;
  // Peers that reported calibration lately, plus this device itself.
  virtual int GetCalibratedPeerCount() = 0;
  // Sends `command` with the parameter's texts and numbers to `toPeer` (empty:
  // every peer), to run `delaySeconds` from now (0 unless guide sync is on
  // and peers are connected), and runs it here too unless `dontRunOnSelf`.
  virtual void SendSyncedCommand(SyncedVideoCommandType command, const SyncedVideoCommand& param, float delaySeconds,
                                 bool dontRunOnSelf, const std::string& toPeer, bool sendReliably) = 0;
  // Listeners of one type run in the order added, after the type's built-in
  // action. Removing the token stops the listener; harmless once the channel
  // is gone.
  virtual Engine::EventToken AddCommandListener(SyncedVideoCommandType command, Listener listener) = 0;

  static void Register(Engine::World& world, Engine::WeakPtr<ISyncedVideoChannel> channel);
  static ISyncedVideoChannel* Registered(Engine::World& world);
};

// The composition root's popup, for a video that cannot be started. Without
// one the failure is only logged.
struct SyncedVideoPopup {
  static void Register(Engine::World& world, Engine::WeakPtr<General::IPopupWindow> popup);
  static General::IPopupWindow* Registered(Engine::World& world);
};

}  // namespace Mirvel::ARScene
