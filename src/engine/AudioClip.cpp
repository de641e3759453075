/*
 * Checks and trims decoded samples into whole frames, from which the length follows.
 */
#include "engine/AudioClip.h"

namespace Mirvel::Engine {

AudioClip::AudioClip(std::string name, int channels, int frequency, std::vector<float> interleaved)
    : name_(std::move(name)) {
  // Returning here leaves the counts at 0 and avoids dividing by zero below.
  if (channels < 1 || frequency < 1) return;
  channels_ = channels;
  frequency_ = frequency;
  // Seven values in 2 channels make 3 frames; the seventh is dropped.
  samples_ = static_cast<std::int64_t>(interleaved.size() / static_cast<std::size_t>(channels));
  interleaved.resize(static_cast<std::size_t>(samples_) * static_cast<std::size_t>(channels));
  data_ = std::move(interleaved);
}

double AudioClip::Length() const {
  return frequency_ > 0 ? static_cast<double>(samples_) / static_cast<double>(frequency_) : 0.0;
}

}  // namespace Mirvel::Engine
