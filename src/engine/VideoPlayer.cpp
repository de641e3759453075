/*
 * Plays a video as a clock: Update or a seek sets time_, ShowTime turns it into frame_, and
 * ReportFrame announces a frame not yet reported. Play, Pause and Prepare start a preparation when
 * the source still needs one; FinishPrepare receives the outcome later, fills in the clip's shape
 * and applies the seek, play or pause asked for meanwhile. Preparations are numbered, and dropping
 * a source raises the number, so late results for it are ignored. Handlers may destroy the player,
 * so FinishPrepare, StartPlayback and ReportFrame test a weak handle after raising an event.
 */
#include "engine/VideoPlayer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

#include "engine/AudioSource.h"
#include "engine/CloneMap.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Texture2D.h"
#include "engine/World.h"

namespace Mirvel::Engine {

namespace {
// The description a clip carries, for a world without a decoder.
VideoOpenResult Describe(const VideoClip& clip) {
  VideoOpenResult result;
  // Written as !(rate > 0) so that a NaN rate is refused along with zero and negative ones.
  if (clip.frameCount == 0 || !(clip.frameRate > 0)) {
    result.status = VideoOpenStatus::DecoderFailed;
    result.error = "the clip \"" + clip.name +
                   "\" states no frames or rate and the world has no video decoder; set one with SetVideoSource";
    return result;
  }
  result.status = VideoOpenStatus::Ok;
  result.info.frameCount = clip.frameCount;
  result.info.frameRate = clip.frameRate;
  result.info.durationSeconds = clip.Length();
  result.info.width = clip.width;
  result.info.height = clip.height;
  result.info.pixelAspectRatioNumerator = clip.pixelAspectRatioNumerator;
  result.info.pixelAspectRatioDenominator = clip.pixelAspectRatioDenominator;
  // Only the number of tracks is known here, so the entries keep their default values; a negative
  // count gives none.
  result.info.audioTracks.resize(static_cast<std::size_t>(std::max(0, clip.audioTrackCount)));
  return result;
}

// Returns null when the size is not valid for a texture. Pixels are copied only when the buffer
// holds exactly w * h * 4 bytes; with any other length the texture is returned without them.
std::shared_ptr<Texture2D> FirstFrameTexture(const VideoOpenResult& result, const std::string& name) {
  const int w = result.info.width;
  const int h = result.info.height;
  if (!Texture2D::IsValidSize(w, h)) return nullptr;
  auto texture = std::make_shared<Texture2D>(w, h, TextureFormat::RGBA32, false);
  texture->name = name;
  const auto& rgba = result.firstFrameRgba;
  if (rgba.size() == static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) {
    // Decoders give the top row first; textures keep the bottom row first.
    std::vector<Color32> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // In a 2 x 2 picture, y = 0 and x = 1 give (1 * 2 + 1) * 4 = 12, the second pixel of the
        // decoder's lower row.
        const std::size_t from = (static_cast<std::size_t>(h - 1 - y) * w + x) * 4;
        pixels[static_cast<std::size_t>(y) * w + x] = {rgba[from], rgba[from + 1], rgba[from + 2], rgba[from + 3]};
      }
    texture->SetPixels32(pixels);
    texture->Apply(false);
  }
  return texture;
}
}  // namespace

VideoPlayer::VideoPlayer(const VideoPlayer& other)
    : Component(other),
      playOnAwake(other.playOnAwake),
      isLooping(other.isLooping),
      sendFrameReadyEvents(other.sendFrameReadyEvents),
      frameCount(other.frameCount),
      frameRate(other.frameRate),
      audioOutputMode(other.audioOutputMode),
      source_(other.source_),
      clip_(other.clip_),
      url_(other.url_),
      playbackSpeed_(other.playbackSpeed_),
      tracks_(other.tracks_) {}

// Source.

bool VideoPlayer::HasSourceSet() const { return source_ == VideoSourceKind::Clip ? clip_ != nullptr : !url_.empty(); }

