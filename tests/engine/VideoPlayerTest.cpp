#include <gtest/gtest.h>

#include <vector>

#include "engine/AudioSource.h"
#include "engine/Node.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

constexpr double kFrame = 1.0 / 30.0;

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
  world.GetClock().SetTimeScale(2);
  world.Step(kFrame);
  EXPECT_EQ(p->Frame(), 6);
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
    EXPECT_EQ(p->Frame(), looping ? 0 : 9);
    world.Step(0.25);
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
    n->SetActive(false);
    if (blocker == Blocker::Before) n->AddComponent<AutoStartBlocker>();
    auto* p = n->AddComponent<VideoPlayer>();
    p->frameCount = 30;
    p->frameRate = 30;
    if (blocker == Blocker::After) n->AddComponent<AutoStartBlocker>();
    n->SetActive(true);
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
  p->Play();
  EXPECT_FALSE(p->IsPlaying());
  EXPECT_TRUE(world.GetLog().Contains("cannot play while disabled or inactive"));
  p->GetNode().SetActive(true);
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

  p->SetTargetAudioSource(1, source);
  EXPECT_TRUE(world.GetLog().Contains("not track 1"));
  EXPECT_EQ(p->GetTargetAudioSource(1), nullptr);
  p->SetControlledAudioTrackCount(2);
  p->SetTargetAudioSource(1, source);
  EXPECT_EQ(p->GetTargetAudioSource(1), source);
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
  auto* inside = world.CreateNode("speaker", templ)->AddComponent<AudioSource>();
  auto* p = world.CreateNode("screen", templ)->AddComponent<VideoPlayer>();
  p->audioOutputMode = VideoAudioOutputMode::AudioSource;
  p->SetControlledAudioTrackCount(2);
  p->SetTargetAudioSource(0, inside);
  p->SetTargetAudioSource(1, outside);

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
  for (const auto& [given, kept] : std::vector<std::pair<float, float>>{{0.5f, 0.5f}, {2.0f, 1.0f}, {-1.0f, 0.0f}}) {
    source->SetVolume(given);
    EXPECT_FLOAT_EQ(source->Volume(), kept) << given;
  }
}

}  // namespace
}  // namespace Mirvel::Engine
