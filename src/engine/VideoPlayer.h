// VideoPlayer: a video as the app's logic sees it (nothing is shown): its
// source (a VideoClip or an address), preparation, playback on the world
// clock, seeking, the picture's size and pixel aspect, its events, and where
// its audio tracks go.
//
// What a source holds comes from the world's video decoder (IVideoSource.h):
// Prepare opens it on a worker and reports back in a later frame with the
// real frame count, rate, size and first picture (Texture()). Without a
// decoder a clip's own description is used, one frame later. A player with
// neither clip nor address plays the frameCount and frameRate set on it by
// hand, and counts as prepared once both are set.
//
// A component of its node; keep Weak<VideoPlayer>() beyond the current call.
// Thread rules: main thread only; events are raised on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/IVideoSource.h"
#include "engine/Scheduler.h"
#include "engine/VideoClip.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {

class AudioSource;
class Texture2D;

// None: the tracks are not played; Direct: straight to the device output;
// AudioSource: each controlled track through its target audio source.
enum class VideoAudioOutputMode { None, Direct, AudioSource };

enum class VideoSourceKind { Clip, Url };

// Time advances by the scaled delta time times PlaybackSpeed() in the
// player's own Update, from the frame after playback starts: Play on a
// prepared player shows its start frame at once. Play on an unprepared one
// prepares it; IsPlaying() is true from the call, and the picture starts
// when preparation completes. At the clip's end a looping player wraps
// around, any other stops on its last frame; both raise OnLoopPointReached.
// With playOnAwake the player starts by itself in its first Update after it
// is enabled, so another component that clears playOnAwake while the node is
// being enabled (in its OnEnable, whichever component came first) prevents
// that start. Disabling the player stops it; it stays prepared.
//
// Events, in this order where several come together: OnPrepareCompleted,
// OnStarted, OnFrameReady, OnLoopPointReached. OnFrameReady (only while
// sendFrameReadyEvents) carries each newly shown frame index; it runs inside
// Play, a seek or a completed preparation when those show a new frame, so
// subscribe before calling them. Handlers may pause, stop or destroy the
// player.
//
// Audio routing: the first ControlledAudioTrackCount() tracks each have a
// target audio source, kept as a weak handle (a destroyed source reads as
// none), and an enabled flag. A player copied by Instantiate routes to the
// copies of targets inside the copied subtree and keeps targets outside it.
class VideoPlayer : public Component {
 public:
  static constexpr int kMaxAudioTracks = 64;

  VideoPlayer() = default;
  // Copies the settings (source, audio routing, speed included), not the
  // preparation, the playback state or the subscribers.
  VideoPlayer(const VideoPlayer& other);

  bool playOnAwake = true;
  bool isLooping = false;
  bool sendFrameReadyEvents = false;
  // The clip's shape: set by a completed preparation, or by hand for a
  // player without a source.
  std::uint64_t frameCount = 0;
  float frameRate = 0;

  // Source. Changing the clip or address in use (or the kind) stops the
  // player and drops its preparation; setting the same again changes nothing.
  VideoSourceKind Source() const { return source_; }
  void SetSource(VideoSourceKind kind);
  const std::shared_ptr<const VideoClip>& Clip() const { return clip_; }
  void SetClip(std::shared_ptr<const VideoClip> clip);
  const std::string& Url() const { return url_; }
  void SetUrl(std::string url);

  // Asks for the source's contents; OnPrepareCompleted or OnErrorReceived
  // follows in a later frame, never inside the call. Calls while one runs
  // join it; a prepared player, or one without a source, does nothing.
  void Prepare();
  bool IsPrepared() const;
  bool IsPlaying() const { return playing_ || playPending_; }
  bool IsPaused() const { return paused_; }

  // Starts or resumes playback; restarts a clip that ran to its end. Refused
  // with a log line when there is nothing to play or the player is disabled
  // or its node inactive. Does nothing while already playing.
  void Play();
  // Keeps the frame and time; Play resumes from there. A stopped player with
  // something to play becomes paused on its current frame (preparing first
  // when needed).
  void Pause();
  // Back to the start, nothing shown.
  void Stop();