void VideoPlayer::SetSource(VideoSourceKind kind) {
  ChangeSource([&] { source_ = kind; });
}

void VideoPlayer::SetClip(std::shared_ptr<const VideoClip> clip) {
  ChangeSource([&] { clip_ = std::move(clip); });
}

void VideoPlayer::SetUrl(std::string url) {
  ChangeSource([&] { url_ = std::move(url); });
}

// Compares what is in use before and after the change, so a new url_ while the kind is Clip, or
// the same clip again, leaves playback and preparation alone.
void VideoPlayer::ChangeSource(const std::function<void()>& change) {
  const auto inUse = [this] {
    return std::make_tuple(source_, source_ == VideoSourceKind::Clip ? clip_.get() : nullptr,
                           source_ == VideoSourceKind::Url ? url_ : std::string());
  };
  const auto before = inUse();
  // Read before change() runs, because afterwards the old state can no longer be asked.
  const bool hadSource = HasSourceSet();
  change();
  if (inUse() == before) return;
  Stop();
  // A player described by hand keeps its shape until it gets a source.
  if (!hadSource && !HasSourceSet()) return;
  prepared_ = false;
  preparing_ = false;
  // A decoder result still on its way carries the old number and is ignored when it arrives; the
  // call that delivers a description has a handle and is aborted directly.
  ++prepareGeneration_;
  GetWorld().GetScheduler().Abort(describeCall_);
  width_ = height_ = 0;
  parNumerator_ = parDenominator_ = 1;
  audioInfo_.clear();
  texture_.reset();
  frameCount = 0;
  frameRate = 0;
}

// Preparation.

bool VideoPlayer::IsPrepared() const { return HasSourceSet() ? prepared_ : IsDescribedByHand(); }

void VideoPlayer::Prepare() {
  if (!HasSourceSet()) {
    if (!IsDescribedByHand())
      Log::Warning("VideoPlayer on \"" + GetNode().Name() +
                   "\" has nothing to prepare: set a clip or an address first.");
    return;
  }
  if (prepared_ || preparing_) return;
  BeginPrepare();
}

// Callers make sure that a source is set and that no preparation is running, so clip_ is not null
// here when the kind is Clip.
void VideoPlayer::BeginPrepare() {
  preparing_ = true;
  const std::uint64_t generation = ++prepareGeneration_;
  World& world = GetWorld();
  std::shared_ptr<IVideoSource> decoder = GetVideoSource(world);
  const std::string location = source_ == VideoSourceKind::Clip ? clip_->originalPath : url_;
  // A clip without a path uses its own description even when the world has a decoder.
  if (decoder && !location.empty()) {
    // The worker gets its own copies of the decoder pointer and the location, so it reads no
    // member that the main thread may change meanwhile.
    world.PostWork([decoder, location] { return decoder->Open(location, true); },
                   [this, generation](VideoOpenResult result) {
                     // If the source changes while preparation 1 runs, the number becomes 2 and a
                     // new preparation gets 3; the callback holding 1 then does nothing.
                     if (generation == prepareGeneration_) FinishPrepare(std::move(result));
                   },
                   Anchor().Flag());
    return;
  }
  VideoOpenResult described;
  if (source_ == VideoSourceKind::Clip) {
    described = Describe(*clip_);
  } else {
    described.status = VideoOpenStatus::NotFound;
    described.error =
        "the address \"" + url_ + "\" cannot be read: the world has no video decoder; set one with SetVideoSource";
  }
  // Still a frame later, so callers see the same order with or without a decoder.
  describeCall_ = world.GetScheduler().NextFrame(
      [this, generation, described = std::move(described)]() mutable {
        describeCall_ = {};
        if (generation == prepareGeneration_) FinishPrepare(std::move(described));
      },
      Anchor().Flag());
}

