// SyncedUserLocation (message type 1): shares this device's pose relative to
// the content origin every 0.1 s (unreliable) and shows every other device
// as an avatar made from userTemplate under the content origin: placed at
// its first pose once AR is calibrated, gliding towards later ones (a tenth
// of the way per 0.01 s, turning at most 10 rad/s). Avatars stay when their
// device leaves. A pose that does not read, or whose numbers are not finite,
// is dropped; at most kMaxAvatars devices get one.
// Owner: the node whose pose is shared (the device's viewpoint).
// Thread rules: main thread only.
#pragma once

#include <map>
#include <string>

#include <glm/vec3.hpp>

#include "engine/WeakPtr.h"
#include "engine/World.h"
#include "multiuser/GuidedTourCollaborators.h"
#include "multiuser/NetworkedComponent.h"

namespace Mirvel::Engine {
class Node;
}

namespace Mirvel::Multiuser {

class SyncedUserLocation : public NetworkedComponent, public INetUpdate {
 public:
  static constexpr std::size_t kMaxAvatars = 64;

  struct UserEntry {
    Engine::WeakPtr<Engine::Node> go;
    glm::vec3 position{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};
    bool initialized = false;
  };

  Engine::Template userTemplate;
  Engine::WeakPtr<Engine::Node> objectsOrigin;
  Engine::WeakPtr<IGuideAR> arCalibration;

  void OnNetworkUpdate() override;
  void OnDataReceived(const ReceivedData& data) override;
  const std::map<std::string, UserEntry>& Users() const { return _users; }

 protected:
  void Update() override;

 private:
  std::map<std::string, UserEntry> _users;
};

}  // namespace Mirvel::Multiuser
