// XRCpuImage: one camera image on the CPU, acquired from the camera manager
// (ARCameraManager::TryAcquireLatestCpuImage). Its pixels are RGBA32, top row
// first, as the camera saw them. Converting it runs on the worker pool and
// reports on the main thread.
//
// An image is a limited resource: the device lets only a few be held at once
// (ARSimulation::maxAcquiredCpuImages), so give it back with Dispose as soon
// as the conversion has started or finished. Destroying or moving over an
// image disposes it as well; disposing twice does nothing.
//
// ConvertAsync contract: the callback runs exactly once, on the main thread,
// in a later frame (never inside the call): Ready with the bytes, Failed for
// parameters the image cannot honour or a device failure, Disposed when the
// image was already disposed. A conversion goes on when the image is disposed
// after it started. With an owner flag, the call is dropped once the owner is
// gone. The bytes are valid during the callback only: copy what you keep.
// Thread rules: main thread only (the conversion itself runs on a worker).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::AR {

// Pixel layouts a conversion can write; R8 is luminance.
enum class CpuImageFormat { Unknown, RGBA32, BGRA32, ARGB32, R8 };
int BytesPerPixel(CpuImageFormat format);

enum class ImageTransformation : unsigned { None = 0, MirrorX = 1, MirrorY = 2 };
inline ImageTransformation operator|(ImageTransformation a, ImageTransformation b) {
  return static_cast<ImageTransformation>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
inline bool Includes(ImageTransformation t, ImageTransformation part) {
  return (static_cast<unsigned>(t) & static_cast<unsigned>(part)) != 0;
}

enum class AsyncConversionStatus { Disposed, Pending, Processing, Ready, Failed };
const char* ToString(AsyncConversionStatus status);

struct RectInt {
  int x = 0;
  int y = 0;  // rows from the top
  int width = 0;
  int height = 0;
  friend bool operator==(const RectInt&, const RectInt&) = default;
};

// What to convert and how. The output may be smaller than the input
// rectangle (each output pixel averages the input pixels it covers), never
// larger. MirrorY puts the bottom row first (the engine's texture order).
struct ConversionParams {
  RectInt inputRect;
  glm::ivec2 outputDimensions{0, 0};
  CpuImageFormat outputFormat = CpuImageFormat::RGBA32;
  ImageTransformation transformation = ImageTransformation::None;
};

namespace internal {
// The device's count of held images, shared by the simulation and its images.
struct CpuImageLedger {
  int open = 0;
  Engine::World* world = nullptr;  // cleared when the simulation goes
};
// The conversion itself, on any thread: Failed for parameters it cannot honour.
AsyncConversionStatus ConvertPixels(const std::vector<std::uint8_t>& rgba, int width, int height,
                                    const ConversionParams& params, std::vector<std::uint8_t>& out);
}  // namespace internal

class XRCpuImage {
 public:
  using ConversionCallback =
      std::function<void(AsyncConversionStatus, const ConversionParams&, std::span<const std::uint8_t>)>;

  XRCpuImage() = default;
  XRCpuImage(const XRCpuImage&) = delete;
  XRCpuImage& operator=(const XRCpuImage&) = delete;
  XRCpuImage(XRCpuImage&& other) noexcept;
  XRCpuImage& operator=(XRCpuImage&& other) noexcept;
  ~XRCpuImage() { Dispose(); }

  // Held and not disposed.
  bool Valid() const { return pixels_ != nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  glm::ivec2 Dimensions() const { return {width_, height_}; }
  CpuImageFormat Format() const { return Valid() ? CpuImageFormat::RGBA32 : CpuImageFormat::Unknown; }
  double Timestamp() const { return timestamp_; }  // seconds of unscaled world time

  // Bytes a conversion with these parameters writes.
  static std::size_t ConvertedSize(const ConversionParams& params);
  void ConvertAsync(const ConversionParams& params, ConversionCallback callback,
                    std::shared_ptr<Engine::WeakFlag> owner = {});
  void Dispose();

  // For the camera manager only.
  static XRCpuImage Acquire(std::shared_ptr<internal::CpuImageLedger> ledger,
                            std::shared_ptr<const std::vector<std::uint8_t>> pixels, int width, int height,
                            double timestamp);

 private:
  std::shared_ptr<internal::CpuImageLedger> ledger_;
  std::shared_ptr<const std::vector<std::uint8_t>> pixels_;
  int width_ = 0;
  int height_ = 0;
  double timestamp_ = 0.0;
};

}  // namespace Mirvel::Platform::AR
