// Texture2D: a picture of RGBA8 pixels as the render model keeps it (nothing
// is drawn): images, thumbnails, video frames and materials' textures.
//
// Shared through std::shared_ptr; the last holder frees it.
// Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Mirvel::Engine {

struct Color32 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
  friend bool operator==(const Color32&, const Color32&) = default;
};

enum class TextureFormat { RGBA32, ARGB32 };
enum class FilterMode { Point, Bilinear, Trilinear };

// A texture has a GPU copy (always there: GpuPixels, GpuScaledCopy) and a CPU
// copy that can be read and written only while IsReadable(); Apply with
// makeNoLongerReadable drops the CPU side. Rows are stored bottom row first:
// pixel (0, 0) is the bottom-left corner. The pixel format is a label (the
// channel order a GPU would use); the pixels in memory are always RGBA8. Mip
// levels are counted, not stored, since nothing samples them.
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
  bool SetPixels32(const std::vector<Color32>& pixels);
  bool SetPixel(int x, int y, Color32 color);
  // Transparent black when unreadable or outside.
  Color32 GetPixel(int x, int y) const;

  // New size, format and mip chain; pixels become transparent black and the
  // texture is readable again. Refused (false, unchanged) for invalid sizes.
  bool Reinitialize(int width, int height, TextureFormat format, bool mipChain);
  // Uploads the CPU copy. makeNoLongerReadable drops the CPU side for good.
  void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);

  // GPU side: what a copy on the GPU or a read-back sees; works when unreadable.
  const std::vector<Color32>& GpuPixels() const { return pixels_; }
  // A scaled copy made on the GPU: point sampling for Point; otherwise, per
  // axis, bilinear when growing and area averaging when shrinking (stb;
  // channels independent, linear colour, edges clamped). Same size gives an
  // exact copy. Empty for invalid sizes.
  std::vector<Color32> GpuScaledCopy(int width, int height, FilterMode filter) const;

 private:
  static int MipCount(int width, int height, bool mipChain);

  int width_ = 1;
  int height_ = 1;
  TextureFormat format_ = TextureFormat::RGBA32;
  int mipmapCount_ = 1;
  FilterMode filterMode_ = FilterMode::Bilinear;
  bool readable_ = true;
  std::vector<Color32> pixels_;
};

}  // namespace Mirvel::Engine
