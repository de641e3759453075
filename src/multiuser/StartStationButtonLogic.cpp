/*
 * Switches the guide's start button between its usable and unusable face and runs the press.
 * OnEnable picks one of two paths: with guests expected, status events drive UpdateButton;
 * otherwise, with AR on, it goes straight to OnStartButtonClicked. The press starts the tour first
 * and then plays the fade, whose end puts the button's look back for its next showing.
 */
#include "multiuser/StartStationButtonLogic.h"

#include "engine/CanvasGroup.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "frame/ITermTranslator.h"
#include "multiuser/GuideModeController.h"

namespace Mirvel::Multiuser {

void StartStationButtonLogic::OnEnable() {
  // Fetched before anything else because the automatic start below already needs the group for its
  // fade.
  if (auto* group = GetNode().GetComponent<Engine::CanvasGroup>()) canvasGroup_ = group->Weak<Engine::CanvasGroup>();
  if (!guideIndicatorController.Get())
    if (auto* found = GetWorld().FindComponent<GuideIndicatorController>(true))
      guideIndicatorController = found->Weak<GuideIndicatorController>();
  GuideIndicatorController* display = guideIndicatorController.Get();
  if (display && display->expectedGuestsCount > 0) {
    statusToken_.Remove();
    statusToken_ = display->guestStatusEvent.Subscribe([weak = Weak<StartStationButtonLogic>()](ConnectionStatus s) {
      if (StartStationButtonLogic* self = weak.Get()) self->UpdateButton(s);
    });
    // With guests expected the tour waits for a press, even when AR is on.
    return;
  }
  IGuideAR* ar = arCalibration.Get();
  if (ar && ar->IsAREnabled()) OnStartButtonClicked();
}

void StartStationButtonLogic::OnDisable() { statusToken_.Remove(); }

void StartStationButtonLogic::ShowFace(bool active) {
  // Exactly one of the two nodes is on at a time when both are set; either may be missing.
  if (Engine::Node* a = activeButton.Get()) a->SetActive(active);
  if (Engine::Node* i = inactiveButton.Get()) i->SetActive(!active);
}

void StartStationButtonLogic::UpdateButton(ConnectionStatus status) {
  Engine::Text* label = statusLabel.Get();
  auto say = [label](const glm::vec4& colour, const std::string& term) {
    if (!label) return;
    label->SetColor(colour);
    label->SetText(General::ITermTranslator::Translate(term));
  };
  auto clear = [label] {
    if (label) label->SetText("");
  };
  switch (status) {
    case ConnectionStatus::missingGuests:
      say(GuideIndicatorController::ParseColor("#FF0000"), "StartButton.NotAllGuestsConnected");
      ShowFace(false);
      break;
    case ConnectionStatus::guestsNotScanned:
      say(GuideIndicatorController::ParseColor("#00B0FF"), "StartButton.NotAllGuestsScanned");
      ShowFace(false);
      break;
    case ConnectionStatus::notAllContentDownloaded:
      say(GuideIndicatorController::ParseColor("#FF8811"), "StartButton.NotAllContentDownloaded");
      // Missing content only warns: the label is shown, but the guide may still start.
      ShowFace(true);
      break;
    case ConnectionStatus::allGuestsReady:
    case ConnectionStatus::noGuestsSet:
      clear();
      ShowFace(true);
      break;
    // A status without a case of its own leaves the button unusable and the label empty.
    default:
      clear();
      ShowFace(false);
      break;
  }
}

void StartStationButtonLogic::OnStartButtonClicked() {
  Engine::CanvasGroup* group = canvasGroup_.Get();
  if (group) {
    // Input is shut off before the tour starts, so a second press during the half-second fade
    // cannot start it again.
    group->SetInteractable(false);
    group->SetBlocksRaycasts(false);
  }
  if (GuideModeController* guide = guideModeController.Get()) guide->SyncedStartTour();
  Engine::TweenManager& tweens = GetWorld().Tweens();
  (void)tweens.ScaleLocal(GetNode(), glm::vec3(1.25f), 0.5);
  if (!group) return;
  // Runs alongside the scaling, both for 0.5 s, so the button grows to 1.25 times its size while
  // its alpha falls from 1 to 0.
  tweens.Float(1.0f, 0.0f, 0.5, [weak = canvasGroup_](float a) {
          if (Engine::CanvasGroup* g = weak.Get()) g->SetAlpha(a);
        })
      .SetTarget(Anchor().Flag())
      .OnComplete([weak = Weak<StartStationButtonLogic>()] {
        StartStationButtonLogic* self = weak.Get();
        if (!self) return;
        if (Engine::CanvasGroup* g = self->canvasGroup_.Get()) {
          // Alpha, input and scale are restored before hiding; otherwise the button would come
          // back invisible, dead to touches and enlarged.
          g->SetAlpha(1.0f);
          g->SetInteractable(true);
          g->SetBlocksRaycasts(true);
        }
        self->GetNode().SetLocalScale(glm::vec3(1.0f));
        if (IStartTourButton* button = self->startTourButton.Get())
          button->SetShown(false);
        else
          self->GetNode().SetActive(false);
      });
}

}  // namespace Mirvel::Multiuser
