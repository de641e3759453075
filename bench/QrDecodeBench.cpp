// QR decoding of camera-sized frames on one core, as the QR reader's thread
// does it: a 1280 x 720 RGBA frame with a code in it (or none), decoded with
// the reader's options. Reported as frames per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/qr/QrCodeDecoder.h"
#include "platform/qr/QrCodeWriter.h"

namespace {

namespace Qr = Mirvel::Platform::Qr;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// A grey frame with the code's picture pasted in the middle (none: no code).
std::vector<std::uint8_t> Frame(bool withCode, bool inverted) {
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(kWidth) * kHeight * 4, 128);
  if (!withCode) return frame;
  Qr::QrPictureOptions options;
  options.moduleScale = 6;
  options.inverted = inverted;
  const auto picture = Qr::EncodeQrPicture("mirvel://station/001", options);
  if (!picture) return frame;
  const int x0 = (kWidth - picture->width) / 2;
  const int y0 = (kHeight - picture->height) / 2;
  for (int y = 0; y < picture->height; ++y)
    for (int x = 0; x < picture->width * 4; ++x)
      frame[(static_cast<std::size_t>(y0 + y) * kWidth + x0) * 4 + x] =
          picture->rgba[static_cast<std::size_t>(y) * picture->width * 4 + x];
  return frame;
}

void BM_DecodeCameraFrame(benchmark::State& state) {
  const bool withCode = state.range(0) != 0;
  const bool inverted = state.range(1) != 0;
  const auto frame = Frame(withCode, inverted);
  Qr::QrDecodeOptions options;
  options.tryInverted = inverted;
  std::int64_t found = 0;
  for (auto _ : state) {
    auto text = Qr::DecodeQrCode(frame, kWidth, kHeight, Qr::QrPixelLayout::RGBA, options);
    found += text ? 1 : 0;
    benchmark::DoNotOptimize(text);
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
// {code in view, inverted search}
BENCHMARK(BM_DecodeCameraFrame)->Args({1, 0})->Args({0, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);

}  // namespace
