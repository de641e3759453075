/*
 * Builds the AR side of the main scene and wires its parts together. BuildAR makes the views, the
 * calibration methods, the calibration manager and the ARLink; BuildARScenes then takes that
 * manager, so it has to come second, and links it with the scene manager and the guiding line.
 * ARLink stands between the marker code and the AR rig: it looks the rig up at each question and
 * passes plane changes on through its own event. Most links are weak pointers, and listeners added
 * along the way write what happens to the transcript.
 */
#include "app/ARScreens.h"

#include <memory>
#include <string>

#include "app/AppScenes.h"
#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARCoachingOverlay.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/calibration/ARWorldMapController.h"
#include "ar/calibration/MarkerCalibration.h"
#include "ar/calibration/MarkerTutorialController.h"
#include "ar/calibration/QRCodeReader.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/GuidingSplineManager.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "platform/ar/ARPlaneManager.h"
#include "platform/ar/XRReferenceImageLibrary.h"
#include "ui/GenericViewController.h"
#include "ui/LoadingScreenViewController.h"
#include "ui/ProceduralImage.h"

namespace Mirvel::App {

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a new state
// left without a name. A value outside the enum gives "?".
const char* ARStateName(General::AppStatus::ARState state) {
  switch (state) {
    case General::AppStatus::ARState::init: return "init";
    case General::AppStatus::ARState::calibrated: return "calibrated";
    case General::AppStatus::ARState::directingToScene: return "directingToScene";
    case General::AppStatus::ARState::sceneVisible: return "sceneVisible";
  }
  return "?";
}

// The view type can't be deduced from the arguments, so callers name it, as in
// AddView<UI::GenericViewController>.
template <class View>
View* AddView(Engine::World& world, Engine::Node& canvas, const std::string& name) {
  return UiNode(world, canvas, name)->AddComponent<View>();
}

// The controller sits on the root and the visible pieces sit in Panel below it, so the panel can
// be hidden without switching off the controller's own node.
ARCalibration::MarkerTutorialController* BuildMarkerTutorial(Engine::World& world, Engine::Node& canvas) {
  Engine::Node* root = UiNode(world, canvas, "MarkerTutorial");
  root->AddComponent<Engine::CanvasGroup>();
  Engine::Node* panel = UiNode(world, *root, "Panel");
  auto* tutorial = root->AddComponent<ARCalibration::MarkerTutorialController>();
  tutorial->tutorialPrefab = panel->Weak();
  tutorial->scanOverlayImage = UiNode(world, *panel, "ScanFrame")->AddComponent<Engine::Image>()->Weak<Engine::Image>();
  tutorial->tutorialTitleTextLocalized =
      UiNode(world, *panel, "Title")->AddComponent<Engine::Text>()->Weak<Engine::Text>();
  tutorial->tutorialStationText = UiNode(world, *panel, "Station")->AddComponent<Engine::Text>()->Weak<Engine::Text>();
  tutorial->borderImage =
      UiNode(world, *panel, "Border")->AddComponent<UI::ProceduralImage>()->Weak<UI::ProceduralImage>();
  tutorial->tutorialStateNeutral = UiNode(world, *panel, "Neutral")->Weak();
  tutorial->tutorialStateApproach = UiNode(world, *panel, "Approach")->Weak();
  tutorial->tutorialSectionBackOff = UiNode(world, *panel, "BackOff")->Weak();
  return tutorial;
}

}  // namespace

// This and the next two questions answer false once the manager is gone, so callers can't tell
// that case from a plain no.
bool ARLink::IsARPlaneDetected() const {
  ARCalibration::ARCalibrationManager* ar = manager.Get();
  return ar && ar->isARPlaneDetected;
}

bool ARLink::IsARTrackingStable() const {
  ARCalibration::ARCalibrationManager* ar = manager.Get();
  return ar && ar->isARTrackingStable;
}

bool ARLink::IsCalibrated() const {
  ARCalibration::ARCalibrationManager* ar = manager.Get();
  return ar && ar->IsCalibrated();
}

// Null when the manager, its rig or the rig's image manager is missing. The same holds for
// SessionOrigin and ARCamera. As a rig is made anew when AR goes on, callers should ask again
// rather than keep the pointer.
Platform::AR::ARTrackedImageManager* ARLink::TrackedImageManager() const {
  ARCalibration::ARCalibrationManager* ar = manager.Get();
  ARCalibration::ARSetupManager* rig = ar ? ar->ARSetup() : nullptr;
  return rig ? rig->arTrackedImageManager.Get() : nullptr;
}

