/*
 * Copies the simulated camera's pixels into a new texture on each call, flipping the rows and
 * forcing alpha to 255.
 */
#include "platform/ar/ARCameraImage.h"

#include <vector>

#include "engine/Texture2D.h"
#include "platform/ar/ARSimulation.h"

namespace Mirvel::Platform::AR {

std::shared_ptr<Engine::Texture2D> CameraImageTexture(Engine::World& world) {
  const ARSimulation& sim = ARSimulation::Of(world);
  const auto& rgba = sim.CameraImagePixels();
  const int w = sim.CameraImageWidth();
  const int h = sim.CameraImageHeight();
  // The byte count must match four bytes per pixel exactly, since the loop below indexes the
  // buffer without further checks.
  if (!rgba || !Engine::Texture2D::IsValidSize(w, h) || rgba->size() != static_cast<std::size_t>(w) * h * 4)
    return nullptr;
  std::vector<Engine::Color32> pixels(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Row 0 of the source is the top one: with h = 3, y = 0 reads row 2 and y = 2 reads row 0.
      const std::uint8_t* p = &(*rgba)[(static_cast<std::size_t>(h - 1 - y) * w + x) * 4];
      pixels[static_cast<std::size_t>(y) * w + x] = {p[0], p[1], p[2], 255};
    }
  return std::make_shared<Engine::Texture2D>(w, h, std::move(pixels), Engine::TextureFormat::RGBA32, false);
}

}  // namespace Mirvel::Platform::AR
