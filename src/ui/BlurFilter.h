// BlurFilter: the CPU form of the video and translucent blur. It resamples
// an RGBA8 picture bilinearly to the output size and blurs it, separably,
// as a Gaussian whose taps would reach `resolution` steps of `blurScale` of
// the output's width (rows) and height (columns) out, with sigma half that
// reach; three running-sum box passes per axis stand in for the Gaussian,
// so the cost does not grow with the radius. With `isAlphaPacked` the source holds the colour in
// its left half and the alpha (in red) in its right half, as packed videos
// do; the output is one picture with its alpha.
//
// Pure functions; safe on any thread.
#pragma once

#include <memory>
#include <vector>

#include "engine/Texture2D.h"

namespace Mirvel::UI {

struct BlurParameters {
  float blurScale = 0.006f;  // tap spacing, in output widths/heights
  int resolution = 10;       // taps on each side; 0: resample only
  bool isAlphaPacked = false;
};

// Empty when a size is not positive or the source is smaller than sw x sh.
std::vector<Engine::Color32> ResizeBilinearBlur(Engine::PixelSpan source, int sourceWidth,
                                                int sourceHeight, int width, int height,
                                                const BlurParameters& parameters);

// The source's pixels blurred into `target` at the target's size; false when
// either size is not positive.
bool BlurInto(const Engine::Texture2D& source, Engine::Texture2D& target, const BlurParameters& parameters);

}  // namespace Mirvel::UI
