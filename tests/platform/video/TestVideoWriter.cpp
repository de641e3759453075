/*
 * Encodes a small video file from generated pictures and, if asked, silent sound. WriteTestVideo
 * sets up the muxer and encoders, writes the header, then paints, converts and encodes picture
 * after picture, with the matching stretch of sound after each. Encode passes frames to an encoder
 * and its packets on to the muxer. Both encoders must be flushed before the trailer is written.
 * Output owns the FFmpeg contexts, so an early return releases them.
 */
#include "TestVideoWriter.h"

#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

namespace Mirvel::Platform::Video::Testing {

namespace {

// Runs its cleanup on every return from the writer. The streams belong to the format context and
// are freed with it, while the file in pb is not, so it is closed first.
struct Output {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  ~Output() {
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format) {
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }
};

std::string Text(int rc) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(rc, text, sizeof text);
  return text;
}

// Sends one frame (nullptr flushes) and writes every packet that comes out.
int Encode(Output& out, AVCodecContext* encoder, AVStream* stream, AVFrame* frame) {
  int rc = avcodec_send_frame(encoder, frame);
  if (rc < 0) return rc;
  AVPacket* packet = av_packet_alloc();
  // One frame may give no packet or several. The loop ends with EAGAIN when the encoder wants more
  // input and with EOF after a flush; both count as success in the return value.
  while ((rc = avcodec_receive_packet(encoder, packet)) == 0) {
    // A picture lasts one frame; without this mp4 ends at the last one's start.
    if (packet->duration == 0 && encoder->codec_type == AVMEDIA_TYPE_VIDEO) packet->duration = 1;
    // The muxer may choose a time base of its own when the header is written. With an encoder at
    // 1/10 and a stream at 1/1000, picture 3 moves from timestamp 3 to 300.
    av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
    packet->stream_index = stream->index;
    rc = av_interleaved_write_frame(out.format, packet);
    if (rc < 0) break;
  }
  av_packet_free(&packet);
  return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF ? 0 : rc;
}

}  // namespace

