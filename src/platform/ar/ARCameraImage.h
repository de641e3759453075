// The simulated AR camera's current picture as a texture (bottom row
// first, opaque), for pictures of the AR view; none without a picture.
#pragma once

#include <memory>

namespace Mirvel::Engine {
class Texture2D;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::Platform::AR {

std::shared_ptr<Engine::Texture2D> CameraImageTexture(Engine::World& world);

}  // namespace Mirvel::Platform::AR
