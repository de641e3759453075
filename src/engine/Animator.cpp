/*
 * Stores what content asks of the animation; each accepted request is stored before OnChanged is
 * raised, so a listener already reads the new state.
 */
#include "engine/Animator.h"

namespace Mirvel::Engine {

void Animator::Play(const std::string& stateName) {
  if (stateName.empty()) return;
  state_ = stateName;
  playing_ = true;
  OnChanged.Raise("play " + stateName);
}

void Animator::SetBool(const std::string& name, bool value) {
  if (name.empty()) return;
  bools_[name] = value;
  OnChanged.Raise("bool " + name + (value ? " true" : " false"));
}

bool Animator::GetBool(const std::string& name) const {
  // A lookup with find adds no entry; a bool never set reads as false.
  auto it = bools_.find(name);
  return it != bools_.end() && it->second;
}

void Animator::SetTrigger(const std::string& name) {
  if (name.empty()) return;
  // Setting a waiting trigger again still leaves one to consume.
  triggers_.insert(name);
  OnChanged.Raise("trigger " + name);
}

bool Animator::ConsumeTrigger(const std::string& name) { return triggers_.erase(name) != 0; }

}  // namespace Mirvel::Engine
