/*
 * Turns text into a mono float clip through espeak-ng's process-wide C interface. A call rejects
 * empty or overlong text first, then takes the lock and holds it through set-up, voice choice and
 * synthesis, because all of these touch the library's single state. The library hands back audio
 * in pieces through a callback, which gathers them in a vector owned by the running call.
 */
#include "platform/speech/EspeakSpeechSynthesizer.h"

#include <espeak-ng/speak_lib.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "engine/AudioClip.h"

namespace Mirvel::Platform::Speech {

namespace {

std::mutex& EngineLock() {
  static std::mutex lock;
  return lock;
}

// Under EngineLock: the library's sample rate once set up, else 0.
int SampleRate(const std::string& dataPath) {
  // -1 means not tried yet. The outcome of the first try is kept, 0 for a failure included, so
  // only the first caller's dataPath counts.
  static int rate = -1;
  if (rate < 0) {
    // DONT_EXIT makes the library return an error when its data is missing, instead of ending the
    // process.
    const int r = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, dataPath.empty() ? nullptr : dataPath.c_str(),
                                    espeakINITIALIZE_DONT_EXIT);
    rate = r > 0 ? r : 0;
  }
  return rate;
}

// Called by the library for each block of samples, and with a null wav at the end. user_data is
// the vector passed to espeak_Synth; returning 0 lets synthesis go on.
int Collect(short* wav, int count, espeak_EVENT* events) {
  if (wav && count > 0 && events && events->user_data) {
    auto* samples = static_cast<std::vector<short>*>(events->user_data);
    samples->insert(samples->end(), wav, wav + count);
  }
  return 0;
}

// The voice for a language code: its own, then its base ("de" of "de-AT"),
// then English.
std::string SelectVoice(const std::string& language) {
  std::vector<std::string> tries;
  if (!language.empty()) tries.push_back(language);
  if (const auto dash = language.find_first_of("-_"); dash != std::string::npos) tries.push_back(language.substr(0, dash));
  tries.push_back("en");
  for (const std::string& code : tries) {
    espeak_VOICE wanted;
    // Zeroed fields leave name, gender and age open, so the language alone decides the match.
    std::memset(&wanted, 0, sizeof wanted);
    wanted.languages = code.c_str();
    if (espeak_SetVoiceByProperties(&wanted) == EE_OK) return code;
  }
  return {};
}

}  // namespace

SynthesizedSpeech EspeakSpeechSynthesizer::Synthesize(const std::string& text, const std::string& language) {
  SynthesizedSpeech out;
  if (text.empty()) {
    out.result = SynthesisResult::EmptyText;
    return out;
  }
  // Leaves the result at its default, Failed.
  if (text.size() > kMaxTextBytes) return out;
  std::lock_guard<std::mutex> hold(EngineLock());
  const int rate = SampleRate(dataPath_);
  if (rate == 0) {
    out.result = SynthesisResult::EngineUnavailable;
    return out;
  }
  espeak_SetSynthCallback(Collect);
  out.voice = SelectVoice(language);
  if (out.voice.empty()) {
    out.result = SynthesisResult::EngineUnavailable;
    return out;
  }
  std::vector<short> samples;
  // The size counts the terminating zero. The address of the local vector may be passed because
  // synchronous mode delivers the samples before this function returns.
  const espeak_ERROR said = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                                         &samples);
  if (said != EE_OK || espeak_Synchronize() != EE_OK || samples.empty()) return out;
  std::vector<float> pcm(samples.size());
  // Scales 16-bit samples to -1 up to just under 1: -32768 becomes -1, 16384 becomes 0.5.
  for (std::size_t i = 0; i < samples.size(); ++i) pcm[i] = static_cast<float>(samples[i]) / 32768.0f;
  out.clip = std::make_shared<Engine::AudioClip>("speech", 1, rate, std::move(pcm));
  out.result = SynthesisResult::Ok;
  return out;
}

}  // namespace Mirvel::Platform::Speech
