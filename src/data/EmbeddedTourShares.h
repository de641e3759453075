// EmbeddedTourShares: the share-code collection without a CMS server, for
// runs on this machine (the host's simulated devices share one table, as
// they share one folder cloud). EmbeddedTourSharesClient answers the share
// handler's requests to "<base>items/tour_shares" with the CMS's own wire
// form (the filtered GET, the POST of the JSON item {"Name"}, answers
// {"data":[{"uuid","Name"}]}), so the handler runs unchanged against it or
// against a real CMS; every other request goes to the inner client.
// EmbeddedTourShares::Of(world).table set: the app uses the embedded table;
// none: the project's CMS.
// Thread rules: the table is guarded by its mutex; the client is main-thread
// only and answers in a later frame, as every IHttpClient does.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/IHttpClient.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Data {

struct TourShareTable {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> items;  // (uuid, Name)
};

struct EmbeddedTourShares {
  static EmbeddedTourShares& Of(Engine::World& world);
  std::shared_ptr<TourShareTable> table;
};

class EmbeddedTourSharesClient : public Platform::Net::IHttpClient {
 public:
  EmbeddedTourSharesClient(Engine::World& world, std::shared_ptr<TourShareTable> table, std::string cmsBaseAddress,
                           std::shared_ptr<Platform::Net::IHttpClient> inner);
  Platform::Net::HttpRequestHandle Send(Platform::Net::HttpRequest request, Platform::Net::HttpCompletion done) override;

 private:
  Platform::Net::HttpResponse Answer(const Platform::Net::HttpRequest& request);

  Engine::World& world_;
  std::shared_ptr<TourShareTable> table_;
  std::string collection_;
  std::shared_ptr<Platform::Net::IHttpClient> inner_;
};

}  // namespace Mirvel::Data
