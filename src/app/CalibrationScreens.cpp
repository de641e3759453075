/*
 * Builds the calibration part of the main scene and joins it to the scene manager, the audio
 * player, the editor and the cloud services. The link components implement the small interfaces
 * the calibration classes talk to, and each forwards to a weakly held target or falls back to a
 * neutral answer. BuildCloudCalibration creates the methods, home mode and tap-to-place in that
 * order, since later steps copy references set on earlier ones. Its listeners report outcomes to
 * the transcript, using ContentOriginPlace to turn the content origin's position into latitude and
 * longitude.
 */
#include "app/CalibrationScreens.h"

#include <cmath>
#include <memory>
#include <string>

#include "app/AppScenes.h"
#include "app/Global.h"
#include "app/TranscriptWords.h"
#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/calibration/CloudAnchorCalibration.h"
#include "ar/calibration/FreePlacementInteraction.h"
#include "ar/calibration/GeospatialCalibration.h"
#include "ar/calibration/GeospatialCalibrationAsync.h"
#include "engine/Text.h"
#include "data/StationRecord.h"
#include "editor/ObjectManipulation.h"
#include "content/AudioManager.h"
#include "editor/EditToolbar.h"
#include "editor/ManipulationGestures.h"
#include "engine/Camera.h"
#include "editor/DeridiriManager.h"
#include "screens/GlimoViewController.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/AbstractSceneObjectBehaviour.h"
#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/MathUtil.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "location/ContentManager.h"
#include "frame/ActiveProjectConfiguration.h"
#include "platform/ar/ARSessionOrigin.h"
#include "platform/ar/CloudStorageAnchorService.h"
#include "platform/cloud/CloudServices.h"
#include "platform/ar/ARSimulation.h"
#include "ui/ModalPanelBehaviour.h"

