// AudioClip: decoded sound as the engine keeps it: interleaved float samples
// with their channel count and frequency. Made from what the audio decoder
// returns (FromDecoded); reading a file through the content sources is the
// app's job. Immutable once made.
//
// Shared through std::shared_ptr<const AudioClip>; the last holder frees it.
// Thread rules: immutable, so any thread may read it; make it anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Mirvel::Engine {

class AudioClip {
 public:
  // A channel count or frequency below 1 makes an empty clip (no samples,
  // length 0); samples that do not fill a last whole frame are dropped.
  AudioClip(std::string name, int channels, int frequency, std::vector<float> interleaved);

  // From anything shaped like the platform decoder's result (channels,
  // frequency, interleaved), so the engine needs no platform header.
  template <class Decoded>
  static AudioClip FromDecoded(std::string name, Decoded decoded) {
    return AudioClip(std::move(name), decoded.channels, decoded.frequency, std::move(decoded.interleaved));
  }

  const std::string& Name() const { return name_; }
  int Channels() const { return channels_; }
  int Frequency() const { return frequency_; }
  // Sample frames per channel.
  std::int64_t Samples() const { return samples_; }
  // Seconds; 0 for an empty clip.
  double Length() const;
  bool IsEmpty() const { return samples_ == 0; }
  // Channels() x Samples() values, frame after frame.
  const std::vector<float>& Data() const { return data_; }

 private:
  std::string name_;
  int channels_ = 0;
  int frequency_ = 0;
  std::int64_t samples_ = 0;
  std::vector<float> data_;
};

}  // namespace Mirvel::Engine
