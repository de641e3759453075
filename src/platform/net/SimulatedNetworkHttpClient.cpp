/*
 * Decides for each request whether the simulated network answers it or the inner client does. Send
 * extracts the host, lets loopback through, then follows the network's state. Made-up answers go
 * through Answer, which builds a pending exchange and passes it to Deliver, either directly or
 * through the world's scheduler. The state is read while Send runs, so switching the network later
 * does not reroute a request already sent.
 */
#include "platform/net/SimulatedNetworkHttpClient.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "engine/World.h"
#include "platform/net/HttpDelivery.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

namespace Mirvel::Platform::Net {

SimulatedNetworkHttpClient::SimulatedNetworkHttpClient(Engine::World& world,
                                                       std::shared_ptr<SimulatedNetworkReachability> network,
                                                       std::shared_ptr<IHttpClient> inner)
    : world_(world), network_(std::move(network)), inner_(std::move(inner)) {}

std::string SimulatedNetworkHttpClient::HostOf(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  std::string_view host;
  if (!rest.empty() && rest.front() == '[') {
    // An IPv6 host has colons of its own, so the brackets mark its end: "[::1]:80" gives "::1".
    // Without a closing bracket there is no host.
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return {};
    host = rest.substr(1, close - 1);
  } else {
    host = rest.substr(0, std::min(rest.find(':'), rest.size()));
  }
  std::string out(host);
  // The unsigned parameter matters: tolower is undefined for the negative values a plain char can
  // hold.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool SimulatedNetworkHttpClient::IsLoopbackHost(std::string_view host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

HttpRequestHandle SimulatedNetworkHttpClient::Send(HttpRequest request, HttpCompletion done) {
  const std::string host = HostOf(request.url);
  if (IsLoopbackHost(host)) return inner_->Send(std::move(request), std::move(done));
  switch (network_->State()) {
    case SimulatedNetworkState::Offline:
      return Answer(request, std::move(done), 0,
                    HttpResponse::Failure(HttpErrorKind::CouldNotConnect, "the device has no network"));
    case SimulatedNetworkState::Failing: {
      double timeout = request.timeoutSeconds;
      // Written as a negation so that NaN takes the default too, along with zero and negative
      // values.
      if (!(timeout > 0)) timeout = HttpRequest::kDefaultTimeoutSeconds;
      timeout = std::min(timeout, HttpRequest::kMaxTimeoutSeconds);
      return Answer(request, std::move(done), timeout,
                    HttpResponse::Failure(HttpErrorKind::Timeout, "no answer within the time-out"));
    }
    case SimulatedNetworkState::Online:
      if (network_->IsAnsweringHost(host)) return Answer(request, std::move(done), 0, HttpResponse::Answer(200));
      if (!network_->IsRealNetworkReachable())
        return Answer(request, std::move(done), 0,
                      HttpResponse::Failure(HttpErrorKind::CouldNotConnect, "no such host on the simulated network"));
      return inner_->Send(std::move(request), std::move(done));
  }
  // Reached only with a state value outside the enum.
  return inner_->Send(std::move(request), std::move(done));
}

HttpRequestHandle SimulatedNetworkHttpClient::Answer(HttpRequest& request, HttpCompletion done, double afterSeconds,
                                                     HttpResponse response) {
  auto exchange = std::make_shared<internal::PendingExchange>();
  exchange->owner = request.owner;
  exchange->done = std::move(done);
  // A successful answer reports its progress like any transfer: 1 at the end.
  exchange->onProgress = request.onProgress;
  exchange->wantsProgress = static_cast<bool>(exchange->onProgress);
  // The hook is stored in the exchange's own state; a strong pointer in it would make the two keep
  // each other alive.
  std::weak_ptr<internal::PendingExchange> weak = exchange;
  Engine::MainThreadQueue* queue = &world_.MainQueue();
  exchange->state->SetWakeHook([weak, queue] {
    if (auto e = weak.lock()) internal::Deliver(*queue, e, HttpResponse::Failure(HttpErrorKind::Cancelled, "cancelled"));
  });
  HttpRequestHandle handle(exchange->state);
  if (afterSeconds <= 0) {
    internal::Deliver(*queue, exchange, std::move(response));
  } else {
    // The exchange is kept by the scheduled call until then; a cancel before
    // has delivered already and the late delivery does nothing.
    (void)world_.GetScheduler().After(afterSeconds, [exchange, queue, response = std::move(response)]() mutable {
      internal::Deliver(*queue, exchange, std::move(response));
    });
  }
  return handle;
}

}  // namespace Mirvel::Platform::Net
