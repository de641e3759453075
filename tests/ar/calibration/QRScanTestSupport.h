// A scripted AR camera for the QR scanning tests: it "sees" a picture (or
// nothing), raises a frame each engine frame, hands out CPU images and
// converts them a frame later, as the AR framework does, honouring the
// requested output size, format and vertical mirror. It can fail or hold
// conversions, and keeps the acquired images until they are disposed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ar/calibration/IQRCameraSource.h"
#include "engine/Component.h"
#include "platform/qr/QrCodeWriter.h"

namespace Mirvel::ARCalibration::Testing {

// Rows top first, RGBA.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// A 200 x 160 camera view with the code in the middle, on its own ground colour.
inline Picture CodeInView(const std::string& text, bool inverted = false) {
  Platform::Qr::QrPictureOptions options;
  options.moduleScale = 3;
  options.inverted = inverted;
  const std::optional<Platform::Qr::QrPicture> code = Platform::Qr::EncodeQrPicture(text, options);
  EXPECT_TRUE(code.has_value());
  Picture view{200, 160, std::vector<std::uint8_t>(200 * 160 * 4, inverted ? 0 : 255)};
  if (!code) return view;
  const int left = (view.width - code->width) / 2, top = (view.height - code->height) / 2;
  for (int y = 0; y < code->height; ++y)
    for (int x = 0; x < code->width; ++x)
      for (int c = 0; c < 4; ++c)
        view.rgba[(static_cast<std::size_t>(top + y) * view.width + left + x) * 4 + c] =
            code->rgba[(static_cast<std::size_t>(y) * code->width + x) * 4 + c];
  for (std::size_t i = 3; i < view.rgba.size(); i += 4) view.rgba[i] = 255;
  return view;
}

inline Picture EmptyView() { return Picture{200, 160, std::vector<std::uint8_t>(200 * 160 * 4, 180)}; }

class FakeCamera : public Engine::Component, public IQRCameraSource {
 public:
  // What the camera sees; none: no CPU image is available.
  std::optional<Picture> view = EmptyView();
  // The format conversions deliver, whatever was asked.
  QRTextureFormat deliveredFormat = QRTextureFormat::RGBA32;
  int failNextConversions = 0;
  // Conversions wait for CompletePending().
  bool holdConversions = false;

  int acquireAttempts = 0;
  int acquired = 0;
  int disposed = 0;
  int conversionsDone = 0;
  std::vector<QRConversionParams> requests;

  Engine::Event<>& OnFrameReceived() override { return frameReceived_; }

  std::optional<QRCpuImage> TryAcquireLatestCpuImage() override {
    ++acquireAttempts;
    if (!view) return std::nullopt;
    ++acquired;
    const QRCpuImage image{nextId_++, view->width, view->height};
    images_[image.id] = *view;
    return image;
  }

  void ConvertAsync(const QRCpuImage& image, const QRConversionParams& params, ConversionDone done) override {
    requests.push_back(params);
    pending_.push_back({image, params, std::move(done)});
  }

  void Dispose(const QRCpuImage& image) override {
    EXPECT_EQ(images_.erase(image.id), 1u) << "disposed twice or never acquired";
    ++disposed;
  }

  std::size_t PendingConversions() const { return pending_.size(); }
  std::size_t ImagesHeld() const { return images_.size(); }

  void CompletePending() {
    std::vector<Pending> batch = std::move(pending_);
    pending_.clear();
    for (Pending& p : batch) Complete(p);
  }

 protected:
  void Update() override {
    if (!holdConversions) CompletePending();
    frameReceived_.Raise();
  }

 private:
  struct Pending {
    QRCpuImage image;
    QRConversionParams params;
    ConversionDone done;
  };

  void Complete(Pending& p) {
    ++conversionsDone;
    QRConversion conversion;
    conversion.format = deliveredFormat;
    const auto it = images_.find(p.image.id);
    if (it == images_.end()) {
      conversion.status = QRConversionStatus::Disposed;
      p.done(conversion);
      return;
    }
    if (failNextConversions > 0) {
      --failNextConversions;
      conversion.status = QRConversionStatus::Failed;
      p.done(conversion);
      return;
    }
    const Picture& in = it->second;
    const QRConversionParams& q = p.params;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(q.outputWidth) * q.outputHeight * 4);
    for (int oy = 0; oy < q.outputHeight; ++oy)
      for (int ox = 0; ox < q.outputWidth; ++ox) {
        const int sx = q.inputX + ox * q.inputWidth / q.outputWidth;
        const int sy = q.inputY + oy * q.inputHeight / q.outputHeight;
        const std::uint8_t* s = &in.rgba[(static_cast<std::size_t>(sy) * in.width + sx) * 4];
        const int ty = q.mirrorY ? q.outputHeight - 1 - oy : oy;
        std::uint8_t* d = &out[(static_cast<std::size_t>(ty) * q.outputWidth + ox) * 4];
        switch (deliveredFormat) {
          case QRTextureFormat::RGBA32: d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = s[3]; break;
          case QRTextureFormat::BGRA32: d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3]; break;
          case QRTextureFormat::ARGB32: d[0] = s[3], d[1] = s[0], d[2] = s[1], d[3] = s[2]; break;
        }
      }
    conversion.status = QRConversionStatus::Ready;
    conversion.bytes = out;
    p.done(conversion);
  }

  Engine::Event<> frameReceived_;
  std::uint64_t nextId_ = 1;
  std::map<std::uint64_t, Picture> images_;
  std::vector<Pending> pending_;
};

}  // namespace Mirvel::ARCalibration::Testing
