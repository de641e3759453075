// SimulatedNetworkHttpClient: the HTTP client a simulated device uses by
// default. It puts the device's simulated network (SimulatedNetworkReachability)
// in front of a real client: offline, nothing leaves the device (CouldNotConnect
// in the next frame); failing, every request runs into its own time-out in
// virtual time; online, the answering hosts of the simulated internet answer
// 200 themselves, and every other request goes to the real client when the
// real network is let in, else finds no host. Loopback
// addresses bypass the network in every state, as on a phone.
//
// Owner: NetServices (one per world). Thread rules: Send on the main thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/net/IHttpClient.h"
#include "platform/net/SimulatedNetworkReachability.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Net {

class SimulatedNetworkHttpClient : public IHttpClient {
 public:
  SimulatedNetworkHttpClient(Engine::World& world, std::shared_ptr<SimulatedNetworkReachability> network,
                             std::shared_ptr<IHttpClient> inner);

  HttpRequestHandle Send(HttpRequest request, HttpCompletion done) override;

  // The host of an http(s) address, lower-cased, without port or brackets;
  // empty when the address has none.
  static std::string HostOf(std::string_view url);
  static bool IsLoopbackHost(std::string_view host);

 private:
  HttpRequestHandle Answer(HttpRequest& request, HttpCompletion done, double afterSeconds, HttpResponse response);

  Engine::World& world_;
  std::shared_ptr<SimulatedNetworkReachability> network_;
  std::shared_ptr<IHttpClient> inner_;
};

}  // namespace Mirvel::Platform::Net
