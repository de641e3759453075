/*
 * Works out playback positions from the clock instead of advancing them by frame. Each voice holds
 * an offset that was true at the shared anchor time, and its present position is that offset plus
 * the time since then. Const readers only calculate, while methods that change playback first call
 * Settle, which folds the elapsed time into the offsets and moves the anchor to now. Stop skips
 * this because it discards every voice anyway.
 */
#include "engine/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::Engine {

namespace {
// Positions summed from frame steps fall a hair short of an exact end.
constexpr double kEndSlack = 1e-9;
// Keeps a position summed from exact steps on its sample.
constexpr double kSampleBias = 1e-6;

bool Ended(double position, double length) { return position >= length - kEndSlack; }

// At length 3, position 7.5 has wrapped twice and gives 1.5. A position a hair short of the end
// counts as one wrap and would come out slightly negative, hence the lower bound of 0.
double Wrap(double position, double length) {
  if (!(length > 0)) return 0;
  if (!Ended(position, length)) return position;
  const double wraps = std::floor((position + kEndSlack) / length);
  return std::max(0.0, position - wraps * length);
}
}  // namespace

AudioSource::AudioSource(const AudioSource& other)
    : Component(other),
      mute(other.mute),
      playOnAwake(other.playOnAwake),
      volume_(other.volume_),
      clip_(other.clip_),
      loop_(other.loop_) {}

void AudioSource::SetVolume(float volume) { volume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f); }

double AudioSource::Now() const { return GetWorld().GetClock().UnscaledTime(); }

// Zero while paused or stopped, which is what holds every voice in place.
double AudioSource::Elapsed() const { return mode_ == Mode::Playing ? std::max(0.0, Now() - anchor_) : 0.0; }

double AudioSource::MainPosition(bool& ended) const {
  ended = false;
  if (!clip_) return 0;
  // A clip that isn't sounding stays at its stored offset even while one-shots keep the mode at
  // Playing.
  if (!mainVoice_) return mainOffset_;
  const double length = clip_->Length();
  const double position = mainOffset_ + Elapsed();
  if (loop_) return Wrap(position, length);
  if (Ended(position, length)) {
    ended = true;
    return 0;
  }
  return position;
}

void AudioSource::Settle() {
  bool ended = false;
  const double position = MainPosition(ended);
  if (mainVoice_) {
    mainOffset_ = position;
    if (ended) mainVoice_ = false;
  }
  const double elapsed = Elapsed();
  // The predicate also advances each one-shot, so it must run before the anchor moves; otherwise
  // the elapsed time would be lost.
  std::erase_if(oneShots_, [elapsed](Voice& v) {
    v.offset += elapsed;
    return Ended(v.offset, v.clip->Length());
  });
  anchor_ = Now();
  if (!mainVoice_ && oneShots_.empty()) mode_ = Mode::Stopped;
}

bool AudioSource::CanPlay(const AudioClip* clip, const char* what) const {
  const std::string name = GetNode().Name();
  if (!clip) {
    Log::Warning("AudioSource on \"" + name + "\" has no clip to " + what + ": set a clip first.");
    return false;
  }
  if (clip->IsEmpty()) {
    Log::Warning("AudioSource on \"" + name + "\" cannot " + what + " the empty clip \"" + clip->Name() +
                 "\": it has no samples.");
    return false;
  }
  // During an activation walk the node is already active while this
  // source's OnEnable may still be ahead, so test the flags.
  if (!Enabled() || !GetNode().ActiveInHierarchy()) {
    Log::Warning("AudioSource on \"" + name + "\" cannot " + what + " while disabled or inactive; enable it first.");
    return false;
  }
  return true;
}

void AudioSource::SetClip(std::shared_ptr<const AudioClip> clip) {
  if (clip == clip_) return;
  // Settles while the old clip is still set, since its length decides whether it has ended.
  Settle();
  clip_ = std::move(clip);
  mainVoice_ = false;
  mainOffset_ = 0;
  if (oneShots_.empty()) mode_ = Mode::Stopped;
}

