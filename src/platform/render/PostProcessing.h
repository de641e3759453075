// PostProcessing: a camera's post-processing volume applied to a picture the
// software renderer drew. Colour adjustments multiply each pixel by the
// colour filter and by 2 to the power of the exposure; bloom adds a blurred
// copy of what is brighter than its threshold, times its intensity. The
// picture stays opaque.
//
// Pure over the pixels given; any thread.
#pragma once

#include <vector>

#include "engine/PostProcessVolume.h"
#include "engine/Texture2D.h"

namespace Mirvel::Platform::Render {

// The blur radius of bloom as a share of the picture's shorter side.
inline constexpr float kBloomRadiusShare = 0.02f;

// `pixels` is width x height, bottom row first; any other count is left alone.
void ApplyVolumeProfile(std::vector<Engine::Color32>& pixels, int width, int height,
                        const Engine::VolumeProfile& profile);

}  // namespace Mirvel::Platform::Render
