/*
 * Checks how an audio clip derives its length from raw samples and how an audio source plays,
 * pauses, seeks and stops. No sound is needed: a test gives the source a clip, calls a playback
 * method, steps the world by hand and reads the position back. The position advances while the
 * world steps, so each expected value is the sum of the steps taken while playing. The fixture
 * supplies a fresh world and one source for each test, while the clip tests need neither.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/AudioClip.h"
#include "engine/AudioSource.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

// Mono at 1000 Hz, so seconds and samples read off one another.
std::shared_ptr<const AudioClip> Clip(double seconds, const char* name = "clip") {
  // Clip(2.0) holds 2000 zero samples. Clip(0.0) holds none and serves as the empty clip that Play
  // refuses.
  return std::make_shared<AudioClip>(name, 1, 1000, std::vector<float>(static_cast<std::size_t>(seconds * 1000)));
}

struct AudioSourceFixture : ::testing::Test {
  // Has to be declared before source, whose initialiser creates a node in this world; members are
  // initialised in the order of declaration.
  World world;
  AudioSource* source = MakeSource();

  AudioSource* MakeSource() {
    auto* s = world.CreateNode("speaker")->AddComponent<AudioSource>();
    // Otherwise a source with a clip could start by itself in its first update and disturb the
    // positions a test counts.
    s->playOnAwake = false;
    return s;
  }
};

// A sample here is one frame across all channels: 16 values in 2 channels are 8 samples, and at 4
// Hz they last 2.0 seconds. A frequency or channel count of 0 gives an empty clip of length 0.
TEST(AudioClip, ShapeFollowsChannelsAndFrequencyWithoutDividingByZero) {
  struct Case {
    const char* name;
    int channels;
    int frequency;
    std::size_t values;
    std::int64_t samples;
    double length;
  };
  const Case cases[] = {
      {"stereo", 2, 4, 16, 8, 2.0},
      {"a last half frame is dropped", 2, 4, 17, 8, 2.0},
      {"no samples", 1, 44100, 0, 0, 0.0},
      {"frequency 0", 1, 0, 10, 0, 0.0},
      {"no channels", 0, 8000, 10, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioClip clip(c.name, c.channels, c.frequency, std::vector<float>(c.values, 0.5f));
    EXPECT_EQ(clip.Samples(), c.samples);
    EXPECT_DOUBLE_EQ(clip.Length(), c.length);
    // The stored data is cut to whole frames, so 17 values in stereo keep 16.
    EXPECT_EQ(clip.Data().size(), static_cast<std::size_t>(c.samples * std::max(0, clip.Channels())));
  }
  // Shaped like the platform decoder's result.
  struct Decoded {
    int channels = 2;
    int frequency = 48000;
    std::int64_t samples = 3;
    std::vector<float> interleaved = {0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f};
  };
  // Takes a type local to this test, so the function depends on the member names and not on a
  // particular decoder class.
  AudioClip decoded = AudioClip::FromDecoded("voice", Decoded{});
  EXPECT_EQ(decoded.Name(), "voice");
  EXPECT_EQ(decoded.Samples(), 3);
  EXPECT_FLOAT_EQ(decoded.Data()[5], -0.3f);
}

TEST_F(AudioSourceFixture, PositionFollowsTheUnscaledClockWhilePlayingAndHoldsWhilePaused) {
  source->SetClip(Clip(2.0));
  // Time that passes before Play must not count towards the position.
  world.Step(0.1);
  source->Play();
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_EQ(source->Time(), 0.0);
  world.StepFrames(5, 0.1);
  EXPECT_NEAR(source->Time(), 0.5, 1e-12);
  EXPECT_EQ(source->TimeSamples(), 500);
  // The game's time scale does not hold sound.
  world.GetClock().SetTimeScale(0);
  world.Step(0.25);
  EXPECT_EQ(source->TimeSamples(), 750);
  world.GetClock().SetTimeScale(1);

  source->Pause();
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_TRUE(source->IsPaused());
  world.StepFrames(3, 0.1);
  EXPECT_EQ(source->TimeSamples(), 750);
  source->UnPause();
  world.Step(0.05);
  // Resumes from the held 750 and adds the 50 samples of this step; the 0.3 seconds spent paused
  // are not made up.
  EXPECT_EQ(source->TimeSamples(), 800);
  source->Play();  // already playing: no restart
  world.Step(0.1);
  EXPECT_EQ(source->TimeSamples(), 900);

  source->Stop();
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_FALSE(source->IsPaused());
  EXPECT_EQ(source->Time(), 0.0);
}

TEST_F(AudioSourceFixture, TheClipEndStopsAndRewindsOrWrapsWhenLooping) {
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop);
    source->SetClip(Clip(1.0, loop ? "looped" : "once"));
    source->SetLoop(loop);
    source->Play();
    // Ten additions of 0.1 fall just short of 1.0 in floating point, yet the clip has to count as
    // finished. Without some tolerance the position would still sit at the very end here and not
    // at 0.
    world.RunFor(0.95, 0.1);  // ten steps summing a hair under 1 s
    EXPECT_EQ(source->IsPlaying(), loop);
    EXPECT_EQ(source->TimeSamples(), 0);
    world.Step(0.25);
    // The looping clip has wrapped and plays on for 250 samples, while the finished one stays
    // rewound.
    EXPECT_EQ(source->TimeSamples(), loop ? 250 : 0);
    if (!loop) {
      source->Play();  // a finished clip starts over
      world.Step(0.5);
      EXPECT_EQ(source->TimeSamples(), 500);
    }
    source->Stop();
  }
}

TEST_F(AudioSourceFixture, SeeksClampIntoTheClipAndPlaybackGoesOnFromThere) {
  source->SetClip(Clip(3.0));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Seeks are held between 0 and the clip's length, and the length itself is allowed. NaN needs
  // its own handling because every ordered comparison with it is false, so a plain range check
  // could let it through.
  for (const auto& [given, kept] : std::vector<std::pair<double, double>>{
           {1.25, 1.25}, {-2.0, 0.0}, {9.0, 3.0}, {nan, 0.0}}) {
    source->SetTime(given);
    EXPECT_DOUBLE_EQ(source->Time(), kept) << given;
  }
  for (const auto& [given, kept] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {1500, 1500}, {-1, 0}, {4000, 3000}}) {
    source->SetTimeSamples(given);
    EXPECT_EQ(source->TimeSamples(), kept) << given;
  }
  // A position set while stopped is where Play starts.
  source->SetTime(1.0);
  source->Play();
  world.Step(0.5);
  EXPECT_EQ(source->TimeSamples(), 1500);
  source->SetTime(2.5);
  world.Step(0.25);
  EXPECT_EQ(source->TimeSamples(), 2750);
  // A seek to the end plays out at once; Play after that starts over.
  source->SetTime(3.0);
  world.Step(0.01);
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_EQ(source->Time(), 0.0);
}

TEST_F(AudioSourceFixture, PlayIsRefusedWithoutAPlayableClipOrWhileDisabled) {
  struct Case {
    const char* name;
    std::shared_ptr<const AudioClip> clip;
    bool disable;
    const char* logged;
  };
  const Case cases[] = {
      {"no clip", nullptr, false, "has no clip to play"},
      {"no samples", Clip(0.0, "silence"), false, "empty clip \"silence\""},
      {"frequency 0", std::make_shared<AudioClip>("broken", 1, 0, std::vector<float>(100)), false,
       "empty clip \"broken\""},
      {"disabled", Clip(1.0), true, "while disabled or inactive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.GetLog().Clear();
    // A new source per case, so that no clip or disabled state carries over from the row before.
    AudioSource* s = MakeSource();
    s->SetClip(c.clip);
    s->SetEnabled(!c.disable);
    s->Play();
    s->PlayOneShot(c.clip);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_TRUE(world.GetLog().Contains(c.logged));
    s->SetTime(0.5);
    // Seeking works even where playing is refused: the disabled source with a good clip keeps 500,
    // while a missing or empty clip leaves nothing but 0.
    EXPECT_EQ(s->TimeSamples(), c.clip && !c.clip->IsEmpty() ? 500 : 0);
  }
}

TEST_F(AudioSourceFixture, DisablingStopsAndPlayOnAwakeStartsInTheFirstUpdateAfterEnabling) {
  source->SetClip(Clip(2.0));
  source->Play();
  world.Step(0.5);
  source->GetNode().SetActive(false);
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_EQ(source->Time(), 0.0);

  for (bool awake : {false, true}) {
    SCOPED_TRACE(awake);
    source->playOnAwake = awake;
    source->GetNode().SetActive(true);
    // Activating the node does not start the sound at once. The start comes in the next update, so
    // code that reads IsPlaying right after enabling still sees false.
    EXPECT_FALSE(source->IsPlaying());
    world.Step(0.1);
    EXPECT_EQ(source->IsPlaying(), awake);
    source->GetNode().SetActive(false);
  }
}

TEST_F(AudioSourceFixture, OneShotsSoundOverTheClipWithoutMovingIt) {
  source->SetClip(Clip(5.0));
  // The clip is idle here, so IsPlaying is true because of the one-shot alone.
  source->PlayOneShot(Clip(0.5, "click"), 0.5f);
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_EQ(source->OneShotCount(), 1);
  EXPECT_EQ(source->Time(), 0.0) << "the clip itself was not started";
  world.Step(0.3);
  source->Pause();  // holds the one-shot too
  world.Step(1.0);
  EXPECT_EQ(source->OneShotCount(), 1);
  source->UnPause();
  // The one-shot has now played 0.3 + 0.3 seconds of its 0.5 and is gone. The 1.0 second spent
  // paused did not count, or it would have ended before UnPause.
  world.Step(0.3);
  EXPECT_EQ(source->OneShotCount(), 0);
  EXPECT_FALSE(source->IsPlaying());

  source->Play();
  source->PlayOneShot(Clip(1.0, "chime"));
  world.Step(0.2);
  source->Stop();
  EXPECT_EQ(source->OneShotCount(), 0);
  EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioSourceFixture, AnotherClipStopsAndRewindsButTheSameClipChangesNothing) {
  auto clip = Clip(2.0);
  source->SetClip(clip);
  source->Play();
  world.Step(0.5);
  source->SetClip(clip);
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_EQ(source->TimeSamples(), 500);
  // Same length and format but another object, so it is the clip's identity that decides whether
  // playback is reset.
  source->SetClip(Clip(2.0, "other"));
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_EQ(source->Time(), 0.0);
}

TEST_F(AudioSourceFixture, ACopyTakesTheSettingsButNotThePlayback) {
  auto clip = Clip(2.0);
  source->SetClip(clip);
  source->SetLoop(true);
  source->SetVolume(0.25f);
  source->mute = true;
  source->Play();
  world.Step(0.5);
  // The copy is made halfway through playback, so the idle state checked below is a real
  // difference from its source.
  Node* copy = world.Instantiate(source->GetNode());
  auto* c = copy->GetComponent<AudioSource>();
  EXPECT_EQ(c->Clip(), clip);
  EXPECT_TRUE(c->Loop());
  EXPECT_FLOAT_EQ(c->Volume(), 0.25f);
  EXPECT_TRUE(c->mute);
  EXPECT_FALSE(c->IsPlaying());
  EXPECT_EQ(c->Time(), 0.0);
}

}  // namespace
}  // namespace Mirvel::Engine
