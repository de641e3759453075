/*
 * Keeps a weak reference per world, so readers share the configuration only while another owner
 * still holds it.
 */
#include "frame/ActiveProjectConfiguration.h"

#include "engine/World.h"

namespace Mirvel::General {

std::shared_ptr<ProjectConfiguration> ActiveProjectConfiguration::Current() {
  Engine::World* world = Engine::World::Current();
  // Checked before Service, which would otherwise create the instance on first use during
  // shutdown.
  if (!world || world->IsQuitting()) return nullptr;
  return world->Service<ActiveProjectConfiguration>().Get();
}

void ActiveProjectConfiguration::Publish(const std::shared_ptr<ProjectConfiguration>& settings) {
  settings_ = settings;
}

void ActiveProjectConfiguration::Withdraw() { settings_.reset(); }

std::shared_ptr<ProjectConfiguration> ActiveProjectConfiguration::Get() const { return settings_.lock(); }

}  // namespace Mirvel::General
