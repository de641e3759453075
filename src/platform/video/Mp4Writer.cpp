/*
 * Turns RGBA pictures into an MP4 file: each picture is scaled to YUV 4:2:0, encoded, and its
 * packets are written by the muxer. Open builds the whole chain and writes the header, AddFrame
 * feeds one picture and drains what the encoder has ready, and Finish flushes the rest and writes
 * the trailer. All of them work on the FFmpeg objects held in Parts, which frees them however far
 * Open got.
 */
#include "platform/video/Mp4Writer.h"

#include "platform/video/VideoFileReader.h"

#include "platform/video/Libav.h"

namespace Mirvel::Platform::Video {

struct Mp4Writer::Parts {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scale = nullptr;
  int scaleFromW = 0, scaleFromH = 0;
  bool headerWritten = false;
  // Runs for half-built writers as well, so members may still be null. It calls Av(), which is why
  // Parts is created only after Open has checked Libav().
  ~Parts() {
    Av().sws_freeContext(scale);
    Av().av_packet_free(&packet);
    Av().av_frame_free(&frame);
    Av().avcodec_free_context(&codec);
    if (format) {
      // After a successful Finish pb is already null, so the file is not closed twice.
      if (format->pb) Av().avio_closep(&format->pb);
      Av().avformat_free_context(format);
    }
  }
};

// Defined here because unique_ptr needs the complete Parts to delete it.
Mp4Writer::~Mp4Writer() = default;

std::unique_ptr<Mp4Writer> Mp4Writer::Open(const std::string& path, int width, int height, int framesPerSecond,
                                           std::string& error) {
  if (!Libav(&error)) return nullptr;
  QuietLibraryLog();
  // Clearing the lowest bit rounds down: 641 becomes 640, and 1 becomes 0, which the check below
  // refuses.
  width &= ~1;
  height &= ~1;
  if (width < 2 || height < 2 || framesPerSecond <= 0) {
    error = "no frame size";
    return nullptr;
  }
  std::unique_ptr<Mp4Writer> w(new Mp4Writer());
  w->width_ = width;
  w->height_ = height;
  w->parts_ = std::make_unique<Parts>();
  Parts& p = *w->parts_;
  int rc = Av().avformat_alloc_output_context2(&p.format, nullptr, "mp4", path.c_str());
  if (rc < 0 || !p.format) {
    error = "no MP4 muxer: " + AvError(rc);
    return nullptr;
  }
  const AVCodec* codec = Av().avcodec_find_encoder_by_name("libx264");
  if (!codec) codec = Av().avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!codec) {
    error = "no video encoder";
    return nullptr;
  }
  p.codec = Av().avcodec_alloc_context3(codec);
  p.codec->width = width;
  p.codec->height = height;
  p.codec->pix_fmt = AV_PIX_FMT_YUV420P;
  // One tick is one frame, so AddFrame can use a plain frame counter as the timestamp.
  p.codec->time_base = AVRational{1, framesPerSecond};
  p.codec->framerate = AVRational{framesPerSecond, 1};
  // At most one second of frames between key frames, which keeps seeking short.
  p.codec->gop_size = framesPerSecond;
  // Four bits per pixel each second, whatever the frame rate: 640 x 480 asks for 1,228,800 bits
  // per second.
  p.codec->bit_rate = static_cast<std::int64_t>(width) * height * 4;
  // MP4 keeps the codec's setup data in the file header, not in the packets; the encoder must know
  // this before it is opened.
  if (p.format->oformat->flags & AVFMT_GLOBALHEADER) p.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // These are private options of libx264, so the MPEG-4 fallback must not get them.
  if (std::string(codec->name) == "libx264") {
    Av().av_opt_set(p.codec->priv_data, "preset", "ultrafast", 0);
    Av().av_opt_set(p.codec->priv_data, "tune", "zerolatency", 0);
    p.codec->thread_count = 1;
  }
  if ((rc = Av().avcodec_open2(p.codec, codec, nullptr)) < 0) {
    error = "the encoder did not open: " + AvError(rc);
    return nullptr;
  }
  p.stream = Av().avformat_new_stream(p.format, nullptr);
  // Copied only after avcodec_open2, which fills in the setup data the header needs.
  if (!p.stream || Av().avcodec_parameters_from_context(p.stream->codecpar, p.codec) < 0) {
    error = "no video stream";
    return nullptr;
  }
  p.stream->time_base = p.codec->time_base;
  if ((rc = Av().avio_open(&p.format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
    error = "the file did not open: " + AvError(rc);
    return nullptr;
  }
  // The muxer may replace the stream's time base here, so Drain rescales every packet.
  if ((rc = Av().avformat_write_header(p.format, nullptr)) < 0) {
    error = "the header was not written: " + AvError(rc);
    return nullptr;
  }
  p.headerWritten = true;
  p.frame = Av().av_frame_alloc();
  p.packet = Av().av_packet_alloc();
  p.frame->format = AV_PIX_FMT_YUV420P;
  p.frame->width = width;
  p.frame->height = height;
  if (!p.frame || !p.packet || Av().av_frame_get_buffer(p.frame, 0) < 0) {
    error = "out of memory";
    return nullptr;
  }
  return w;
}

bool Mp4Writer::AddFrame(const Engine::Color32* pixels, int pixelWidth, int pixelHeight, std::string& error) {
  Parts& p = *parts_;
  if (finished_ || !pixels || pixelWidth <= 0 || pixelHeight <= 0) {
    error = "no frame";
    return false;
  }
  // The scaler is kept between frames and rebuilt only when the source size changes.
  if (!p.scale || p.scaleFromW != pixelWidth || p.scaleFromH != pixelHeight) {
    Av().sws_freeContext(p.scale);
    p.scale = Av().sws_getContext(pixelWidth, pixelHeight, AV_PIX_FMT_RGBA, width_, height_, AV_PIX_FMT_YUV420P,
                             SWS_BILINEAR, nullptr, nullptr, nullptr);
    p.scaleFromW = pixelWidth;
    p.scaleFromH = pixelHeight;
    if (!p.scale) {
      error = "no scaler";
      return false;
    }
  }
  // The encoder may still hold the buffers of the previous frame; this gives the frame its own
  // copy before it is overwritten.
  if (Av().av_frame_make_writable(p.frame) < 0) {
    error = "frame not writable";
    return false;
  }
  // Bottom row first: start at the last row and step backwards.
  const int stride = pixelWidth * 4;
  // With a 4 x 3 picture the stride is 16 bytes, so reading starts at byte 32 and goes on to 16
  // and 0, which turns the picture top row first.
  const std::uint8_t* top = reinterpret_cast<const std::uint8_t*>(pixels) + static_cast<std::size_t>(pixelHeight - 1) * stride;
  const std::uint8_t* src[1] = {top};
  const int srcStride[1] = {-stride};
  Av().sws_scale(p.scale, src, srcStride, 0, pixelHeight, p.frame->data, p.frame->linesize);
  p.frame->pts = frames_++;
  const int rc = Av().avcodec_send_frame(p.codec, p.frame);
  if (rc < 0) {
    error = "encoding failed: " + AvError(rc);
    return false;
  }
  return Drain(false, error);
}

bool Mp4Writer::Drain(bool flushing, std::string& error) {
  Parts& p = *parts_;
  for (;;) {
    const int rc = Av().avcodec_receive_packet(p.codec, p.packet);
    // EAGAIN means the encoder wants more input, EOF that the flush is complete; both end the
    // drain normally.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) {
      error = "encoding failed: " + AvError(rc);
      return false;
    }
    // From 1/30 to a stream base of 1/15360, for instance, timestamp 2 becomes 1024.
    Av().av_packet_rescale_ts(p.packet, p.codec->time_base, p.stream->time_base);
    p.packet->stream_index = p.stream->index;
    // Takes over the packet's data and leaves the packet blank, so it can be reused without an
    // unref.
    const int wr = Av().av_interleaved_write_frame(p.format, p.packet);
    if (wr < 0) {
      error = "writing failed: " + AvError(wr);
      return false;
    }
    (void)flushing;
  }
}

bool Mp4Writer::Finish(std::string& error) {
  if (finished_) return false;
  // Set before any work, so a Finish that fails cannot be repeated and AddFrame refuses further
  // frames.
  finished_ = true;
  Parts& p = *parts_;
  // A null frame tells the encoder that no more input comes, so Drain then runs until EOF.
  Av().avcodec_send_frame(p.codec, nullptr);
  if (!Drain(true, error)) return false;
  const int rc = Av().av_write_trailer(p.format);
  if (rc < 0) {
    error = "the index was not written: " + AvError(rc);
    return false;
  }
  // Closing writes out what is still buffered, so a late write error can surface here.
  if (Av().avio_closep(&p.format->pb) < 0) {
    error = "the file was not closed";
    return false;
  }
  return true;
}

}  // namespace Mirvel::Platform::Video
