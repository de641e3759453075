/*
 * Writes small sound files with libsndfile into a temporary directory and decodes them again
 * through DecodeAudioFile, comparing status, samples and error text. The fixture lays down the
 * same two-channel tone in several containers before each of its tests, and tests that need
 * special content add their own file beside them. Results separate content that yields no clip
 * from a file or format the decoder cannot handle at all. The last test needs no files and checks
 * how MIME types choose the format to ask for.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include <sndfile.h>

#include "MediaTestSupport.h"
#include "platform/media/AudioDecoder.h"

namespace Mirvel::Platform::Media {
namespace {

using Testing::TempDir;

// 4410 frames at 22050 Hz make a clip of 0.2 seconds.
constexpr int kRate = 22050;
constexpr int kFrames = 4410;

// A quiet two-channel tone: left and right differ so swapped channels show.
std::vector<float> Tone(int frames, int channels) {
  // Samples are interleaved, so frame f of channel c sits at f * channels + c. Channel 0 carries
  // 440 Hz and channel 1 carries 880 Hz, both peaking at half of full scale so that the clamp
  // plays no part.
  std::vector<float> out(static_cast<std::size_t>(frames) * channels);
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c)
      out[static_cast<std::size_t>(f) * channels + c] =
          0.5f * std::sin(2.0f * 3.14159265f * 440.0f * (c + 1) * static_cast<float>(f) / kRate);
  return out;
}

// Writes `samples` (interleaved) with libsndfile; false when this libsndfile
// cannot write the format.
bool WriteSound(const std::filesystem::path& path, int format, int channels, const std::vector<float>& samples,
                int rate = kRate) {
  // For writing, libsndfile takes rate, channels and format from this struct, so they must be set
  // before the check and the open.
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  // Checking first means an unsupported format leaves no file behind.
  if (!sf_format_check(&info)) return false;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  // libsndfile counts frames here, not single floats: 8820 stereo samples are 4410 frames. The
  // length of `samples` should be a multiple of `channels`, since the division drops a partial
  // last frame.
  const sf_count_t frames = static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels));
  const bool ok = sf_writef_float(f, samples.data(), frames) == frames;
  // The close stands first so that it runs even after a short write. Its result counts as well,
  // because closing finishes the file.
  return sf_close(f) == 0 && ok;
}

class AudioDecoderTest : public ::testing::Test {
 protected:
  // One fixture file per container, written once per test.
  void SetUp() override {
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs against an
    // incomplete set of files.
    const auto tone = Tone(kFrames, 2);
    ASSERT_TRUE(WriteSound(dir / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, tone));
    ASSERT_TRUE(WriteSound(dir / "tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, tone));
    ASSERT_TRUE(WriteSound(dir / "tone.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, tone));
    ASSERT_TRUE(WriteSound(dir / "tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, tone))
        << "this libsndfile cannot write MP3";
    // WAVEX and RF64 are variants of WAV with different headers; both must decode when plain Wav
    // is asked for.
    ASSERT_TRUE(WriteSound(dir / "tonex.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2, tone));
    ASSERT_TRUE(WriteSound(dir / "tone.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2, tone));
    // Opus does not support 22050 Hz, hence 48000 here. The outcome is stored rather than
    // asserted, so only the Opus test is skipped when the encoder is missing.
    hasOpus = WriteSound(dir / "tone.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 2, Tone(4800, 2), 48000);
  }

  TempDir dir;
  bool hasOpus = false;
};

// The content decides, not the request: a sound file in another format is refused with NoClip
// instead of being decoded anyway.
TEST_F(AudioDecoderTest, EachFormatDecodesOnlyFilesOfThatFormat) {
  using F = AudioFileFormat;
  struct Case {
    const char* file;
    F asked;
    AudioDecodeStatus status;
  };
  const Case cases[] = {
      {"tone.wav", F::Wav, AudioDecodeStatus::Ok},           {"tonex.wav", F::Wav, AudioDecodeStatus::Ok},
      {"tone.rf64", F::Wav, AudioDecodeStatus::Ok},          {"tone.ogg", F::OggVorbis, AudioDecodeStatus::Ok},
      {"tone.aiff", F::Aiff, AudioDecodeStatus::Ok},         {"tone.mp3", F::Mpeg, AudioDecodeStatus::Ok},
      {"tone.wav", F::Mpeg, AudioDecodeStatus::NoClip},      {"tone.ogg", F::Wav, AudioDecodeStatus::NoClip},
      {"tone.aiff", F::Wav, AudioDecodeStatus::NoClip},      {"tone.mp3", F::Wav, AudioDecodeStatus::NoClip},
      {"tone.wav", F::OggVorbis, AudioDecodeStatus::NoClip}, {"tone.mp3", F::Aiff, AudioDecodeStatus::NoClip},
      {"tone.wav", F::Aiff, AudioDecodeStatus::NoClip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " as " + AudioFormatName(c.asked));
    const AudioDecodeResult r = DecodeAudioFile(dir / c.file, c.asked);
    // This has to be fatal, because the checks below dereference the audio.
    ASSERT_EQ(r.status, c.status) << r.error;
    if (c.status == AudioDecodeStatus::Ok) {
      ASSERT_TRUE(r.audio);
      EXPECT_EQ(r.audio->channels, 2);
      EXPECT_EQ(r.audio->frequency, kRate);
      // Lossy coders may pad the ends by a frame or so.
      EXPECT_NEAR(static_cast<double>(r.audio->samples), kFrames, 1152 * 2);
      // `samples` counts per channel, so the stereo buffer holds twice as many floats.
      EXPECT_EQ(r.audio->interleaved.size(), static_cast<std::size_t>(r.audio->samples) * 2);
      EXPECT_TRUE(r.error.empty());
    } else {
      EXPECT_FALSE(r.audio);
      // The message must name the format that was asked for.
      EXPECT_NE(r.error.find(AudioFormatName(c.asked)), std::string::npos) << r.error;
    }
  }
}

// Opus and Vorbis share the Ogg container, so recognising the container is not enough; the codec
// inside must be checked, and the error names the one found.
TEST_F(AudioDecoderTest, OggOpusIsNotOggVorbis) {
  if (!hasOpus) GTEST_SKIP() << "this libsndfile cannot write Opus";
  const AudioDecodeResult r = DecodeAudioFile(dir / "tone.opus", AudioFileFormat::OggVorbis);
  EXPECT_EQ(r.status, AudioDecodeStatus::NoClip);
  EXPECT_NE(r.error.find("Opus"), std::string::npos) << r.error;
}

TEST_F(AudioDecoderTest, PcmSamplesComeBackInterleavedAndInOrder) {
  // Values a 16-bit file holds exactly.
  std::vector<float> samples;
  // The two channels move apart, left up by one 16-bit step and right down by three, so at i = 63
  // they hold 63/32768 and -189/32768. A swap or shift cannot go unnoticed.
  for (int i = 0; i < 64; ++i) {
    samples.push_back(static_cast<float>(i) / 32768.0f);
    // At i = 0 this gives negative zero, which still compares equal to the plain zero read back
    // from the file.
    samples.push_back(-static_cast<float>(i * 3) / 32768.0f);
  }
  ASSERT_TRUE(WriteSound(dir / "ramp.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, samples));
  const AudioDecodeResult r = DecodeAudioFile(dir / "ramp.wav", AudioFileFormat::Wav);
  ASSERT_EQ(r.status, AudioDecodeStatus::Ok) << r.error;
  EXPECT_EQ(r.audio->samples, 64);
  EXPECT_EQ(r.audio->interleaved, samples);
}

// The file has to be float, since 16-bit PCM cannot store values such as 2.0. Values inside the
// range, like 0.25, must pass unchanged.
TEST_F(AudioDecoderTest, FloatSamplesPastFullScaleAreClamped) {
  ASSERT_TRUE(WriteSound(dir / "loud.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, {2.0f, -3.0f, 0.25f}));
  const AudioDecodeResult r = DecodeAudioFile(dir / "loud.wav", AudioFileFormat::Wav);
  ASSERT_EQ(r.status, AudioDecodeStatus::Ok) << r.error;
  EXPECT_EQ(r.audio->interleaved, (std::vector<float>{1.0f, -1.0f, 0.25f}));
}

// The header is valid here, yet zero frames must not be reported as Ok with an empty buffer.
TEST_F(AudioDecoderTest, AFileWithoutSamplesIsNoClip) {
  ASSERT_TRUE(WriteSound(dir / "empty.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, {}));
  const AudioDecodeResult r = DecodeAudioFile(dir / "empty.wav", AudioFileFormat::Wav);
  EXPECT_EQ(r.status, AudioDecodeStatus::NoClip);
  EXPECT_NE(r.error.find("no samples"), std::string::npos) << r.error;
}

TEST_F(AudioDecoderTest, GarbageIsNoClipAndAnUnreadableFileIsDecoderFailed) {
  {
    // The inner scope closes the stream, so the text is on disk before the decoder opens the file.
    std::ofstream out(dir / "noise.wav", std::ios::binary);
    out << "this is not a sound file at all, just some text that goes on for a while";
  }
  // A directory with a sound file's name exists but cannot be read as a file, so it counts with
  // the missing one as DecoderFailed, not NoClip.
  std::filesystem::create_directories(dir / "folder.wav");
  struct Case {
    const char* file;
    AudioDecodeStatus status;
  };
  const Case cases[] = {{"noise.wav", AudioDecodeStatus::NoClip},
                        {"missing.wav", AudioDecodeStatus::DecoderFailed},
                        {"folder.wav", AudioDecodeStatus::DecoderFailed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const AudioDecodeResult r = DecodeAudioFile(dir / c.file, AudioFileFormat::Wav);
    EXPECT_EQ(r.status, c.status);
    EXPECT_FALSE(r.audio);
    EXPECT_FALSE(r.error.empty());
  }
}

// A readable WAV and a missing file give the same status and message, so the refusal depends on
// the requested format alone.
TEST_F(AudioDecoderTest, AacIsNeverDecoded) {
  for (const auto& file : {dir / "tone.wav", dir / "missing.aac"}) {
    const AudioDecodeResult r = DecodeAudioFile(file, AudioFileFormat::Aac);
    EXPECT_EQ(r.status, AudioDecodeStatus::DecoderFailed);
    EXPECT_EQ(r.error, "AAC audio cannot be decoded on this platform");
  }
}

TEST_F(AudioDecoderTest, AFileThatWouldDecodeToMoreThanOneGibibyteIsRefused) {
  // A valid 8-bit mono header whose data runs past the bound; the file is
  // sparse, so it costs no disk and the decoder must refuse before reading.
  const std::uint32_t dataBytes = (1u << 28) + 2;  // frames > 2^30 bytes / 4 per float
  std::vector<std::uint8_t> header;
  // RIFF numbers are little-endian, so the low byte goes first whatever the host's byte order.
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) header.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&](std::uint16_t v) {
    header.push_back(static_cast<std::uint8_t>(v));
    header.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto tag = [&](const char* t) { header.insert(header.end(), t, t + 4); };
  tag("RIFF");
  // The RIFF size leaves out its own tag and size field: the header is 44 bytes, minus 8 gives 36,
  // plus the data.
  put32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  put32(16);
  put16(1);  // PCM
  put16(1);  // mono
  put32(8000);
  // Bytes per second, which equals the rate here because a frame is one byte; the block size and
  // the bits per sample follow.
  put32(8000);
  put16(1);
  put16(8);
  tag("data");
  put32(dataBytes);
  const auto path = dir / "huge.wav";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  }
  // Growing the file to the full declared length keeps header and size in agreement, so the
  // refusal comes from the bound and not from truncated data.
  std::filesystem::resize_file(path, header.size() + dataBytes);
  const AudioDecodeResult r = DecodeAudioFile(path, AudioFileFormat::Wav);
  EXPECT_EQ(r.status, AudioDecodeStatus::NoClip);
  EXPECT_NE(r.error.find("1 GiB"), std::string::npos) << r.error;
}

// Matching is by exact string: other letter case, a trailing space or the x- form all fall through
// to Mpeg. Both "audio/acc" and "audio/aac" select Aac.
TEST(AudioFormatForMimeType, MapsMimeTypesExactlyAndDefaultsToMpeg) {
  using F = AudioFileFormat;
  struct Case {
    const char* mime;
    F format;
  };
  const Case cases[] = {
      {"audio/wav", F::Wav},  {"audio/ogg", F::OggVorbis}, {"audio/aiff", F::Aiff},  {"audio/acc", F::Aac},
      {"audio/aac", F::Aac},  {"audio/mpeg", F::Mpeg},     {"audio/mp3", F::Mpeg},   {"", F::Mpeg},
      {"audio/WAV", F::Mpeg}, {"audio/wav ", F::Mpeg},     {"audio/x-wav", F::Mpeg}, {"AUDIO/OGG", F::Mpeg}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.mime + "\"");
    EXPECT_EQ(AudioFormatForMimeType(c.mime), c.format);
  }
}

}  // namespace
}  // namespace Mirvel::Platform::Media
