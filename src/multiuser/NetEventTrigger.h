// NetEventTrigger (message type 3): fires an author-bound event on every
// device that shows the same station and scene. With tryToSyncTime the
// event fires here and on the peers at the fire time written in the
// message: the first whole second of the wall clock at least 0.3 s after the
// trigger, since the text form of that time has whole seconds (a time
// already past fires on the next frame). Without it, each device fires as
// the message arrives.
//
// A message that names another item, station or scene is ignored; so is one
// that arrives while this device has no current station or scene (with a
// log line), or that does not read.
// Owner: content or a scene. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "multiuser/NetworkedComponent.h"

namespace Mirvel::Location {
class ContentManager;
}

namespace Mirvel::Multiuser {

class NetEventTrigger : public NetworkedComponent {
 public:
  static constexpr double kSyncDelaySeconds = 0.3;
  // The moment a trigger at `unixMillis` fires (see above).
  static std::int64_t FireMomentAfter(std::int64_t unixMillis);

  NetEventTrigger() = default;
  // A template's copy (content places it): the settings, not the handlers.
  NetEventTrigger(const NetEventTrigger& other)
      : NetworkedComponent(other), tryToSyncTime(other.tryToSyncTime), contentManager(other.contentManager) {}

  Engine::Event<> onTrigger;
  bool tryToSyncTime = true;
  Engine::WeakPtr<Location::ContentManager> contentManager;

  void Trigger();
  void OnDataReceived(const ReceivedData& data) override;

 private:
  void FireAfter(double seconds);
  std::string StationId() const;
  std::string SceneId() const;
};

}  // namespace Mirvel::Multiuser
