/*
 * Chooses the backend and the analytics sink of one world, building each default when it is first
 * asked for and handing out the same object afterwards. Of ties the service to its world and so
 * comes before the getters: without a world they build nothing and return what was installed, or
 * null.
 */
#include "platform/cloud/CloudServices.h"

#include "engine/World.h"
#include "platform/cloud/FolderCloudBackend.h"
#include "platform/cloud/JsonLinesAnalyticsSink.h"
#include "platform/net/NetServices.h"

namespace Mirvel::Platform::Cloud {

CloudServices& CloudServices::Of(Engine::World& world) {
  CloudServices& services = world.Service<CloudServices>();
  services.world_ = &world;
  return services;
}

std::filesystem::path CloudServices::DefaultFolder() const {
  if (sharedFolder_) return *sharedFolder_;
  return world_ ? world_->DataFolder() / "cloud" : std::filesystem::path("cloud");
}

std::shared_ptr<ICloudBackend> CloudServices::Backend() {
  if (!backend_ && world_) {
    auto folder = std::make_shared<FolderCloudBackend>(*world_, DefaultFolder());
    folder->SetReachable(DeviceReachable());
    backend_ = folder;
  }
  return backend_;
}

std::function<bool()> CloudServices::DeviceReachable() {
  if (!world_) return {};
  // The device's network as a phone's: offline, or reachable with nothing answering, reaches no cloud.
  std::shared_ptr<Net::INetworkReachability> reach = Net::NetServices::Of(*world_).Reachability();
  // Null when the reachability is not the simulated kind; the test for a failing network is then
  // skipped.
  auto simulated = std::dynamic_pointer_cast<Net::SimulatedNetworkReachability>(reach);
  // Both pointers are captured by value, so the returned function keeps the reachability object
  // alive and does not need this service.
  return [reach, simulated] {
    return reach->Current() != Net::NetworkReachability::NotReachable &&
           !(simulated && simulated->State() == Net::SimulatedNetworkState::Failing);
  };
}

std::shared_ptr<IAnalyticsSink> CloudServices::Analytics() {
  if (!analytics_ && world_)
    analytics_ = std::make_shared<JsonLinesAnalyticsSink>(world_->DataFolder() / JsonLinesAnalyticsSink::kFileName);
  return analytics_;
}

}  // namespace Mirvel::Platform::Cloud
