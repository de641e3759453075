/*
 * Places an artwork in the lower-right corner of an otherwise transparent picture, then turns such
 * a picture into a sparse list of premultiplied dots that is blended over frame pixels. Sizes and
 * colours pass through floats and SampleBilinear while the overlay is built; the blend per frame
 * uses integers only. The steps share no state: the overlay carries its own width and height, and
 * the blend relies on them to know that its indices fit the frame.
 */
#include "platform/render/Watermark.h"

#include <algorithm>
#include <cmath>

#include "platform/render/SoftwareRenderer.h"

namespace Mirvel::Platform::Render {

std::shared_ptr<Engine::Texture2D> ComposeWatermark(const Engine::Texture2D& artwork, int width, int height) {
  if (!Engine::Texture2D::IsValidSize(width, height) || artwork.Width() <= 0 || artwork.Height() <= 0) return nullptr;
  // The shorter side sets the scale, so portrait and landscape get the same mark: for 1080 x 1920,
  // w is 324, the margin 32 and x0 724.
  const float side = static_cast<float>(std::min(width, height));
  const int w = std::clamp(static_cast<int>(std::lround(side * kWatermarkWidthShare)), 1, width);
  // Height follows the artwork's proportions, at least one row; a very tall artwork is capped at
  // the picture's height and is then squeezed.
  const int h = std::clamp(
      static_cast<int>(std::lround(static_cast<float>(w) * static_cast<float>(artwork.Height()) / artwork.Width())), 1,
      height);
  const int margin = static_cast<int>(std::lround(side * kWatermarkMarginShare));
  const int x0 = std::max(0, width - margin - w);
  // Row 0 is the bottom, so the margin counts upwards; the minimum keeps y0 + h within the
  // picture.
  const int y0 = std::min(margin, height - h);
  std::vector<Engine::Color32> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The half steps sample at pixel centres: with w = 4, u runs 0.125, 0.375, 0.625, 0.875.
      const glm::vec4 c = SampleBilinear(
          artwork, {(static_cast<float>(x) + 0.5f) / static_cast<float>(w), (static_cast<float>(y) + 0.5f) / static_cast<float>(h)});
      auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f)); };
      pixels[static_cast<std::size_t>(y0 + y) * width + (x0 + x)] = {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
    }
  auto texture = std::make_shared<Engine::Texture2D>(width, height, std::move(pixels), Engine::TextureFormat::RGBA32, false);
  texture->name = "Watermark";
  texture->Apply(false, false);
  return texture;
}

WatermarkOverlay MakeWatermarkOverlay(const Engine::Texture2D& watermark, int width, int height) {
  WatermarkOverlay overlay;
  if (width <= 0 || height <= 0 || watermark.Width() <= 0 || watermark.Height() <= 0) return overlay;
  overlay.width = width;
  overlay.height = height;
  const bool sameSize = watermark.Width() == width && watermark.Height() == height;
  const Engine::PixelSpan source = watermark.GpuPixels();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      glm::vec4 c;
      if (sameSize) {
        const Engine::Color32 p = source[i];
        c = glm::vec4(p.r, p.g, p.b, p.a) / 255.0f;
      } else {
        c = SampleBilinear(watermark, {(static_cast<float>(x) + 0.5f) / static_cast<float>(width),
                                       (static_cast<float>(y) + 0.5f) / static_cast<float>(height)});
      }
      const auto a = static_cast<std::uint8_t>(std::clamp(c.a * 255.0f + 0.5f, 0.0f, 255.0f));
      if (a == 0) continue;
      // The largest product, 255 * 255 = 65025, still fits 16 bits.
      auto times = [a](float v) { return static_cast<std::uint16_t>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f) * a); };
      overlay.dots.push_back({static_cast<std::uint32_t>(i), times(c.r), times(c.g), times(c.b), a});
    }
  return overlay;
}

void LayOverlay(std::vector<Engine::Color32>& pixels, const WatermarkOverlay& overlay) {
  if (pixels.size() != static_cast<std::size_t>(overlay.width) * overlay.height) return;
  for (const WatermarkOverlay::Dot& d : overlay.dots) {
    Engine::Color32& p = pixels[d.index];
    const unsigned keep = 255u - d.alpha;
    auto mix = [keep](std::uint8_t under, std::uint16_t over) {
      // Adding 127 rounds to nearest: 200 at alpha 128 over 100 gives (25600 + 12700 + 127) / 255
      // = 150.
      return static_cast<std::uint8_t>((over + under * keep + 127u) / 255u);
    };
    p = {mix(p.r, d.r), mix(p.g, d.g), mix(p.b, d.b), 255};
  }
}

}  // namespace Mirvel::Platform::Render
