/*
 * Keeps count of held camera images and converts their pixels on a worker. Acquire raises the
 * count in the shared ledger, and Dispose, also reached through the destructor and move
 * assignment, lowers it again. ConvertAsync settles disposed images and planned failures first,
 * and otherwise hands a shared reference to the pixels to ConvertPixels. Both paths end in the
 * same report step, which checks the owner before it calls back.
 */
#include "platform/ar/XRCpuImage.h"

#include <utility>

#include "engine/World.h"
#include "platform/ar/ARSimulation.h"

namespace Mirvel::Platform::AR {

// Unknown yields 0, which ConvertPixels takes as a reason to fail and which makes ConvertedSize 0.
int BytesPerPixel(CpuImageFormat format) {
  switch (format) {
    case CpuImageFormat::RGBA32:
    case CpuImageFormat::BGRA32:
    case CpuImageFormat::ARGB32:
      return 4;
    case CpuImageFormat::R8:
      return 1;
    case CpuImageFormat::Unknown:
      break;
  }
  return 0;
}

const char* ToString(AsyncConversionStatus status) {
  switch (status) {
    case AsyncConversionStatus::Disposed: return "Disposed";
    case AsyncConversionStatus::Pending: return "Pending";
    case AsyncConversionStatus::Processing: return "Processing";
    case AsyncConversionStatus::Ready: return "Ready";
    case AsyncConversionStatus::Failed: return "Failed";
  }
  return "Unknown";
}

namespace internal {

// Shrinks by averaging: each output pixel is the mean of a box of input pixels, computed per
// channel and then reordered for the output format. It touches nothing but its arguments, so it
// can run on a worker. On Failed, out is left as it was.
AsyncConversionStatus ConvertPixels(const std::vector<std::uint8_t>& rgba, int width, int height,
                                    const ConversionParams& params, std::vector<std::uint8_t>& out) {
  const RectInt& in = params.inputRect;
  const int outW = params.outputDimensions.x;
  const int outH = params.outputDimensions.y;
  const int bpp = BytesPerPixel(params.outputFormat);
  // These checks keep the loops below inside both buffers. Refusing output larger than the input
  // rectangle also means that every box covers at least one pixel of its own.
  if (bpp == 0 || in.width <= 0 || in.height <= 0 || in.x < 0 || in.y < 0 || in.x + in.width > width ||
      in.y + in.height > height || outW <= 0 || outH <= 0 || outW > in.width || outH > in.height ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    return AsyncConversionStatus::Failed;

  out.assign(static_cast<std::size_t>(outW) * static_cast<std::size_t>(outH) * static_cast<std::size_t>(bpp), 0);
  const bool mirrorX = Includes(params.transformation, ImageTransformation::MirrorX);
  const bool mirrorY = Includes(params.transformation, ImageTransformation::MirrorY);
  for (int oy = 0; oy < outH; ++oy) {
    // The footprint of one output pixel in the input: a box, at least one pixel.
    const int y0 = in.y + oy * in.height / outH;
    // Each box starts where the one before it ended, so no row is skipped or counted twice: 5 rows
    // into 2 gives rows 0 to 1 and rows 2 to 4.
    const int y1 = std::max(y0 + 1, in.y + (oy + 1) * in.height / outH);
    // Mirroring changes only where the result is written; the box is still read from the
    // unmirrored position.
    const int row = mirrorY ? outH - 1 - oy : oy;
    for (int ox = 0; ox < outW; ++ox) {
      const int x0 = in.x + ox * in.width / outW;
      const int x1 = std::max(x0 + 1, in.x + (ox + 1) * in.width / outW);
      unsigned sum[4] = {0, 0, 0, 0};
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
          for (int c = 0; c < 4; ++c) sum[c] += p[c];
        }
      const unsigned n = static_cast<unsigned>((y1 - y0) * (x1 - x0));
      std::uint8_t px[4];
      // Rounded to nearest, so a flat area keeps its value exactly.
      for (int c = 0; c < 4; ++c) px[c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
      const int col = mirrorX ? outW - 1 - ox : ox;
      std::uint8_t* o = &out[(static_cast<std::size_t>(row) * outW + col) * bpp];
      switch (params.outputFormat) {
        case CpuImageFormat::RGBA32: o[0] = px[0], o[1] = px[1], o[2] = px[2], o[3] = px[3]; break;
        case CpuImageFormat::BGRA32: o[0] = px[2], o[1] = px[1], o[2] = px[0], o[3] = px[3]; break;
        case CpuImageFormat::ARGB32: o[0] = px[3], o[1] = px[0], o[2] = px[1], o[3] = px[2]; break;
        case CpuImageFormat::R8:
          // The weights add up to 1000 and the 500 rounds to nearest, so white (255, 255, 255)
          // gives exactly 255.
          o[0] = static_cast<std::uint8_t>((299u * px[0] + 587u * px[1] + 114u * px[2] + 500u) / 1000u);
          break;
        case CpuImageFormat::Unknown: break;
      }
    }
  }
  return AsyncConversionStatus::Ready;
}

}  // namespace internal

// The count moves along with the image: other ends up without pixels, so its destructor does not
// lower the ledger a second time.
XRCpuImage::XRCpuImage(XRCpuImage&& other) noexcept
    : ledger_(std::move(other.ledger_)),
      pixels_(std::move(other.pixels_)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      timestamp_(std::exchange(other.timestamp_, 0.0)) {}

XRCpuImage& XRCpuImage::operator=(XRCpuImage&& other) noexcept {
  if (this != &other) {
    // Gives back the image held so far; overwriting the pointers without this would leave the
    // ledger one too high.
    Dispose();
    ledger_ = std::move(other.ledger_);
    pixels_ = std::move(other.pixels_);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    timestamp_ = std::exchange(other.timestamp_, 0.0);
  }
  return *this;
}

// Without a ledger or pixels the result is an empty image and nothing is counted. The number
// already open is not checked here.
XRCpuImage XRCpuImage::Acquire(std::shared_ptr<internal::CpuImageLedger> ledger,
                               std::shared_ptr<const std::vector<std::uint8_t>> pixels, int width, int height,
                               double timestamp) {
  XRCpuImage image;
  if (!ledger || !pixels) return image;
  // Must come before the move below, which leaves ledger null.
  ++ledger->open;
  image.ledger_ = std::move(ledger);
  image.pixels_ = std::move(pixels);
  image.width_ = width;
  image.height_ = height;
  image.timestamp_ = timestamp;
  return image;
}

// The pixel pointer marks an image as held, so a second call returns before it reaches the count.
// Width, height and timestamp stay readable afterwards.
void XRCpuImage::Dispose() {
  if (!pixels_) return;
  pixels_.reset();
  if (ledger_) --ledger_->open;
  ledger_.reset();
}

// Looks at the output size and format only, not at the input rectangle: 640 x 480 in RGBA32 gives
// 1228800.
std::size_t XRCpuImage::ConvertedSize(const ConversionParams& params) {
  if (params.outputDimensions.x <= 0 || params.outputDimensions.y <= 0) return 0;
  return static_cast<std::size_t>(params.outputDimensions.x) * static_cast<std::size_t>(params.outputDimensions.y) *
         static_cast<std::size_t>(BytesPerPixel(params.outputFormat));
}

void XRCpuImage::ConvertAsync(const ConversionParams& params, ConversionCallback callback,
                              std::shared_ptr<Engine::WeakFlag> owner) {
  if (!callback) return;
  // A disposed image has dropped its ledger, so the current world is used to deliver the Disposed
  // answer.
  Engine::World* world = ledger_ ? ledger_->world : Engine::World::Current();
  if (!world) return;  // no device left to answer
  auto report = [callback = std::move(callback), params, owner](AsyncConversionStatus status,
                                                                 const std::vector<std::uint8_t>& bytes) {
    // Tested when the report runs, so an owner that goes away during the conversion is noticed
    // too.
    if (owner && !owner->alive.load()) return;
    callback(status, params, std::span<const std::uint8_t>(bytes));
  };
  // Processing stands for "no early answer" here; any other value skips the worker.
  AsyncConversionStatus early = AsyncConversionStatus::Processing;
  // Tested before the planned failures, so a disposed image does not use one up.
  if (!Valid()) {
    early = AsyncConversionStatus::Disposed;
  } else if (int& failures = ARSimulation::Of(*world).failNextConversions; failures > 0) {
    --failures;
    early = AsyncConversionStatus::Failed;
  }
  if (early != AsyncConversionStatus::Processing) {
    world->MainQueue().Post([report = std::move(report), early]() mutable { report(early, {}); });
    return;
  }
  struct Converted {
    AsyncConversionStatus status = AsyncConversionStatus::Failed;
    std::vector<std::uint8_t> bytes;
  };
  // The work holds its own reference to the pixels, which keeps them alive if the image is
  // disposed meanwhile. The ledger does not count that reference.
  world->PostWork(
      [pixels = pixels_, width = width_, height = height_, params] {
        Converted result;
        result.status = internal::ConvertPixels(*pixels, width, height, params, result.bytes);
        if (result.status != AsyncConversionStatus::Ready) result.bytes.clear();
        return result;
      },
      [report = std::move(report)](Converted result) mutable { report(result.status, result.bytes); });
}

}  // namespace Mirvel::Platform::AR
