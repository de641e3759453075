// Watermark: the picture laid over captures of the AR view. The artwork is
// placed once in the lower-right corner of a see-through picture of the
// view's size (ComposeWatermark); a recording turns that picture, once, into
// an overlay of the frame size that keeps only its visible pixels,
// premultiplied, so that each frame costs one blend per watermark pixel
// rather than a sample of the whole picture.
//
// Pure functions over the pictures given; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Texture2D.h"

namespace Mirvel::Platform::Render {

// The artwork's width as a share of the picture's shorter side, and the
// margin to the picture's right and bottom edges.
inline constexpr float kWatermarkWidthShare = 0.3f;
inline constexpr float kWatermarkMarginShare = 0.03f;

// A readable width x height picture, transparent but for the artwork (its
// shape kept) in the lower-right corner; null for an invalid size or an
// empty artwork.
std::shared_ptr<Engine::Texture2D> ComposeWatermark(const Engine::Texture2D& artwork, int width, int height);

struct WatermarkOverlay {
  int width = 0;
  int height = 0;
  struct Dot {
    std::uint32_t index;                  // into the frame's pixels, bottom row first
    std::uint16_t r, g, b;                // colour times alpha, 0..255*255
    std::uint8_t alpha;
  };
  std::vector<Dot> dots;
};

// `watermark` stretched to width x height.
WatermarkOverlay MakeWatermarkOverlay(const Engine::Texture2D& watermark, int width, int height);
// Blends the overlay over `pixels` (width x height of the overlay's size;
// any other count is left alone).
void LayOverlay(std::vector<Engine::Color32>& pixels, const WatermarkOverlay& overlay);

}  // namespace Mirvel::Platform::Render
