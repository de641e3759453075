// SpeechVoice: the device's voice for tap-to-speak (an ITextToSpeech). Each
// text is synthesised on the worker pool by its ISpeechSynthesizer (espeak-ng
// by default), in the voice of the locale chosen with SetSpeechLocale, or,
// while none is chosen, of `language()` at the time of the call, and the
// resulting clip is played on `output`, the engine's audio source; the
// completion runs once the clip has played (virtual time), or at once when
// synthesis fails. A new text, or Stop, cuts off the one being said (its
// completion reports Interrupted; a synthesis still running is dropped).
//
// Owner: the app (one per world). The main thread never waits for the
// synthesiser. Thread rules: main thread only, except the synthesiser.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "platform/device/TextToSpeech.h"
#include "platform/speech/ISpeechSynthesizer.h"

namespace Mirvel::Engine {
class AudioClip;
class AudioSource;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::Platform::Speech {

class SpeechVoice : public Device::ITextToSpeech {
 public:
  SpeechVoice(Engine::World& world, std::shared_ptr<ISpeechSynthesizer> synthesizer);
  ~SpeechVoice() override;
  SpeechVoice(const SpeechVoice&) = delete;
  SpeechVoice& operator=(const SpeechVoice&) = delete;

  std::function<std::string()> language;
  Engine::WeakPtr<Engine::AudioSource> output;
  // Every text given to Speak, in order.
  std::vector<std::string> spoken;
  // Raised when a clip starts playing, with the voice that spoke it.
  Engine::Event<const std::shared_ptr<const Engine::AudioClip>&, const std::string&> OnClipPlaying;
  Engine::Event<SynthesisResult> OnSynthesisFailed;

  // A locale such as "de-DE"; empty goes back to following `language()`.
  void SetSpeechLocale(std::string locale) { speechLocale_ = std::move(locale); }
  const std::string& SpeechLocale() const { return speechLocale_; }

  void Speak(const std::string& text, Completion done = {}) override;
  void Stop() override;
  bool IsSpeaking() const override { return static_cast<bool>(pending_); }

 private:
  void Finish(Device::SpeechResult result);
  void OnSynthesized(std::uint64_t generation, SynthesizedSpeech speech);

  Engine::World& world_;
  std::shared_ptr<ISpeechSynthesizer> synthesizer_;
  std::string speechLocale_;
  Completion pending_;
  std::uint64_t generation_ = 0;
  Engine::ScheduleHandle timer_;
  Engine::WeakAnchor anchor_;
};

}  // namespace Mirvel::Platform::Speech
