/*
 * Fetches the lighting settings that a world keeps as a service.
 */
#include "engine/RenderSettings.h"

#include "engine/World.h"

namespace Mirvel::Engine {

RenderSettings& RenderSettings::Of(World& world) { return world.Service<RenderSettings>(); }

}  // namespace Mirvel::Engine
