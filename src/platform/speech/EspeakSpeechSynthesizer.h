// EspeakSpeechSynthesizer: speech from the espeak-ng library. The library
// keeps one voice and one output for the whole process, so every instance
// shares one lock around it; it is set up on the first call (with
// `dataPath`, or the library's installed data when empty) and stays set up
// for the process. Texts longer than kMaxTextBytes are refused (Failed).
// Thread rules: any thread; calls are serialised.
#pragma once

#include <string>

#include "platform/speech/ISpeechSynthesizer.h"

namespace Mirvel::Platform::Speech {

class EspeakSpeechSynthesizer : public ISpeechSynthesizer {
 public:
  static constexpr std::size_t kMaxTextBytes = 4000;

  explicit EspeakSpeechSynthesizer(std::string dataPath = {}) : dataPath_(std::move(dataPath)) {}
  SynthesizedSpeech Synthesize(const std::string& text, const std::string& language) override;

 private:
  std::string dataPath_;
};

}  // namespace Mirvel::Platform::Speech