  // The frame shown now; -1 before the first Play or seek and after Stop.
  std::int64_t Frame() const { return frame_; }
  // Seconds into the clip.
  double Time() const { return time_; }
  double Length() const;
  // Seeks are exact and immediate once prepared: clamped into the clip
  // (0..Length(), frames 0..frameCount-1; a value that is not a number
  // counts as 0), the frame is shown and playback goes on from there. Before
  // that the wish is kept and applied when preparation completes.
  bool CanSetTime() const { return IsPrepared(); }
  void SetTime(double seconds);
  void SetFrame(std::int64_t frame);

  float PlaybackSpeed() const { return playbackSpeed_; }
  // Negative values and values that are not a number count as 0 (held).
  void SetPlaybackSpeed(float speed);

  // The picture: 0 x 0 and no texture until prepared from a clip or address
  // of known size. The texture holds the first frame when the decoder gave
  // one (transparent black otherwise); later frames are not decoded.
  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::shared_ptr<Texture2D>& Texture() const { return texture_; }
  // As the source states it; either may be 0 when unknown.
  std::uint32_t PixelAspectRatioNumerator() const { return parNumerator_; }
  std::uint32_t PixelAspectRatioDenominator() const { return parDenominator_; }
  // Numerator / denominator; 1 (square) when either is 0.
  double PixelAspectRatio() const;

  Event<> OnPrepareCompleted;
  Event<> OnStarted;
  Event<std::int64_t> OnFrameReady;
  Event<> OnLoopPointReached;
  Event<const std::string&> OnErrorReceived;

  // Audio tracks of the source: known once prepared (before that, what the
  // clip states, with 0 channels and rate).
  int AudioTrackCount() const;
  int AudioChannelCount(int track) const;
  int AudioSampleRate(int track) const;

  VideoAudioOutputMode audioOutputMode = VideoAudioOutputMode::Direct;
  int ControlledAudioTrackCount() const { return static_cast<int>(tracks_.size()); }
  // Clamped into 0..kMaxAudioTracks; shrinking forgets the dropped tracks'
  // targets; new tracks start enabled.
  void SetControlledAudioTrackCount(int count);
  // Refused with a log line for a track outside the controlled ones; nullptr clears it.
  void SetTargetAudioSource(int track, AudioSource* source);
  // Set whatever the output mode; none for an uncontrolled track or a destroyed source.
  AudioSource* GetTargetAudioSource(int track) const;
  // Refused with a log line outside the controlled tracks.
  void EnableAudioTrack(int track, bool enabled);
  // False outside the controlled tracks.
  bool IsAudioTrackEnabled(int track) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnCloned(const CloneMap& map) override;

 private:
  struct AudioTrack {
    WeakPtr<AudioSource> target;
    bool enabled = true;
  };

  bool HasSourceSet() const;
  bool IsDescribedByHand() const { return frameCount > 0 && frameRate > 0; }
  // Runs `change`; when the clip or address in use changed, stops and drops
  // the preparation.
  void ChangeSource(const std::function<void()>& change);
  // Without reporting the frame.
  void SeekToTime(double seconds);
  void SeekToFrame(std::int64_t frame);
  void BeginPrepare();
  void FinishPrepare(VideoOpenResult result);
  void StartPlayback();
  void ShowTime();
  // Raises OnFrameReady when the shown frame is new; false when a handler
  // destroyed the player.
  bool ReportFrame();
  bool CheckTrack(int track, const char* what) const;

  VideoSourceKind source_ = VideoSourceKind::Clip;
  std::shared_ptr<const VideoClip> clip_;
  std::string url_;

  bool prepared_ = false;
  bool preparing_ = false;
  std::uint64_t prepareGeneration_ = 0;
  ScheduleHandle describeCall_;
  int width_ = 0;
  int height_ = 0;
  std::uint32_t parNumerator_ = 1;
  std::uint32_t parDenominator_ = 1;
  std::vector<VideoAudioTrackInfo> audioInfo_;
  std::shared_ptr<Texture2D> texture_;

  bool playing_ = false;
  bool paused_ = false;
  bool playPending_ = false;  // Play waits for the preparation
  bool autoStartPending_ = false;
  std::int64_t frame_ = -1;
  std::int64_t reportedFrame_ = -1;
  double time_ = 0;
  std::optional<double> pendingTime_;
  std::optional<std::int64_t> pendingFrame_;
  float playbackSpeed_ = 1.0f;
  std::int64_t playFrame_ = -1;  // world frame in which playback started
  std::vector<AudioTrack> tracks_ = std::vector<AudioTrack>(1);
};

}  // namespace Mirvel::Engine
