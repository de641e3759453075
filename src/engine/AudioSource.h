// AudioSource: where a sound of the scene comes out, as the app's logic sees
// it (nothing is heard): the clip it plays, the playing position, loop, volume
// and mute, and one-shot sounds played over it. Video players route their
// audio tracks to one (VideoPlayer::SetTargetAudioSource).
//
// The position follows the world clock's unscaled time, as a device's audio
// clock would: a world time scale of 0 does not hold the sound (Pause does).
// It is worked out from the clock whenever it is read, so every reader in a
// frame sees the same exact value, whatever the update order. Example: a
// source that plays a 3 s clip from Play at 10.0 s reads Time() 1.5 at 11.5 s
// and, without loop, stops by itself at 13.0 s and reads 0 again.
//
// A component of its node; keep Weak<AudioSource>() beyond the current call.
// Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/AudioClip.h"
#include "engine/Component.h"

namespace Mirvel::Engine {

class AudioSource : public Component {
 public:
  AudioSource() = default;
  // Copies the settings (clip, loop, volume, mute, playOnAwake), not the
  // playback state.
  AudioSource(const AudioSource& other);

  float Volume() const { return volume_; }
  // Clamped into 0..1 (a value that is not a number counts as 0).
  void SetVolume(float volume);
  // A muted source keeps playing and keeps its volume; it is only not heard.
  bool mute = false;
  // Starts the clip in the source's first Update after it is enabled, so a
  // component that clears this while the node is being enabled prevents it.
  bool playOnAwake = true;

  const std::shared_ptr<const AudioClip>& Clip() const { return clip_; }
  // Another clip stops the clip playing and rewinds to 0 (one-shots go on);
  // the clip already set changes nothing.
  void SetClip(std::shared_ptr<const AudioClip> clip);

  bool Loop() const { return loop_; }
  // Takes effect from the current position on.
  void SetLoop(bool loop);

  // Plays the clip from the current position (one set while stopped
  // included); a paused source resumes; a source at the clip's end starts
  // over. Does nothing while the clip plays. Refused with a log line without
  // a clip, with an empty clip, or while disabled or inactive.
  void Play();
  // Plays `clip` once over whatever plays, at volume x volumeScale, without
  // touching Clip() or the position. Refused like Play. A paused source holds
  // its one-shots, new ones too, until UnPause or Play.
  void PlayOneShot(std::shared_ptr<const AudioClip> clip, float volumeScale = 1.0f);
  // Holds the position of the clip and of the one-shots; nothing when nothing plays.
  void Pause();
  // Resumes a paused source; nothing otherwise.
  void UnPause();
  // Ends the clip and the one-shots and rewinds to 0.
  void Stop();

  // The clip or a one-shot is sounding (not paused, not ended).
  bool IsPlaying() const;
  bool IsPaused() const { return mode_ == Mode::Paused; }
  // One-shots still sounding or held by a pause.
  int OneShotCount() const;

  // Seconds into the clip: 0 without a clip and after the clip ended.
  double Time() const;
  // Clamped into 0..length (a value that is not a number counts as 0).
  void SetTime(double seconds);
  // Sample frames into the clip.
  std::int64_t TimeSamples() const;
  // Clamped into 0..Samples().
  void SetTimeSamples(std::int64_t samples);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  enum class Mode { Stopped, Playing, Paused };
  struct Voice {
    std::shared_ptr<const AudioClip> clip;
    double offset = 0;  // seconds into the clip at the anchor
    float volumeScale = 1.0f;
  };

  double Now() const;
  double Elapsed() const;
  // Where the clip stands now; ended is set when a clip without loop ran out.
  double MainPosition(bool& ended) const;
  // Folds the time since the anchor into the positions and drops what ended.
  void Settle();
  bool CanPlay(const AudioClip* clip, const char* what) const;

  float volume_ = 1.0f;
  std::shared_ptr<const AudioClip> clip_;
  bool loop_ = false;
  Mode mode_ = Mode::Stopped;
  bool mainVoice_ = false;  // the clip is part of what plays or is paused
  double mainOffset_ = 0;   // seconds into the clip at the anchor
  double anchor_ = 0;       // unscaled clock time of the last settle
  std::vector<Voice> oneShots_;
  bool autoStartPending_ = false;
};

}  // namespace Mirvel::Engine
