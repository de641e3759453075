// The simulated voice: what it was given, instant and timed speaking, and
// each completion exactly once (finished, or interrupted by the next text).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/World.h"
#include "platform/device/TextToSpeech.h"

namespace Mirvel::Testing {
namespace {

using Platform::Device::SpeechResult;
using Platform::Device::TextToSpeech;

std::string Name(SpeechResult r) { return r == SpeechResult::Finished ? "finished" : "interrupted"; }

// The duration is left at its default here, and with it the completion has already run when Speak
// returns.
TEST(TextToSpeech, InstantVoiceRecordsAndCompletesBeforeSpeakReturns) {
  Engine::World world;
  TextToSpeech& voice = TextToSpeech::Of(world);
  std::vector<std::string> results;
  voice.Speak("Station 3", [&](SpeechResult r) { results.push_back(Name(r)); });
  EXPECT_EQ(results, std::vector<std::string>{"finished"});
  EXPECT_FALSE(voice.IsSpeaking());
  voice.Speak("", [&](SpeechResult r) { results.push_back(Name(r)); });
  EXPECT_EQ(voice.spoken, std::vector<std::string>{"Station 3"}) << "an empty text is not spoken";
  // The empty text is left out of `spoken`, yet its completion still runs, so a caller that waits
  // for it can go on.
  EXPECT_EQ(results.size(), 2u);
}

TEST(TextToSpeech, TimedVoiceFinishesOnTheWorldClockAndANewTextInterruptsTheOld) {
  Engine::World world;
  TextToSpeech& voice = TextToSpeech::Of(world);
  voice.secondsPerUtterance = 1.0;
  std::vector<std::string> results;
  voice.Speak("first", [&](SpeechResult r) { results.push_back("first " + Name(r)); });
  world.RunFor(0.5);
  EXPECT_TRUE(voice.IsSpeaking());
  EXPECT_TRUE(results.empty());
  voice.Speak("second", [&](SpeechResult r) { results.push_back("second " + Name(r)); });
  // The old text's completion runs inside the Speak call that replaces it, before any world time
  // passes.
  EXPECT_EQ(results, std::vector<std::string>{"first interrupted"});
  // The second text began at 0.5 s, so the clock now stands at 1.4 s. That is past 1.0 s, when the
  // first would have ended, and its old timer must not finish the second. The next run reaches 1.6
  // s, past the due time of 1.5 s.
  world.RunFor(0.9);
  EXPECT_EQ(results.size(), 1u) << "the second text has its own full second";
  world.RunFor(0.2);
  EXPECT_EQ(results, (std::vector<std::string>{"first interrupted", "second finished"}));
  EXPECT_FALSE(voice.IsSpeaking());
  world.RunFor(2.0);
  EXPECT_EQ(results.size(), 2u) << "each completion runs once";

  voice.Speak("third", [&](SpeechResult r) { results.push_back("third " + Name(r)); });
  voice.Stop();
  // The second Stop finds nothing speaking and must not report "third" again. The run after it
  // would show a timer that outlived the Stop.
  voice.Stop();
  world.RunFor(2.0);
  EXPECT_EQ(results.back(), "third interrupted");
  EXPECT_EQ(results.size(), 3u);
  EXPECT_EQ(voice.spoken, (std::vector<std::string>{"first", "second", "third"}));
}

TEST(TextToSpeech, EachWorldHasItsOwnVoice) {
  Engine::World guide;
  Engine::World guest;
  // The completion may be left out.
  TextToSpeech::Of(guide).Speak("hello");
  EXPECT_TRUE(TextToSpeech::Of(guest).spoken.empty());
  EXPECT_EQ(&TextToSpeech::Of(guide), &TextToSpeech::Of(guide));
}

}  // namespace
}  // namespace Mirvel::Testing
