/*
 * Keeps the scene rows' environment as one weak registration per world, so callers must look it up
 * again for each use instead of storing the pointer.
 */
#include "ui/IPoiSceneRowsEnvironment.h"

#include "frame/WeakRegistration.h"

namespace Mirvel::UI {

void IPoiSceneRowsEnvironment::Register(Engine::World& world,
                                        Engine::WeakPtr<IPoiSceneRowsEnvironment> environment) {
  General::internal::RegisterWeak(world, std::move(environment));
}

IPoiSceneRowsEnvironment* IPoiSceneRowsEnvironment::Registered(Engine::World& world) {
  return General::internal::RegisteredWeak<IPoiSceneRowsEnvironment>(world);
}

}  // namespace Mirvel::UI
