/*
 * Persona changes, cloud sign-ins, the login button and the login screen's appearance all end in
 * ShowIdleScreen, which combines the request with the current persona. It sets the canvas group
 * and _visible at once, while an optional pair of black tweens runs on after it. Completions
 * collect in pendingCompletions_ until the second tween ends. Awake sets the first state and
 * connects the listeners.
 */
#include "screens/IdleScreenBehaviour.h"

#include <utility>

#include "data/Personas.h"
#include "data/UserManager.h"
#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/SceneNodeUtilities.h"
#include "screens/ILoginScreen.h"
#include "screens/ScreensCollaborators.h"
#include "ui/IPointOfInterestPanel.h"

namespace Mirvel::Screens {

namespace {

// A null persona counts as no guest, since dynamic_cast of a null pointer gives null.
bool IsGuest(const Data::Persona* persona) { return dynamic_cast<const Data::Guest*>(persona) != nullptr; }

bool CurrentPersonaIsGuest() { return IsGuest(Data::UserManager::CurrentPersona().get()); }

}  // namespace

IdleScreenBehaviour::IdleScreenBehaviour(const IdleScreenBehaviour& other)
    : Engine::Component(other), fadeInIdleScreen(other.fadeInIdleScreen) {}

void IdleScreenBehaviour::Awake() {
  Engine::World::Scope scope(GetWorld());
  Group();
  if (Engine::Button* button = loginButton.Get()) Listen(button->OnClick(), [this] { OnLoginButton(); });
  ShowIdleScreen(CurrentPersonaIsGuest(), true, {});
  if (ICloudSignIn* cloud = cloudSignIn.Get())
    Listen(cloud->OnCloudLoginSucceeded(), [this](bool anonymous) {
      // An anonymous sign-in leaves the screen as it is.
      if (!anonymous) ShowIdleScreen(false, true, {});
    });
  Listen(Data::UserManager::OnPersonaChanged(),
         [this](const std::shared_ptr<Data::Persona>& persona) { OnPersonaChanged(persona); });
}

void IdleScreenBehaviour::OnDestroy() {
  // This token comes from a direct Subscribe, and the tween's completions capture this, so both
  // are ended here.
  loginOneShotToken_.Remove();
  GetWorld().Tweens().Kill(blackTween_);
}

Engine::CanvasGroup* IdleScreenBehaviour::Group() {
  // The handle serves as a cache: once its group is gone it yields null and the lookup below runs
  // again.
  if (Engine::CanvasGroup* group = canvasGroup.Get()) return group;
  Engine::CanvasGroup* group = GetNode().GetComponent<Engine::CanvasGroup>();
  if (!group) group = GetNode().AddComponent<Engine::CanvasGroup>();
  canvasGroup = group->Weak<Engine::CanvasGroup>();
  return group;
}

// Unscaled time keeps the cooldown running when the game's time scale is changed or zero.
double IdleScreenBehaviour::Now() const { return GetWorld().GetClock().UnscaledTime(); }

void IdleScreenBehaviour::RecordLoginButtonTime() { timeSinceLastLoginButtonClick = Now(); }

bool IdleScreenBehaviour::IsVisible() const { return _visible && GetNode().ActiveInHierarchy(); }

void IdleScreenBehaviour::ShowIdleScreen(bool show, bool dontFade, std::function<void()> onComplete) {
  Engine::World::Scope scope(GetWorld());
  RecordLoginButtonTime();
  const bool guest = CurrentPersonaIsGuest();
  const bool target = guest && show;
  bool completeNow = false;
  if (guest) {
    if (show)
      if (General::IPointOfInterestPanel* panel = poiPanel.Get()) panel->Hide(true, {});
    // With dontFade the transition still runs, at zero length, so its completion passes through
    // the same queue as those of a fade.
    if (fadeInIdleScreen)
      StartTransition(show, dontFade ? 0.0 : fadeTime, std::move(onComplete));
    else
      completeNow = true;
  }
  // This stands outside the guest branch, so for any other persona the group is set hidden even
  // when show is true.
  Helpers::SceneNodeUtilities::SetCanvasGroupVisibleInteractable(Group(), target, false);
  _visible = target;
  // After the state is set, so the completion sees the screen as it now is.
  if (completeNow && onComplete) onComplete();
}

void IdleScreenBehaviour::StartTransition(bool show, double time, std::function<void()> onComplete) {
  Engine::TweenManager& tweens = GetWorld().Tweens();
  // A running transition is taken over; its completions wait for this one.
  tweens.Kill(blackTween_);
  // With a fadeTime of 1 s a completion is due 2 s after its call. If a second fading call comes
  // at 0.5 s, both completions run at about 2.5 s, the first call's first.
  if (onComplete) pendingCompletions_.push_back(std::move(onComplete));
  Engine::CanvasGroup* black = blackImageCanvasGroup.Get();
  // Starting from the present alpha avoids a jump in the black layer when a running transition is
  // taken over.
  const float from = black ? black->Alpha() : 0.0f;
  auto setBlack = [weak = blackImageCanvasGroup](float alpha) {
    if (Engine::CanvasGroup* group = weak.Get()) group->SetAlpha(alpha);
  };
  blackTween_ = tweens.Float(from, 1.0f, time, setBlack)
                    .SetTarget(Anchor().Flag())
                    .OnComplete([this, show, time, setBlack] {
                      if (Engine::CanvasGroup* group = Group()) group->SetAlpha(show ? 1.0f : 0.0f);
                      // The handle is replaced by the second half's, so a later Kill reaches
                      // whichever half is running.
                      blackTween_ = GetWorld()
                                        .Tweens()
                                        .Float(1.0f, 0.0f, time, setBlack)
                                        .SetTarget(Anchor().Flag())
                                        .OnComplete([this] { RunCompletions(); })
                                        .Handle();
                    })
                    .Handle();
}

void IdleScreenBehaviour::RunCompletions() {
  blackTween_ = {};
  // The list is moved out before it runs because a completion may call ShowIdleScreen again, which
  // appends to pendingCompletions_ and could invalidate the loop.
  std::vector<std::function<void()>> completions = std::move(pendingCompletions_);
  pendingCompletions_.clear();
  for (auto& completion : completions) completion();
}

void IdleScreenBehaviour::OnLoginButton() {
  Engine::World::Scope scope(GetWorld());
  // A press exactly 1 s after the recorded time is still ignored: with 10.0 recorded, 11.0 is
  // refused and 11.2 accepted.
  if (Now() - timeSinceLastLoginButtonClick <= LoginButtonCooldownTime) return;
  ILoginScreen* login = loginScreen.Get();
  if (login && login->IsVisible()) {
    ShowIdleScreen(false, true, {});
    return;
  }
  if (login) {
    // Dropping the earlier listener keeps one at most, however often the button is pressed before
    // the login screen appears. Subscribing before Show also catches an appearance raised during
    // that call.
    loginOneShotToken_.Remove();
    loginOneShotToken_ = login->OnBecameVisible().Subscribe([self = Weak<IdleScreenBehaviour>()] {
      IdleScreenBehaviour* me = self.Get();
      if (!me) return;
      me->loginOneShotToken_.Remove();
      me->ShowIdleScreen(false, true, {});
    });
  }
  auto settings = General::ActiveProjectConfiguration::Current();
  const bool selfGuided = settings && (settings->appFlow == General::AppFlow::SelfGuided ||
                                       settings->appFlow == General::AppFlow::SelfGuidedWithoutMap);
  // Looked up again: the listener above may not outlive a screen that went.
  if ((login = loginScreen.Get())) login->Show(selfGuided);
}

void IdleScreenBehaviour::OnPersonaChanged(const std::shared_ptr<Data::Persona>& persona) {
  // ShowIdleScreen checks UserManager's current persona again, so the screen shows only if that is
  // already the guest when this event arrives.
  if (IsGuest(persona.get())) {
    ShowIdleScreen(true, true, {});
    return;
  }
  const ILoginScreen* login = loginScreen.Get();
  if (login && login->IsVisible()) {
    ShowIdleScreen(false, true, {});
    return;
  }
  HideWhenLoginScreenAppears();
}

void IdleScreenBehaviour::HideWhenLoginScreenAppears() {
  // One listener does what one per persona change would: each only hides.
  if (followsLoginScreen_) return;
  ILoginScreen* login = loginScreen.Get();
  if (!login) return;
  // Set only once a login screen was found, so without one the next change to a non-guest persona
  // tries again.
  followsLoginScreen_ = true;
  Listen(login->OnBecameVisible(), [this] { ShowIdleScreen(false, true, {}); });
}

}  // namespace Mirvel::Screens
