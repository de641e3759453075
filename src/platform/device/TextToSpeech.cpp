#include "platform/device/TextToSpeech.h"

#include <utility>

#include "engine/World.h"

namespace Mirvel::Platform::Device {

// The world's scheduler may already be gone: only drop the pending call.
TextToSpeech::~TextToSpeech() { anchor_.Invalidate(); }

TextToSpeech& TextToSpeech::Of(Engine::World& world) {
  TextToSpeech& voice = world.Service<TextToSpeech>();
  voice.world_ = &world;
  return voice;
}

void TextToSpeech::Speak(const std::string& text, Completion done) {
  if (pending_) Finish(SpeechResult::Interrupted);
  if (text.empty()) {
    if (done) done(SpeechResult::Finished);
    return;
  }
  spoken.push_back(text);
  if (secondsPerUtterance <= 0.0 || !world_) {
    if (done) done(SpeechResult::Finished);
    return;
  }
  // A completion that is empty still marks the voice as speaking.
  pending_ = done ? std::move(done) : Completion([](SpeechResult) {});
  timer_ = world_->GetScheduler().After(
      secondsPerUtterance, [this] { Finish(SpeechResult::Finished); }, anchor_.Flag(), Engine::TimeMode::Unscaled);
}

void TextToSpeech::Stop() {
  if (pending_) Finish(SpeechResult::Interrupted);
}

void TextToSpeech::Finish(SpeechResult result) {
  if (world_) world_->GetScheduler().Abort(timer_);
  // Moved out first: the completion may speak again.
  Completion done = std::move(pending_);
  pending_ = nullptr;
  if (done) done(result);
}

}  // namespace Mirvel::Platform::Device
