// ThumbnailPictures: the picture work behind thumbnails, shared by the image
// service and the thumbnail generators: thumbnail sizes, an audio clip's
// waveform, and a video's first frame turned into a texture.
//
// Pure functions over their arguments; the texture makers run on the main
// thread (they make engine textures), ReadFirstVideoFrame on a worker.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <glm/glm.hpp>

#include "engine/IVideoSource.h"
#include "engine/Texture2D.h"

namespace Mirvel::Data::Thumbnails {

// Nearest integer, an exact half going to the even one (2.5 -> 2, 3.5 -> 4).
int RoundHalfEven(double value);
// Both sides at most maxSide, the aspect kept; never larger than given.
glm::ivec2 ShrinkToFit(int width, int height, int maxSide);
// A readable copy of the picture `height` pixels high, its width taken to
// the nearest integer (halves to even); the picture itself is left as it
// is. A picture not higher than that is copied unscaled (never enlarged).
std::shared_ptr<Engine::Texture2D> ScaledCopy(const std::shared_ptr<Engine::Texture2D>& picture, int height,
                                              bool makeNoLongerReadable);
// A copy of exactly width x height (the picture is left as it is); large
// reductions average whole blocks first.
std::shared_ptr<Engine::Texture2D> ResizedCopy(const std::shared_ptr<Engine::Texture2D>& picture, int width,
                                               int height, bool makeNoLongerReadable);
// The power of two nearest to n (a tie goes up: 384 -> 512); 1 for n < 1.
int ClosestPowerOfTwo(int n);

// Columns of tanh(2 |sample|) taken every samples / width + 1 values of the
// first `frames` values of the interleaved data, drawn as bars up to 0.75 of
// the height either side of the middle row in `color` on transparent black.
// The texture has no mip chain; readable as asked.
std::shared_ptr<Engine::Texture2D> DrawWaveform(std::span<const float> interleaved, std::int64_t frames, int width,
                                                int height, Engine::Color32 color, bool readable);

// The first frame of a video file, on a worker.
Engine::VideoOpenResult ReadFirstVideoFrame(const std::string& location);
// The frame as a readable texture: a transparent side-by-side video gives
// its left half with the right half's red as alpha; then the display size
// (pixel aspect applied) is shrunk to fit maxSide. None without a frame.
std::shared_ptr<Engine::Texture2D> FrameTexture(const Engine::VideoOpenResult& video, bool transparentVideo,
                                                int maxSide);

}  // namespace Mirvel::Data::Thumbnails
