/*
 * Holds a texture's pixels in memory and offers checked CPU access, resizing and scaled copies.
 * The pixels live either in pixels_ or in a read-only shared buffer, and Data() prefers the shared
 * one whenever it is set. Writers must therefore release shared_ once pixels_ is filled, or
 * readers keep seeing the old picture. CPU reads and writes test readable_ first, while the
 * GPU-side calls ignore it. Pixels are indexed as y * width + x, so width_, height_ and the buffer
 * have to change together.
 */
#include "engine/Texture2D.h"

#include <algorithm>
#include <string>

#include <stb_image_resize.h>

#include "engine/Log.h"

namespace Mirvel::Engine {

namespace {
// Keeps constructors from ending up with an empty or oversized texture: 0 becomes 1 and 20000
// becomes 16384, each with a warning.
int ClampSide(int side, const char* what) {
  if (side >= 1 && side <= Texture2D::kMaxSize) return side;
  Log::Warning(std::string("Texture2D: ") + what + " " + std::to_string(side) + " is outside 1.." +
               std::to_string(Texture2D::kMaxSize) + "; clamped. Check sizes with Texture2D::IsValidSize first.");
  return std::clamp(side, 1, Texture2D::kMaxSize);
}
}  // namespace

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain)
    : width_(ClampSide(width, "width")), height_(ClampSide(height, "height")), format_(format) {
  mipmapCount_ = MipCount(width_, height_, mipChain);
  pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), Color32{});
}

Texture2D::Texture2D(int width, int height, std::vector<Color32> pixels, TextureFormat format, bool mipChain)
    : width_(ClampSide(width, "width")), height_(ClampSide(height, "height")), format_(format) {
  mipmapCount_ = MipCount(width_, height_, mipChain);
  const std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  // Compared with the clamped sides, so 20000 pixels for a 20000 x 1 texture do not match the
  // 16384 it ends up with and are not used.
  if (pixels.size() == count) {
    pixels_ = std::move(pixels);
    return;
  }
  Log::Error("Texture2D: " + std::to_string(pixels.size()) + " pixels given for " + std::to_string(width_) + " x " +
             std::to_string(height_) + "; the texture is transparent black.");
  pixels_.assign(count, Color32{});
}

Texture2D::Texture2D(int width, int height, std::shared_ptr<const Color32> pixels, TextureFormat format, bool mipChain)
    : width_(ClampSide(width, "width")), height_(ClampSide(height, "height")), format_(format) {
  mipmapCount_ = MipCount(width_, height_, mipChain);
  // The buffer is laid out for the requested sides. If either was clamped, row offsets would no
  // longer match it, so sharing is refused.
  if (pixels && width_ == width && height_ == height) {
    shared_ = std::move(pixels);
    return;
  }
  Log::Error("Texture2D: no shared pixels for " + std::to_string(width) + " x " + std::to_string(height) +
             "; the texture is transparent black.");
  pixels_.assign(PixelCount(), Color32{});
}

// Copies before letting go, since shared_ may be the last holder of the buffer. Does nothing when
// the pixels are already the texture's own.
void Texture2D::OwnPixels() {
  if (!shared_) return;
  pixels_.assign(shared_.get(), shared_.get() + PixelCount());
  shared_.reset();
}

bool Texture2D::IsValidSize(int width, int height) {
  return width >= 1 && height >= 1 && width <= kMaxSize && height <= kMaxSize;
}

// The longer side decides, with halves rounded down: 256 x 64 gives 9 levels, and 1000 x 1 gives
// 10.
int Texture2D::MipCount(int width, int height, bool mipChain) {
  if (!mipChain) return 1;
  int levels = 1;
  for (int side = std::max(width, height); side > 1; side /= 2) ++levels;
  return levels;
}

bool Texture2D::GetPixels32(std::vector<Color32>& out) const { return GetPixels32(0, 0, width_, height_, out); }

// Clears out before any check, so a refused read cannot leave earlier pixels in it. Empty blocks
// count as errors.
bool Texture2D::GetPixels32(int x, int y, int blockWidth, int blockHeight, std::vector<Color32>& out) const {
  out.clear();
  if (!readable_) {
    Log::Error("Texture2D \"" + name + "\" is not readable; read it through a readable copy (TextureScale::DuplicateTexture).");
    return false;
  }
  // 64-bit sums: x + width must not wrap around for huge arguments.
  const bool inside = x >= 0 && y >= 0 && blockWidth >= 1 && blockHeight >= 1 &&
                      static_cast<long long>(x) + blockWidth <= width_ && static_cast<long long>(y) + blockHeight <= height_;
  if (!inside) {
    Log::Error("Texture2D \"" + name + "\": the block (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
               std::to_string(blockWidth) + " x " + std::to_string(blockHeight) + ") is not inside " +
               std::to_string(width_) + " x " + std::to_string(height_) + ".");
    return false;
  }
  out.reserve(static_cast<std::size_t>(blockWidth) * static_cast<std::size_t>(blockHeight));
  // Copies the block row by row: from a 4 x 3 texture, the 2 x 2 block at (1, 1) takes indices 5
  // and 6, then 9 and 10.
  for (int row = y; row < y + blockHeight; ++row) {
    const Color32* begin = Data() + static_cast<std::ptrdiff_t>(row) * width_ + x;
    out.insert(out.end(), begin, begin + blockWidth);
  }
  return true;
}

