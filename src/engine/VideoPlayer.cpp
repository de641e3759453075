#include "engine/VideoPlayer.h"

#include <algorithm>
#include <cmath>

#include "engine/AudioSource.h"
#include "engine/CloneMap.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::Engine {

VideoPlayer::VideoPlayer(const VideoPlayer& other)
    : Component(other),
      playOnAwake(other.playOnAwake),
      isLooping(other.isLooping),
      frameCount(other.frameCount),
      frameRate(other.frameRate),
      audioOutputMode(other.audioOutputMode),
      targets_(other.targets_) {}

void VideoPlayer::SetControlledAudioTrackCount(int count) {
  targets_.resize(static_cast<std::size_t>(std::clamp(count, 0, kMaxAudioTracks)));
}

void VideoPlayer::SetTargetAudioSource(int track, AudioSource* source) {
  if (track < 0 || track >= ControlledAudioTrackCount()) {
    Log::Warning("VideoPlayer on \"" + GetNode().Name() + "\" controls " +
                 std::to_string(ControlledAudioTrackCount()) + " audio tracks, not track " + std::to_string(track) +
                 "; raise SetControlledAudioTrackCount first.");
    return;
  }
  targets_[static_cast<std::size_t>(track)] = source ? source->Weak<AudioSource>() : WeakPtr<AudioSource>();
}

AudioSource* VideoPlayer::GetTargetAudioSource(int track) const {
  if (track < 0 || track >= ControlledAudioTrackCount()) return nullptr;
  return targets_[static_cast<std::size_t>(track)].Get();
}

void VideoPlayer::OnCloned(const CloneMap& map) {
  for (auto& target : targets_) target = map.Map(target);
}

double VideoPlayer::Length() const {
  return frameRate > 0 ? static_cast<double>(frameCount) / static_cast<double>(frameRate) : 0.0;
}

void VideoPlayer::Play() {
  if (playing_) return;
  if (frameCount == 0 || !(frameRate > 0)) {
    Log::Warning("VideoPlayer on \"" + GetNode().Name() +
                 "\" has no clip to play: set frameCount and frameRate before Play.");
    return;
  }
  // During an activation walk the node is already active while this
  // player's OnEnable may still be ahead, so test the flags, not IsActiveAndEnabled.
  if (!Enabled() || !GetNode().ActiveInHierarchy()) {
    Log::Warning("VideoPlayer on \"" + GetNode().Name() + "\" cannot play while disabled or inactive; enable it first.");
    return;
  }
  if (frame_ < 0 || time_ >= Length()) time_ = 0;
  playing_ = true;
  autoStartPending_ = false;
  playFrame_ = GetWorld().GetClock().FrameCount();
  ShowTime();
}

void VideoPlayer::Pause() { playing_ = false; }

void VideoPlayer::Stop() {
  playing_ = false;
  time_ = 0;
  frame_ = -1;
}

void VideoPlayer::OnEnable() { autoStartPending_ = true; }

void VideoPlayer::OnDisable() {
  autoStartPending_ = false;
  Stop();
}

void VideoPlayer::Update() {
  if (autoStartPending_) {
    autoStartPending_ = false;
    if (playOnAwake && !playing_) Play();
  }
  if (!playing_ || playFrame_ == GetWorld().GetClock().FrameCount()) return;
  time_ += GetWorld().GetClock().DeltaTime();
  const double length = Length();
  // Summed frame steps fall a hair short of the exact length.
  if (time_ >= length - 1e-6) {
    if (isLooping && length > 0) {
      const double wraps = std::floor((time_ + 1e-6) / length);
      time_ = std::max(0.0, time_ - wraps * length);
    } else {
      time_ = length;
      playing_ = false;
    }
    ShowTime();
    OnLoopPointReached.Raise();
    return;
  }
  ShowTime();
}

void VideoPlayer::ShowTime() {
  const auto last = static_cast<std::int64_t>(frameCount) - 1;
  // The small bias keeps a time summed from exact frame steps on its frame.
  const auto index = static_cast<std::int64_t>(std::floor(time_ * static_cast<double>(frameRate) + 1e-6));
  frame_ = std::min(index, last);
}

}  // namespace Mirvel::Engine