namespace Mirvel::App {

namespace {

// The node owns the returned behaviour; the callers below keep only weak pointers to it.
UI::ModalPanelBehaviour* BuildPanel(Engine::World& world, Engine::Node& canvas, const std::string& name) {
  Engine::Node* node = UiNode(world, canvas, name);
  node->AddComponent<Engine::CanvasGroup>();
  return node->AddComponent<UI::ModalPanelBehaviour>();
}

// The "?" lets a transcript line still be written when there is no content manager or no current
// station.
std::string StationId(const Location::ContentManager* content) {
  return content && content->currentStation ? content->currentStation->stationID.Text() : std::string("?");
}

}  // namespace

// Null means either that there is no scene manager or that the manager found no current scene;
// callers have to handle both alike.
Engine::Node* HomeModeScenesLink::FindCurrentSceneRoot() {
  ARScene::ARSceneManager* scenes = sceneManager.Get();
  return scenes ? scenes->FindCurrentSceneGO() : nullptr;
}

void HomeModeScenesLink::ShowCurrentScene(bool show) {
  if (ARScene::ARSceneManager* scenes = sceneManager.Get()) scenes->ShowCurrentScene(show);
}

void HomeModeScenesLink::AddAdminColliders(Engine::Node& node) {
  if (ARScene::ARSceneManager* scenes = sceneManager.Get()) scenes->AddAdminColliders(node);
}

// Collects one deferred call for each scene object found under the root and activates nothing
// itself, so the caller can spread the work over frames. An object destroyed before its call runs
// is skipped without a transcript line. The frame number is read when the call runs, not when the
// list is made, so the transcript shows the real spacing.
std::vector<std::function<void()>> HomeModeScenesLink::SceneActivations(Engine::Node& root) {
  std::vector<std::function<void()>> out;
  for (ARScene::AbstractSceneObjectBehaviour* object :
       root.GetComponentsInChildren<ARScene::AbstractSceneObjectBehaviour>(true))
    out.push_back([&world = GetWorld(), weak = object->Weak<ARScene::AbstractSceneObjectBehaviour>()] {
      if (auto* o = weak.Get()) {
        o->OnSceneActivated();
        Transcript::Of(world).Write("home mode: activated " + o->GetNode().Name() + " in frame " +
                                    std::to_string(world.GetClock().FrameCount()));
      }
    });
  return out;
}

// A reference cannot be null, so without a scene manager the caller gets this component's own
// none_ event. A listener added then stays on none_ and does not move to a manager linked later,
// so sceneManager must be set before anyone subscribes.
Engine::Event<>& HomeModeScenesLink::OnARScenesInitialized() {
  ARScene::ARSceneManager* scenes = sceneManager.Get();
  return scenes ? scenes->OnARScenesInitialized() : none_;
}

// A missing player reads as "not loaded", so code that waits for the audio has to allow for a
// scene that has no player.
bool HomeModeAudioLink::IsAudioForCurrentSceneLoaded() const {
  const Content::AudioManager* a = audio.Get();
  return a && a->isAudioForCurrentSceneLoaded;
}

bool HomeModeAudioLink::IsAudioStarted() const {
  const Content::AudioManager* a = audio.Get();
  return a && a->isAudioStarted;
}

// Falls back to none_ in the same way as the scenes link: the audio link has to be set before a
// listener is added.
Engine::Event<>& HomeModeAudioLink::OnAudioForCurrentSceneHasLoaded() {
  Content::AudioManager* a = audio.Get();
  return a ? a->OnAudioForCurrentSceneHasLoaded : none_;
}

void HomeModeAudioLink::PressPlayPause() {
  if (Content::AudioManager* a = audio.Get()) {
    a->OnAudioPlayButton();
    Transcript::Of(GetWorld()).Write("home mode: scene audio started");
  }
}

// No toolbar counts as a hidden toolbar.
bool CalibrationEditingLink::IsEditToolbarShown() const {
  const Editor::EditToolbar* toolbar = editToolbar.Get();
  return toolbar && toolbar->IsShown();
}
// Showing and hiding have separate fallback events, so listeners added without a toolbar do not
// end up together on one event.
Engine::Event<>& CalibrationEditingLink::OnShowToolbar() {
  Editor::EditToolbar* toolbar = editToolbar.Get();
  return toolbar ? toolbar->onShowToolbar : show_;
}
Engine::Event<>& CalibrationEditingLink::OnHideToolbar() {
  Editor::EditToolbar* toolbar = editToolbar.Get();
  return toolbar ? toolbar->onHideToolbar : hide_;
}

// Only raises the flag and never clears it; without a content screen the mark is dropped.
void CalibrationEditingLink::MarkContentDataChanged() {
  if (Editor::DeridiriManager* screen = contentScreen.Get()) screen->dataChanged = true;
}

// Both sets of buttons have to go, as hiding one leaves the other on screen. The transcript line
// is written only when there was a manipulation component to act on.
void CalibrationEditingLink::HideManipulationButtons() {
  Editor::ObjectManipulation* manipulation = objectManipulation.Get();
  if (!manipulation) return;
  manipulation->ShowDefaultButtons(false);
  manipulation->ShowManipulationButtons(false);
  Transcript::Of(GetWorld()).Write("edit: manipulation buttons hidden for the station's QR code");
}

namespace {
// Reuses the gesture already on the node, so switching gestures on and off repeatedly does not
// stack up duplicates that would each react to the same touch.
template <class G>
G* TakeOrAdd(Engine::Node& node) {
  G* gesture = node.GetComponent<G>();
  return gesture ? gesture : node.AddComponent<G>();
}
}  // namespace

// Creates the three gestures even when called to disable them, so afterwards the node has all of
// them in a known state. The camera is looked up again on each call; if there is none, the drag
// keeps the camera it had before.
void HomeModeGesturesLink::SetGesturesEnabled(Engine::Node& node, bool enabled) {
  auto* twist = TakeOrAdd<Editor::TwistRotateAxis>(node);
  auto* pinch = TakeOrAdd<Editor::PinchScale>(node);
  auto* drag = TakeOrAdd<Editor::DragTranslate>(node);
  if (Engine::Camera* camera = arCamera ? arCamera() : nullptr) drag->manipulationCamera = camera->Weak<Engine::Camera>();
  twist->SetEnabled(enabled);
  pinch->SetEnabled(enabled);
  drag->SetEnabled(enabled);
  // Vertical dragging follows the same switch, so disabling also resets it on a drag component
  // that was on the node already.
  drag->moveY = enabled;
}

// The enabled check matters because a pinch disabled in mid-gesture may still carry isScaling;
// such a node counts as not scaling, as does one without a pinch component.
bool HomeModeGesturesLink::IsScaling(const Engine::Node& node) const {
  const auto* pinch = node.GetComponent<Editor::PinchScale>();
  return pinch && pinch->Enabled() && pinch->isScaling;
}

// Needs the calibration manager's instance, its rig with a session origin, and an objects origin.
// If one is missing it returns false and leaves both outputs untouched, so the caller must check
// the result before using them.
bool ContentOriginPlace(Engine::World& world, double& latitude, double& longitude) {
  ARCalibration::ARCalibrationManager* ar = ARCalibration::ARCalibrationManager::Instance();
  ARCalibration::ARSetupManager* rig = ar ? ar->ARSetup() : nullptr;
  Platform::AR::ARSessionOrigin* sessionOrigin = rig ? rig->arSessionOrigin.Get() : nullptr;
  Engine::Node* origin = ar ? ar->objectsOrigin.Get() : nullptr;
  if (!sessionOrigin || !origin) return false;
  // SessionToGeo expects session coordinates. The world position has to go through the session
  // origin first, or any offset of that origin in the world would shift the resulting place.
  const glm::vec3 session = sessionOrigin->WorldToSessionPoint(origin->Position());
  const auto place = Platform::AR::ARSimulation::Of(world).SessionToGeo(session);
  latitude = place.latitude;
  longitude = place.longitude;
  return true;
}

// Has the same preconditions as ContentOriginPlace and also leaves its output untouched on false.
// It uses only the origin's rotation: world to session, then session to EUN, then the direction of
// the turned forward axis.
bool ContentOriginHeading(Engine::World& world, double& headingDegrees) {
  ARCalibration::ARCalibrationManager* ar = ARCalibration::ARCalibrationManager::Instance();
  ARCalibration::ARSetupManager* rig = ar ? ar->ARSetup() : nullptr;
  Platform::AR::ARSessionOrigin* sessionOrigin = rig ? rig->arSessionOrigin.Get() : nullptr;
  Engine::Node* origin = ar ? ar->objectsOrigin.Get() : nullptr;
  if (!sessionOrigin || !origin) return false;
  const Platform::AR::Pose pose{origin->Position(), origin->Rotation()};
  const glm::quat eun =
      Platform::AR::ARSimulation::Of(world).SessionToEun(sessionOrigin->WorldToSession(pose).rotation);
  // The node's forward axis is +Z. Only the x and z parts are used below, so tilting the origin up
  // or down does not change the heading until forward is nearly vertical, where the angle loses
  // its meaning.
  const glm::vec3 forward = eun * glm::vec3(0, 0, 1);
  // With x as the first argument the angle runs from +Z towards +X: forward (0, 0, 1) gives 0 and
  // (1, 0, 0) gives 90. Forward (-1, 0, 0) gives -90, which the next step turns into 270.
  headingDegrees = std::atan2(static_cast<double>(forward.x), static_cast<double>(forward.z)) * 180.0 / 3.14159265358979323846;
  if (headingDegrees < 0) headingDegrees += 360.0;
  return true;
}

// Meant to run once per scene, as each call creates new nodes. The pointers in `parts` may be
// null, and the links that depend on them are then left empty. The audio player and the capture
// view are searched for in the world, so they have to be built before this call.
CloudCalibration BuildCloudCalibration(Engine::World& world, Engine::Node& managers, Engine::Node& canvas,
                                       const CloudCalibrationParts& parts) {
  CloudCalibration built;
  Engine::Node* methods = world.CreateNode("CloudCalibrationMethods", &managers);
  // Only contentScreen is linked in this function. Until editToolbar and objectManipulation are
  // set on the returned link, the toolbar reads as hidden and its events are the fallbacks, so set
  // them before a listener subscribes.
  built.editing = methods->AddComponent<CalibrationEditingLink>();
  built.editing->contentScreen = parts.contentScreen;

  // Stays an empty function when there is no Global, which differs from one that answers false:
  // calling it would throw. If Global existed but is gone by the time of the call, the answer is
  // false, so the waiting caller still gets a reply.
  std::function<void(std::function<void(bool)>)> authorize;
  if (parts.global)
    authorize = [weak = parts.global->Weak<General::Global>()](std::function<void(bool)> answer) {
      if (General::Global* global = weak.Get())
        global->GetAndSetAuthToken(answer);
      else
        answer(false);
    };

  // One visual serves both geospatial methods. It is deactivated once its icon is attached, which
  // keeps the icon hidden with it until something activates the node.
  Engine::Node* visualNode = world.CreateNode("GeospatialAnchorVisual", &managers);
  auto* visual = visualNode->AddComponent<ARCalibration::CloudAnchorPrefabBehaviour>();
  visual->earthIcon = world.CreateNode("EarthIcon", visualNode)->Weak();
  visualNode->SetActive(false);

  auto* geospatial = methods->AddComponent<ARCalibration::GeospatialCalibrationAsync>();
  geospatial->locateEcaStep = BuildPanel(world, canvas, "LocateEcaStep")->Weak<UI::ModalPanelBehaviour>();
  geospatial->locateEcaStepFailed = BuildPanel(world, canvas, "LocateEcaStepFailed")->Weak<UI::ModalPanelBehaviour>();
  geospatial->anchorPrefabBehaviour = visual->Weak<ARCalibration::CloudAnchorPrefabBehaviour>();
  geospatial->authorize = authorize;
  geospatial->editing = built.editing->Weak<ARCalibration::ICalibrationEditing>();

  // The frame-polled variant, beside it: the manager never starts it.
  auto* polled = methods->AddComponent<ARCalibration::GeospatialCalibration>();
  // Shares the panels, the visual and the editing link with the first method, so that one must be
  // filled in before these copies are made.
  polled->locateEcaStep = geospatial->locateEcaStep;
  polled->locateEcaStepFailed = geospatial->locateEcaStepFailed;
  polled->anchorPrefabBehaviour = geospatial->anchorPrefabBehaviour;
  polled->authorize = authorize;
  polled->editing = geospatial->editing;
  built.polledGeospatial = polled;

  // A deployment on a WebDAV server keeps hosted anchors there too, for every
  // device signed in to it; otherwise they stay in the run's folder.
  if (const auto settings = General::ActiveProjectConfiguration::Current(); settings && settings->cloudBackend == "webdav")
    Platform::AR::ICloudAnchorService::Register(
        world, std::make_shared<Platform::AR::CloudStorageAnchorService>(
                   world, [&world] { return Platform::Cloud::CloudServices::Of(world).Backend(); }));

  auto* cloud = methods->AddComponent<ARCalibration::CloudAnchorCalibration>();
  cloud->CloudAnchorPrefab.name = "CloudAnchorPrefab";
  // A prefab here is a name and a function that fills an instance's root node; storing the
  // function creates nothing yet.
  cloud->CloudAnchorPrefab.build = [](Engine::World& w, Engine::Node& root) { w.CreateNode("CloudAnchorVisual", &root); };
  cloud->MapQualityIndicatorPrefab.name = "MapQualityIndicatorPrefab";
  cloud->MapQualityIndicatorPrefab.build = [](Engine::World&, Engine::Node& root) {
    root.AddComponent<ARCalibration::MapQualityIndicator>();
  };
  cloud->infoOverlay = parts.overlay;
  cloud->popup = parts.popup;
  cloud->authorize = authorize;
  cloud->editing = built.editing->Weak<ARCalibration::ICalibrationEditing>();

  // Links both ways: the methods get the manager and its origin, and the manager gets the methods.
  // The values of objectsOrigin and runsInEditor are read now, so they must be set on the manager
  // before this call.
  if (ARCalibration::ARCalibrationManager* ar = parts.ar) {
    geospatial->calibrationManager = ar->Weak<ARCalibration::ARCalibrationManager>();
    geospatial->objectsOrigin = ar->objectsOrigin;
    geospatial->runsInEditor = ar->runsInEditor;
    polled->calibrationManager = geospatial->calibrationManager;
    polled->objectsOrigin = ar->objectsOrigin;
    cloud->calibrationManager = ar->Weak<ARCalibration::ARCalibrationManager>();
    cloud->objectsOrigin = ar->objectsOrigin;
    ar->geospatialCalibrator = geospatial->Weak<ARCalibration::CalibrationMethodBase>();
    ar->calibrationEditing = built.editing->Weak<ARCalibration::ICalibrationEditing>();
    // A 20 cm marker of the anchor, drawn at about a metre for the main anchor.
    ar->anchorMesh = std::make_shared<Engine::Mesh>();
    ar->anchorMesh->SetBounds(Engine::Bounds(glm::vec3(0.0f), glm::vec3(0.2f)));
    ar->anchorMeshInstancedMaterial = std::make_shared<Engine::Material>("CloudAnchorInstanced");
    ar->cloudAnchorCalibrator = cloud->Weak<ARCalibration::CalibrationMethodBase>();
  }
  if (parts.content) {
    geospatial->contentManager = parts.content->Weak<Location::ContentManager>();
    polled->contentManager = geospatial->contentManager;
    cloud->contentManager = parts.content->Weak<Location::ContentManager>();
  }

  // The listeners share this weak pointer and read the station when an event fires. The transcript
  // therefore names the station current at that moment, which may differ from the one current when
  // the calibration began.
  auto content = parts.content ? parts.content->Weak<Location::ContentManager>() : Engine::WeakPtr<Location::ContentManager>();
  geospatial->Listen(geospatial->OnCalibrated, [&world, content](bool stored) {
    Transcript::Of(world).Write(std::string("geospatial: ") + (stored ? "stored the pose of station " : "resolved the stored pose of station ") +
                                StationId(content.Get()));
  });
  cloud->Listen(cloud->OnAnchorSaved, [&world, content](const std::string&) {
    Transcript::Of(world).Write("cloud anchors: hosted an anchor of station " + StationId(content.Get()));
  });
  cloud->Listen(cloud->OnAnchorResolved, [&world, content](const std::string&) {
    Transcript::Of(world).Write("cloud anchors: found an anchor of station " + StationId(content.Get()));
  });
  if (ARCalibration::ARCalibrationManager* ar = parts.ar)
    ar->Listen(ar->OnCalibrationSuccessEvent, [&world, content] {
      const Location::ContentManager* c = content.Get();
      if (!c || !c->currentStation) return;
      const auto mode = c->currentStation->calibrationMode;
      // Other calibration modes write no line here, even though the calibration succeeded.
      if (mode != Data::CalibrationMode::Geospatial && mode != Data::CalibrationMode::CloudAnchor) return;
      double latitude = 0, longitude = 0;
      // Looks the manager up through its static instance, not through parts.ar, and skips the line
      // when the origin cannot be placed.
      if (ContentOriginPlace(world, latitude, longitude))
        Transcript::Of(world).Write("ar: content origin at " + DegreesText(latitude) + ", " + DegreesText(longitude));
    });
  // Home mode: the view with its checkmark, the floor circle.
  {
    Engine::Node* node = UiNode(world, canvas, "HomeMode");
    node->AddComponent<Engine::CanvasGroup>();
    auto* home = node->AddComponent<ARCalibration::HomeModeController>();
    Engine::Node* checkmark = UiNode(world, *node, "Checkmark");
    checkmark->AddComponent<Engine::Image>();
    auto* button = checkmark->AddComponent<Engine::Button>();
    button->Listen(button->OnClick(), [weak = home->Weak<ARCalibration::HomeModeController>()] {
      if (auto* h = weak.Get()) h->OnCheckmarkButton();
    });
    home->floorCirclePrefab.name = "FloorCircle";
    home->floorCirclePrefab.build = [](Engine::World&, Engine::Node& root) {
      root.AddComponent<Engine::CanvasGroup>();
      root.AddComponent<ARCalibration::FloorCircleBehaviour>();
    };
    // The link is created even when parts.scenes is empty, so home mode has an interface to call
    // and gets the neutral answers.
    auto* scenesLink = world.CreateNode("HomeModeScenes", &managers)->AddComponent<HomeModeScenesLink>();
    scenesLink->sceneManager = parts.scenes;
    home->scenes = scenesLink->Weak<ARCalibration::IHomeModeScenes>();
    home->contentManager = parts.content ? parts.content->Weak<Location::ContentManager>()
                                         : Engine::WeakPtr<Location::ContentManager>();
    home->infoOverlay = parts.overlay;
    home->poiPanel = parts.panel;
    home->editing = built.editing->Weak<ARCalibration::ICalibrationEditing>();
    auto* audioLink = world.CreateNode("HomeModeAudio", &managers)->AddComponent<HomeModeAudioLink>();
    // The search happens once. A player created later is not picked up, and home mode would then
    // see the audio as never loaded and never started.
    if (auto* player = world.FindComponent<Content::AudioManager>(true)) audioLink->audio = player->Weak<Content::AudioManager>();
    home->sceneAudio = audioLink->Weak<ARCalibration::IHomeModeSceneAudio>();
    if (auto* capture = world.FindComponent<Screens::GlimoViewController>(true))
      home->captureView = capture->Weak<UI::AbstractViewController>();
    if (ARCalibration::ARCalibrationManager* ar = parts.ar) {
      home->calibrationManager = ar->Weak<ARCalibration::ARCalibrationManager>();
      home->objectsOrigin = ar->objectsOrigin;
      ar->homeModeViewController = home->Weak<ARCalibration::IHomeMode>();
    }
    auto* gesturesLink = world.CreateNode("HomeModeGestures", &managers)->AddComponent<HomeModeGesturesLink>();
    // The camera is looked up through the manager and its rig on each call, so one assigned after
    // building is still found. The weak manager pointer, however, is copied here, which is why
    // home->calibrationManager has to be set above this line.
    gesturesLink->arCamera = [weak = home->calibrationManager]() -> Engine::Camera* {
      ARCalibration::ARCalibrationManager* a = weak.Get();
      ARCalibration::ARSetupManager* rig = a ? a->ARSetup() : nullptr;
      return rig ? rig->arCamera.Get() : nullptr;
    };
    home->gestures = gesturesLink->Weak<ARCalibration::IHomeModeGestures>();
    home->Listen(home->OnHomeModeScenePlaced, [&world] { Transcript::Of(world).Write("home mode: scene placed"); });
    built.homeMode = home;

    // Tap-to-place, the hand-placed alternative, started by the scene manager.
    auto* placement = world.CreateNode("FreePlacementInteraction", &managers)
                          ->AddComponent<ARCalibration::FreePlacementInteraction>();
    // Hangs directly under the canvas because the placement component sits on a plain node among
    // the managers, not on a UI node.
    Engine::Node* placeCheckmark = UiNode(world, canvas, "PlaceCheckmark");
    placeCheckmark->AddComponent<Engine::Image>();
    auto* placeButton = placeCheckmark->AddComponent<Engine::Button>();
    placeButton->Listen(placeButton->OnClick(), [weak = placement->Weak<ARCalibration::FreePlacementInteraction>()] {
      if (auto* p = weak.Get()) p->OnCheckmarkButtonPressed();
    });
    // Starts hidden, so it cannot be pressed before a placement is under way; placement gets the
    // node itself to control.
    placeCheckmark->SetActive(false);
    placement->checkmarkButton = placeCheckmark->Weak();
    home->handPlacement = placement->Weak<ARCalibration::FreePlacementInteraction>();
    placement->floorCirclePrefab.name = "PlacementMarker";
    // An empty builder leaves the marker as a bare node while still giving the prefab a function
    // that can be called.
    placement->floorCirclePrefab.build = [](Engine::World&, Engine::Node&) {};
    placement->scaleCardPrefab.name = "ScaleCard";
    placement->scaleCardPrefab.build = [](Engine::World& w, Engine::Node& root) {
      UiNode(w, root, "Text")->AddComponent<Engine::Text>();
    };
    // This and calibrationManager are copied from home mode, so they are right only after its
    // links are set.
    placement->contentManager = home->contentManager;
    placement->infoOverlay = parts.overlay;
    placement->calibrationManager = home->calibrationManager;
    // The scene manager and the placement refer to each other weakly. Without a scene manager
    // startFreePlacement stays empty.
    if (ARScene::ARSceneManager* sceneManager = parts.scenes.Get()) {
      sceneManager->freePlacementInteraction = placement->Weak<ARCalibration::FreePlacementInteraction>();
      placement->startFreePlacement = [weak = parts.scenes] {
        if (ARScene::ARSceneManager* s = weak.Get()) s->StartFreePlacement(true);
      };
    }
    if (ARScene::ARSceneManager* sceneManager = parts.scenes.Get()) sceneManager->poiPanel = parts.panel;
    // The gestures' outcome, against the turn the scene had when it was placed.
    auto placedYaw = std::make_shared<float>(0.0f);
    // With nothing selected the yaw reads as 0, the same as for an unturned scene.
    auto yawOf = [](const ARCalibration::FreePlacementInteraction& p) {
      const Engine::Node* root = p.Selected();
      return root ? Engine::Math::QuatToEuler(root->Rotation()).y : 0.0f;
    };
    // Stores the yaw at placement as the baseline for the gesture listener below. The value is
    // held by a shared pointer because both listeners outlive this function. Placing again
    // replaces the baseline, while ending a gesture does not, so the reported turn is the total
    // since the last placement.
    placement->Listen(placement->OnSceneObjectPlaced, [&world, placedYaw, yawOf, weak = placement->Weak<ARCalibration::FreePlacementInteraction>()] {
      if (const auto* p = weak.Get()) *placedYaw = yawOf(*p);
      Transcript::Of(world).Write("tap-to-place: scene placed");
    });
    placement->Listen(placement->OnTwoFingerGestureEnded, [&world, placedYaw, yawOf, weak = placement->Weak<ARCalibration::FreePlacementInteraction>()] {
      const auto* p = weak.Get();
      if (!p) return;
      const float wrapped = Engine::Math::WrapDegrees(yawOf(*p) - *placedYaw);
      // Reports the shorter way round with a sign: a scene placed at 10 degrees and now at 340
      // differs by 330, which is above 180 and becomes -30. Exactly 180 stays positive. The result
      // is rounded to whole degrees.
      const long turned = std::lround(wrapped > 180.0f ? wrapped - 360.0f : wrapped);
      Transcript::Of(world).Write("tap-to-place: scene at " + p->ScaleText() + ", turned " + std::to_string(turned) + " degrees");
    });
    built.placement = placement;
  }
  // The geospatial and cloud anchor methods in use are not part of the result; they are reached
  // through the calibrator links set on the manager.
  return built;
}

}  // namespace Mirvel::App
