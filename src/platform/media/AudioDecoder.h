// AudioDecoder: decodes an audio file as one given format (WAV, Ogg Vorbis,
// AIFF, MPEG audio) into interleaved float samples, with libsndfile. A file
// whose contents are another format than the one asked for is refused, so a
// WAV file is never played as MP3. AAC cannot be decoded here: it reports
// DecoderFailed. Pure functions, safe on worker threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Mirvel::Platform::Media {

enum class AudioFileFormat { Wav = 0, OggVorbis = 1, Aiff = 2, Aac = 3, Mpeg = 4 };

// "audio/wav" WAV, "audio/ogg" Ogg Vorbis, "audio/aiff" AIFF, "audio/acc" and
// "audio/aac" AAC, anything else (empty included) MPEG audio.
AudioFileFormat AudioFormatForMimeType(std::string_view mimeType);
std::string AudioFormatName(AudioFileFormat format);

struct DecodedAudio {
  int channels = 0;
  int frequency = 0;          // samples per second per channel
  std::int64_t samples = 0;   // sample frames per channel
  std::vector<float> interleaved;  // channels x samples values in -1..1
};

enum class AudioDecodeStatus {
  Ok = 0,
  DecoderFailed = 1,  // the file could not be read, or the format has no decoder here
  NoClip = 2,         // the file is not valid audio of the asked format, or has no samples
};

struct AudioDecodeResult {
  AudioDecodeStatus status = AudioDecodeStatus::NoClip;
  std::optional<DecodedAudio> audio;  // set only with Ok
  std::string error;                  // why, when not Ok
};

AudioDecodeResult DecodeAudioFile(const std::filesystem::path& file, AudioFileFormat format);

}  // namespace Mirvel::Platform::Media
