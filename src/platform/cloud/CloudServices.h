// CloudServices: which cloud backend and which analytics sink a world (one
// device) uses. By default a FolderCloudBackend on the run's shared cloud
// folder (SetSharedFolder; without one, "cloud" in the device's data
// folder), behind the simulated device's network, and a
// JsonLinesAnalyticsSink writing "analytics.jsonl" in the data folder, both
// made on first use. Deployments and tests install others.
// One per world (a world service). Thread rules: main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "platform/cloud/ICloudBackend.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Cloud {

class CloudServices {
 public:
  static CloudServices& Of(Engine::World& world);

  std::shared_ptr<ICloudBackend> Backend();
  void SetBackend(std::shared_ptr<ICloudBackend> backend) { backend_ = std::move(backend); }
  bool HasInstalledBackend() const { return backend_ != nullptr; }
  // The folder the default backend uses; set before its first use.
  void SetSharedFolder(std::filesystem::path folder) { sharedFolder_ = std::move(folder); }
  std::filesystem::path DefaultFolder() const;

  // Whether the device's network lets it reach a cloud now (offline, or
  // reachable with nothing answering, does not); callable from any thread.
  std::function<bool()> DeviceReachable();

  std::shared_ptr<IAnalyticsSink> Analytics();
  void SetAnalytics(std::shared_ptr<IAnalyticsSink> sink) { analytics_ = std::move(sink); }

 private:
  Engine::World* world_ = nullptr;
  std::optional<std::filesystem::path> sharedFolder_;
  std::shared_ptr<ICloudBackend> backend_;
  std::shared_ptr<IAnalyticsSink> analytics_;
};

}  // namespace Mirvel::Platform::Cloud
