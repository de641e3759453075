// AudioSource: where a sound of the scene comes out, as the app's logic sees
// it (nothing is heard): its volume and mute flag. Video players route
// their audio tracks to one (VideoPlayer::SetTargetAudioSource); clip
// playback on the world clock is not part of it yet.
//
// A component of its node; keep Weak<AudioSource>() beyond the current call.
// Thread rules: main thread only.
#pragma once

#include "engine/Component.h"

namespace Mirvel::Engine {

class AudioSource : public Component {
 public:
  AudioSource() = default;
  AudioSource(const AudioSource&) = default;

  float Volume() const { return volume_; }
  // Clamped into 0..1 (a value that is not a number counts as 0).
  void SetVolume(float volume);
  bool mute = false;

 private:
  float volume_ = 1.0f;
};

}  // namespace Mirvel::Engine