Platform::AR::ARSessionOrigin* ARLink::SessionOrigin() const {
  ARCalibration::ARCalibrationManager* ar = manager.Get();
  ARCalibration::ARSetupManager* rig = ar ? ar->ARSetup() : nullptr;
  return rig ? rig->arSessionOrigin.Get() : nullptr;
}

Engine::Camera* ARLink::ARCamera() const {
  ARCalibration::ARCalibrationManager* ar = manager.Get();
  ARCalibration::ARSetupManager* rig = ar ? ar->ARSetup() : nullptr;
  return rig ? rig->arCamera.Get() : nullptr;
}

// BuildAR sets the manager after AddComponent has returned, so it is first used here and not while
// the component is being added. AR states are logged even without a manager, because that listener
// is added before the check.
void ARLink::Start() {
  if (General::AppStatus* status = General::AppStatus::Instance())
    Listen(status->OnARStateUpdated, [this](General::AppStatus::ARState, General::AppStatus::ARState now) {
      Transcript::Of(GetWorld()).Write(std::string("ar state: ") + ARStateName(now));
    });
  ARCalibration::ARCalibrationManager* ar = manager.Get();
  if (!ar) return;
  Listen(ar->OnTrackingStabilized, [this] { trackingStabilized_.Raise(); });
  // A rig is made each time AR goes on; its planes reach the relay, which
  // outlives it.
  Listen(ar->OnARChanged(), [this](bool) { FollowRig(); });
  // Picks up a rig that exists already, for which no OnARChanged would come any more.
  FollowRig();
}

// Moves the plane subscription to the current rig. The old one is removed first, so repeated calls
// don't pass each change on twice, and with no rig the link simply stays unsubscribed.
void ARLink::FollowRig() {
  rigToken_.Remove();
  ARCalibration::ARCalibrationManager* ar = manager.Get();
  ARCalibration::ARSetupManager* rig = ar ? ar->ARSetup() : nullptr;
  if (!rig) return;
  // Listeners subscribe once to planes_ and keep getting changes when the rig behind it is
  // replaced.
  rigToken_ = rig->arPlaneManagerPlanesChangedActions.Subscribe(
      [this](const Platform::AR::ARPlanesChangedEventArgs& args) { planes_.Raise(args); });
}

