/*
 * Resamples a pixel span to the output size, blurs it and, through BlurInto, writes the result to
 * a texture. Sampling fills a float picture first, so the blur works on output pixels and keeps
 * fractions until the final rounding to bytes. The horizontal passes run before the vertical ones
 * on that same picture and share one scratch line. Nothing is kept between calls.
 */
#include "ui/BlurFilter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>


namespace Mirvel::UI {

namespace {

// Four channels per pixel, as floats, row after row.
using Picture = std::vector<float>;

// Bilinear sample at pixel coordinates (centres at .5) of the columns
// [x0, x1), edges clamped; adds the four channels to `out`.
void Sample(Engine::PixelSpan p, int w, int h, float px, float py, int x0, int x1, float* out) {
  // Subtracting half a pixel gives a column index plus a fraction: reducing 4 columns to 2, the
  // first output pixel has px = 1.0, so fx = 0.5 and columns 0 and 1 weigh half each. The clamp
  // needs x1 > x0.
  const float fx = std::clamp(px - 0.5f, static_cast<float>(x0), static_cast<float>(x1 - 1));
  const float fy = std::clamp(py - 0.5f, 0.0f, static_cast<float>(h - 1));
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  // At the last column or row the neighbour is the pixel itself, so nothing beyond the range is
  // read.
  const int jx = std::min(ix + 1, x1 - 1), jy = std::min(iy + 1, h - 1);
  const float tx = fx - ix, ty = fy - iy;
  const Engine::Color32* c[4] = {&p[static_cast<std::size_t>(iy) * w + ix], &p[static_cast<std::size_t>(iy) * w + jx],
                                 &p[static_cast<std::size_t>(jy) * w + ix], &p[static_cast<std::size_t>(jy) * w + jx]};
  const float k[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
  for (int i = 0; i < 4; ++i) {
    out[0] += k[i] * c[i]->r;
    out[1] += k[i] * c[i]->g;
    out[2] += k[i] * c[i]->b;
    out[3] += k[i] * c[i]->a;
  }
}

// One box pass of radius r along rows (horizontal) or columns, with a
// running sum and the edge pixels repeated beyond the border.
void BoxPass(Picture& picture, int w, int h, bool horizontal, int r, std::vector<float>& line) {
  const int length = horizontal ? w : h;
  const int lines = horizontal ? h : w;
  const std::size_t stride = horizontal ? 4 : static_cast<std::size_t>(w) * 4;
  const float scale = 1.0f / static_cast<float>(2 * r + 1);
  line.resize(static_cast<std::size_t>(length) * 4);
  for (int l = 0; l < lines; ++l) {
    float* first = &picture[horizontal ? static_cast<std::size_t>(l) * w * 4 : static_cast<std::size_t>(l) * 4];
    // The line is copied out first because results overwrite the picture while the window still
    // needs the original values.
    for (int i = 0; i < length; ++i)
      for (int c = 0; c < 4; ++c) line[static_cast<std::size_t>(i) * 4 + c] = first[i * stride + c];
    auto at = [&](int i, int c) { return line[static_cast<std::size_t>(std::clamp(i, 0, length - 1)) * 4 + c]; };
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = -r; k <= r; ++k) sum += at(k, c);
      for (int i = 0; i < length; ++i) {
        first[i * stride + c] = sum * scale;
        sum += at(i + r + 1, c) - at(i - r, c);
      }
    }
  }
}

}  // namespace

std::vector<Engine::Color32> ResizeBilinearBlur(Engine::PixelSpan source, int sourceWidth,
                                                int sourceHeight, int width, int height,
                                                const BlurParameters& parameters) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0) return {};
  if (source.size() < static_cast<std::size_t>(sourceWidth) * sourceHeight) return {};
  // A source one column wide cannot be halved and is treated as unpacked, which keeps both column
  // ranges non-empty.
  const bool packed = parameters.isAlphaPacked && sourceWidth >= 2;
  const int colourWidth = packed ? sourceWidth / 2 : sourceWidth;
  Picture picture(static_cast<std::size_t>(width) * height * 4, 0.0f);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float* out = &picture[(static_cast<std::size_t>(y) * width + x) * 4];
      const float u = (x + 0.5f) / width, v = (y + 0.5f) / height;
      // The column limits keep alpha pixels from mixing into the colour along the seam between the
      // halves.
      Sample(source, sourceWidth, sourceHeight, u * colourWidth, v * sourceHeight, 0, colourWidth, out);
      if (packed) {
        float alpha[4] = {0, 0, 0, 0};
        Sample(source, sourceWidth, sourceHeight, colourWidth + u * colourWidth, v * sourceHeight, colourWidth,
               sourceWidth, alpha);
        out[3] = alpha[0];
      }
    }
  // Three box passes per axis approach the Gaussian whose taps reach
  // `resolution` steps out (sigma = half that reach).
  const int taps = std::max(parameters.resolution, 0);
  std::vector<float> line;
  for (const bool horizontal : {true, false}) {
    const float reach = static_cast<float>(taps) * parameters.blurScale * static_cast<float>(horizontal ? width : height);
    // Three boxes of width 2r + 1 have a variance of ((2r + 1)^2 - 1) / 4; setting that equal to
    // (reach / 2)^2 gives this r. With 10 taps, a scale of 0.006 and 250 columns, reach is 15 and
    // r is 7.
    const int r = static_cast<int>(std::lround((std::sqrt(reach * reach + 1.0f) - 1.0f) / 2.0f));
    // A reach below about 1.73 pixels rounds to radius 0 and leaves this axis unblurred.
    if (r <= 0) continue;
    for (int pass = 0; pass < 3; ++pass) BoxPass(picture, width, height, horizontal, r, line);
  }
  std::vector<Engine::Color32> out(static_cast<std::size_t>(width) * height);
  auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = Engine::Color32{byte(picture[i * 4]), byte(picture[i * 4 + 1]), byte(picture[i * 4 + 2]),
                             byte(picture[i * 4 + 3])};
  return out;
}

bool BlurInto(const Engine::Texture2D& source, Engine::Texture2D& target, const BlurParameters& parameters) {
  const Engine::PixelSpan pixels = source.GpuPixels();
  std::vector<Engine::Color32> out = ResizeBilinearBlur(pixels, source.Width(), source.Height(), target.Width(),
                                                        target.Height(), parameters);
  // An empty result leaves the target's picture untouched.
  if (out.empty()) return false;
  target.SetPixels32(out);
  target.Apply(false);
  return true;
}

}  // namespace Mirvel::UI
