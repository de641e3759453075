/*
 * Turns pictures, audio samples and decoded video frames into small textures. Scaling runs from
 * ScaledCopy, which derives a width from the wanted height, into ResizedCopy, which averages whole
 * pixel blocks on the CPU and leaves the remaining factor to a bilinear resize. For a video, the
 * result of ReadFirstVideoFrame goes to FrameTexture, which checks it, flips its rows and fits the
 * display size with ShrinkToFit. Nothing is kept between calls, so the reading and the texture
 * making can run on different threads.
 */
#include "data/images/ThumbnailPictures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "frame/TextureScale.h"
#include "platform/video/VideoFileReader.h"

namespace Mirvel::Data::Thumbnails {

// Taking the floor instead of a plain cast keeps the fraction between 0 and 1 for negative values
// too: -2.5 has lower -3 and fraction 0.5, and as -3 is odd the result is -2.
int RoundHalfEven(double value) {
  const double lower = std::floor(value);
  const double fraction = value - lower;
  if (fraction > 0.5) return static_cast<int>(lower) + 1;
  if (fraction < 0.5) return static_cast<int>(lower);
  const int l = static_cast<int>(lower);
  return (l % 2 == 0) ? l : l + 1;
}

glm::ivec2 ShrinkToFit(int width, int height, int maxSide) {
  // Returning here keeps the division below away from a zero side. A maxSide of 0 or less means no
  // limit: a positive size comes back unchanged.
  if (width <= 0 || height <= 0 || maxSide <= 0) return {std::max(width, 0), std::max(height, 0)};
  if (width <= maxSide && height <= maxSide) return {width, height};
  const double factor = static_cast<double>(maxSide) / static_cast<double>(std::max(width, height));
  // 4000 x 3000 with maxSide 1024 has factor 0.256 and gives 1024 x 768. The lower bound matters
  // for thin pictures: 5000 x 1 would round to a height of 0 and becomes 1024 x 1.
  return {std::clamp(static_cast<int>(std::lround(width * factor)), 1, maxSide),
          std::clamp(static_cast<int>(std::lround(height * factor)), 1, maxSide)};
}

namespace {

// Each kx x ky block of the picture averaged into one pixel (what area
// averaging gives for whole factors); the last partial columns and rows
// are left out. Reads the pixels once, so a large picture shrinks fast.
std::vector<Engine::Color32> BoxReduce(Engine::PixelSpan pixels, int width, int height, int kx,
                                       int ky, int& outWidth, int& outHeight) {
  // ResizedCopy passes factors no larger than the picture's sides, so both results are at least 1.
  outWidth = width / kx;
  outHeight = height / ky;
  std::vector<Engine::Color32> out(static_cast<std::size_t>(outWidth) * outHeight);
  // One running total per channel and output column, reused for each output row; this lets the
  // source be read row by row in memory order.
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(outWidth) * 4);
  const std::uint32_t count = static_cast<std::uint32_t>(kx * ky);
  for (int oy = 0; oy < outHeight; ++oy) {
    std::fill(sums.begin(), sums.end(), 0u);
    for (int y = oy * ky; y < (oy + 1) * ky; ++y) {
      const Engine::Color32* row = pixels.data() + static_cast<std::size_t>(y) * width;
      for (int ox = 0; ox < outWidth; ++ox) {
        std::uint32_t* s = &sums[static_cast<std::size_t>(ox) * 4];
        const Engine::Color32* p = row + static_cast<std::size_t>(ox) * kx;
        for (int i = 0; i < kx; ++i) {
          s[0] += p[i].r;
          s[1] += p[i].g;
          s[2] += p[i].b;
          s[3] += p[i].a;
        }
      }
    }
    Engine::Color32* dst = out.data() + static_cast<std::size_t>(oy) * outWidth;
    for (int ox = 0; ox < outWidth; ++ox) {
      const std::uint32_t* s = &sums[static_cast<std::size_t>(ox) * 4];
      // Adding half the count rounds to nearest instead of down: four pixels summing to 11 give
      // (11 + 2) / 4 = 3, where plain division gives 2.
      dst[ox] = {static_cast<std::uint8_t>((s[0] + count / 2) / count), static_cast<std::uint8_t>((s[1] + count / 2) / count),
                 static_cast<std::uint8_t>((s[2] + count / 2) / count), static_cast<std::uint8_t>((s[3] + count / 2) / count)};
    }
  }
  return out;
}

}  // namespace

