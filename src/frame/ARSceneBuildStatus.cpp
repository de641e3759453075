/*
 * Answers from one instance per world whether AR scenes are initializing, reading a missing or
 * expired source as no.
 */
#include "frame/ARSceneBuildStatus.h"

#include "engine/World.h"

namespace Mirvel::Helpers {

ARSceneBuildStatus& ARSceneBuildStatus::Of(Engine::World& world) { return world.Service<ARSceneBuildStatus>(); }

bool ARSceneBuildStatus::AreARScenesInitializing() const {
  const IARSceneBuildState* source = source_.Get();
  return source && source->AreARScenesInitializing();
}

}  // namespace Mirvel::Helpers
