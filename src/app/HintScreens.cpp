/*
 * Builds two hint bubbles on the canvas and connects them to the code that arms and cancels them.
 * Global is the meeting point: BuildHints stores weak pointers to both hints there, and the
 * environment methods at the end look them up on each call, so they do nothing before the build or
 * once a hint is gone. The first-station hint is armed from the map's marker event, the next-scene
 * hint through PoiPanelEnvironment, and the audio player can cancel the latter through a link
 * component on its node.
 */
#include "app/HintScreens.h"

#include <string>

#include "app/AppScenes.h"
#include "app/Global.h"
#include "app/PoiPanelScreen.h"
#include "app/PoiRowTemplates.h"
#include "app/StationScreens.h"
#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "content/AudioManager.h"
#include "content/MediaCollaborators.h"
#include "data/StationRecord.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/World.h"
#include "location/ContentManager.h"
#include "location/MapController.h"
#include "location/MapUIController.h"
#include "location/StationMarkerBehaviour.h"
#include "location/StationMarkerSet.h"
#include "ui/NudgeHelper.h"

namespace Mirvel::App {

namespace {

// Null when no Global exists, so the lookups below pass this on as "no hint" instead of failing.
General::Global* TheGlobal() {
  return General::Global::isInstantiated() ? General::Global::Instance() : nullptr;
}

UI::NudgeHelper* FirstStationHint() {
  General::Global* g = TheGlobal();
  return g ? g->firstStationNudgeHelper.Get() : nullptr;
}

UI::NudgeHelper* NextSceneHint() {
  General::Global* g = TheGlobal();
  return g ? g->nextSceneNudgeHelper.Get() : nullptr;
}

// The audio player cancels the next-scene hint through the content layer's
// interface; this relays it to the hint on the same node.
class NextSceneNudgeLink : public Engine::Component, public Content::INextSceneNudge {
 public:
  void CancelNudge() override {
    if (auto* hint = GetNode().GetComponent<UI::NudgeHelper>()) hint->CancelNudge();
  }
};

// Makes one hint with its icon, camera getters and transcript lines. It uses parts.ar and
// parts.map without a test, so both must be set. The hint belongs to its node; the caller gets a
// plain pointer.
UI::NudgeHelper* BuildHint(Engine::World& world, Engine::Node& canvas, const std::string& name,
                           const std::string& transcriptName, const HintParts& parts) {
  Engine::Node* node = UiNode(world, canvas, name);
  Engine::Node* icon = UiNode(world, *node, "Icon");
  // A hint points at a control; it never takes the touches meant for it or
  // for the map. While armed it stands at the canvas's centre, where it
  // would otherwise swallow a pinch or a drag on the middle of the map.
  icon->AddComponent<Engine::Image>()->SetRaycastTarget(false);
  node->SetActive(false);
  auto* hint = node->AddComponent<UI::NudgeHelper>();
  hint->arSwitch = parts.ar->Weak<General::IARSwitch>();
  // The cameras are given as functions, asked when the hint needs one, because the map's camera
  // and the AR rig can change after the build. The weak captures turn a destroyed owner into a
  // null camera instead of a dangling pointer.
  hint->mapCamera = [weak = parts.map->mapUIController]() -> Engine::Camera* {
    Location::MapUIController* ui = weak.Get();
    return ui ? ui->mapCamera.Get() : nullptr;
  };
  hint->arCamera = [weak = parts.ar->Weak<ARCalibration::ARCalibrationManager>()]() -> Engine::Camera* {
    ARCalibration::ARCalibrationManager* a = weak.Get();
    ARCalibration::ARSetupManager* rig = a ? a->ARSetup() : nullptr;
    return rig ? rig->arCamera.Get() : nullptr;
  };
  // The name is captured by value because the argument is a temporary string that ends with the
  // BuildHint call. The world may be captured by reference, as the hint lives inside it.
  hint->Listen(hint->OnShown, [&world, transcriptName] { Transcript::Of(world).Write("hint: " + transcriptName + " shown"); });
  hint->Listen(hint->OnHidden,
               [&world, transcriptName] { Transcript::Of(world).Write("hint: " + transcriptName + " hidden"); });
  return hint;
}

}  // namespace

// All members of parts must be set here. Only the audio manager is optional, and it must already
// be in the world to get its link.
void BuildHints(Engine::World& world, const HintParts& parts) {
  UI::NudgeHelper* first = BuildHint(world, *parts.canvas, "FirstStationNudge", "first station", parts);
  first->overrideWithGlobalCameraType = UI::NudgeHelper::cameraType::MapCamera;
  UI::NudgeHelper* next = BuildHint(world, *parts.canvas, "NextSceneNudge", "next scene", parts);
  // Has to be on the hint's own node, since CancelNudge looks for the NudgeHelper beside it.
  auto* link = next->GetNode().AddComponent<NextSceneNudgeLink>();
  if (auto* audio = world.FindComponent<Content::AudioManager>(true))
    audio->nextSceneNudge = link->Weak<Content::INextSceneNudge>();
  parts.global->firstStationNudgeHelper = first->Weak<UI::NudgeHelper>();
  parts.global->nextSceneNudgeHelper = next->Weak<UI::NudgeHelper>();

  // Armed once per run, on the first placing of the markers: a visitor who
  // has not picked a station within the hint's wait is shown where to start.
  auto armed = std::make_shared<bool>(false);
  parts.map->Listen(parts.map->OnStationMarkersPlaced,
                    [armed, markers = parts.markers->Weak<Location::StationMarkerSet>(),
                     content = parts.content->Weak<Location::ContentManager>()](int count) {
                      // An event that placed no markers does not use up the single arming.
                      if (*armed || count <= 0) return;
                      UI::NudgeHelper* hint = FirstStationHint();
                      Location::StationMarkerSet* set = markers.Get();
                      Location::ContentManager* c = content.Get();
                      // Leaving here keeps the flag false, so a later placing tries again. If five
                      // markers are placed before a current station is known, nothing happens; the
                      // next placing with a station arms the hint, and the ones after that stop at
                      // the flag.
                      if (!hint || !set || !c || !c->CurrentStation()) return;
                      Location::StationMarkerBehaviour* marker = set->FindMarker(c->CurrentStation()->stationID);
                      // The current station may have no marker on the map; this too leaves the
                      // hint free to be armed later.
                      if (!marker) return;
                      *armed = true;
                      hint->ScheduleNudge(&marker->GetNode(), false, -1.0f);
                    });
}

void PoiPanelEnvironment::CancelNextSceneNudge() {
  if (UI::NudgeHelper* hint = NextSceneHint()) hint->CancelNudge();
}

void PoiPanelEnvironment::ScheduleNextSceneNudge(Engine::Node& target) {
  if (UI::NudgeHelper* hint = NextSceneHint()) hint->ScheduleNudge(&target, true, 60.0f);
}

// Cancels the same hint that the panel arms, as both go through Global's one pointer.
void PoiSceneRowsEnvironment::CancelNextSceneNudge() {
  if (UI::NudgeHelper* hint = NextSceneHint()) hint->CancelNudge();
}

void StationEnvironment::CancelFirstStationNudge() {
  if (UI::NudgeHelper* hint = FirstStationHint()) hint->CancelNudge();
}

bool StationEnvironment::IsAccessibilityModeEnabled() const {
  // Without a Global the mode reads as off.
  General::Global* g = TheGlobal();
  return g && g->accessibilityModeEnabled;
}

}  // namespace Mirvel::App
