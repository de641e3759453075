// IdleScreenBehaviour: the guest's waiting screen on a guided tour, a
// full-screen layer shown while the device has nothing to show (before the
// guide starts a station, after AR or fullscreen media closed). Only a
// Guest ever sees it; for every other persona it stays hidden. Its login
// button opens the login screen, so a guide can sign in on a device that
// started as a guest.
//
// ShowIdleScreen switches the screen's own group at once (visible,
// interactive and hit-testable, or invisible and inert); with
// fadeInIdleScreen a black layer fades in and out over the switch (fadeTime
// each half, none with dontFade) and onComplete runs when it has faded out.
// A call during a running transition takes it over, and the completions of
// both run, in call order, when the new one ends. onComplete runs only for
// a Guest (callers pass one only for a guest). Every call starts the login
// button's cooldown: a press is taken only more than 1 s after the last
// show, hide or accepted press.
//
// When created: a guest starts on it; an e-mail sign-in to the cloud backend
// hides it; a change to Guest shows it; a change to another persona hides
// it now if the login screen is up, else whenever the login screen comes up.
// Owner: its node (with the screen's CanvasGroup). Implements the idle
// screen that guided tours switch. Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"
#include "multiuser/GuidedTourCollaborators.h"

namespace Mirvel::Data {
class Persona;
}
namespace Mirvel::Engine {
class Button;
class CanvasGroup;
}  // namespace Mirvel::Engine
namespace Mirvel::General {
class IPointOfInterestPanel;
}

namespace Mirvel::Screens {

class ICloudSignIn;
class ILoginScreen;

class IdleScreenBehaviour : public Engine::Component, public Multiuser::IGuideIdleScreen {
 public:
  static constexpr double fadeTime = 1.0;
  static constexpr double LoginButtonCooldownTime = 1.0;

  IdleScreenBehaviour() = default;
  // A copy takes the settings, never the references, state or listeners.
  IdleScreenBehaviour(const IdleScreenBehaviour& other);

  // ---- set in the scene ----
  bool fadeInIdleScreen = false;
  Engine::WeakPtr<Engine::CanvasGroup> blackImageCanvasGroup;
  // The screen's own group; none: the one on this node (added when missing).
  Engine::WeakPtr<Engine::CanvasGroup> canvasGroup;
  Engine::WeakPtr<Engine::Button> loginButton;
  Engine::WeakPtr<ILoginScreen> loginScreen;
  Engine::WeakPtr<ICloudSignIn> cloudSignIn;
  Engine::WeakPtr<General::IPointOfInterestPanel> poiPanel;

  void ShowIdleScreen(bool show, bool dontFade, std::function<void()> onComplete);
  // IGuideIdleScreen.
  void ShowIdleScreen(bool show, bool dontFade) override { ShowIdleScreen(show, dontFade, {}); }
  // Shown (after the persona rule) and this node active.
  bool IsVisible() const override;
  void OnLoginButton();

  // Unscaled seconds since start of the last show, hide or accepted press.
  double TimeSinceLastLoginButtonClick() const { return timeSinceLastLoginButtonClick; }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  Engine::CanvasGroup* Group();
  double Now() const;
  void RecordLoginButtonTime();
  void StartTransition(bool show, double time, std::function<void()> onComplete);
  void RunCompletions();
  void OnPersonaChanged(const std::shared_ptr<Data::Persona>& persona);
  void HideWhenLoginScreenAppears();

  bool _visible = false;
  double timeSinceLastLoginButtonClick = 0.0;
  Engine::TweenHandle blackTween_;
  std::vector<std::function<void()>> pendingCompletions_;
  Engine::EventToken loginOneShotToken_;
  bool followsLoginScreen_ = false;
};

}  // namespace Mirvel::Screens
