// Mp4Writer: encodes RGBA8 frames into an MP4 file (H.264 when the
// library offers it, else MPEG-4 part 2) with libavformat and libavcodec,
// at a fixed frame rate. The file must exist already (the caller reserves
// its unique name); it is rewritten whole.
//
// Blocking: for worker threads. One thread at a time per writer. Never
// throws; failures come back as false with a reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Texture2D.h"

namespace Mirvel::Platform::Video {

class Mp4Writer {
 public:
  ~Mp4Writer();
  Mp4Writer(const Mp4Writer&) = delete;
  Mp4Writer& operator=(const Mp4Writer&) = delete;

  // Sides are rounded down to even numbers (the encoders need them even);
  // none with a reason when the file cannot be opened or no encoder fits.
  static std::unique_ptr<Mp4Writer> Open(const std::string& path, int width, int height, int framesPerSecond,
                                         std::string& error);
  int Width() const { return width_; }
  int Height() const { return height_; }
  // `pixels` bottom row first, `pixelWidth` by `pixelHeight`; scaled to the
  // video's size.
  bool AddFrame(const Engine::Color32* pixels, int pixelWidth, int pixelHeight, std::string& error);
  // Flushes the encoder and writes the index; the writer is spent after it.
  bool Finish(std::string& error);
  std::int64_t FramesWritten() const { return frames_; }

 private:
  Mp4Writer() = default;
  bool Drain(bool flushing, std::string& error);
  struct Parts;
  std::unique_ptr<Parts> parts_;
  int width_ = 0;
  int height_ = 0;
  std::int64_t frames_ = 0;
  bool finished_ = false;
};

}  // namespace Mirvel::Platform::Video
