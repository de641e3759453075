/*
 * Applies colour adjustments, then bloom, to a float copy of the picture and writes it back as
 * opaque bytes. Values may rise above 1 between the steps and are clamped at the end. Since the
 * adjustments come first, the bloom threshold is compared with the exposed and filtered colours.
 */
#include "platform/render/PostProcessing.h"

#include <algorithm>
#include <cmath>

#include <glm/glm.hpp>

namespace Mirvel::Platform::Render {
namespace {

// One pass of a box blur along rows (step 1) or columns (step width),
// with a running sum so the cost does not grow with the radius.
void BoxBlur(std::vector<glm::vec3>& image, int width, int height, int radius, bool rows) {
  const int lines = rows ? height : width;
  const int length = rows ? width : height;
  const std::size_t step = rows ? 1 : static_cast<std::size_t>(width);
  std::vector<glm::vec3> line(static_cast<std::size_t>(length));
  for (int l = 0; l < lines; ++l) {
    const std::size_t start = rows ? static_cast<std::size_t>(l) * width : static_cast<std::size_t>(l);
    // The line is copied out first, because the window still needs original values at places
    // already overwritten.
    for (int i = 0; i < length; ++i) line[i] = image[start + i * step];
    // Places beyond either end repeat the end pixel, so borders do not darken.
    auto at = [&](int i) { return line[static_cast<std::size_t>(std::clamp(i, 0, length - 1))]; };
    glm::vec3 sum(0.0f);
    for (int i = -radius; i <= radius; ++i) sum += at(i);
    const float n = static_cast<float>(2 * radius + 1);
    for (int i = 0; i < length; ++i) {
      image[start + i * step] = sum / n;
      sum += at(i + radius + 1) - at(i - radius);
    }
  }
}

}  // namespace

void ApplyVolumeProfile(std::vector<Engine::Color32>& pixels, int width, int height,
                        const Engine::VolumeProfile& profile) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height) return;
  if (!profile.bloom && !profile.colorAdjustments) return;
  std::vector<glm::vec3> image(pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i)
    image[i] = glm::vec3(pixels[i].r, pixels[i].g, pixels[i].b) / 255.0f;
  if (const auto& c = profile.colorAdjustments) {
    const glm::vec3 factor = glm::vec3(c->colorFilter) * std::exp2(c->postExposure);
    // An exposure of 1 doubles each channel, so 0.4 becomes 0.8; negative filter values count as
    // 0.
    for (glm::vec3& p : image) p *= glm::max(factor, glm::vec3(0.0f));
  }
  if (const auto& b = profile.bloom; b && b->intensity > 0.0f) {
    std::vector<glm::vec3> bright(image.size());
    for (std::size_t i = 0; i < image.size(); ++i) bright[i] = glm::max(image[i] - glm::vec3(b->threshold), glm::vec3(0.0f));
    // The share is rounded to whole pixels: a shorter side of 1080 gives 22. At least 1 keeps
    // small pictures blurred.
    const int radius = std::max(1, static_cast<int>(std::lround(std::min(width, height) * kBloomRadiusShare)));
    // Two box passes per axis come close to a Gaussian glow.
    for (int pass = 0; pass < 2; ++pass) {
      BoxBlur(bright, width, height, radius, true);
      BoxBlur(bright, width, height, radius, false);
    }
    for (std::size_t i = 0; i < image.size(); ++i) image[i] += bright[i] * b->intensity;
  }
  auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f)); };
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = {byte(image[i].r), byte(image[i].g), byte(image[i].b), 255};
}

}  // namespace Mirvel::Platform::Render
