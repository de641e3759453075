/*
 * Passes collection changes to the current world's event unless the calling thread is paused. An
 * announcement made during a pause is dropped, not raised later.
 */
#include "data/SceneObjectEvents.h"

#include "engine/World.h"

namespace Mirvel::Data {

namespace {
// A count, not a flag, so pauses can nest: with two alive, the thread stays silent until both are
// gone.
thread_local int t_pauseDepth = 0;
}  // namespace

SceneObjectEvents* SceneObjectEvents::ForCurrentWorld() {
  Engine::World* world = Engine::World::Current();
  return world ? &world->Service<SceneObjectEvents>() : nullptr;
}

void SceneObjectEvents::Announce(SceneRecord& scene, SceneObjectCollection& objects) {
  if (t_pauseDepth > 0) return;
  if (SceneObjectEvents* events = ForCurrentWorld()) events->OnSceneObjectsChanged.Raise(scene, objects);
}

SceneObjectEvents::Pause::Pause() { ++t_pauseDepth; }
SceneObjectEvents::Pause::~Pause() { --t_pauseDepth; }
bool SceneObjectEvents::IsPausedOnThisThread() { return t_pauseDepth > 0; }

}  // namespace Mirvel::Data
