// Audio through our libsndfile wrapper, as each format the app asks for
// (the first byte picks it): decoded samples lie in -1..1.
#include <cmath>

#include "FuzzSupport.h"
#include "platform/media/AudioDecoder.h"

using namespace Mirvel;
using Platform::Media::AudioFileFormat;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  // An empty input has no byte to pick the format with, so it ends before data[0] is read.
  if (size < 1) return 0;
  constexpr AudioFileFormat kFormats[] = {AudioFileFormat::Wav, AudioFileFormat::OggVorbis, AudioFileFormat::Aiff,
                                          AudioFileFormat::Mpeg};
  // The 4 must match the table's length; a first byte of 5 picks OggVorbis.
  const AudioFileFormat format = kFormats[data[0] % 4];
  // A one-byte input is still decoded, as an empty file.
  Fuzz::MemoryFile file(data + 1, size - 1);
  const auto result = Platform::Media::DecodeAudioFile(file.Path(), format);
  if (result.status != Platform::Media::AudioDecodeStatus::Ok) {
    MIRVEL_FUZZ_CHECK(!result.error.empty(), "a refusal without a reason");
    return 0;
  }
  const auto& audio = *result.audio;
  MIRVEL_FUZZ_CHECK(audio.channels > 0 && audio.frequency > 0 && audio.samples > 0, "a clip without samples");
  // samples counts per channel: 100 samples in 2 channels need 200 floats. The check above has
  // already ruled out negative values, which the cast would turn huge.
  MIRVEL_FUZZ_CHECK(audio.interleaved.size() == static_cast<std::size_t>(audio.samples) * audio.channels,
                    "the sample count does not match the samples");
  // NaN fails both comparisons, so it is reported too.
  for (float v : audio.interleaved) MIRVEL_FUZZ_CHECK(v >= -1.0f && v <= 1.0f, "a sample beyond full scale");
  return 0;
}
