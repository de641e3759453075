// CloudStorageAnchorService: hosted cloud anchors kept as objects of a cloud
// storage backend, one "<id>.json" record under a folder ("cloudAnchors/"),
// in the same text as the folder service writes. Over the WebDAV backend it
// is the deployment's anchor store on a real server; every device signed in
// to that server resolves what another hosted.
//
// A record larger than kMaxRecordBytes, one that does not parse, or one
// under another id's name reads as Failed; an object the backend does not
// have reads as NotFound. Ids are checked before they reach a path. The
// backend is asked for at each call (the app installs it when it starts);
// without one a store fails and a fetch fails.
// Thread rules: main thread only; completions on the main thread, once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ar/ICloudAnchorService.h"

namespace Mirvel::Platform::Cloud {
class ICloudBackend;
}

namespace Mirvel::Platform::AR {

class CloudStorageAnchorService : public ICloudAnchorService {
 public:
  static constexpr const char* kFolder = "cloudAnchors/";
  static constexpr std::uint64_t kMaxRecordBytes = 4096;

  using BackendSource = std::function<std::shared_ptr<Cloud::ICloudBackend>()>;
  CloudStorageAnchorService(Engine::World& world, BackendSource backend);
  void Store(HostedAnchorRecord record, std::function<void(bool stored)> done) override;
  void Fetch(std::string id, std::function<void(FetchOutcome, HostedAnchorRecord)> done) override;

  static std::string PathOf(const std::string& id) { return std::string(kFolder) + id + ".json"; }

 private:
  Engine::World* world_;
  BackendSource backend_;
};

}  // namespace Mirvel::Platform::AR
