// Texture2D: a picture of RGBA8 pixels as the render model keeps it (nothing
// is drawn): images, thumbnails, video frames and materials' textures.
//
// Shared through std::shared_ptr; the last holder frees it.
// Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/PixelSpan.h"

namespace Mirvel::Engine {

enum class TextureFormat { RGBA32, ARGB32 };
enum class FilterMode { Point, Bilinear, Trilinear };

// A texture has a GPU copy (always there: GpuPixels, GpuScaledCopy) and a CPU
// copy that can be read and written only while IsReadable(); Apply with
// makeNoLongerReadable drops the CPU side. Rows are stored bottom row first:
// pixel (0, 0) is the bottom-left corner. The pixel format is a label (the
// channel order a GPU would use); the pixels in memory are always RGBA8. Mip
// levels are counted, not stored, since nothing samples them. The pixels may
// be shared read-only with their owner (a mapped cache file); the first write
// makes them the texture's own.
class Texture2D {
 public:
  // Largest side a texture may have; larger requests are refused.
  static constexpr int kMaxSize = 16384;

  // A readable texture of transparent black pixels. Sides outside 1..kMaxSize
  // are clamped into it, with a log line (check sizes first with IsValidSize).
  Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mipChain = true);
  // A readable texture that takes over `pixels` (bottom row first); with any
  // other count than width x height it is transparent black, with a log line.
  Texture2D(int width, int height, std::vector<Color32> pixels, TextureFormat format = TextureFormat::RGBA32,
            bool mipChain = true);
  // A readable texture over width x height pixels (bottom row first) that
  // `pixels` keeps alive and that nobody changes while it does; they are
  // copied only when the texture is written. Sides must be valid and
  // `pixels` set (else transparent black, with a log line).
  Texture2D(int width, int height, std::shared_ptr<const Color32> pixels, TextureFormat format = TextureFormat::RGBA32,
            bool mipChain = true);
  Texture2D(const Texture2D&) = delete;
  Texture2D& operator=(const Texture2D&) = delete;

  static bool IsValidSize(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  TextureFormat Format() const { return format_; }
  // 1 without a mip chain, else one level per halving down to 1 x 1.
  int MipmapCount() const { return mipmapCount_; }
  FilterMode GetFilterMode() const { return filterMode_; }
  void SetFilterMode(FilterMode mode) { filterMode_ = mode; }
  bool IsReadable() const { return readable_; }
  std::string name;

  // CPU side. Each refuses (returns false, leaves `out` empty and logs why)
  // when the texture is not readable or the area is not inside it.
  bool GetPixels32(std::vector<Color32>& out) const;
  // The block whose lower-left corner is (x, y), bottom row first.
  bool GetPixels32(int x, int y, int blockWidth, int blockHeight, std::vector<Color32>& out) const;
  // Needs exactly Width() x Height() pixels, bottom row first.
  bool SetPixels32(PixelSpan pixels);
  bool SetPixel(int x, int y, Color32 color);
  // Transparent black when unreadable or outside.
  Color32 GetPixel(int x, int y) const;

  // New size, format and mip chain; pixels become transparent black and the
  // texture is readable again. Refused (false, unchanged) for invalid sizes.
  bool Reinitialize(int width, int height, TextureFormat format, bool mipChain);
  // Uploads the CPU copy. makeNoLongerReadable drops the CPU side for good.
  void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);

  // GPU side: what a copy on the GPU or a read-back sees; works when unreadable.
  PixelSpan GpuPixels() const { return PixelSpan(Data(), PixelCount()); }
  // The pixels are shared with their owner, not yet the texture's own.
  bool SharesPixels() const { return shared_ != nullptr; }
  // A scaled copy made on the GPU: point sampling for Point; otherwise, per
  // axis, bilinear when growing and area averaging when shrinking (stb;
  // channels independent, linear colour, edges clamped). Same size gives an
  // exact copy. Empty for invalid sizes.
  std::vector<Color32> GpuScaledCopy(int width, int height, FilterMode filter) const;

 private:
  static int MipCount(int width, int height, bool mipChain);
  std::size_t PixelCount() const { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_); }
  const Color32* Data() const { return shared_ ? shared_.get() : pixels_.data(); }
  // Before a write: shared pixels become a copy of the texture's own.
  void OwnPixels();

  int width_ = 1;
  int height_ = 1;
  TextureFormat format_ = TextureFormat::RGBA32;
  int mipmapCount_ = 1;
  FilterMode filterMode_ = FilterMode::Bilinear;
  bool readable_ = true;
  std::vector<Color32> pixels_;  // empty while shared_ is set
  std::shared_ptr<const Color32> shared_;
};

}  // namespace Mirvel::Engine
