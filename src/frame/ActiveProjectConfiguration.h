// ActiveProjectConfiguration: where any subsystem finds the working copy of
// the project configuration the running app uses, and so whether the
// composition root that owns it is still there.
// One per world (a world service). The owner of the copy (the composition
// root; until it exists, the host or a test) publishes it when it wakes. Only
// a weak handle is kept: once the owner lets go, Current() reads none, as it
// does while no world is current or the world is quitting.
// Thread rules: main thread only.
#pragma once

#include <memory>

#include "frame/ProjectConfiguration.h"

namespace Mirvel::General {

class ActiveProjectConfiguration {
 public:
  // The current world's working copy; nullptr when no world is current, the
  // world is quitting or nothing is published.
  static std::shared_ptr<ProjectConfiguration> Current();

  // Replaces what was published. The caller keeps `settings` alive for as
  // long as it is the app's configuration.
  void Publish(const std::shared_ptr<ProjectConfiguration>& settings);
  // Nothing is published afterwards. Harmless when nothing was.
  void Withdraw();
  std::shared_ptr<ProjectConfiguration> Get() const;

 private:
  std::weak_ptr<ProjectConfiguration> settings_;
};

}  // namespace Mirvel::General
