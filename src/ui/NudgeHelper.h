// NudgeHelper: a hint bubble. Armed with ScheduleNudge, it waits (virtual
// time), fades its icon in and bobs it next to a target (an interface
// rectangle, or a world point seen through the map or AR camera), and goes
// away when cancelled, at the first AR change after arming, after
// `autoDestroyAfterTime` (with `enableAutoDestroy`) or when every visibility
// target is inactive. The app holds two (Global's first-station and
// next-scene hints).
//
// Its first child holds the icon. States: idle (object inactive) -> armed ->
// shown -> hiding -> idle. Every subscription and tween it makes is released
// when it is destroyed, so events raised afterwards never reach it.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/PoseMemo.h"
#include "engine/Tween.h"

namespace Mirvel::Engine {
class Camera;
class Graphic;
class Node;
class RectTransform;
}  // namespace Mirvel::Engine

namespace Mirvel::General {
class IARSwitch;
}

namespace Mirvel::UI {

class NudgeHelper : public Engine::Component {
 public:
  enum class cameraType { None = 0, ARCamera = 1, MapCamera = 2 };
  static constexpr const char* kNoTargetWarning =
      "No target assigned to Nudge Helper. Either assign one or uncheck 'Attach To Worldspace Point'";

  Engine::WeakPtr<Engine::Graphic> icon;
  Engine::WeakPtr<Engine::RectTransform> iconRectTransform;
  Engine::WeakPtr<Engine::RectTransform> _rectTransform;
  float showAfterTime = 30.0f;
  float fadeTime = 0.5f;
  float animationInTime = 0.5f;
  float amountToMove = 50.0f;
  Engine::Ease TweenEasing = Engine::Ease::InOutCirc;
  bool inheritVisibilityFromSceneObject = false;
  std::vector<Engine::WeakPtr<Engine::Node>> visibilityTargets;
  bool enableAutoDestroy = false;
  float autoDestroyAfterTime = 5.0f;
  Engine::WeakPtr<Engine::RectTransform> screenSpaceTarget;
  bool attachToWorldspacePoint = false;
  Engine::WeakPtr<Engine::Node> worldspaceTarget;
  glm::vec2 offset{0.0f, 0.0f};
  bool hasBeenCanceled = false;
  float timeAtShowing = 0.0f;
  glm::vec3 oldPosition{0.0f};
  Engine::WeakPtr<Engine::Camera> _camera;
  cameraType overrideWithGlobalCameraType = cameraType::None;

  // Set by the scene builder: the AR switch (its AR-changed event cancels)
  // and the cameras a world target is seen through; each may be missing.
  Engine::WeakPtr<General::IARSwitch> arSwitch;
  std::function<Engine::Camera*()> mapCamera;
  std::function<Engine::Camera*()> arCamera;

  // Raised when the icon starts fading in, and when it has faded out.
  Engine::Event<> OnShown;
  Engine::Event<> OnHidden;

  // A negative wait means `showAfterTime`, 0 shows at once. A target given
  // for screen space becomes `screenSpaceTarget`; one given for world space
  // becomes `worldspaceTarget`.
  void ScheduleNudge(Engine::Node* targetTransform, bool isScreenSpace, float waitTimeInSeconds);
  // A pending show ends without showing; a shown hint fades out.
  void CancelNudge();
  // Shows again at once, at the screen-space target when one is set.
  void Restart();
  // Entries that are all empty change nothing.
  void SetVisibilityTarget(const std::vector<Engine::Node*>& targets);
  void SetVisibilityTarget(Engine::Node* target);

  bool IsArmed() const { return armed_; }
  bool IsShown() const { return shown_; }

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  Engine::Routine ShowRoutine(Engine::Node* target, bool isScreenSpace, float wait);
  void Prepare();
  void StartBobbing();
  void Hide();
  void OnBobStep();
  bool AnyVisibilityTargetActive() const;
  void Unsubscribe();
  float Now() const;

  bool armed_ = false;
  bool shown_ = false;
  Engine::ScheduleHandle showRoutine_;
  Engine::TweenHandle fadeTween_;
  Engine::TweenHandle bobTween_;
  Engine::EventToken arChangedToken_;
  Engine::EventToken arStateToken_;
  // Where Update last put the nudge and the pose stamp it left: the same
  // place again would change nothing but the stamp (and so make every
  // memo below the nudge measure again).
  Engine::PoseMemo targetPose_;
  bool placed_ = false;
  glm::vec3 placedAt_{0.0f};
  std::uint64_t placedStamp_ = 0;
};

}  // namespace Mirvel::UI
