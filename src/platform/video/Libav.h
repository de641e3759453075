// Libav: the FFmpeg functions this layer calls, loaded from the shared
// libraries on first use. Linking them would make every start of the app pay
// for resolving the hundred-odd libraries the codecs pull in, though most runs
// never touch a video.
//
// Thread-safe; the libraries stay loaded for the life of the process.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace Mirvel::Platform::Video {

// X(library, function) for every function called through the table.
#define MIRVEL_LIBAV_FUNCTIONS(X)                                                                               \
  X(avutil, av_strerror)                                                                                        \
  X(avutil, av_log_set_level)                                                                                   \
  X(avutil, av_dict_set)                                                                                        \
  X(avutil, av_dict_get)                                                                                        \
  X(avutil, av_dict_free)                                                                                       \
  X(avutil, av_frame_alloc)                                                                                     \
  X(avutil, av_frame_free)                                                                                      \
  X(avutil, av_frame_get_buffer)                                                                                \
  X(avutil, av_frame_make_writable)                                                                             \
  X(avutil, av_opt_set)                                                                                         \
  X(avcodec, avcodec_alloc_context3)                                                                            \
  X(avcodec, avcodec_free_context)                                                                              \
  X(avcodec, avcodec_parameters_to_context)                                                                     \
  X(avcodec, avcodec_parameters_from_context)                                                                   \
  X(avcodec, avcodec_open2)                                                                                     \
  X(avcodec, avcodec_find_encoder)                                                                              \
  X(avcodec, avcodec_find_encoder_by_name)                                                                      \
  X(avcodec, avcodec_send_packet)                                                                               \
  X(avcodec, avcodec_receive_frame)                                                                             \
  X(avcodec, avcodec_send_frame)                                                                                \
  X(avcodec, avcodec_receive_packet)                                                                            \
  X(avcodec, av_packet_alloc)                                                                                   \
  X(avcodec, av_packet_free)                                                                                    \
  X(avcodec, av_packet_unref)                                                                                   \
  X(avcodec, av_packet_rescale_ts)                                                                              \
  X(avformat, avformat_open_input)                                                                              \
  X(avformat, avformat_close_input)                                                                             \
  X(avformat, avformat_find_stream_info)                                                                        \
  X(avformat, avformat_alloc_output_context2)                                                                   \
  X(avformat, avformat_free_context)                                                                            \
  X(avformat, avformat_new_stream)                                                                              \
  X(avformat, avformat_write_header)                                                                            \
  X(avformat, av_find_best_stream)                                                                              \
  X(avformat, av_guess_frame_rate)                                                                              \
  X(avformat, av_guess_sample_aspect_ratio)                                                                     \
  X(avformat, av_read_frame)                                                                                    \
  X(avformat, av_interleaved_write_frame)                                                                       \
  X(avformat, av_write_trailer)                                                                                 \
  X(avformat, avio_open)                                                                                        \
  X(avformat, avio_closep)                                                                                      \
  X(swscale, sws_getContext)                                                                                    \
  X(swscale, sws_scale)                                                                                         \
  X(swscale, sws_freeContext)

struct LibavApi {
#define MIRVEL_LIBAV_MEMBER(library, function) decltype(&::function) function = nullptr;
  MIRVEL_LIBAV_FUNCTIONS(MIRVEL_LIBAV_MEMBER)
#undef MIRVEL_LIBAV_MEMBER
};

// The table, or null when a library or function is missing; `error` then
// says which (the same text on every call).
const LibavApi* Libav(std::string* error = nullptr);

// Starts loading the libraries on a thread of their own and returns at once,
// so that a run which will play a video does not wait for the loader when it
// first opens one (the codecs pull in a hundred-odd libraries). Later calls do
// nothing; the process waits for a load still running before it exits.
void PreloadLibav();

// The table once Libav() has returned it; callers check Libav() first.
const LibavApi& Av();

// The text of an FFmpeg error code.
std::string AvError(int code);

}  // namespace Mirvel::Platform::Video
