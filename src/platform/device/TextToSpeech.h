// TextToSpeech: the device's voice, which reads a text aloud (used for the
// accessibility mode). ITextToSpeech is what the app calls; TextToSpeech is
// this platform's simulated voice, which records every text it was given
// (`spoken`, for tests and the host's transcript) and takes
// `secondsPerUtterance` of world time to say one (0: it is said at once).
//
// Speak cuts off whatever is still being said, like the phone voices do: the
// earlier completion reports Interrupted. Each completion runs exactly once,
// on the main thread: at once for an instant voice (inside Speak), else from
// the world's scheduler. Completions still pending when the world goes away
// are dropped, never run during teardown.
//
// One per world (TextToSpeech::Of(world)), alive as long as the world.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Device {

enum class SpeechResult { Finished, Interrupted };

class ITextToSpeech {
 public:
  using Completion = std::function<void(SpeechResult)>;
  virtual ~ITextToSpeech() = default;
  // An empty text is not spoken; its completion reports Finished at once.
  virtual void Speak(const std::string& text, Completion done = {}) = 0;
  // Cuts off the text being said (its completion reports Interrupted).
  virtual void Stop() = 0;
  virtual bool IsSpeaking() const = 0;
};

class TextToSpeech : public ITextToSpeech {
 public:
  TextToSpeech() = default;
  ~TextToSpeech() override;
  TextToSpeech(const TextToSpeech&) = delete;
  TextToSpeech& operator=(const TextToSpeech&) = delete;

  static TextToSpeech& Of(Engine::World& world);

  // World seconds one text takes to say; 0 or less: instant.
  double secondsPerUtterance = 0.0;
  // Every text given to Speak, in order (interrupted ones included).
  std::vector<std::string> spoken;

  void Speak(const std::string& text, Completion done = {}) override;
  void Stop() override;
  bool IsSpeaking() const override { return static_cast<bool>(pending_); }

 private:
  void Finish(SpeechResult result);

  Engine::World* world_ = nullptr;
  Completion pending_;
  Engine::ScheduleHandle timer_;
  Engine::WeakAnchor anchor_;
};

}  // namespace Mirvel::Platform::Device
