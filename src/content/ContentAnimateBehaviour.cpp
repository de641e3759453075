/*
 * Passes named animation requests on to an animator held by weak handle. Requests by name, by
 * index and through the enter and exit shortcuts all meet in the two-argument PlayAnimation, where
 * animationParameterType decides what the name stands for.
 */
#include "content/ContentAnimateBehaviour.h"

#include "engine/Animator.h"
#include "engine/CloneMap.h"
#include "engine/Log.h"
#include "engine/Node.h"

namespace Mirvel::Content {

ContentAnimateBehaviour::ContentAnimateBehaviour(const ContentAnimateBehaviour& other)
    : Engine::Component(other),
      animator(other.animator),
      animationParameterType(other.animationParameterType),
      animationEnterName(other.animationEnterName),
      animationExitName(other.animationExitName),
      animationEnterBool(other.animationEnterBool),
      animationNameList(other.animationNameList) {}

// The copy constructor took over the source's handle, so it is mapped here to the clone's own
// animator.
void ContentAnimateBehaviour::OnCloned(const Engine::CloneMap& map) { animator = map.Map(animator); }

Engine::Animator* ContentAnimateBehaviour::Driven() {
  Engine::Animator* a = animator.Get();
  if (!a) Engine::Log::Warning("ContentAnimateBehaviour on \"" + GetNode().Name() + "\": no animator is set.");
  return a;
}

void ContentAnimateBehaviour::PlayAnimation(const std::string& name, bool flag) {
  Engine::Animator* a = Driven();
  if (!a) return;
  switch (animationParameterType) {
    case AnimationParameterType::ClipName: a->Play(name); break;
    // Only this case uses flag. With animationEnterBool false, enter sets the parameter to false
    // and exit sets it to true.
    case AnimationParameterType::Bool: a->SetBool(name, flag); break;
    case AnimationParameterType::Trigger: a->SetTrigger(name); break;
  }
}

void ContentAnimateBehaviour::PlayAnimation(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= animationNameList.size()) return;
  PlayAnimation(animationNameList[static_cast<std::size_t>(index)], animationEnterBool);
}

void ContentAnimateBehaviour::StopAnimation() {
  if (Engine::Animator* a = Driven()) a->StopPlayback();
}

void ContentAnimateBehaviour::SetAnimationSpeed(float speed) {
  // Reads the handle without Driven(), so a missing animator gives no warning here.
  if (Engine::Animator* a = animator.Get()) a->speed = speed;
}

}  // namespace Mirvel::Content
