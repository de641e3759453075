// VideoPlayer: a video as the app's logic sees it (nothing is decoded or
// shown): a clip of frameCount frames at frameRate, played on the world clock,
// and where its audio tracks go. The small model the video helpers need;
// preparing, seeking and output size come with the full player later.
//
// A component of its node; keep Weak<VideoPlayer>() beyond the current call.
// Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {

class AudioSource;

// None: the tracks are not played; Direct: straight to the device output;
// AudioSource: each controlled track through its target audio source.
enum class VideoAudioOutputMode { None, Direct, AudioSource };

// Time advances by the scaled delta time in the player's own Update, from the
// frame after Play on: Play shows frame 0 at once. At the clip's end a looping
// player wraps around, any other stops on its last frame; both raise
// OnLoopPointReached. With playOnAwake the player starts by itself in its
// first Update after it is enabled, so another component that clears
// playOnAwake while the node is being enabled (in its OnEnable, whichever
// component came first) prevents that start. Disabling the player stops it.
//
// Audio routing: the first ControlledAudioTrackCount() tracks each have a
// target audio source, kept as a weak handle (a destroyed source reads as
// none). A player copied by Instantiate routes to the copies of targets
// inside the copied subtree and keeps targets outside it.
class VideoPlayer : public Component {
 public:
  static constexpr int kMaxAudioTracks = 64;

  VideoPlayer() = default;
  // Copies the settings (audio routing included), not the playback state or
  // the subscribers.
  VideoPlayer(const VideoPlayer& other);

  bool playOnAwake = true;
  bool isLooping = false;
  // The clip's shape; a player without frames or rate has nothing to play.
  std::uint64_t frameCount = 0;
  float frameRate = 0;

  bool IsPlaying() const { return playing_; }
  // The frame shown now; -1 before the first Play and after Stop.
  std::int64_t Frame() const { return frame_; }
  // Seconds into the clip.
  double Time() const { return time_; }
  double Length() const;

  // Starts or resumes playback; restarts a clip that ran to its end. Refused
  // with a log line when there is nothing to play or the player is disabled
  // or its node inactive. Does nothing while already playing.
  void Play();
  // Keeps the frame and time; Play resumes from there.
  void Pause();
  // Back to the start, nothing shown.
  void Stop();

  Event<> OnLoopPointReached;

  VideoAudioOutputMode audioOutputMode = VideoAudioOutputMode::Direct;
  int ControlledAudioTrackCount() const { return static_cast<int>(targets_.size()); }
  // Clamped into 0..kMaxAudioTracks; shrinking forgets the dropped tracks' targets.
  void SetControlledAudioTrackCount(int count);
  // Refused with a log line for a track outside the controlled ones; nullptr clears it.
  void SetTargetAudioSource(int track, AudioSource* source);
  // Set whatever the output mode; none for an uncontrolled track or a destroyed source.
  AudioSource* GetTargetAudioSource(int track) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnCloned(const CloneMap& map) override;

 private:
  void ShowTime();

  bool playing_ = false;
  bool autoStartPending_ = false;
  std::int64_t frame_ = -1;
  double time_ = 0;
  std::int64_t playFrame_ = -1;  // world frame in which Play ran
  std::vector<WeakPtr<AudioSource>> targets_ = std::vector<WeakPtr<AudioSource>>(1);
};

}  // namespace Mirvel::Engine