// Creates the parts first and the manager after them, since the manager is handed weak pointers to
// each. The nodes in the world keep these parts; the returned pointer is not an owning one.
ARCalibration::ARCalibrationManager* BuildAR(Engine::World& world, Engine::Node& managers, Engine::Node& canvas) {
  // The sample tour's stations carry one printed marker, 20 cm wide.
  auto library = std::make_shared<Platform::AR::XRReferenceImageLibrary>();
  library->images.push_back({"sample-marker", kSampleMarkerImage, glm::vec2(0.2f, 0.2f), "StationMarker"});
  // Stored in a world service under its asset name, so marker code can find the library by name
  // without a link to this function.
  world.Service<ARCalibration::ARMarkerLibraries>().byAssetName[kSampleMarkerLibrary] = library;

  world.CreateNode("QRCodeReader", &managers)->AddComponent<ARCalibration::QRCodeReader>();
  auto* methods = world.CreateNode("CalibrationMethods", &managers);
  auto* marker = methods->AddComponent<ARCalibration::MarkerCalibration>();
  auto* worldMap = world.CreateNode("ARWorldMapController", &managers)->AddComponent<ARCalibration::ARWorldMapController>();

  auto* loading = AddView<UI::LoadingScreenViewController>(world, canvas, "LoadingScreen");
  auto* cameraView = AddView<UI::GenericViewController>(world, canvas, "CameraView");
  Engine::Node* coachingPanel = UiNode(world, canvas, "PlaneDetectionTutorial");
  // Hidden from the start; the coaching overlay gets a weak pointer to it.
  coachingPanel->SetActive(false);
  auto* coaching = world.CreateNode("ARCoachingOverlay", &managers)->AddComponent<ARCalibration::ARCoachingOverlay>();
  coaching->planeDetectionTutorial = coachingPanel->Weak();
  ARCalibration::MarkerTutorialController* tutorial = BuildMarkerTutorial(world, canvas);

  auto* ar = world.CreateNode("ARCalibrationManager", &managers)->AddComponent<ARCalibration::ARCalibrationManager>();
  ar->loadingScreen = loading->Weak<UI::LoadingScreenViewController>();
  ar->cameraViewController = cameraView->Weak<UI::AbstractViewController>();
  ar->coachingOverlay = coaching->Weak<ARCalibration::IARCoachingOverlay>();
  ar->markerTutorial = tutorial->Weak<ARCalibration::IMarkerTutorial>();
  ar->markerCalibrator = marker->Weak<ARCalibration::CalibrationMethodBase>();
  ar->worldMapController = worldMap->Weak<ARCalibration::ARWorldMapController>();

  auto* link = world.CreateNode("ARLink", &managers)->AddComponent<ARLink>();
  link->manager = ar->Weak<ARCalibration::ARCalibrationManager>();
  // One link is registered under two interfaces: one for the calibration state, one for the rig's
  // parts.
  ARCalibration::IMarkerCalibrationState::Register(world, link->Weak<ARCalibration::IMarkerCalibrationState>());
  ARCalibration::IMarkerARRig::Register(world, link->Weak<ARCalibration::IMarkerARRig>());

  coaching->Listen(coaching->OnShowOverlay(), [&world] { Transcript::Of(world).Write("ar: coaching shown"); });
  coaching->Listen(coaching->OnHideOverlay(), [&world] { Transcript::Of(world).Write("ar: coaching hidden"); });
  // One event covers both showing and hiding, so the handler asks IsShown() to choose the line. It
  // holds the tutorial weakly, as the handler may not assume it still exists.
  tutorial->Listen(tutorial->OnShowScanTutorial(), [&world, weak = tutorial->Weak<ARCalibration::MarkerTutorialController>()] {
    if (auto* t = weak.Get()) Transcript::Of(world).Write(t->IsShown() ? "ar: marker tutorial shown" : "ar: marker tutorial hidden");
  });
  ar->Listen(ar->OnCalibrationSuccessEvent, [&world] { Transcript::Of(world).Write("ar: calibrated"); });
  // Listens to the same event as ARLink, but for the transcript only.
  ar->Listen(ar->OnARChanged(), [&world](bool on) { Transcript::Of(world).Write(on ? "ar: on" : "ar: off"); });
  return ar;
}

// Links both ways: the scene manager learns about the rig and the guiding line, and the
// calibration manager gets the scene manager as its arSceneControl.
ARScene::ARSceneManager* BuildARScenes(Engine::World& world, Engine::Node& managers,
                                       ARCalibration::ARCalibrationManager& ar) {
  auto* scenes = world.CreateNode("ARSceneManager", &managers)->AddComponent<ARScene::ARSceneManager>();
  // These three are copied once, so they must be set on the calibration manager before this call;
  // a later change there does not reach the scene manager.
  scenes->objectsOrigin = ar.objectsOrigin;
  scenes->loadingScreen = ar.loadingScreen;
  scenes->popup = ar.popup;
  // A function rather than a stored pointer, because the rig changes: after AR goes off and on
  // again, the next call returns the new rig. It gives null when the manager is gone or has no
  // rig.
  scenes->arSetupManager = [weak = ar.Weak<ARCalibration::ARCalibrationManager>()]() -> ARCalibration::ARSetupManager* {
    ARCalibration::ARCalibrationManager* manager = weak.Get();
    return manager ? manager->ARSetup() : nullptr;
  };
  // The same object serves as the line and as its fade, so both pointers go empty together.
  ARScene::GuidingSplineManager* line = ARScene::GuidingSplineManager::CreateDefault(world, &managers);
  scenes->guidingLine = line->Weak<Location::IGuidingLine>();
  scenes->guidingLineFade = line->Weak<ARScene::IGuidingLineFade>();
  ar.arSceneControl = scenes->Weak<ARCalibration::IARSceneControl>();

  // As in BuildAR, the handlers hold the world by reference, so the world must outlive the objects
  // they listen to.
  scenes->Listen(scenes->OnARScenesInitialized(), [&world] { Transcript::Of(world).Write("scenes: built"); });
  scenes->Listen(scenes->OnDeleteSceneStarted, [&world] { Transcript::Of(world).Write("scenes: deleted"); });
  line->Listen(line->OnTargetReached, [&world] { Transcript::Of(world).Write("guiding line: target reached"); });
  return scenes;
}

}  // namespace Mirvel::App
