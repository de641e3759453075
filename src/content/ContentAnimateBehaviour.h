// ContentAnimateBehaviour: drives its node's animator from content: plays a
// state, sets a bool parameter or fires a trigger by name (as
// `animationParameterType` says), with enter and exit shortcuts and names
// chosen by index. Without an animator it warns on the console, naming the
// node, and does nothing. Owner: its node. Thread rules: main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Animator;
}

namespace Mirvel::Content {

enum class AnimationParameterType { ClipName = 0, Bool = 1, Trigger = 2 };

class ContentAnimateBehaviour : public Engine::Component {
 public:
  ContentAnimateBehaviour() = default;
  ContentAnimateBehaviour(const ContentAnimateBehaviour& other);

  Engine::WeakPtr<Engine::Animator> animator;
  AnimationParameterType animationParameterType = AnimationParameterType::ClipName;
  std::string animationEnterName;
  std::string animationExitName;
  bool animationEnterBool = false;
  std::vector<std::string> animationNameList;

  void PlayAnimation(const std::string& name, bool flag);
  void PlayAnimation(const std::string& name) { PlayAnimation(name, animationEnterBool); }
  // Nothing for an index outside the list.
  void PlayAnimation(int index);
  void PlayEnterAnimation() { PlayAnimation(animationEnterName, animationEnterBool); }
  void PlayExitAnimation() { PlayAnimation(animationExitName, !animationEnterBool); }
  void StopAnimation();
  void SetAnimationSpeed(float speed);

 protected:
  void OnCloned(const Engine::CloneMap& map) override;

 private:
  Engine::Animator* Driven();
};

}  // namespace Mirvel::Content
