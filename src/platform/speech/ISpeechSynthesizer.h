// ISpeechSynthesizer: turns a text into speech samples in a language's
// voice. Synthesize blocks until the text is spoken into a clip, so it runs
// on the worker pool (SpeechVoice does that); implementations are safe to
// call from any thread. EspeakSpeechSynthesizer is the default (espeak-ng);
// tests may give SpeechVoice any other.
#pragma once

#include <memory>
#include <string>

namespace Mirvel::Engine {
class AudioClip;
}

namespace Mirvel::Platform::Speech {

enum class SynthesisResult { Ok, EmptyText, EngineUnavailable, Failed };

struct SynthesizedSpeech {
  SynthesisResult result = SynthesisResult::Failed;
  std::shared_ptr<const Engine::AudioClip> clip;  // mono; set with Ok
  std::string voice;                              // the voice that spoke
};

class ISpeechSynthesizer {
 public:
  virtual ~ISpeechSynthesizer() = default;
  // `language`: a code such as "de" or "en-GB"; an unknown one falls back
  // to English.
  virtual SynthesizedSpeech Synthesize(const std::string& text, const std::string& language) = 0;
};

}  // namespace Mirvel::Platform::Speech
