// EmbeddedCmsFiles: the CMS `files` collection without a CMS server, for runs
// on this machine. EmbeddedCmsFilesClient answers "<base>files" uploads (the
// multipart POST with a "folder" text part and a "file" part) by copying the
// file into its folder under a new id, with the CMS's own answer
// {"data":{"id","filename_disk","filename_download","type","folder"}};
// every other request goes to the inner client. Requests without the Bearer token are
// refused with 401, as the CMS does.
// EmbeddedCmsFiles::Of(world).folder set: the app uploads captures there;
// empty: to the project's CMS.
// Thread rules: Send on the main thread; the copy runs on a worker and the
// answer comes in a later frame, as every IHttpClient's does.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/net/IHttpClient.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Data {

struct EmbeddedCmsFiles {
  static EmbeddedCmsFiles& Of(Engine::World& world);
  std::filesystem::path folder;
};

class EmbeddedCmsFilesClient : public Platform::Net::IHttpClient {
 public:
  EmbeddedCmsFilesClient(Engine::World& world, std::filesystem::path folder, std::string cmsBaseAddress,
                         std::string accessToken, std::shared_ptr<Platform::Net::IHttpClient> inner);
  Platform::Net::HttpRequestHandle Send(Platform::Net::HttpRequest request, Platform::Net::HttpCompletion done) override;

 private:
  void Answer(Platform::Net::HttpResponse response, const std::shared_ptr<Engine::WeakFlag>& owner,
              Platform::Net::HttpCompletion done);

  Engine::World& world_;
  std::filesystem::path folder_;
  std::string base_;
  std::string token_;
  std::shared_ptr<Platform::Net::IHttpClient> inner_;
};

}  // namespace Mirvel::Data
