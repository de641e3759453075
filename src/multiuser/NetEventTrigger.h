// NetEventTrigger (message type 3): fires an author-bound event on every
// device that shows the same station and scene. With tryToSyncTime the
// event fires 0.3 s after the trigger here and at the fire time written in
// the message on the peers; the text form of that time has whole seconds,
// so peers fire within a second of it (a time already past fires on the
// next frame). Without it, each device fires as the message arrives.
//
// A message that names another item, station or scene is ignored; so is one
// that arrives while this device has no current station or scene (with a
// log line), or that does not read.
// Owner: content or a scene. Thread rules: main thread only.
#pragma once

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