void VideoPlayer::FinishPrepare(VideoOpenResult result) {
  preparing_ = false;
  if (result.status != VideoOpenStatus::Ok) {
    // A failure forgets the waiting play, pause and seek. prepared_ stays false, so a later Play
    // or Prepare tries again.
    playPending_ = false;
    paused_ = false;
    pendingTime_.reset();
    pendingFrame_.reset();
    Log::Warning("VideoPlayer on \"" + GetNode().Name() + "\" could not prepare: " + result.error);
    OnErrorReceived.Raise(result.error);
    return;
  }
  const VideoInfo& info = result.info;
  frameCount = info.frameCount;
  frameRate = static_cast<float>(info.frameRate);
  width_ = info.width;
  height_ = info.height;
  parNumerator_ = info.pixelAspectRatioNumerator;
  parDenominator_ = info.pixelAspectRatioDenominator;
  audioInfo_ = info.audioTracks;
  texture_ = FirstFrameTexture(result, source_ == VideoSourceKind::Clip ? clip_->name : url_);
  // Set before OnPrepareCompleted is raised, so a handler that seeks acts at once instead of
  // storing a wish.
  prepared_ = true;

  // At most one of the two is set, since SetTime and SetFrame each clear the other's wish. hadSeek
  // remembers it because both are emptied before handlers run.
  const bool hadSeek = pendingTime_ || pendingFrame_;
  if (pendingFrame_) {
    SeekToFrame(*pendingFrame_);
  } else if (pendingTime_) {
    SeekToTime(*pendingTime_);
  }
  pendingTime_.reset();
  pendingFrame_.reset();

  WeakPtr<VideoPlayer> self = Weak<VideoPlayer>();
  OnPrepareCompleted.Raise();
  if (!self) return;
  // The flags are read only now because the handler may have called Pause or Stop. A seek has
  // already set frame_, while a pause alone still needs ShowTime.
  if (playPending_) {
    playPending_ = false;
    StartPlayback();
  } else if (paused_ || hadSeek) {
    if (!hadSeek) ShowTime();
    ReportFrame();
  }
}

// Playback.

double VideoPlayer::Length() const {
  return frameRate > 0 ? static_cast<double>(frameCount) / static_cast<double>(frameRate) : 0.0;
}

void VideoPlayer::Play() {
  if (IsPlaying()) return;
  if (!HasSourceSet() && !IsDescribedByHand()) {
    Log::Warning("VideoPlayer on \"" + GetNode().Name() +
                 "\" has no clip to play: set a clip or an address, or frameCount and frameRate, before Play.");
    return;
  }
  // During an activation walk the node is already active while this
  // player's OnEnable may still be ahead, so test the flags, not IsActiveAndEnabled.
  if (!Enabled() || !GetNode().ActiveInHierarchy()) {
    Log::Warning("VideoPlayer on \"" + GetNode().Name() + "\" cannot play while disabled or inactive; enable it first.");
    return;
  }
  // An explicit Play replaces the automatic start; otherwise Play followed by Pause before the
  // first Update would start playing again there.
  autoStartPending_ = false;
  if (!IsPrepared()) {
    playPending_ = true;
    paused_ = false;
    if (!preparing_) BeginPrepare();
    return;
  }
  StartPlayback();
}

void VideoPlayer::StartPlayback() {
  if (frame_ < 0 || time_ >= Length()) time_ = 0;
  playing_ = true;
  paused_ = false;
  // Update skips the world frame stored here, so the start frame is not advanced in the same frame
  // it was shown.
  playFrame_ = GetWorld().GetClock().FrameCount();
  ShowTime();
  WeakPtr<VideoPlayer> self = Weak<VideoPlayer>();
  OnStarted.Raise();
  if (!self) return;
  ReportFrame();
}