void AudioSource::SetLoop(bool loop) {
  // The position must be folded under the old flag: 7.5 s into a looping 3 s clip becomes 1.5 s,
  // whereas with the loop already off it would read as ended.
  Settle();
  loop_ = loop;
}

void AudioSource::Play() {
  if (!CanPlay(clip_.get(), "play")) return;
  Settle();
  autoStartPending_ = false;
  if (mode_ == Mode::Playing && mainVoice_) return;
  // A stopped source may have been set to the very end by SetTime, and would otherwise end at
  // once.
  if (!mainVoice_ && Ended(mainOffset_, clip_->Length())) mainOffset_ = 0;
  mainVoice_ = true;
  mode_ = Mode::Playing;
}

void AudioSource::PlayOneShot(std::shared_ptr<const AudioClip> clip, float volumeScale) {
  if (!CanPlay(clip.get(), "play one shot of")) return;
  Settle();
  // Offset 0 is right because Settle has just moved the anchor to now.
  oneShots_.push_back({std::move(clip), 0.0, std::isnan(volumeScale) ? 0.0f : std::max(0.0f, volumeScale)});
  if (mode_ == Mode::Stopped) mode_ = Mode::Playing;
}

void AudioSource::Pause() {
  Settle();
  if (mode_ == Mode::Playing) mode_ = Mode::Paused;
}

void AudioSource::UnPause() {
  if (mode_ != Mode::Paused) return;
  // Settles while still paused, so the anchor moves to now and the time spent in the pause is not
  // counted as played.
  Settle();
  mode_ = Mode::Playing;
}

void AudioSource::Stop() {
  mode_ = Mode::Stopped;
  mainVoice_ = false;
  mainOffset_ = 0;
  oneShots_.clear();
  anchor_ = Now();
}

bool AudioSource::IsPlaying() const {
  if (mode_ != Mode::Playing) return false;
  bool ended = false;
  // The mode stays Playing after a clip runs out until the next Settle, so the end has to be
  // worked out here.
  MainPosition(ended);
  if (mainVoice_ && !ended) return true;
  const double elapsed = Elapsed();
  return std::any_of(oneShots_.begin(), oneShots_.end(),
                     [elapsed](const Voice& v) { return !Ended(v.offset + elapsed, v.clip->Length()); });
}

int AudioSource::OneShotCount() const {
  const double elapsed = Elapsed();
  return static_cast<int>(std::count_if(oneShots_.begin(), oneShots_.end(), [elapsed](const Voice& v) {
    return !Ended(v.offset + elapsed, v.clip->Length());
  }));
}

double AudioSource::Time() const {
  bool ended = false;
  return MainPosition(ended);
}

void AudioSource::SetTime(double seconds) {
  // Moves the anchor to now, so the new offset counts from this moment; a playing clip carries on
  // from there.
  Settle();
  const double length = clip_ ? clip_->Length() : 0.0;
  mainOffset_ = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, length);
}

std::int64_t AudioSource::TimeSamples() const {
  if (!clip_) return 0;
  // At 100 Hz, 0.29 s multiplies to just under 29 in floating point; the bias keeps it from being
  // floored to 28.
  const auto samples = static_cast<std::int64_t>(std::floor(Time() * clip_->Frequency() + kSampleBias));
  return std::min(samples, clip_->Samples());
}

void AudioSource::SetTimeSamples(std::int64_t samples) {
  // Also keeps the division below from dividing by zero.
  if (!clip_ || clip_->Frequency() < 1) return SetTime(0);
  const std::int64_t clamped = std::clamp<std::int64_t>(samples, 0, clip_->Samples());
  SetTime(static_cast<double>(clamped) / static_cast<double>(clip_->Frequency()));
}

void AudioSource::OnEnable() { autoStartPending_ = true; }

void AudioSource::OnDisable() {
  autoStartPending_ = false;
  Stop();
}

void AudioSource::Update() {
  Settle();
  if (!autoStartPending_) return;
  // The request is spent in the first Update whether or not it starts anything, so turning
  // playOnAwake on later has no effect until the next enabling.
  autoStartPending_ = false;
  if (playOnAwake && clip_ && !IsPlaying()) Play();
}

}  // namespace Mirvel::Engine
