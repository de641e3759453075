// MarkerTutorialController: the panel that asks the visitor to point the
// camera at the station's QR code or image marker, shows the station number
// and tells the visitor to step back or come closer. The calibration manager
// shows and hides it; while the coaching overlay is up a show waits for the
// overlay to hide and then goes through only if AR is still on and the
// current station uses an image marker.
//
// Every show starts in the state Neutral with the scan frame white at 0.9
// alpha; 5 s later the frame fades (2 s) to markerFadeValueNormal, or to
// kMarkerFadeValueLiveStream while a guide's livestream is mirrored.
// OnShowScanTutorial (one event per world) is raised after every show and
// hide. A part whose reference is unset is left alone.
//
// A scene component; it registers itself as the world's tutorial when it
// starts (Registered()) and sends MarkerControllerCreatedMsg.
// Owner: the main scene. Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "ar/calibration/ARCalibrationCollaborators.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class CanvasGroup;
class Image;
class Node;
class Text;
}  // namespace Mirvel::Engine

namespace Mirvel::General {
class ICurrentStation;
}

namespace Mirvel::UI {
class ProceduralImage;
}

namespace Mirvel::ARCalibration {

class ILivestreamMode;

enum class TutorialState : int { Neutral = 0, FocusQR = 1, FocusMarker = 2, StepBack = 3, Approach = 4 };

class MarkerTutorialController : public Engine::Component, public IMarkerTutorial {
 public:
  static constexpr const char* kTitleGeneralTerm = "MarkerTutorial.markerTutorialTitleGeneral";
  static constexpr const char* kTitleQRTerm = "MarkerTutorial.markerTutorialTitleQR";
  static constexpr const char* kTitleARMarkerTerm = "MarkerTutorial.markerTutorialTitleARMarker";
  static constexpr float kMarkerFadeValueLiveStream = 0.2f;
  static constexpr float kScanFrameShownAlpha = 0.9f;
  static constexpr double kPanelFadeSeconds = 0.5;
  static constexpr double kScanFrameFadeDelaySeconds = 5.0;
  static constexpr double kScanFrameFadeSeconds = 2.0;

  // Set in the scene.
  Engine::WeakPtr<Engine::Node> tutorialPrefab;
  Engine::WeakPtr<Engine::Text> tutorialTitleTextLocalized;
  Engine::WeakPtr<Engine::Text> tutorialStationText;
  Engine::WeakPtr<Engine::Image> scanOverlayImage;
  Engine::WeakPtr<Engine::Node> tutorialStateNeutral;
  Engine::WeakPtr<Engine::Node> tutorialStateApproach;
  Engine::WeakPtr<Engine::Node> tutorialSectionBackOff;
  Engine::WeakPtr<UI::ProceduralImage> borderImage;
  // Collaborators, set by the scene builder: tour progress (the current
  // station's calibration mode), its last selected station number, guided tours.
  Engine::WeakPtr<General::ICurrentStation> contentManager;
  std::function<std::string()> lastSelectedStationNr;
  Engine::WeakPtr<ILivestreamMode> livestreamMode;

  // Taken at start from this component's node; none: fades are skipped.
  Engine::WeakPtr<Engine::CanvasGroup> tutorialPrefabCanvasGroup;
  bool isShown = false;
  Engine::TweenHandle fadeTween;
  float markerFadeValueNormal = 0.3f;
  glm::vec4 orangeColor{1.0f};

  bool IsShown() const override { return isShown; }
  void ShowScanTutorial(bool show) override;
  void SetTutorialState(TutorialState state);
  void SetStateFocusMarker() override { SetTutorialState(TutorialState::FocusMarker); }
  void SetStationNumber(const std::string& number);
  // The term the title shows now (its text is the term's translation).
  const std::string& TitleTerm() const { return titleTerm_; }

  // Raised after every show or hide; one event per world, shared by every
  // tutorial of that world.
  Engine::Event<>& OnShowScanTutorial() override;
  // The world's tutorial; none before one started or once it is gone.
  static MarkerTutorialController* Registered();

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  void SetTitleTerm(const std::string& term);
  void FadeScanFrame();

  std::string titleTerm_;
  Engine::EventToken waitForCoachingToken_;
  Engine::ScheduleHandle scanFrameFadeCall_;
  Engine::TweenHandle scanFrameTween_;
};

}  // namespace Mirvel::ARCalibration
