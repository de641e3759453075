// NetServices: which HTTP client and which network reachability a world
// (one device) uses. By default our libcurl client behind the simulated
// device's network (offline until switched on; loopback always works), made
// on first use; tests install fakes with SetHttp and SetReachability.
//
// One per world (a world service), destroyed with the world; the default
// client then cancels what is in flight. Callers hold the shared pointer only
// for the call they make, never beyond their own lifetime.
// Thread rules: main thread only.
#pragma once

#include <memory>

#include "platform/net/IHttpClient.h"
#include "platform/net/INetworkReachability.h"
#include "platform/net/SimulatedNetworkReachability.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Net {

class NetServices {
 public:
  static NetServices& Of(Engine::World& world);
  // The current world's services; nullptr when no world is current.
  static NetServices* Current();

  // The installed client, else the default (made now if needed).
  std::shared_ptr<IHttpClient> Http();
  // Installs a client; nullptr goes back to the default.
  void SetHttp(std::shared_ptr<IHttpClient> client);

  std::shared_ptr<INetworkReachability> Reachability();
  void SetReachability(std::shared_ptr<INetworkReachability> reachability);
  // The default reachability: the simulated device's network, to switch on or off.
  SimulatedNetworkReachability& SimulatedNetwork() { return *simulated_; }

 private:
  Engine::World* world_ = nullptr;
  std::shared_ptr<IHttpClient> installed_;
  std::shared_ptr<IHttpClient> default_;
  std::shared_ptr<INetworkReachability> reachability_;
  std::shared_ptr<SimulatedNetworkReachability> simulated_ = std::make_shared<SimulatedNetworkReachability>();
};

}  // namespace Mirvel::Platform::Net
