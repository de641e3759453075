// espeak-ng speaking into clips (real synthesis on real threads: waits are
// bounded and on the condition), and the voice's play-and-complete rules.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "engine/AudioClip.h"
#include "engine/AudioSource.h"
#include "engine/World.h"
#include "platform/speech/EspeakSpeechSynthesizer.h"
#include "platform/speech/SpeechVoice.h"

namespace Mirvel::Platform::Speech {
namespace {

TEST(EspeakSpeechSynthesizer, SpeaksAShortTextIntoAClipOfPlausibleLength) {
  EspeakSpeechSynthesizer espeak;
  const SynthesizedSpeech speech = espeak.Synthesize("Welcome to the station", "en");
  ASSERT_EQ(speech.result, SynthesisResult::Ok);
  ASSERT_TRUE(speech.clip);
  EXPECT_EQ(speech.clip->Channels(), 1);
  EXPECT_GT(speech.clip->Frequency(), 8000);
  // Four words at speaking pace: about one to three seconds.
  EXPECT_GT(speech.clip->Length(), 0.7);
  EXPECT_LT(speech.clip->Length(), 4.0);
  float peak = 0.0f;
  // Samples swing to both sides of zero, so the peak is taken from their absolute values.
  for (float s : speech.clip->Data()) peak = std::max(peak, std::abs(s));
  EXPECT_GT(peak, 0.05f) << "not silence";
}

TEST(EspeakSpeechSynthesizer, ChoosesTheVoiceByLanguageAndFallsBackToEnglish) {
  EspeakSpeechSynthesizer espeak;
  // The voice field tells which voice was chosen: a regional one is kept as asked, an unknown
  // language gives "en".
  EXPECT_EQ(espeak.Synthesize("Guten Tag", "de-AT").voice, "de-AT");
  EXPECT_EQ(espeak.Synthesize("Hello", "xx").voice, "en");
  EXPECT_EQ(espeak.Synthesize("", "en").result, SynthesisResult::EmptyText);
  // One byte over the limit is refused as a failure, not cut short.
  EXPECT_EQ(espeak.Synthesize(std::string(EspeakSpeechSynthesizer::kMaxTextBytes + 1, 'a'), "en").result,
            SynthesisResult::Failed);
}

// Blocks synthesis until released, so tests decide when it finishes.
class GatedSynthesizer : public ISpeechSynthesizer {
 public:
  // Called on the voice's worker thread. The wait gives up the lock while it sleeps, so Release
  // can take it; once the gate is open, later calls pass straight through.
  SynthesizedSpeech Synthesize(const std::string& text, const std::string& language) override {
    std::unique_lock<std::mutex> hold(lock);
    // Noted before the wait, so a call that is still held back is already listed.
    languages.push_back(language);
    released.wait(hold, [this] { return open; });
    SynthesizedSpeech s;
    s.result = SynthesisResult::Ok;
    s.voice = language;
    // The text becomes the clip's name, by which the tests tell whose clip is playing. 500 samples
    // at 1000 per second last 0.5 seconds.
    s.clip = std::make_shared<Engine::AudioClip>(text, 1, 1000, std::vector<float>(500, 0.1f));  // 0.5 s
    return s;
  }
  // The flag changes under the lock, so a waiter cannot miss the wake-up between testing it and
  // going to sleep.
  void Release() {
    std::lock_guard<std::mutex> hold(lock);
    open = true;
    released.notify_all();
  }
  // Guards open and languages, which the worker and the test thread share.
  std::mutex lock;
  std::condition_variable released;
  bool open = false;
  std::vector<std::string> languages;
};

TEST(SpeechVoice, SynthesisesOffTheMainThreadPlaysTheClipAndCompletesWhenItEnds) {
  Engine::World world;
  Engine::World::Scope scope(world);
  auto gate = std::make_shared<GatedSynthesizer>();
  SpeechVoice voice(world, gate);
  voice.language = [] { return std::string("de"); };
  auto* source = world.CreateNode("speaker")->AddComponent<Engine::AudioSource>();
  voice.output = source->Weak<Engine::AudioSource>();
  std::vector<Device::SpeechResult> results;
  // The gate is still closed, so this call can return only because synthesis runs on another
  // thread.
  voice.Speak("Hallo", [&](Device::SpeechResult r) { results.push_back(r); });
  world.StepFrames(3, 1.0 / 60);  // the main thread goes on while synthesis waits
  EXPECT_TRUE(voice.IsSpeaking());
  EXPECT_FALSE(source->IsPlaying());
  gate->Release();
  // The clip arrives from a real thread, so the world is pumped until playback starts, for at most
  // 10 seconds.
  ASSERT_TRUE(world.PumpUntil([&] { return source->IsPlaying(); }, 10.0));
  EXPECT_EQ(gate->languages, std::vector<std::string>{"de"});
  EXPECT_EQ(source->Clip()->Name(), "Hallo");
  // 0.6 seconds outlasts the 0.5 second clip, so the end must have been reported, and exactly
  // once.
  world.RunFor(0.6, 1.0 / 60);
  EXPECT_EQ(results, std::vector<Device::SpeechResult>{Device::SpeechResult::Finished});
}

TEST(SpeechVoice, ANewTextCutsOffTheLastAndItsLateClipIsDropped) {
  Engine::World world;
  Engine::World::Scope scope(world);
  auto gate = std::make_shared<GatedSynthesizer>();
  SpeechVoice voice(world, gate);
  auto* source = world.CreateNode("speaker")->AddComponent<Engine::AudioSource>();
  voice.output = source->Weak<Engine::AudioSource>();
  std::vector<std::string> said;
  // Any result other than Finished is written down as cut.
  voice.Speak("one", [&](Device::SpeechResult r) { said.push_back(r == Device::SpeechResult::Finished ? "one done" : "one cut"); });
  voice.Speak("two", [&](Device::SpeechResult r) { said.push_back(r == Device::SpeechResult::Finished ? "two done" : "two cut"); });
  // The first text is reported as cut within the second Speak call, before any synthesis has been
  // let through.
  EXPECT_EQ(said, std::vector<std::string>{"one cut"});
  gate->Release();
  // Two entries in all: the cut from before and the end of "two". A late clip for "one" must not
  // add another.
  ASSERT_TRUE(world.PumpUntil([&] { return said.size() == 2; }, 10.0));
  EXPECT_EQ(said.back(), "two done");
  // The source still holds the clip of the second text, so the first one's did not replace it.
  EXPECT_EQ(source->Clip()->Name(), "two");
}

}  // namespace
}  // namespace Mirvel::Platform::Speech
