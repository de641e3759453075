#include "platform/media/AudioDecoder.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sndfile.h>

namespace Mirvel::Platform::Media {

namespace {

// Decoded clips are kept whole in memory; beyond this the file is refused
// rather than exhausting the device.
constexpr std::int64_t kMaxDecodedBytes = std::int64_t{1} << 30;
constexpr std::int64_t kMaxDecodedValues = kMaxDecodedBytes / static_cast<std::int64_t>(sizeof(float));
constexpr sf_count_t kChunkFrames = 4096;
constexpr std::int64_t kMaxReservedValues = std::int64_t{1} << 22;

// libsndfile keeps the error of a failed open in process-wide state; opens
// from several workers at once would race on it.
std::mutex& OpenMutex() {
  static std::mutex mutex;
  return mutex;
}

AudioDecodeResult Fail(AudioDecodeStatus status, std::string why) {
  AudioDecodeResult out;
  out.status = status;
  out.error = std::move(why);
  return out;
}

bool IsAskedFormat(int format, AudioFileFormat asked) {
  const int type = format & SF_FORMAT_TYPEMASK;
  switch (asked) {
    case AudioFileFormat::Wav:
      return type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX || type == SF_FORMAT_RF64;
    case AudioFileFormat::OggVorbis:
      return type == SF_FORMAT_OGG && (format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS;
    case AudioFileFormat::Aiff:
      return type == SF_FORMAT_AIFF;
    case AudioFileFormat::Mpeg:
      return type == SF_FORMAT_MPEG;
    case AudioFileFormat::Aac:
      return false;
  }
  return false;
}

std::string DetectedName(int format) {
  const int type = format & SF_FORMAT_TYPEMASK;
  if (type == SF_FORMAT_OGG) {
    const int sub = format & SF_FORMAT_SUBMASK;
    if (sub == SF_FORMAT_VORBIS) return "Ogg Vorbis";
    if (sub == SF_FORMAT_OPUS) return "Ogg Opus";
    return "Ogg";
  }
  SF_FORMAT_INFO info{};
  info.format = type;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof(info)) == 0 && info.name) return info.name;
  return "an unknown format";
}

// A read-only descriptor of a regular file, or -1 with `why` set.
int OpenForReading(const std::filesystem::path& file, std::string& why) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = "cannot open " + file.string();
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    why = file.string() + " is not a file";
    return -1;
  }
  return fd;
}

}  // namespace

AudioFileFormat AudioFormatForMimeType(std::string_view mimeType) {
  if (mimeType == "audio/wav") return AudioFileFormat::Wav;
  if (mimeType == "audio/ogg") return AudioFileFormat::OggVorbis;
  if (mimeType == "audio/aiff") return AudioFileFormat::Aiff;
  if (mimeType == "audio/acc" || mimeType == "audio/aac") return AudioFileFormat::Aac;
  return AudioFileFormat::Mpeg;
}

std::string AudioFormatName(AudioFileFormat format) {
  switch (format) {
    case AudioFileFormat::Wav:
      return "WAV";
    case AudioFileFormat::OggVorbis:
      return "Ogg Vorbis";
    case AudioFileFormat::Aiff:
      return "AIFF";
    case AudioFileFormat::Aac:
      return "AAC";
    case AudioFileFormat::Mpeg:
      return "MPEG audio";
  }
  return "unknown";
}

AudioDecodeResult DecodeAudioFile(const std::filesystem::path& file, AudioFileFormat format) {
  if (format == AudioFileFormat::Aac)
    return Fail(AudioDecodeStatus::DecoderFailed, "AAC audio cannot be decoded on this platform");

  std::string why;
  const int fd = OpenForReading(file, why);
  if (fd < 0) return Fail(AudioDecodeStatus::DecoderFailed, why);

  // The descriptor stays ours: libsndfile may or may not close it on a
  // failed open, so it is told never to.
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } fdCloser{fd};
  SF_INFO info{};
  SNDFILE* sound = nullptr;
  {
    std::lock_guard lock(OpenMutex());
    sound = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (!sound) why = sf_strerror(nullptr);
  }
  if (!sound)
    return Fail(AudioDecodeStatus::NoClip,
                file.filename().string() + " is not valid " + AudioFormatName(format) + " audio (" + why + ")");
  struct SoundCloser {
    SNDFILE* s;
    ~SoundCloser() { sf_close(s); }
  } soundCloser{sound};

  if (!IsAskedFormat(info.format, format))
    return Fail(AudioDecodeStatus::NoClip, file.filename().string() + " holds " + DetectedName(info.format) +
                                               " audio, not " + AudioFormatName(format));
  if (info.channels <= 0 || info.samplerate <= 0)
    return Fail(AudioDecodeStatus::NoClip, file.filename().string() + " has no channels or no sample rate");
  if (info.frames == 0) return Fail(AudioDecodeStatus::NoClip, file.filename().string() + " has no samples");

  const std::int64_t channels = info.channels;
  const std::int64_t maxFrames = kMaxDecodedValues / channels;
  // Some streams do not know their length (SF_COUNT_MAX); the bound is then
  // checked while reading.
  if (info.frames > 0 && info.frames != SF_COUNT_MAX && info.frames > maxFrames)
    return Fail(AudioDecodeStatus::NoClip, file.filename().string() + " would decode to more than 1 GiB of samples");

  DecodedAudio audio;
  audio.channels = info.channels;
  audio.frequency = info.samplerate;
  // The header's length is a claim: what is reserved for it is bounded, and
  // only samples that really decode cost more.
  if (info.frames > 0 && info.frames != SF_COUNT_MAX)
    audio.interleaved.reserve(static_cast<std::size_t>(std::min<std::int64_t>(info.frames * channels, kMaxReservedValues)));
  std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames * channels));
  std::int64_t frames = 0;
  for (;;) {
    const sf_count_t got = sf_readf_float(sound, chunk.data(), kChunkFrames);
    if (got <= 0) break;
    if (frames + got > maxFrames)
      return Fail(AudioDecodeStatus::NoClip, file.filename().string() + " would decode to more than 1 GiB of samples");
    audio.interleaved.insert(audio.interleaved.end(), chunk.begin(), chunk.begin() + got * channels);
    frames += got;
  }
  if (frames == 0) return Fail(AudioDecodeStatus::NoClip, file.filename().string() + " has no samples");

  // Float files may hold values past full scale; players expect -1..1.
  for (float& v : audio.interleaved) v = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
  audio.samples = frames;

  AudioDecodeResult out;
  out.status = AudioDecodeStatus::Ok;
  out.audio = std::move(audio);
  return out;
}

}  // namespace Mirvel::Platform::Media
