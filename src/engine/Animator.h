// Animator: the model of a node's animation state machine, as content drives
// it: the state playing (by name), bool parameters, trigger parameters that
// wait until a transition takes them, a speed factor, and stopped playback.
// Nothing is animated; the state is what the content asked for, so tests and
// the transcript can read it back.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <map>
#include <set>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"

namespace Mirvel::Engine {

class Animator : public Component {
 public:
  Animator() = default;
  Animator(const Animator& other)
      : Component(other), speed(other.speed), state_(other.state_), bools_(other.bools_) {}

  float speed = 1.0f;

  // Playing starts the state from its beginning; an empty name is refused.
  void Play(const std::string& stateName);
  void SetBool(const std::string& name, bool value);
  bool GetBool(const std::string& name) const;
  void SetTrigger(const std::string& name);
  // Takes a set trigger (as a transition would): true when it was set.
  bool ConsumeTrigger(const std::string& name);
  bool IsTriggerSet(const std::string& name) const { return triggers_.count(name) != 0; }
  void StopPlayback() { playing_ = false; }

  const std::string& CurrentState() const { return state_; }
  bool IsPlaying() const { return playing_; }

  // Every state played, bool set and trigger fired, as "play NAME",
  // "bool NAME true|false" and "trigger NAME".
  Event<const std::string&> OnChanged;

 private:
  std::string state_;
  bool playing_ = false;
  std::map<std::string, bool> bools_;
  std::set<std::string> triggers_;
};

}  // namespace Mirvel::Engine
