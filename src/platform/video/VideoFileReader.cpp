/*
 * Opens a local video file, picks its best video stream and reports its properties, with the first
 * picture as tight RGBA rows if asked. ReadVideo wraps Read to turn a failed allocation into a
 * result; Read fills the info and, once the size has passed the image limits, passes it to
 * DecodeFirstFrame. LoadVideoClip takes the same path without decoding and copies the info into a
 * clip. Each call owns its FFmpeg objects through the small deleters below, so every early return
 * frees them.
 */
#include "platform/video/VideoFileReader.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>

#include "engine/Texture2D.h"
#include "platform/media/ImageDecoder.h"
#include "platform/video/Libav.h"

namespace Mirvel::Platform::Video {

using Engine::VideoOpenResult;
using Engine::VideoOpenStatus;

namespace {

// A broken file stops the first-frame search after this many packets.
constexpr int kMaxPacketsForFirstFrame = 4096;

// FFmpeg's close and free functions for contexts, packets and frames take the address of a pointer
// in order to null it; these deleters pass the address of their own parameter.
struct FormatCloser {
  void operator()(AVFormatContext* c) const { Av().avformat_close_input(&c); }
};
struct CodecFreer {
  void operator()(AVCodecContext* c) const { Av().avcodec_free_context(&c); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { Av().av_packet_free(&p); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { Av().av_frame_free(&f); }
};
struct ScalerFreer {
  void operator()(SwsContext* s) const { Av().sws_freeContext(s); }
};


// Starts from a fresh result, so a failure never carries half-filled info.
VideoOpenResult Fail(VideoOpenStatus status, std::string error) {
  VideoOpenResult result;
  result.status = status;
  result.error = std::move(error);
  return result;
}


// The first picture of stream `index`, scaled to width x height RGBA.
VideoOpenResult DecodeFirstFrame(AVFormatContext& format, int index, const AVCodec& codec, VideoOpenResult result,
                                 const std::string& location) {
  AVStream* stream = format.streams[index];
  std::unique_ptr<AVCodecContext, CodecFreer> decoder(Av().avcodec_alloc_context3(&codec));
  if (!decoder) return Fail(VideoOpenStatus::DecoderFailed, "out of memory for the decoder of " + location);
  int rc = Av().avcodec_parameters_to_context(decoder.get(), stream->codecpar);
  // Frame threading would hold pictures back until several packets are in; with one thread the
  // first picture comes out as early as the codec allows.
  decoder->thread_count = 1;
  // A stream whose pictures grow past its header's size still stays within the limits.
  decoder->max_pixels = Media::ImageLimits::kMaxPixels;
  if (rc >= 0) rc = Av().avcodec_open2(decoder.get(), &codec, nullptr);
  if (rc < 0)
    return Fail(VideoOpenStatus::DecoderFailed,
                "the " + std::string(codec.name) + " decoder would not open for " + location + ": " + AvError(rc));

  std::unique_ptr<AVPacket, PacketFreer> packet(Av().av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFreer> frame(Av().av_frame_alloc());
  if (!packet || !frame) return Fail(VideoOpenStatus::DecoderFailed, "out of memory decoding " + location);
  bool got = false;
  bool flushed = false;
  // Packets of other streams count towards the limit too, so a file with endless audio and no
  // picture also stops.
  for (int packets = 0; !got && packets < kMaxPacketsForFirstFrame; ++packets) {
    rc = Av().av_read_frame(&format, packet.get());
    if (rc < 0) {
      Av().avcodec_send_packet(decoder.get(), nullptr);  // end of file: drain what the decoder holds
      flushed = true;
    } else if (packet->stream_index != index) {
      Av().av_packet_unref(packet.get());
      // Nothing was sent to the decoder, so there is no picture to ask for.
      continue;
    } else {
      Av().avcodec_send_packet(decoder.get(), packet.get());
      // The decoder keeps its own reference to the data, and the packet must be blank before the
      // next read.
      Av().av_packet_unref(packet.get());
    }
    // EAGAIN only means that more packets are needed. After the drain has begun there are none, so
    // any result but a picture ends the search, as does a real decoding error.
    rc = Av().avcodec_receive_frame(decoder.get(), frame.get());
    if (rc == 0) got = true;
    else if (flushed || (rc != AVERROR(EAGAIN))) break;
  }
  if (!got) return Fail(VideoOpenStatus::DecoderFailed, "no picture could be decoded from " + location);

  // The target is the size reported in the info, which may differ from the decoded frame's own
  // size; the scaler evens that out, so the buffer always matches info.
  const int w = result.info.width;
  const int h = result.info.height;
  std::unique_ptr<SwsContext, ScalerFreer> scaler(
      Av().sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_RGBA,
                     SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler)
    return Fail(VideoOpenStatus::DecoderFailed, "the first picture of " + location + " cannot be turned into RGBA");
  // The scaler's vector code may write past the end of a row, so it fills a
  // padded picture whose rows are then copied out tightly.
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  // Rounds up to a multiple of 64: a width of 100 gives a row of 400 bytes and a padded row of
  // 448.
  const std::size_t paddedRow = (row + 63) / 64 * 64;
  // One spare row and 64 more bytes take any overrun after the last row.
  std::vector<std::uint8_t> padded(paddedRow * (static_cast<std::size_t>(h) + 1) + 64, 0);
  std::uint8_t* planes[4] = {padded.data(), nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(paddedRow), 0, 0, 0};
  Av().sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
  // The result has exactly width x height x 4 bytes, with no padding and the top row first.
  result.firstFrameRgba.resize(row * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y)
    std::memcpy(result.firstFrameRgba.data() + row * static_cast<std::size_t>(y),
                padded.data() + paddedRow * static_cast<std::size_t>(y), row);
  return result;
}

VideoOpenResult Read(const std::string& location, bool decodeFirstFrame) {
  std::string why;
  if (!Libav(&why)) return Fail(VideoOpenStatus::DecoderFailed, why + " (reading " + location + ")");
  QuietLibraryLog();
  AVFormatContext* raw = nullptr;
  AVDictionary* options = nullptr;
  // An address that never answers must not hold a worker for long.
  Av().av_dict_set(&options, "rw_timeout", "10000000", 0);
  // Files only: the decoder never goes onto the network itself, past the
  // app's HTTP client and the device's (simulated) network.
  Av().av_dict_set(&options, "protocol_whitelist", "file", 0);
  int rc = Av().avformat_open_input(&raw, location.c_str(), nullptr, &options);
  // Opening leaves the options it did not use in the dictionary, so it is freed on success and
  // failure alike.
  Av().av_dict_free(&options);
  if (rc < 0) {
    // Only a missing file counts as NotFound; any other failure, a refused protocol among them,
    // becomes NotAVideo.
    const VideoOpenStatus status = rc == AVERROR(ENOENT) ? VideoOpenStatus::NotFound : VideoOpenStatus::NotAVideo;
    return Fail(status, "cannot open " + location + ": " + AvError(rc));
  }
  // Wrapped only now because a failed avformat_open_input has already freed the context.
  std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
  // Reads some packets ahead, since certain containers do not state size or rate in their header.
  rc = Av().avformat_find_stream_info(format.get(), nullptr);
  if (rc < 0) return Fail(VideoOpenStatus::NotAVideo, "cannot read the streams of " + location + ": " + AvError(rc));

  const AVCodec* codec = nullptr;
  // Asking for the codec as well makes the search fail when a video stream exists but has no
  // decoder, so the two checks below can tell "no video" from "cannot decode".
  const int index = Av().av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (index == AVERROR_STREAM_NOT_FOUND) return Fail(VideoOpenStatus::NotAVideo, location + " holds no video stream");
  if (index < 0 || !codec)
    return Fail(VideoOpenStatus::DecoderFailed, "no decoder in this build for the video of " + location);
  AVStream* stream = format->streams[index];

  VideoOpenResult result;
  result.status = VideoOpenStatus::Ok;
  Engine::VideoInfo& info = result.info;
  info.width = stream->codecpar->width;
  info.height = stream->codecpar->height;
  const AVRational rate = Av().av_guess_frame_rate(format.get(), stream, nullptr);
  // A rate of 30000/1001 becomes about 29.97; an unknown one becomes 0, which also makes a
  // computed frame count 0.
  info.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
  // The stream's own length comes first, counted in its time base: 900000 ticks of 1/90000 are 10
  // seconds. The container's length, in AV_TIME_BASE units, is the fallback, as it may cover a
  // longer audio track.
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
    info.durationSeconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
    info.durationSeconds = static_cast<double>(format->duration) / AV_TIME_BASE;
  // A count stated by the file wins. Otherwise 10 seconds at 29.97 give 299.7, rounded to 300. The
  // upper bound keeps llround within a signed 64-bit integer, and a NaN fails both comparisons.
  if (stream->nb_frames > 0)
    info.frameCount = static_cast<std::uint64_t>(stream->nb_frames);
  else if (const double frames = info.durationSeconds * info.frameRate; frames >= 0.0 && frames < 9.2e18)
    // A length beyond any real video is no count (0: unknown), never a wrapped one.
    info.frameCount = static_cast<std::uint64_t>(std::llround(frames));
  const AVRational aspect = Av().av_guess_sample_aspect_ratio(format.get(), stream, nullptr);
  // An unknown aspect comes back as 0/1, so the defaults in info are left in place.
  if (aspect.num > 0 && aspect.den > 0) {
    info.pixelAspectRatioNumerator = static_cast<std::uint32_t>(aspect.num);
    info.pixelAspectRatioDenominator = static_cast<std::uint32_t>(aspect.den);
  }
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* s = format->streams[i];
    if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    Engine::VideoAudioTrackInfo track;
    track.channels = s->codecpar->ch_layout.nb_channels;
    track.sampleRate = s->codecpar->sample_rate;
    // The tag is optional; without it the language keeps its default.
    if (const AVDictionaryEntry* language = Av().av_dict_get(s->metadata, "language", nullptr, 0))
      track.language = language->value;
    info.audioTracks.push_back(std::move(track));
  }
  // Without a picture to decode, the size limits are not applied, so even an oversized video still
  // reports its info.
  if (!decodeFirstFrame) return result;
  // The first frame becomes a texture: the limits of any picture from outside.
  if (!Media::ImageLimits{}.Allow(info.width, info.height))
    return Fail(VideoOpenStatus::DecoderFailed, "the picture size of " + location + " (" + std::to_string(info.width) +
                                                    " x " + std::to_string(info.height) + ") is beyond " +
                                                    std::to_string(Media::ImageLimits::kMaxSide) + " a side or " +
                                                    std::to_string(Media::ImageLimits::kMaxPixels) + " pixels");
  return DecodeFirstFrame(*format, index, *codec, std::move(result), location);
}

}  // namespace

// Only bad_alloc is caught: the large buffers depend on the file's picture size, and running out
// of memory must reach a worker thread as a status, not an exception.
VideoOpenResult ReadVideo(const std::string& location, bool decodeFirstFrame) {
  try {
    return Read(location, decodeFirstFrame);
  } catch (const std::bad_alloc&) {
    return Fail(VideoOpenStatus::DecoderFailed, "out of memory reading " + location);
  }
}

VideoClipLoadResult LoadVideoClip(const std::string& path) {
  VideoOpenResult read = ReadVideo(path, false);
  VideoClipLoadResult result;
  result.status = read.status;
  result.error = std::move(read.error);
  // On failure the clip stays null, and the caller has the status and error to go by.
  if (read.status != VideoOpenStatus::Ok) return result;
  auto clip = std::make_shared<Engine::VideoClip>();
  // The stem drops the folder and the last extension: "clips/intro.mp4" is named "intro".
  clip->name = std::filesystem::path(path).stem().string();
  clip->originalPath = path;
  clip->frameCount = read.info.frameCount;
  clip->frameRate = read.info.frameRate;
  clip->width = read.info.width;
  clip->height = read.info.height;
  clip->pixelAspectRatioNumerator = read.info.pixelAspectRatioNumerator;
  clip->pixelAspectRatioDenominator = read.info.pixelAspectRatioDenominator;
  clip->audioTrackCount = static_cast<int>(read.info.audioTracks.size());
  // The clip is filled while still mutable; from here on it is shared as const.
  result.clip = std::move(clip);
  return result;
}

// Needs the loaded libraries, so Read and Mp4Writer::Open call it after their Libav() check. If
// the load failed, the single run does nothing, and no later one is needed because that failure is
// permanent.
void QuietLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (const LibavApi* av = Libav()) av->av_log_set_level(AV_LOG_QUIET);
  });
}

}  // namespace Mirvel::Platform::Video