bool Texture2D::SetPixels32(PixelSpan pixels) {
  if (!readable_) {
    Log::Error("Texture2D \"" + name + "\" is not readable; its pixels cannot be written. Reinitialize it first.");
    return false;
  }
  if (pixels.size() != PixelCount()) {
    Log::Error("Texture2D \"" + name + "\": SetPixels32 needs " + std::to_string(PixelCount()) + " pixels, got " +
               std::to_string(pixels.size()) + ".");
    return false;
  }
  // Assigning a vector from its own elements is not allowed, so this case has to leave early. It
  // also keeps shared pixels shared, as nothing changes.
  if (pixels.data() == Data()) return true;  // its own pixels again
  // Assigned before the shared pixels go: `pixels` may lie in them.
  pixels_.assign(pixels.begin(), pixels.end());
  // Until this reset, Data() would go on returning the old shared pixels instead of the new ones.
  shared_.reset();
  return true;
}

bool Texture2D::SetPixel(int x, int y, Color32 color) {
  if (!readable_ || x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  // Comes after the checks, so a refused write does not cost a copy of the shared pixels.
  OwnPixels();
  pixels_[static_cast<std::size_t>(y) * width_ + x] = color;
  return true;
}

Color32 Texture2D::GetPixel(int x, int y) const {
  if (!readable_ || x < 0 || y < 0 || x >= width_ || y >= height_) return Color32{};
  return Data()[static_cast<std::size_t>(y) * width_ + x];
}

// The size is checked before any member changes, so a refusal leaves the texture whole. On success
// the name and filter mode are kept.
bool Texture2D::Reinitialize(int width, int height, TextureFormat format, bool mipChain) {
  if (!IsValidSize(width, height)) {
    Log::Error("Texture2D \"" + name + "\": cannot reinitialize to " + std::to_string(width) + " x " +
               std::to_string(height) + "; sides must be in 1.." + std::to_string(kMaxSize) + ".");
    return false;
  }
  width_ = width;
  height_ = height;
  format_ = format;
  mipmapCount_ = MipCount(width, height, mipChain);
  readable_ = true;
  // Needed because Data() would otherwise still point at the old buffer, whose size no longer
  // matches.
  shared_.reset();
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Color32{});
  return true;
}

// Only the flag changes. The pixels stay in place, so GpuPixels and GpuScaledCopy keep working,
// and Reinitialize turns the flag on again.
void Texture2D::Apply(bool /*updateMipmaps*/, bool makeNoLongerReadable) {
  // The GPU copy and the CPU copy share one buffer here; dropping readability
  // is what a later CPU access can observe.
  if (makeNoLongerReadable) readable_ = false;
}

// Reads through Data(), so shared pixels are scaled without first being copied into the texture,
// which itself is left unchanged.
std::vector<Color32> Texture2D::GpuScaledCopy(int width, int height, FilterMode filter) const {
  if (!IsValidSize(width, height)) return {};
  if (width == width_ && height == height_) return GpuPixels();
  std::vector<Color32> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  if (filter == FilterMode::Point) {
    // Nearest texel to each target pixel's centre.
    for (int y = 0; y < height; ++y) {
      // Going from 4 rows to 2, target rows 0 and 1 have their centres at 1.0 and 3.0 and take
      // source rows 1 and 3. The upper bound keeps the index inside the source.
      const int sy = std::min(height_ - 1, static_cast<int>((y + 0.5) * height_ / height));
      for (int x = 0; x < width; ++x) {
        const int sx = std::min(width_ - 1, static_cast<int>((x + 0.5) * width_ / width));
        out[static_cast<std::size_t>(y) * width + x] = Data()[static_cast<std::size_t>(sy) * width_ + sx];
      }
    }
    return out;
  }
  static_assert(sizeof(Color32) == 4, "pixels are passed to stb as 4 bytes each");
  // Per axis: bilinear (triangle) when growing, area averaging (box) when
  // shrinking. stb's triangle filter trips its own coefficient checks on many
  // shrink ratios, and averaging is the better shrink anyway.
  auto filterFor = [](int from, int to) { return to < from ? STBIR_FILTER_BOX : STBIR_FILTER_TRIANGLE; };
  // Strides of 0 tell stb that rows are tightly packed. Each axis picks its own filter, so scaling
  // 100 x 50 to 50 x 100 averages horizontally and interpolates vertically. Alpha is resampled
  // like the other channels, without weighting the colours.
  const int ok = stbir_resize(Data(), width_, height_, 0, out.data(), width, height, 0, STBIR_TYPE_UINT8, 4,
                              STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                              filterFor(width_, width), filterFor(height_, height), STBIR_COLORSPACE_LINEAR, nullptr);
  // stb returns 0 on failure; the empty result keeps a partly filled buffer from reaching the
  // caller.
  if (!ok) {
    Log::Error("Texture2D \"" + name + "\": resampling to " + std::to_string(width) + " x " + std::to_string(height) +
               " failed.");
    return {};
  }
  return out;
}

}  // namespace Mirvel::Engine