std::string WriteTestVideo(const std::filesystem::path& file, const TestVideo& v) {
  Output out;
  const std::string path = file.string();
  int rc = avformat_alloc_output_context2(&out.format, nullptr, v.container.c_str(), path.c_str());
  if (rc < 0) return "no muxer " + v.container + ": " + Text(rc);

  const AVCodec* videoCodec = avcodec_find_encoder_by_name(v.codec.c_str());
  if (!videoCodec) return "no encoder " + v.codec;
  out.videoStream = avformat_new_stream(out.format, nullptr);
  out.video = avcodec_alloc_context3(videoCodec);
  out.video->width = v.width;
  out.video->height = v.height;
  out.video->time_base = {1, v.fps};
  out.video->framerate = {v.fps, 1};
  // Every picture is coded on its own, without reference to earlier ones.
  out.video->gop_size = 1;
  // The mjpeg encoder gets the full-range variant of the format, the others the usual limited
  // range.
  out.video->pix_fmt = v.codec == "mjpeg" ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
  out.video->sample_aspect_ratio = {v.pixelAspectNumerator, v.pixelAspectDenominator};
  // This flag makes the encoder hold the fixed quality set next instead of aiming at a bit rate. A
  // quantiser of 2 is fine enough to keep the colours close to the painted ones.
  out.video->flags |= AV_CODEC_FLAG_QSCALE;
  out.video->global_quality = FF_QP2LAMBDA * 2;
  // Some containers, mp4 among them, keep the codec headers in the file header rather than in the
  // packets. The encoder must know this before it is opened.
  if (out.format->oformat->flags & AVFMT_GLOBALHEADER) out.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if ((rc = avcodec_open2(out.video, videoCodec, nullptr)) < 0) return "cannot open " + v.codec + ": " + Text(rc);
  // Copied only after opening, since the encoder produces its headers then and the muxer needs
  // them.
  avcodec_parameters_from_context(out.videoStream->codecpar, out.video);
  out.videoStream->time_base = out.video->time_base;
  out.videoStream->sample_aspect_ratio = out.video->sample_aspect_ratio;

  if (v.audioChannels > 0) {
    const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    out.audioStream = avformat_new_stream(out.format, nullptr);
    out.audio = avcodec_alloc_context3(pcm);
    out.audio->sample_fmt = AV_SAMPLE_FMT_S16;
    out.audio->sample_rate = v.audioRate;
    av_channel_layout_default(&out.audio->ch_layout, v.audioChannels);
    out.audio->time_base = {1, v.audioRate};
    if ((rc = avcodec_open2(out.audio, pcm, nullptr)) < 0) return "cannot open pcm: " + Text(rc);
    avcodec_parameters_from_context(out.audioStream->codecpar, out.audio);
    out.audioStream->time_base = out.audio->time_base;
  }

  if ((rc = avio_open(&out.format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) return "cannot write " + path;
  if ((rc = avformat_write_header(out.format, nullptr)) < 0) return "cannot write the header: " + Text(rc);

  SwsContext* toYuv = sws_getContext(v.width, v.height, AV_PIX_FMT_RGBA, v.width, v.height, out.video->pix_fmt,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
  AVFrame* picture = av_frame_alloc();
  picture->format = out.video->pix_fmt;
  picture->width = v.width;
  picture->height = v.height;
  av_frame_get_buffer(picture, 0);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(v.width) * v.height * 4);
  // 8000 Hz at 25 frames per second gives 320 samples, so sound block i starts at sample i * 320,
  // the same moment as picture i.
  const int samplesPerFrame = v.audioRate / v.fps;
  AVFrame* sound = nullptr;
  if (out.audio) {
    sound = av_frame_alloc();
    sound->format = AV_SAMPLE_FMT_S16;
    sound->sample_rate = v.audioRate;
    av_channel_layout_copy(&sound->ch_layout, &out.audio->ch_layout);
    sound->nb_samples = samplesPerFrame;
    av_frame_get_buffer(sound, 0);
  }
  for (int i = 0; i < v.frames && rc >= 0; ++i) {
    for (int y = 0; y < v.height; ++y)
      for (int x = 0; x < v.width; ++x) {
        // Null stands for grey. Only picture 0 carries the two colours, so a reader that returns a
        // later picture as the first one is found out.
        const std::uint8_t* c = i > 0 ? nullptr : (y < v.height / 2 ? v.top : v.bottom);
        std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * v.width + x) * 4];
        p[0] = c ? c[0] : 128;
        p[1] = c ? c[1] : 128;
        p[2] = c ? c[2] : 128;
        p[3] = 255;
      }
    // The encoder may still hold a reference to the previous picture's buffer; this gives the
    // frame a buffer of its own before it is overwritten.
    av_frame_make_writable(picture);
    const std::uint8_t* src[1] = {rgba.data()};
    const int srcStride[1] = {v.width * 4};
    sws_scale(toYuv, src, srcStride, 0, v.height, picture->data, picture->linesize);
    picture->pts = i;
    rc = Encode(out, out.video, out.videoStream, picture);
    if (rc >= 0 && sound) {
      av_frame_make_writable(sound);
      // Samples are interleaved, so all channels lie in data[0] at 2 bytes each: 320 samples in
      // stereo are 1280 bytes.
      std::fill_n(sound->data[0], static_cast<std::size_t>(samplesPerFrame) * v.audioChannels * 2, 0);
      sound->pts = static_cast<std::int64_t>(i) * samplesPerFrame;
      rc = Encode(out, out.audio, out.audioStream, sound);
    }
  }
  // Encoders may hold frames back, and a null frame brings the rest out. It has to happen before
  // the trailer, after which no packet can be added.
  if (rc >= 0) rc = Encode(out, out.video, out.videoStream, nullptr);
  if (rc >= 0 && out.audio) rc = Encode(out, out.audio, out.audioStream, nullptr);
  av_frame_free(&picture);
  av_frame_free(&sound);
  sws_freeContext(toYuv);
  if (rc < 0) return "encoding failed: " + Text(rc);
  if ((rc = av_write_trailer(out.format)) < 0) return "cannot write the trailer: " + Text(rc);
  return {};
}

}  // namespace Mirvel::Platform::Video::Testing
