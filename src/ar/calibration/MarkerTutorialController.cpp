/*
 * Drives the scan panel through ShowScanTutorial, which either puts a show off until the coaching
 * overlay hides or carries it out at once. Carrying it out fades the panel, resets its contents to
 * Neutral, plans the later dimming of the scan frame and raises the event. Tokens, schedule
 * handles and tween handles are kept so that each new request can cancel what an earlier one left
 * running. Delayed callbacks hold weak handles, since the controller or its scene parts may be
 * gone when they run.
 */
#include "ar/calibration/MarkerTutorialController.h"

#include "ar/calibration/ARCoachingOverlay.h"
#include "ar/calibration/MarkerCollaborators.h"
#include "data/StationRecord.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/IARSwitch.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "frame/WeakRegistration.h"
#include "location/ICurrentStation.h"
#include "platform/localization/LocalizationManager.h"
#include "ui/ProceduralImage.h"
#include "ui/ThemeFile.h"

namespace Mirvel::ARCalibration {

namespace {

// A type of its own lets the event be found by type among the world's services.
struct ScanTutorialEvent {
  Engine::Event<> event;
};

constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

Engine::Event<>& MarkerTutorialController::OnShowScanTutorial() {
  return GetWorld().Service<ScanTutorialEvent>().event;
}

MarkerTutorialController* MarkerTutorialController::Registered() {
  return General::internal::RegisteredWeakInCurrentWorld<MarkerTutorialController>();
}

void MarkerTutorialController::Start() {
  // If the text does not parse, the colour already in the field stays.
  orangeColor = UI::ThemeFile::ParseColor("#FFA64E").value_or(orangeColor);
  // Brings the panel in line with isShown, which is false unless something changed it before
  // Start.
  if (Engine::Node* panel = tutorialPrefab.Get()) panel->SetActive(isShown);
  if (Engine::CanvasGroup* group = GetNode().GetComponent<Engine::CanvasGroup>())
    tutorialPrefabCanvasGroup = group->Weak<Engine::CanvasGroup>();
  else
    Engine::Log::Error("MarkerTutorialController: no CanvasGroup on its own object; the panel will not fade");
  General::internal::RegisterWeak(GetWorld(), Weak<MarkerTutorialController>());
  // Sent after registering, so that a receiver can already find this controller through
  // Registered().
  MessageBus::Messages::Of(GetWorld()).Get<MessageBus::MarkerControllerCreatedMsg>().Send();
}

void MarkerTutorialController::OnDestroy() {
  waitForCoachingToken_.Remove();
  // Stops the planned dimming and both fades, so none of them runs on after the controller.
  GetWorld().GetScheduler().Abort(scanFrameFadeCall_);
  GetWorld().Tweens().Kill(fadeTween);
  GetWorld().Tweens().Kill(scanFrameTween_);
}

void MarkerTutorialController::ShowScanTutorial(bool show) {
  ARCoachingOverlay* coaching = ARCoachingOverlay::Registered();
  // Only a show waits; a hide goes through even while the overlay is up.
  if (show && coaching && coaching->coachingIsActive) {
    // One wait at a time: repeated requests while coaching still show once.
    waitForCoachingToken_.Remove();
    Engine::WeakPtr<MarkerTutorialController> self = Weak<MarkerTutorialController>();
    waitForCoachingToken_ = coaching->OnHideOverlay().Subscribe([self] {
      MarkerTutorialController* tutorial = self.Get();
      if (!tutorial) return;
      // Removed before the nested call, which may store a new token if coaching is active again;
      // removing it afterwards would drop that new wait.
      tutorial->waitForCoachingToken_.Remove();
      const General::IARSwitch* ar = General::IARSwitch::Registered();
      // AR and the station are checked now rather than at the request, since both may have changed
      // while the overlay was up.
      if (!ar || !ar->IsAREnabled()) return;
      const General::ICurrentStation* content = tutorial->contentManager.Get();
      const auto station = content ? content->CurrentStation() : nullptr;
      if (!station || station->calibrationMode != Data::CalibrationMode::ImageMarker) return;
      tutorial->ShowScanTutorial(true);
    });
    return;
  }
  // A hide (or a show that goes through now) ends a wait for the overlay.
  waitForCoachingToken_.Remove();

  Engine::World& world = GetWorld();
  if (Engine::Node* panel = tutorialPrefab.Get()) {
    if (show) {
      // Undoes the dimming an earlier show left on the frame.
      if (Engine::Image* frame = scanOverlayImage.Get()) frame->SetColor({1.0f, 1.0f, 1.0f, kScanFrameShownAlpha});
      panel->SetActive(true);
      // Without a provider the panel shows station "0".
      SetStationNumber(lastSelectedStationNr ? lastSelectedStationNr() : std::string("0"));
    }
    // Two fades must not write the same alpha, as they would when a hide closely follows a show.
    world.Tweens().Kill(fadeTween);
    if (Engine::CanvasGroup* group = tutorialPrefabCanvasGroup.Get()) {
      Engine::WeakPtr<Engine::CanvasGroup> weakGroup = tutorialPrefabCanvasGroup;
      Engine::WeakPtr<Engine::Node> weakPanel = tutorialPrefab;
      // Fades start from fixed ends, not from the current alpha: a hide requested at alpha 0.4
      // jumps to 1 and then runs down to 0.
      const float from = show ? 0.0f : 1.0f;
      const float to = show ? 1.0f : 0.0f;
      group->SetAlpha(from);
      Engine::Tween& tween = world.Tweens().Float(from, to, kPanelFadeSeconds, [weakGroup](float alpha) {
        if (Engine::CanvasGroup* g = weakGroup.Get()) g->SetAlpha(alpha);
      });
      tween.SetTarget(group->Anchor().Flag());
      if (!show) {
        // The panel has to stay active while it fades, so it is switched off only at the end.
        tween.OnComplete([weakGroup, weakPanel] {
          Engine::CanvasGroup* g = weakGroup.Get();
          Engine::Node* p = weakPanel.Get();
          // The alpha check keeps the panel on if something has made it visible again in the
          // meantime.
          if (g && p && g->Alpha() < 0.1f) p->SetActive(false);
        });
      }
      fadeTween = tween.Handle();
    } else if (!show) {
      // With no CanvasGroup there is nothing to fade, so a hide takes effect at once.
      panel->SetActive(false);
    }
  }

  SetTitleTerm(kTitleGeneralTerm);
  SetTutorialState(TutorialState::Neutral);
  // Set before the event is raised, so listeners read the new value from IsShown().
  isShown = show;

  // A fade planned by an earlier show must not dim this one early.
  world.GetScheduler().Abort(scanFrameFadeCall_);
  // Also stops a dimming already in progress, which would otherwise overwrite the 0.9 alpha. With
  // shows at 0 s and 4 s, the call due at 5 s is dropped and the frame dims from 9 s to 11 s.
  world.Tweens().Kill(scanFrameTween_);
  if (show) {
    Engine::WeakPtr<MarkerTutorialController> self = Weak<MarkerTutorialController>();
    scanFrameFadeCall_ = world.GetScheduler().After(kScanFrameFadeDelaySeconds, [self] {
      if (MarkerTutorialController* tutorial = self.Get()) {
        // The call has run, so its handle is cleared and later aborts do not refer to it.
        tutorial->scanFrameFadeCall_ = {};
        tutorial->FadeScanFrame();
      }
    });
  }
  // Not reached when a show is put off; that show raises the event when it finally goes through.
  OnShowScanTutorial().Raise();
}

void MarkerTutorialController::FadeScanFrame() {
  Engine::Image* frame = scanOverlayImage.Get();
  if (!frame) return;
  const ILivestreamMode* livestream = livestreamMode.Get();
  // Livestream mode is read once, as the fade starts, so a later change does not alter this fade.
  // An unset mode counts as off and gives the normal value.
  const float target = livestream && livestream->IsLivestreamModeEnabled() ? kMarkerFadeValueLiveStream
                                                                           : markerFadeValueNormal;
  Engine::WeakPtr<Engine::Image> weakFrame = scanOverlayImage;
  // Starts from the frame's present alpha, so there is no jump if something else has changed it.
  Engine::Tween& tween = GetWorld().Tweens().Float(frame->Alpha(), target, kScanFrameFadeSeconds, [weakFrame](float a) {
    if (Engine::Image* f = weakFrame.Get()) f->SetAlpha(a);
  });
  tween.SetTarget(frame->Anchor().Flag());
  scanFrameTween_ = tween.Handle();
}

void MarkerTutorialController::SetTutorialState(TutorialState state) {
  // Three states share the neutral section and the white border and differ only in their title.
  const bool neutral = state == TutorialState::Neutral || state == TutorialState::FocusQR ||
                       state == TutorialState::FocusMarker;
  if (Engine::Node* backOff = tutorialSectionBackOff.Get()) backOff->SetActive(state == TutorialState::StepBack);
  if (Engine::Node* approach = tutorialStateApproach.Get()) approach->SetActive(state == TutorialState::Approach);
  if (Engine::Node* neutralSection = tutorialStateNeutral.Get()) neutralSection->SetActive(neutral);
  if (UI::ProceduralImage* border = borderImage.Get()) border->SetColor(neutral ? kWhite : orangeColor);
  switch (state) {
    case TutorialState::Neutral:
      SetTitleTerm(kTitleGeneralTerm);
      break;
    case TutorialState::FocusQR:
      SetTitleTerm(kTitleQRTerm);
      break;
    case TutorialState::FocusMarker:
      SetTitleTerm(kTitleARMarkerTerm);
      break;
    // These two leave the title alone: going from FocusMarker to StepBack keeps the marker title
    // above the step-back section.
    case TutorialState::StepBack:
    case TutorialState::Approach:
      break;
  }
}

void MarkerTutorialController::SetStationNumber(const std::string& number) {
  if (Engine::Text* text = tutorialStationText.Get()) text->SetText(number);
}

void MarkerTutorialController::SetTitleTerm(const std::string& term) {
  // Stored first, so TitleTerm() is right even without a title text. The translation is looked up
  // at this call only, so a later language change shows once a term is set again.
  titleTerm_ = term;
  if (Engine::Text* title = tutorialTitleTextLocalized.Get())
    title->SetText(Platform::Localization::LocalizationManager::Of(GetWorld()).GetTranslationOrTerm(term));
}

}  // namespace Mirvel::ARCalibration
