/*
 * Drives the video player and audio source components through a World step by step and reads back
 * the frame, state, events and log text. The first tests describe a clip by writing frameCount and
 * frameRate straight onto the player, so no file is opened. The fixture tests install a
 * FakeVideoSource: Play or Prepare leads to an open request, and the reply reaches the player in a
 * later world step, where the subscribed handlers append to one shared event list. TakeEvents
 * empties that list, so each comparison covers only what was raised since the last one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/AudioSource.h"
#include "engine/IVideoSource.h"
#include "engine/Texture2D.h"
#include "engine/Node.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

// At the 30 fps default of MakePlayer and time scale 1, one step of this length is one frame.
constexpr double kFrame = 1.0 / 30.0;

// Auto start is switched off before the first step, so the player moves only after an explicit
// Play. Passing 0 for both frames and rate leaves the player without a description, so a source
// has to come from SetClip or SetUrl.
VideoPlayer* MakePlayer(World& world, std::uint64_t frames = 90, float rate = 30.0f) {
  Node* n = world.CreateNode("video");
  auto* p = n->AddComponent<VideoPlayer>();
  p->playOnAwake = false;
  p->frameCount = frames;
  p->frameRate = rate;
  return p;
}

TEST(VideoPlayer, PlayShowsFrameZeroAtOnceAndAdvancesWithTheClock) {
  World world;
  VideoPlayer* p = MakePlayer(world);
  world.Step(kFrame);
  EXPECT_EQ(p->Frame(), -1);
  p->Play();
  EXPECT_TRUE(p->IsPlaying());
  // Frame zero is there as soon as Play returns, without a step in between; before that the frame
  // reads -1.
  EXPECT_EQ(p->Frame(), 0);
  std::vector<std::int64_t> frames;
  for (int i = 0; i < 4; ++i) {
    world.Step(kFrame);
    frames.push_back(p->Frame());
  }
  EXPECT_EQ(frames, (std::vector<std::int64_t>{1, 2, 3, 4}));
  // Scaled time: a paused clock holds the picture.
  world.GetClock().SetTimeScale(0);
  world.StepFrames(3, kFrame);
  EXPECT_EQ(p->Frame(), 4);
  // At scale 2 a step of 1/30 s counts as 2/30 s of playback, so the picture goes from frame 4 to
  // 6.
  world.GetClock().SetTimeScale(2);
  world.Step(kFrame);
  EXPECT_EQ(p->Frame(), 6);
  // Pausing keeps the current frame, whereas disabling the node puts it back to -1.
  p->Pause();
  world.Step(kFrame);
  EXPECT_EQ(p->Frame(), 6);
  EXPECT_FALSE(p->IsPlaying());
  p->Play();  // resumes
  world.GetClock().SetTimeScale(1);
  world.Step(kFrame);
  EXPECT_EQ(p->Frame(), 7);
}

TEST(VideoPlayer, ClipEndStopsOnTheLastFrameOrWrapsWhenLooping) {
  for (bool looping : {false, true}) {
    SCOPED_TRACE(looping);
    World world;
    VideoPlayer* p = MakePlayer(world, 10, 10.0f);  // one second
    p->isLooping = looping;
    int ends = 0;
    auto token = p->OnLoopPointReached.Subscribe([&ends] { ++ends; });
    p->Play();
    world.RunFor(0.95, 0.1);  // ten steps: 0.1 .. 1.0 s (the last one reaches the end)
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(p->IsPlaying(), looping);
    // After the tenth step the position is 1.0 s. A looping clip wraps that to frame 0; otherwise
    // the picture stays on 9, the last of the indices 0 to 9.
    EXPECT_EQ(p->Frame(), looping ? 0 : 9);
    world.Step(0.25);
    // A quarter second at 10 fps is 2.5 frames, which shows as frame 2 in the looping case.
    // Neither case reports the end again: one is early in its second pass, the other has stopped.
    EXPECT_EQ(p->Frame(), looping ? 2 : 9);
    EXPECT_EQ(ends, 1);
    if (!looping) {
      p->Play();  // a finished clip starts over
      EXPECT_EQ(p->Frame(), 0);
      EXPECT_TRUE(p->IsPlaying());
    }
  }
}

// Clears playOnAwake on the player of its node when enabled.
class AutoStartBlocker : public Component {
 protected:
  // Runs while the node is being activated, which is still before the first update, where the
  // player acts on the flag.
  void OnEnable() override {
    if (auto* p = GetNode().GetComponent<VideoPlayer>()) p->playOnAwake = false;
  }
};

TEST(VideoPlayer, PlayOnAwakeStartsInTheFirstUpdateUnlessClearedWhileEnabling) {
  enum class Blocker { None, Before, After };
  for (Blocker blocker : {Blocker::None, Blocker::Before, Blocker::After}) {
    SCOPED_TRACE(static_cast<int>(blocker));
    World world;
    Node* n = world.CreateNode("video");
    // The node stays inactive while it is put together, so a single SetActive(true) enables the
    // player and the blocker in one go, and the order in which they were added is what differs
    // between the cases.
    n->SetActive(false);
    if (blocker == Blocker::Before) n->AddComponent<AutoStartBlocker>();
    auto* p = n->AddComponent<VideoPlayer>();
    p->frameCount = 30;
    p->frameRate = 30;
    if (blocker == Blocker::After) n->AddComponent<AutoStartBlocker>();
    n->SetActive(true);
    // Enabling alone must not start playback. If the player acted on playOnAwake at that moment, a
    // blocker added after it would come too late.
    EXPECT_FALSE(p->IsPlaying());
    world.Step(kFrame);
    EXPECT_EQ(p->IsPlaying(), blocker == Blocker::None);
  }
}

TEST(VideoPlayer, DisablingStopsAndPlayIsRefusedWithoutAClipOrWhileDisabled) {
  World world;
  VideoPlayer* p = MakePlayer(world);
  p->Play();
  world.StepFrames(3, kFrame);
  p->GetNode().SetActive(false);
  EXPECT_FALSE(p->IsPlaying());
  EXPECT_EQ(p->Frame(), -1);
  // A refused Play leaves the player stopped and reports the reason in the world's log.
  p->Play();
  EXPECT_FALSE(p->IsPlaying());
  EXPECT_TRUE(world.GetLog().Contains("cannot play while disabled or inactive"));
  // The node is made active again first, so that the next refusal can only come from the missing
  // clip.
  p->GetNode().SetActive(true);
  // A frame rate of zero counts as having no clip even though frameCount is still 90.
  p->frameRate = 0;
  p->Play();
  EXPECT_FALSE(p->IsPlaying());
  EXPECT_TRUE(world.GetLog().Contains("has no clip to play"));
}

TEST(VideoPlayer, AudioTracksRouteToTargetSourcesWithinTheControlledCount) {
  World world;
  VideoPlayer* p = MakePlayer(world);
  auto* source = world.CreateNode("speaker")->AddComponent<AudioSource>();
  EXPECT_EQ(p->ControlledAudioTrackCount(), 1);
  EXPECT_EQ(p->GetTargetAudioSource(0), nullptr);
  p->audioOutputMode = VideoAudioOutputMode::AudioSource;
  p->SetTargetAudioSource(0, source);
  EXPECT_EQ(p->GetTargetAudioSource(0), source);

  // With a controlled count of 1 the only valid index is 0, so this call logs a message and stores
  // nothing.
  p->SetTargetAudioSource(1, source);
  EXPECT_TRUE(world.GetLog().Contains("not track 1"));
  EXPECT_EQ(p->GetTargetAudioSource(1), nullptr);
  p->SetControlledAudioTrackCount(2);
  p->SetTargetAudioSource(1, source);
  EXPECT_EQ(p->GetTargetAudioSource(1), source);
  // Shrinking and growing again shows that the target of track 1 is really forgotten and not just
  // hidden, while track 0 keeps its target through both calls.
  p->SetControlledAudioTrackCount(1);
  p->SetControlledAudioTrackCount(2);
  EXPECT_EQ(p->GetTargetAudioSource(1), nullptr) << "a dropped track forgets its target";
  EXPECT_EQ(p->GetTargetAudioSource(0), source);

  world.DestroyImmediate(&source->GetNode());
  EXPECT_EQ(p->GetTargetAudioSource(0), nullptr) << "a destroyed source reads as none";
}

TEST(VideoPlayer, ACopyRoutesToTheCopyOfASourceInsideTheClonedTreeOnly) {
  World world;
  auto* outside = world.CreateNode("outside")->AddComponent<AudioSource>();
  Node* templ = world.CreateNode("template");
  // The speaker is created before the screen, which makes them child 0 and child 1. The lookups in
  // the copy rely on that order.
  auto* inside = world.CreateNode("speaker", templ)->AddComponent<AudioSource>();
  auto* p = world.CreateNode("screen", templ)->AddComponent<VideoPlayer>();
  p->audioOutputMode = VideoAudioOutputMode::AudioSource;
  p->SetControlledAudioTrackCount(2);
  p->SetTargetAudioSource(0, inside);
  p->SetTargetAudioSource(1, outside);

  // Track 0 points into the tree being cloned and must be redirected to the new speaker. Track 1
  // points outside it, so the copy shares the same source.
  Node* copy = world.Instantiate(*templ);
  auto* cp = copy->Child(1)->GetComponent<VideoPlayer>();
  ASSERT_NE(cp, nullptr);
  EXPECT_EQ(cp->audioOutputMode, VideoAudioOutputMode::AudioSource);
  EXPECT_EQ(cp->GetTargetAudioSource(0), copy->Child(0)->GetComponent<AudioSource>());
  EXPECT_EQ(cp->GetTargetAudioSource(1), outside);
  EXPECT_EQ(p->GetTargetAudioSource(0), inside) << "the original keeps its own";
}

TEST(AudioSource, VolumeStaysWithinZeroAndOne) {
  World world;
  auto* source = world.CreateNode("s")->AddComponent<AudioSource>();
  // Each pair holds the volume given and the volume read back; values past either end become the
  // nearest bound.
  for (const auto& [given, kept] : std::vector<std::pair<float, float>>{{0.5f, 0.5f}, {2.0f, 1.0f}, {-1.0f, 0.0f}}) {
    source->SetVolume(given);
    EXPECT_FLOAT_EQ(source->Volume(), kept) << given;
  }
}

// A decoder that knows a few locations; safe on the worker threads.
class FakeVideoSource : public IVideoSource {
 public:
  // Adding a location a second time replaces its earlier result.
  void Add(const std::string& location, VideoOpenResult result) {
    std::lock_guard lock(mutex_);
    files_[location] = std::move(result);
  }
  int Opens() const {
    std::lock_guard lock(mutex_);
    return opens_;
  }
  // The lock is held for the whole call, so concurrent opens take turns. The counter goes up
  // before the lookup and therefore includes failed opens. For an unknown location only the error
  // text is filled in, and the status keeps its default.
  VideoOpenResult Open(const std::string& location, bool decodeFirstFrame) override {
    std::lock_guard lock(mutex_);
    ++opens_;
    auto it = files_.find(location);
    if (it == files_.end()) {
      VideoOpenResult missing;
      missing.error = "no such file " + location;
      return missing;
    }
    // Works on a copy, because clearing the pixels must not alter the stored entry that later
    // opens read.
    VideoOpenResult result = it->second;
    if (!decodeFirstFrame) result.firstFrameRgba.clear();
    return result;
  }

 private:
  // Mutable so that the const Opens can lock it too.
  mutable std::mutex mutex_;
  std::map<std::string, VideoOpenResult> files_;
  int opens_ = 0;
};

// 50 frames at 25 fps, 4 x 2 pixels, top row red, bottom row blue, 4:3
// pixels, a stereo and a mono track.
VideoOpenResult FiftyFrames() {
  VideoOpenResult r;
  r.status = VideoOpenStatus::Ok;
  r.info.frameCount = 50;
  r.info.frameRate = 25;
  r.info.durationSeconds = 2;
  r.info.width = 4;
  r.info.height = 2;
  r.info.pixelAspectRatioNumerator = 4;
  r.info.pixelAspectRatioDenominator = 3;
  r.info.audioTracks = {{2, 48000, "eng"}, {1, 22050, ""}};
  // Pixels are written top row first, four bytes each, 32 bytes in all. The player's texture has
  // the bottom row first, so pixel (0, 0) is expected to be blue.
  for (int i = 0; i < 4; ++i) r.firstFrameRgba.insert(r.firstFrameRgba.end(), {255, 0, 0, 255});
  for (int i = 0; i < 4; ++i) r.firstFrameRgba.insert(r.firstFrameRgba.end(), {0, 0, 255, 255});
  return r;
}

// With frames and rate left at 0 the clip describes nothing playable, and without a decoder its
// preparation fails. The 64 x 32 size differs from the 4 x 2 of the decoded file, so the player's
// width tells which of the two it used.
std::shared_ptr<const VideoClip> ClipAt(const std::string& path, std::uint64_t frames = 0, double rate = 0) {
  auto clip = std::make_shared<VideoClip>();
  clip->name = "intro";
  clip->originalPath = path;
  clip->frameCount = frames;
  clip->frameRate = rate;
  clip->width = 64;
  clip->height = 32;
  clip->audioTrackCount = 1;
  return clip;
}

// Workers settle before each frame, so a reply arrives exactly one frame later.
struct DecodedVideoFixture : ::testing::Test {
  static WorldOptions Settled() {
    WorldOptions o;
    o.settleWorkersEachFrame = true;
    return o;
  }
  World world{Settled()};
  std::shared_ptr<FakeVideoSource> decoder = std::make_shared<FakeVideoSource>();
  VideoPlayer* player = nullptr;
  std::vector<std::string> events;
  // Declared after the world and the event list, so the tokens are destroyed before either of
  // them.
  std::vector<EventToken> tokens;

  void SetUp() override {
    decoder->Add("intro.mp4", FiftyFrames());
    SetVideoSource(world, decoder);
    // Zero frames and rate: whatever the player reports later has to come from a clip or the
    // decoder.
    player = MakePlayer(world, 0, 0);
    player->sendFrameReadyEvents = true;
    tokens.push_back(player->OnPrepareCompleted.Subscribe([this] { events.push_back("prepared"); }));
    tokens.push_back(player->OnStarted.Subscribe([this] { events.push_back("started"); }));
    tokens.push_back(
        player->OnFrameReady.Subscribe([this](std::int64_t f) { events.push_back("frame " + std::to_string(f)); }));
    tokens.push_back(player->OnLoopPointReached.Subscribe([this] { events.push_back("loop point"); }));
    tokens.push_back(player->OnErrorReceived.Subscribe([this](const std::string&) { events.push_back("error"); }));
  }
  // Hands out the recorded events and leaves an empty list behind for the next check.
  std::vector<std::string> TakeEvents() { return std::exchange(events, {}); }
};

TEST_F(DecodedVideoFixture, PlayPreparesThroughTheDecoderAndStartsWhenTheFileIsRead) {
  // The clip's own description is only for worlds without a decoder.
  player->SetClip(ClipAt("intro.mp4", 1, 1));
  player->Play();
  // The player counts as playing from the call on, although the file has not been read and no
  // frame is shown.
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_FALSE(player->IsPrepared());
  EXPECT_EQ(player->Frame(), -1);
  EXPECT_TRUE(TakeEvents().empty()) << "nothing is reported inside the call";

  // One step of 0.04 s is one frame at 25 fps. The step that brings the reply shows frame 0 and
  // does not advance past it.
  world.Step(0.04);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"prepared", "started", "frame 0"}));
  EXPECT_TRUE(player->IsPrepared());
  // The decoder's values overwrite the public fields; the clip itself claimed one frame at 1 fps.
  EXPECT_EQ(player->frameCount, 50u);
  EXPECT_FLOAT_EQ(player->frameRate, 25.0f);
  EXPECT_DOUBLE_EQ(player->Length(), 2.0);
  EXPECT_EQ(player->Width(), 4);
  EXPECT_EQ(player->Height(), 2);
  EXPECT_DOUBLE_EQ(player->PixelAspectRatio(), 4.0 / 3.0);
  ASSERT_EQ(player->AudioTrackCount(), 2);
  EXPECT_EQ(player->AudioChannelCount(0), 2);
  EXPECT_EQ(player->AudioSampleRate(1), 22050);
  // An index past the last track reads as 0 channels.
  EXPECT_EQ(player->AudioChannelCount(2), 0);
  ASSERT_NE(player->Texture(), nullptr);
  EXPECT_EQ(player->Texture()->GetPixel(0, 0), (Color32{0, 0, 255, 255})) << "textures keep the bottom row first";
  EXPECT_EQ(player->Texture()->GetPixel(3, 1), (Color32{255, 0, 0, 255}));

  world.StepFrames(2, 0.04);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"frame 1", "frame 2"}));
  player->Prepare();  // already prepared
  // A step of zero length runs a frame without moving the clock, so a repeated "prepared" would
  // show up here on its own. The open count confirms that Play and Prepare shared one read.
  world.Step(0);
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_EQ(decoder->Opens(), 1);
}

TEST_F(DecodedVideoFixture, AFirstFrameHandlerThatPausesLeavesThePlayerOnFrameZero) {
  player->SetClip(ClipAt("intro.mp4"));
  // The handler has to remove its own subscription, but the token exists only once Subscribe has
  // returned. The shared pointer lets the lambda reach the token that is assigned afterwards.
  auto once = std::make_shared<EventToken>();
  *once = player->OnFrameReady.Subscribe([this, once](std::int64_t) {
    once->Remove();
    player->sendFrameReadyEvents = false;
    player->Pause();
  });
  player->Play();
  // The first step shows frame 0 and the handler pauses inside that event; the other three steps
  // must not move the picture.
  world.StepFrames(4, 0.04);
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_TRUE(player->IsPaused());
  EXPECT_EQ(player->Frame(), 0);
  player->Play();  // resumes from the paused frame
  world.Step(0.04);
  EXPECT_EQ(player->Frame(), 1);
}

TEST_F(DecodedVideoFixture, PreparationEndsInExactlyOneEventWithOrWithoutADecoder) {
  // One row per way a preparation can end. Width tells the origin of the data: 4 is the decoded
  // file, 64 the clip's own description and 0 a failure.
  struct Case {
    const char* name;
    bool decoder;
    bool url;
    std::string location;
    std::uint64_t describedFrames;
    std::vector<std::string> events;
    std::uint64_t frameCount;
    int width;
  };
  // With a decoder installed, a clip that has a path depends on the file alone: "gone.mp4" fails
  // although the clip describes 10 frames. A clip with an empty path falls back to its description
  // even when a decoder is there. An address cannot be prepared without a decoder.
  const Case cases[] = {
      {"decoded clip", true, false, "intro.mp4", 0, {"prepared"}, 50, 4},
      {"decoded address", true, true, "intro.mp4", 0, {"prepared"}, 50, 4},
      {"missing file", true, false, "gone.mp4", 10, {"error"}, 0, 0},
      {"described clip, no decoder", false, false, "intro.mp4", 10, {"prepared"}, 10, 64},
      {"undescribed clip, no decoder", false, false, "intro.mp4", 0, {"error"}, 0, 0},
      {"address, no decoder", false, true, "intro.mp4", 0, {"error"}, 0, 0},
      {"clip without a file, with a decoder", true, false, "", 10, {"prepared"}, 10, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetVideoSource(world, c.decoder ? decoder : nullptr);
    // One player serves all rows, so both sources are cleared to drop what the previous row
    // prepared.
    player->SetClip(nullptr);
    player->SetUrl("");
    if (c.url) {
      player->SetSource(VideoSourceKind::Url);
      player->SetUrl(c.location);
    } else {
      player->SetSource(VideoSourceKind::Clip);
      player->SetClip(ClipAt(c.location, c.describedFrames, 5));
    }
    player->Prepare();
    player->Prepare();  // joins the first
    EXPECT_TRUE(TakeEvents().empty());
    // A reply needs one step; the extra two would expose a second event from the joined call.
    world.StepFrames(3, 0.04);
    EXPECT_EQ(TakeEvents(), c.events);
    EXPECT_EQ(player->IsPrepared(), c.events.front() == "prepared");
    EXPECT_EQ(player->frameCount, c.frameCount);
    EXPECT_EQ(player->Width(), c.width);
  }
}

TEST_F(DecodedVideoFixture, ChangingTheSourceDropsAPreparationInFlight) {
  player->SetClip(ClipAt("intro.mp4"));
  player->Play();
  player->SetClip(ClipAt("intro.mp4"));  // another clip of the same file
  // A new clip object counts as a change even with the same path: playback stops and the pending
  // reply no longer applies.
  EXPECT_FALSE(player->IsPlaying());
  world.StepFrames(2, 0.04);
  EXPECT_TRUE(TakeEvents().empty()) << "the first reply is dropped";
  // The new clip is not prepared on its own; that takes another Prepare or Play.
  EXPECT_FALSE(player->IsPrepared());

  // A player destroyed while its file is read gets nothing (and nothing crashes).
  player->Prepare();
  world.DestroyImmediate(&player->GetNode());
  world.StepFrames(2, 0.04);
  EXPECT_TRUE(events.empty());
}

TEST_F(DecodedVideoFixture, SeeksClampIntoTheClipAndAWishBeforePreparationIsKept) {
  player->SetClip(ClipAt("intro.mp4"));
  player->SetTime(1.0);  // frame 25, once the file is known
  player->Pause();
  world.Step(0.04);
  // The wish of 1.0 s is turned into frame 25 once the rate of 25 fps is known. There is no
  // "started" event because the player comes up paused.
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"prepared", "frame 25"}));
  EXPECT_TRUE(player->IsPaused());
  EXPECT_TRUE(player->CanSetTime());

  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The value is a frame index or a time in seconds, depending on byFrame.
  struct Seek {
    bool byFrame;
    double value;
    std::int64_t frame;
    double time;
  };
  // 0.5 s times 25 is 12.5, shown as frame 12 while the time stays 0.5. A time of 99 s is held at
  // the length of 2.0 s, yet the frame stops at 49, the last index. Seeking to frame 500 also
  // gives 49, but with that frame's own start time, 49 / 25 = 1.96 s. NaN ends up at zero.
  const Seek seeks[] = {
      {false, 0.5, 12, 0.5}, {false, -3, 0, 0},   {false, 99, 49, 2.0}, {false, nan, 0, 0},
      {true, 30, 30, 1.2},   {true, -4, 0, 0},    {true, 500, 49, 1.96},
  };
  for (const Seek& s : seeks) {
    SCOPED_TRACE(testing::Message() << (s.byFrame ? "frame " : "time ") << s.value);
    if (s.byFrame)
      player->SetFrame(static_cast<std::int64_t>(s.value));
    else
      player->SetTime(s.value);
    EXPECT_EQ(player->Frame(), s.frame);
    EXPECT_NEAR(player->Time(), s.time, 1e-9);
  }
  // Playback goes on from a seek.
  player->SetFrame(10);
  player->Play();
  world.Step(0.04);
  EXPECT_EQ(player->Frame(), 11);
}

TEST_F(DecodedVideoFixture, PlaybackSpeedScalesTheAdvanceAndNeverRunsBackwards) {
  player->SetClip(ClipAt("intro.mp4"));
  player->Play();
  // This step only brings the reply and shows frame 0; the gains below are counted from there.
  world.Step(0.04);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::int64_t frame = player->Frame();
  // Frames gained over two steps of one frame each.
  for (const auto& [speed, gained] :
       std::vector<std::pair<float, std::int64_t>>{{2.0f, 4}, {0.5f, 1}, {-1.0f, 0}, {nan, 0}}) {
    SCOPED_TRACE(speed);
    // Speed 2 over two steps gains four frames and speed 0.5 gains one. A negative or NaN speed
    // holds the picture.
    player->SetPlaybackSpeed(speed);
    world.StepFrames(2, 0.04);
    EXPECT_EQ(player->Frame() - frame, gained);
    frame = player->Frame();
  }
  // NaN was the last speed set, and it reads back as 0.
  EXPECT_EQ(player->PlaybackSpeed(), 0.0f);
}

TEST(VideoPlayer, PixelAspectRatioOfAnUnknownSideIsSquare) {
  World world;
  SetVideoSource(world, nullptr);
  struct Case {
    std::uint32_t numerator;
    std::uint32_t denominator;
    double ratio;
  };
  for (const Case& c : {Case{8, 9, 8.0 / 9.0}, Case{0, 1, 1.0}, Case{1, 0, 1.0}, Case{0, 0, 1.0}}) {
    SCOPED_TRACE(testing::Message() << c.numerator << ":" << c.denominator);
    VideoPlayer* p = MakePlayer(world, 0, 0);
    // ClipAt returns a pointer to a const clip, so its value is copied into a new one that can
    // still be changed.
    auto clip = std::make_shared<VideoClip>(*ClipAt(""));
    clip->frameCount = 10;
    clip->frameRate = 10;
    clip->pixelAspectRatioNumerator = c.numerator;
    clip->pixelAspectRatioDenominator = c.denominator;
    p->SetClip(clip);
    p->Prepare();
    world.Step(0.1);
    ASSERT_TRUE(p->IsPrepared());
    // The two sides are reported as given, zeros included; only the ratio falls back to 1.0 when
    // either side is 0.
    EXPECT_EQ(p->PixelAspectRatioNumerator(), c.numerator);
    EXPECT_EQ(p->PixelAspectRatioDenominator(), c.denominator);
    EXPECT_DOUBLE_EQ(p->PixelAspectRatio(), c.ratio);
  }
}

TEST(VideoPlayer, AudioTracksCanBeSwitchedOffWithinTheControlledCountAndCopiesKeepThat) {
  World world;
  VideoPlayer* p = MakePlayer(world);
  EXPECT_TRUE(p->IsAudioTrackEnabled(0));
  p->EnableAudioTrack(0, false);
  // Track 3 lies outside the controlled count of 1, so the call is logged and the track reads as
  // disabled.
  p->EnableAudioTrack(3, false);
  EXPECT_TRUE(world.GetLog().Contains("not track 3"));
  EXPECT_FALSE(p->IsAudioTrackEnabled(3));
  p->SetControlledAudioTrackCount(2);
  EXPECT_TRUE(p->IsAudioTrackEnabled(1)) << "new tracks start enabled";
  // The copy carries over both the count of 2 and the switched-off track 0.
  auto* copy = world.Instantiate(p->GetNode())->GetComponent<VideoPlayer>();
  EXPECT_FALSE(copy->IsAudioTrackEnabled(0));
  EXPECT_TRUE(copy->IsAudioTrackEnabled(1));
}

}  // namespace
}  // namespace Mirvel::Engine