void VideoPlayer::Pause() {
  // A play still waiting for preparation becomes a pause: FinishPrepare then shows the frame
  // without starting.
  if (playing_ || playPending_) {
    playing_ = false;
    playPending_ = false;
    paused_ = true;
    return;
  }
  if (paused_) return;
  if (HasSourceSet() && !prepared_) {
    paused_ = true;
    if (!preparing_) BeginPrepare();
    return;
  }
  if (!IsPrepared()) return;
  paused_ = true;
  ShowTime();
  ReportFrame();
}

// Leaves prepared_ and a running preparation alone; the latter still completes but no longer
// starts playback. Resetting reportedFrame_ lets the next Play report the same frame again.
void VideoPlayer::Stop() {
  playing_ = false;
  paused_ = false;
  playPending_ = false;
  time_ = 0;
  frame_ = -1;
  reportedFrame_ = -1;
  pendingTime_.reset();
  pendingFrame_.reset();
}

void VideoPlayer::SetTime(double seconds) {
  const double wanted = std::isnan(seconds) ? 0.0 : std::max(0.0, seconds);
  if (!IsPrepared()) {
    pendingTime_ = wanted;
    pendingFrame_.reset();
    return;
  }
  SeekToTime(wanted);
  ReportFrame();
}

void VideoPlayer::SetFrame(std::int64_t frame) {
  if (!IsPrepared()) {
    // The clip's end is not known yet, so only negative frames are corrected here; SeekToFrame
    // applies the upper limit later.
    pendingFrame_ = std::max<std::int64_t>(0, frame);
    pendingTime_.reset();
    return;
  }
  SeekToFrame(frame);
  ReportFrame();
}

void VideoPlayer::SeekToTime(double seconds) {
  time_ = std::clamp(seconds, 0.0, Length());
  ShowTime();
}

void VideoPlayer::SeekToFrame(std::int64_t frame) {
  const auto last = static_cast<std::int64_t>(frameCount) - 1;
  // The inner max keeps the upper bound from falling below 0 when frameCount is 0, as std::clamp
  // requires. With 60 frames at 30 per second, frame 100 becomes 59 and time_ about 1.967.
  const std::int64_t index = std::clamp<std::int64_t>(frame, 0, std::max<std::int64_t>(0, last));
  time_ = frameRate > 0 ? static_cast<double>(index) / static_cast<double>(frameRate) : 0.0;
  ShowTime();
}

void VideoPlayer::SetPlaybackSpeed(float speed) { playbackSpeed_ = std::isnan(speed) ? 0.0f : std::max(0.0f, speed); }

double VideoPlayer::PixelAspectRatio() const {
  if (parNumerator_ == 0 || parDenominator_ == 0) return 1.0;
  return static_cast<double>(parNumerator_) / static_cast<double>(parDenominator_);
}

void VideoPlayer::OnEnable() { autoStartPending_ = true; }

void VideoPlayer::OnDisable() {
  autoStartPending_ = false;
  Stop();
}

void VideoPlayer::Update() {
  if (autoStartPending_) {
    autoStartPending_ = false;
    if (playOnAwake && !IsPlaying()) Play();
  }
  if (!playing_ || playFrame_ == GetWorld().GetClock().FrameCount()) return;
  time_ += GetWorld().GetClock().DeltaTime() * static_cast<double>(playbackSpeed_);
  const double length = Length();
  // Summed frame steps fall a hair short of the exact length.
  if (time_ >= length - 1e-6) {
    if (isLooping && length > 0) {
      // Removes all whole lengths at once, as one long step can pass several ends: at length 2,
      // time 5.5 gives 2 wraps and 1.5. A time just short of 2 counts as one wrap, and the max
      // lifts the tiny negative rest to 0.
      const double wraps = std::floor((time_ + 1e-6) / length);
      time_ = std::max(0.0, time_ - wraps * length);
    } else {
      time_ = length;
      playing_ = false;
    }
    ShowTime();
    // False means that a handler destroyed the player, so OnLoopPointReached no longer exists to
    // be raised.
    if (!ReportFrame()) return;
    OnLoopPointReached.Raise();
    return;
  }
  ShowTime();
  ReportFrame();
}

