// ICloudAnchorService: where hosted cloud anchors are kept: one record per
// anchor id with the anchor's real-world pose (geographic, east-up-north
// rotation) and its expiry. The AR cloud extensions' anchor manager stores
// and fetches through it; the service itself knows nothing of sessions.
//
// Of(world) is the world's service: the one registered, else a
// FolderCloudAnchorService in the world's data folder ("CloudAnchors"). The
// host registers one folder for all the simulated devices of a run, so an
// anchor one device hosts is resolved by another.
//
// Ids are the service's own: 1 to 64 of A-Z, a-z, 0-9, '-' and '_'; any
// other id is refused before it reaches a file name. Every completion runs
// once, on the main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::AR {

struct HostedAnchorRecord {
  std::string id;
  double latitude = 0.0;
  double longitude = 0.0;
  double altitude = 0.0;
  glm::quat eunRotation{1.0f, 0.0f, 0.0f, 0.0f};
  // UTC, "2027-12-20T14-05-09Z": sortable, so texts compare as instants.
  std::string expiry;
  bool operator==(const HostedAnchorRecord&) const = default;
};

enum class FetchOutcome { Found, NotFound, Failed };

class ICloudAnchorService {
 public:
  virtual ~ICloudAnchorService() = default;
  virtual void Store(HostedAnchorRecord record, std::function<void(bool stored)> done) = 0;
  virtual void Fetch(std::string id, std::function<void(FetchOutcome, HostedAnchorRecord)> done) = 0;

  static ICloudAnchorService& Of(Engine::World& world);
  static void Register(Engine::World& world, std::shared_ptr<ICloudAnchorService> service);
};

bool IsValidCloudAnchorId(std::string_view id);
// The record file's text (UTF-8 JSON, members in this order) and back; a
// text that is not such a record, or names an invalid id, reads as false.
std::string EncodeHostedAnchor(const HostedAnchorRecord& record);
bool DecodeHostedAnchor(std::string_view text, HostedAnchorRecord& out);

// Records as "<id>.json" files in one folder, read and written on the
// world's workers (atomic writes), replies on the main thread.
class FolderCloudAnchorService : public ICloudAnchorService {
 public:
  FolderCloudAnchorService(Engine::World& world, std::filesystem::path folder);
  void Store(HostedAnchorRecord record, std::function<void(bool stored)> done) override;
  void Fetch(std::string id, std::function<void(FetchOutcome, HostedAnchorRecord)> done) override;
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  Engine::World* world_;
  std::filesystem::path folder_;
};

}  // namespace Mirvel::Platform::AR