std::shared_ptr<Engine::Texture2D> ScaledCopy(const std::shared_ptr<Engine::Texture2D>& picture, int height,
                                              bool makeNoLongerReadable) {
  if (!picture || picture->Height() <= height || height < 1)
    return Helpers::TextureScale::DuplicateTexture(picture);
  // 333 x 200 brought to height 100 has an exact width of 166.5 and becomes 166. The lower bound
  // of 1 keeps a very narrow picture a valid size.
  const int width = std::max(1, RoundHalfEven(static_cast<double>(picture->Width()) * height / picture->Height()));
  return ResizedCopy(picture, width, height, makeNoLongerReadable);
}

std::shared_ptr<Engine::Texture2D> ResizedCopy(const std::shared_ptr<Engine::Texture2D>& picture, int width,
                                               int height, bool makeNoLongerReadable) {
  if (!picture || !Engine::Texture2D::IsValidSize(width, height)) return nullptr;
  // Whole factors first, on the CPU copy a GPU read-back would give; the
  // rest (less than twice) by the usual scaling.
  const int kx = std::max(1, picture->Width() / width);
  const int ky = std::max(1, picture->Height() / height);
  std::shared_ptr<Engine::Texture2D> copy;
  // 1000 x 600 to 300 x 250 has factors 3 and 2: the blocks give 333 x 300, and the resize below
  // does the rest. A side that is to grow divides to 0 and is raised to factor 1.
  if (kx > 1 || ky > 1) {
    int w = 0, h = 0;
    std::vector<Engine::Color32> reduced = BoxReduce(picture->GpuPixels(), picture->Width(), picture->Height(), kx, ky, w, h);
    copy = std::make_shared<Engine::Texture2D>(w, h, std::move(reduced), picture->Format(), picture->MipmapCount() > 1);
  } else {
    copy = Helpers::TextureScale::DuplicateTexture(picture);
  }
  // The resize takes the readable flag itself; when the size already fits, Apply has to carry it
  // out instead.
  if (copy && (copy->Width() != width || copy->Height() != height))
    Helpers::TextureScale::TextureGPUResize(copy, width, height, true, Engine::FilterMode::Bilinear,
                                            makeNoLongerReadable);
  else if (copy && makeNoLongerReadable)
    copy->Apply(true, true);
  return copy;
}

int ClosestPowerOfTwo(int n) {
  if (n <= 1) return 1;
  int lower = 1;
  while (lower <= n / 2) lower *= 2;
  // Here lower is the largest power of two not above n. For 300 that is 256 with 512 above it; the
  // distances 44 and 212 pick 256.
  const int upper = lower * 2;
  return (n - lower < upper - n) ? lower : upper;
}