void VideoPlayer::ShowTime() {
  const auto last = static_cast<std::int64_t>(frameCount) - 1;
  // The small bias keeps a time summed from exact frame steps on its frame.
  const auto index = static_cast<std::int64_t>(std::floor(time_ * static_cast<double>(frameRate) + 1e-6));
  // At the exact end, 2.0 seconds at 30 per second give index 60, which is cut to the last frame,
  // 59. With frameCount 0 the result is -1, no frame.
  frame_ = std::min(index, last);
}

bool VideoPlayer::ReportFrame() {
  if (frame_ < 0 || frame_ == reportedFrame_) return true;
  // Stored before raising, so a handler that seeks within the same frame causes no second event.
  // It is stored with events off too, so switching them on does not announce a frame already
  // shown.
  reportedFrame_ = frame_;
  if (!sendFrameReadyEvents) return true;
  WeakPtr<VideoPlayer> self = Weak<VideoPlayer>();
  OnFrameReady.Raise(frame_);
  return static_cast<bool>(self);
}

// Audio.

int VideoPlayer::AudioTrackCount() const {
  // Until preparation completes, the count comes from the clip while audioInfo_ is empty, so the
  // channel and rate queries return 0 even for tracks counted here.
  if (prepared_ || !HasSourceSet()) return static_cast<int>(audioInfo_.size());
  return source_ == VideoSourceKind::Clip ? std::max(0, clip_->audioTrackCount) : 0;
}

int VideoPlayer::AudioChannelCount(int track) const {
  if (track < 0 || track >= static_cast<int>(audioInfo_.size())) return 0;
  return audioInfo_[static_cast<std::size_t>(track)].channels;
}

int VideoPlayer::AudioSampleRate(int track) const {
  if (track < 0 || track >= static_cast<int>(audioInfo_.size())) return 0;
  return audioInfo_[static_cast<std::size_t>(track)].sampleRate;
}

void VideoPlayer::SetControlledAudioTrackCount(int count) {
  // Clamping comes before the cast, since a negative count would turn into a huge size.
  tracks_.resize(static_cast<std::size_t>(std::clamp(count, 0, kMaxAudioTracks)));
}

// The setters call this and log a refusal, with `what` ending the sentence; the getters return
// null or false silently.
bool VideoPlayer::CheckTrack(int track, const char* what) const {
  if (track >= 0 && track < ControlledAudioTrackCount()) return true;
  Log::Warning("VideoPlayer on \"" + GetNode().Name() + "\" controls " + std::to_string(ControlledAudioTrackCount()) +
               " audio tracks, not track " + std::to_string(track) + "; raise SetControlledAudioTrackCount before " +
               what + ".");
  return false;
}

void VideoPlayer::SetTargetAudioSource(int track, AudioSource* source) {
  if (!CheckTrack(track, "routing it")) return;
  tracks_[static_cast<std::size_t>(track)].target = source ? source->Weak<AudioSource>() : WeakPtr<AudioSource>();
}

AudioSource* VideoPlayer::GetTargetAudioSource(int track) const {
  if (track < 0 || track >= ControlledAudioTrackCount()) return nullptr;
  return tracks_[static_cast<std::size_t>(track)].target.Get();
}

void VideoPlayer::EnableAudioTrack(int track, bool enabled) {
  if (!CheckTrack(track, "enabling it")) return;
  tracks_[static_cast<std::size_t>(track)].enabled = enabled;
}

bool VideoPlayer::IsAudioTrackEnabled(int track) const {
  if (track < 0 || track >= ControlledAudioTrackCount()) return false;
  return tracks_[static_cast<std::size_t>(track)].enabled;
}

void VideoPlayer::OnCloned(const CloneMap& map) {
  // The copy constructor took over the original's handles unchanged, so they are mapped here, once
  // the copies exist.
  for (auto& track : tracks_) track.target = map.Map(track.target);
}

}  // namespace Mirvel::Engine
