/*
 * Runs one utterance at a time through synthesis on the worker pool, playback on an audio source
 * and a timer as long as the clip. The stored completion doubles as the speaking flag, and each
 * way an accepted utterance ends, short of destruction, goes through Finish. A generation number
 * ties a reply to the request that asked for it, so a late reply cannot play over a newer text.
 */
#include "platform/speech/SpeechVoice.h"

#include <utility>

#include "engine/AudioClip.h"
#include "engine/AudioSource.h"
#include "engine/World.h"

namespace Mirvel::Platform::Speech {

SpeechVoice::SpeechVoice(Engine::World& world, std::shared_ptr<ISpeechSynthesizer> synthesizer)
    : world_(world), synthesizer_(std::move(synthesizer)) {}

// Replies still on their way find the anchor gone and are dropped.
SpeechVoice::~SpeechVoice() { anchor_.Invalidate(); }

void SpeechVoice::Speak(const std::string& text, Completion done) {
  if (pending_) Finish(Device::SpeechResult::Interrupted);
  if (text.empty() || !synthesizer_) {
    if (done) done(Device::SpeechResult::Finished);
    return;
  }
  spoken.push_back(text);
  // A caller without a completion gets one that does nothing, since an empty pending_ would read
  // as not speaking.
  pending_ = done ? std::move(done) : Completion([](Device::SpeechResult) {});
  const std::uint64_t generation = ++generation_;
  const std::string voice = !speechLocale_.empty() ? speechLocale_ : language ? language() : std::string("en");
  // The job captures the synthesizer and copies of the strings, not this object, so nothing of
  // ours is touched on the worker.
  world_.PostWork([synthesizer = synthesizer_, text, voice] { return synthesizer->Synthesize(text, voice); },
                  [this, generation](SynthesizedSpeech speech) { OnSynthesized(generation, std::move(speech)); },
                  anchor_.Flag());
}

void SpeechVoice::OnSynthesized(std::uint64_t generation, SynthesizedSpeech speech) {
  if (generation != generation_ || !pending_) return;  // cut off meanwhile
  if (speech.result != SynthesisResult::Ok || !speech.clip) {
    // Listeners learn the reason here; the completion only hears Finished.
    OnSynthesisFailed.Raise(speech.result);
    Finish(Device::SpeechResult::Finished);
    return;
  }
  if (Engine::AudioSource* source = output.Get()) {
    source->Stop();
    source->SetClip(speech.clip);
    source->Play();
  }
  OnClipPlaying.Raise(speech.clip, speech.voice);
  // The end is taken from the clip's length rather than from the source, so the completion comes
  // even without an output.
  timer_ = world_.GetScheduler().After(
      speech.clip->Length(), [this] { Finish(Device::SpeechResult::Finished); }, anchor_.Flag());
}

void SpeechVoice::Stop() {
  if (!pending_) return;
  if (Engine::AudioSource* source = output.Get()) source->Stop();
  Finish(Device::SpeechResult::Interrupted);
}

void SpeechVoice::Finish(Device::SpeechResult result) {
  world_.GetScheduler().Abort(timer_);
  // Makes a synthesis still under way stale, so OnSynthesized drops its reply.
  ++generation_;
  // pending_ is emptied before the call, so IsSpeaking is already false inside the completion.
  Completion done = std::move(pending_);
  pending_ = nullptr;
  if (done) done(result);
}

}  // namespace Mirvel::Platform::Speech