std::shared_ptr<Engine::Texture2D> DrawWaveform(std::span<const float> interleaved, std::int64_t frames, int width,
                                                int height, Engine::Color32 color, bool readable) {
  if (!Engine::Texture2D::IsValidSize(width, height)) return nullptr;
  // The clamp keeps the reads inside the span when `frames` claims more than it holds, and turns a
  // negative count into none.
  const std::int64_t samples = std::clamp<std::int64_t>(frames, 0, static_cast<std::int64_t>(interleaved.size()));
  std::vector<float> column(static_cast<std::size_t>(width), 0.0f);
  // The added 1 keeps the step from being 0 for short clips. 1000 samples over 100 columns step by
  // 11 and fill 91 columns; the last 9 stay at 0 and show only the middle row.
  const std::int64_t step = samples / width + 1;
  std::size_t i = 0;
  for (std::int64_t index = 0; index < samples && i < column.size(); index += step, ++i)
    column[i] = std::tanh(2.0f * std::abs(interleaved[static_cast<std::size_t>(index)]));
  std::vector<Engine::Color32> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const int middle = height / 2;
  for (int x = 0; x < width; ++x) {
    // tanh never exceeds 1, which bounds the bar. A sample of 0.5 gives about 0.76, so at height
    // 100 the reach is about 57 rows each way, cut off at the edges by the row test below.
    const float reach = static_cast<float>(height) * 0.75f * column[static_cast<std::size_t>(x)];
    for (int j = 0; static_cast<float>(j) <= reach; ++j) {
      for (int y : {middle + j, middle - j})
        if (y >= 0 && y < height) pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x] = color;
      if (middle - j < 0 && middle + j >= height) break;
    }
  }
  auto texture = std::make_shared<Engine::Texture2D>(width, height, std::move(pixels), Engine::TextureFormat::RGBA32,
                                                     false);
  texture->Apply(false, !readable);
  return texture;
}

Engine::VideoOpenResult ReadFirstVideoFrame(const std::string& location) {
  return Platform::Video::ReadVideo(location, true);
}

std::shared_ptr<Engine::Texture2D> FrameTexture(const Engine::VideoOpenResult& video, bool transparentVideo,
                                                int maxSide) {
  const int w = video.info.width;
  const int h = video.info.height;
  // The buffer must hold exactly four bytes per pixel, since the loops below index it by width and
  // height without further checks.
  if (video.status != Engine::VideoOpenStatus::Ok || !Engine::Texture2D::IsValidSize(w, h) ||
      video.firstFrameRgba.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)
    return nullptr;
  const int outWidth = transparentVideo ? std::max(1, w / 2) : w;
  std::vector<Engine::Color32> pixels(static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    // The decoder gives the top row first; textures keep the bottom row first.
    const std::uint8_t* row = video.firstFrameRgba.data() + static_cast<std::size_t>(h - 1 - y) * w * 4;
    for (int x = 0; x < outWidth; ++x) {
      const std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
      Engine::Color32 c{p[0], p[1], p[2], p[3]};
      if (transparentVideo) {
        // In a 1920 wide video, column 10 takes its alpha from column 970. The limit matters at a
        // width of 1, where x + outWidth would lie past the row.
        const int maskX = std::min(w - 1, x + outWidth);
        c.a = row[static_cast<std::size_t>(maskX) * 4];
      }
      pixels[static_cast<std::size_t>(y) * outWidth + x] = c;
    }
  }
  auto texture = std::make_shared<Engine::Texture2D>(outWidth, h, std::move(pixels));
  texture->Apply(false, false);
  double displayWidth = outWidth;
  double displayHeight = h;
  const auto num = video.info.pixelAspectRatioNumerator;
  const auto den = video.info.pixelAspectRatioDenominator;
  // A zero in either part counts as square pixels. Otherwise one side is lengthened, never the
  // other shortened: 1440 x 1080 at 4:3 becomes 1920 x 1080, and 720 x 480 at 8:9 becomes 720 x
  // 540.
  if (den != 0 && num != 0) {
    const double r = static_cast<double>(num) / static_cast<double>(den);
    if (r > 1.0)
      displayWidth *= r;
    else
      displayHeight /= r;
  }
  const glm::ivec2 target = ShrinkToFit(static_cast<int>(std::lround(displayWidth)),
                                        static_cast<int>(std::lround(displayHeight)), maxSide);
  if (target.x != texture->Width() || target.y != texture->Height())
    Helpers::TextureScale::TextureGPUResize(texture, target.x, target.y, true, Engine::FilterMode::Bilinear, false);
  return texture;
}

}  // namespace Mirvel::Data::Thumbnails
