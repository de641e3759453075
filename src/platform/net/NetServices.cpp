/*
 * Resolves which HTTP client and reachability a world uses: an installed one wins, otherwise
 * defaults that share one simulated network, so switching that network changes both.
 */
#include "platform/net/NetServices.h"

#include "engine/World.h"
#include "platform/net/CurlHttpClient.h"
#include "platform/net/SimulatedNetworkHttpClient.h"

namespace Mirvel::Platform::Net {

NetServices& NetServices::Of(Engine::World& world) {
  NetServices& services = world.Service<NetServices>();
  // Set on each lookup because the class has no constructor taking a world; Http builds no default
  // while this is null.
  services.world_ = &world;
  return services;
}

NetServices* NetServices::Current() {
  Engine::World* world = Engine::World::Current();
  return world ? &Of(*world) : nullptr;
}

std::shared_ptr<IHttpClient> NetServices::Http() {
  if (installed_) return installed_;
  // Built once and kept while another client is installed, so SetHttp(nullptr) brings the same
  // default back.
  if (!default_ && world_)
    default_ = std::make_shared<SimulatedNetworkHttpClient>(*world_, simulated_,
                                                            std::make_shared<CurlHttpClient>(world_->MainQueue()));
  return default_;
}

void NetServices::SetHttp(std::shared_ptr<IHttpClient> client) { installed_ = std::move(client); }

std::shared_ptr<INetworkReachability> NetServices::Reachability() {
  if (reachability_) return reachability_;
  return simulated_;
}

void NetServices::SetReachability(std::shared_ptr<INetworkReachability> reachability) {
  reachability_ = std::move(reachability);
}

}  // namespace Mirvel::Platform::Net
