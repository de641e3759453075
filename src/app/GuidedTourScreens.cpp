/*
 * Builds the guided-tour objects under the managers node and joins them by weak pointers. The
 * small components in the unnamed namespace each serve a multi-user interface, or do one job of
 * their own, and look their target up again on each call. A target that is gone or was never given
 * means an empty answer or no action, so a tour can be built with some parts absent.
 * BuildGuidedTours creates the channel, interpreter and guide controller first, then links them to
 * each other, to the adapters and to the parts handed in, and last adds the transcript listeners
 * to the channel.
 */
#include "app/GuidedTourScreens.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/AppScenes.h"
#include "app/Global.h"
#include "app/Transcript.h"
#include "engine/AudioSource.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/GuidingSplineManager.h"
#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/Screen.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ITermTranslator.h"
#include "frame/ProjectConfiguration.h"
#include "platform/ar/ARPlane.h"
#include "platform/ar/ARPlaneManager.h"
#include "platform/ar/ARSessionOrigin.h"
#include "ui/PoiBehaviourBase.h"
#include "location/ContentManager.h"
#include "location/PreviewPanelController.h"
#include "multiuser/ARCalibrationGuideAR.h"
#include "multiuser/GuideModeController.h"
#include "multiuser/MultipeerManager.h"
#include "multiuser/StartStationButtonLogic.h"
#include "multiuser/TourCommandInterpreter.h"
#include "multiuser/TourCommandListener.h"
#include "multiuser/TourCommandType.h"
#include "ui/IPointOfInterestPanel.h"

namespace Mirvel::App {

namespace {

// Writes every command that runs on this device.
class TourCommandTranscript : public Engine::Component {
 public:
  // Bound as a listener at the end of BuildGuidedTours, once for each command type that is not on
  // the channel's quiet list, so the name in the line comes from the command itself.
  void OnCommand(const Multiuser::TourCommandData& command) {
    std::string line = "tour: " + Multiuser::TourCommandTypeName(command.command);
    // Text is added only when it is there, not empty and at most 64 bytes long. A 65-byte
    // parameter is left out whole rather than cut, so the line is then just "tour: " and the
    // command name.
    if (command.param.stringParam && !command.param.stringParam->empty() && command.param.stringParam->size() <= 64)
      line += " " + *command.param.stringParam;
    Transcript::Of(GetWorld()).Write(line);
  }
};

// The AR scenes as guided tours read them: the scene manager serves them.
class GuideScenes : public Engine::Component, public Multiuser::IGuideScenes {
 public:
  Engine::WeakPtr<ARScene::ARSceneManager> manager;

  // Copies the ids into a new vector, so the caller's list does not change when the manager's
  // does. Without a manager it is empty, which reads as nothing downloaded.
  std::vector<std::string> DownloadedStations() const override {
    const ARScene::ARSceneManager* m = manager.Get();
    return m ? std::vector<std::string>(m->downloadedContentPerStation.begin(), m->downloadedContentPerStation.end())
             : std::vector<std::string>{};
  }
  // A missing scene manager answers the same as content that is not active.
  bool IsCurrentSceneContentActive() const override {
    const ARScene::ARSceneManager* m = manager.Get();
    return m && m->IsCurrentSceneContentActive();
  }
  void AddAdminColliders(Engine::Node& node) override {
    if (ARScene::ARSceneManager* m = manager.Get()) m->AddAdminColliders(node);
  }
};

// The guide's start-tour button: shown once the station is calibrated, it
// starts the tour on every device through its start-station logic, whose
// sound it plays when the tour starts.
class StartTourButton : public Engine::Component, public Multiuser::IStartTourButton {
 public:
  Engine::WeakPtr<Engine::Button> button;

  void SetShown(bool shown) override {
    Engine::Button* b = button.Get();
    // Leaving early when the node is already in the wanted state keeps the transcript to one line
    // per real change, however often the guide repeats the call.
    if (!b || b->GetNode().ActiveSelf() == shown) return;
    b->GetNode().SetActive(shown);
    Transcript::Of(GetWorld()).Write(shown ? "tour: start button shown" : "tour: start button hidden");
  }
  void SetInteractable(bool interactable) override {
    if (Engine::Button* b = button.Get()) b->SetInteractable(interactable);
  }
  // The logic is searched for on the button's node at each call and not stored, because the
  // multi-user layer puts it there and this component does not take part in that.
  bool HasStartStationLogic() const override {
    const Engine::Button* b = button.Get();
    return b && b->GetNode().GetComponent<Multiuser::StartStationButtonLogic>();
  }
  void PlayStartEffect() override {
    Engine::Button* b = button.Get();
    // Each link of this chain may be missing: the button, its logic, the logic's audio source and
    // that source's clip. If one is, the method ends silently, so an "audio: start sound" line in
    // the transcript means that a clip was really handed to PlayOneShot.
    auto* logic = b ? b->GetNode().GetComponent<Multiuser::StartStationButtonLogic>() : nullptr;
    Engine::AudioSource* sound = logic ? logic->audioEffect.Get() : nullptr;
    if (!sound || !sound->Clip()) return;
    sound->PlayOneShot(sound->Clip());
    Transcript::Of(GetWorld()).Write("audio: start sound " + sound->Clip()->Name());
  }
};

// The screens and device services around guide mode. The AR view's close
// control is always there, and the simulated phone has no vibration motor
// and no capture view yet.
class GuideModeScreen : public Engine::Component, public Multiuser::IGuideModeScreen {
 public:
  Engine::WeakPtr<UI::PoiBehaviourBase> sheet;

  void ShowCloseARButton() override {}
  void PopulatePanelWithAllLocations() override {
    // The sheet may have been destroyed or never given; then there is no list to fill.
    if (UI::PoiBehaviourBase* panel = sheet.Get()) panel->Populate(UI::PoiBehaviourBase::Location::All);
  }
  bool IsCaptureViewVisible() const override { return false; }
  void Vibrate() override {}
  void AllowLandscape() override {
    // Only adds the two landscape directions. The portrait settings stay as they are, and
    // SetAllowedScreenOrientations hands the choice back to Global's own rules.
    Engine::Screen& screen = Engine::Screen::Of(GetWorld());
    screen.autorotateToLandscapeLeft = true;
    screen.autorotateToLandscapeRight = true;
  }
  void SetAllowedScreenOrientations() override {
    if (General::Global::isInstantiated())
      if (General::Global* global = General::Global::Instance()) global->SetAllowedScreenOrientations();
  }
};

// The AR rig's plane visuals for guide mode. Hidden, the tracked planes'
// renderers are off, the plane manager makes new planes without the
// template (kept aside until shown again), and the renderers of planes that
// arrive are switched off too; their nodes stay on, so tracking and raycasts
// keep them. The simulated framework has no feature points, so there are no
// point clouds to show or hide.
class ARDebugVisuals : public Engine::Component, public Multiuser::IARDebugVisuals {
 public:
  Engine::WeakPtr<ARCalibration::ARCalibrationManager> ar;

  // The wish is stored before the plane manager is looked up, so hiding works even while there is
  // no rig: the handler set in FollowRig reads hidden_ when planes of a later rig arrive.
  void SetPlanesShown(bool shown) override {
    hidden_ = !shown;
    Platform::AR::ARPlaneManager* planes = PlaneManager();
    if (!planes) return;
    for (Platform::AR::ARPlane* plane : planes->Trackables()) ShowRenderers(plane->GetNode(), shown);
    // The template is put aside only while the manager still has one that can build. With hide,
    // hide, show, the first call stores it, the second finds an empty template and leaves the
    // stored one alone, and the third puts it back. Without the test on build, the second hide
    // would replace the stored template with an empty one.
    if (!shown && planes->trackablePrefab.build) {
      previousPlaneTemplate_ = planes->trackablePrefab;
      planes->trackablePrefab = {};
    } else if (shown && previousPlaneTemplate_) {
      // Resetting the stored copy after giving it back makes a second show do nothing here, so it
      // cannot overwrite a template that was set on the manager in between.
      planes->trackablePrefab = *previousPlaneTemplate_;
      previousPlaneTemplate_.reset();
    }
  }
  void SetPointCloudsShown(bool) override {}
  void EnablePointCloudManager() override {}
  // Null when the calibration manager, its rig or the rig's origin is missing, so callers have to
  // test the result.
  Engine::Node* RigOrigin() const override {
    ARCalibration::ARSetupManager* rig = Rig();
    Platform::AR::ARSessionOrigin* origin = rig ? rig->arSessionOrigin.Get() : nullptr;
    return origin ? &origin->GetNode() : nullptr;
  }

 protected:
  void Start() override {
    if (ARCalibration::ARCalibrationManager* manager = ar.Get())
      Listen(manager->OnARChanged(), [this](bool) { FollowRig(); });
    // Called once directly as well, because a rig that is already there when this component starts
    // would not be announced by the event just subscribed to.
    FollowRig();
  }

 private:
  // Asks the calibration manager each time instead of keeping the rig, since the rig can change
  // between two calls.
  ARCalibration::ARSetupManager* Rig() const {
    ARCalibration::ARCalibrationManager* manager = ar.Get();
    return manager ? manager->ARSetup() : nullptr;
  }
  Platform::AR::ARPlaneManager* PlaneManager() const {
    ARCalibration::ARSetupManager* rig = Rig();
    return rig ? rig->arPlaneManager.Get() : nullptr;
  }
  static void ShowRenderers(Engine::Node& node, bool shown) {
    for (Engine::Renderer* renderer : node.GetComponentsInChildren<Engine::Renderer>(true)) renderer->SetEnabled(shown);
  }
  // A new rig keeps no hidden planes: its template is its own.
  void FollowRig() {
    // Both resets come before the early return, so that when the rig goes away neither its
    // subscription nor its template is left behind. Restoring an old rig's template into a new
    // plane manager would replace the new one's own. hidden_ is not reset: planes that arrive on
    // the new rig are still switched off.
    rigToken_.Remove();
    previousPlaneTemplate_.reset();
    Platform::AR::ARPlaneManager* planes = PlaneManager();
    if (!planes) return;
    rigToken_ = planes->OnPlanesChanged.Subscribe([this](const Platform::AR::ARPlanesChangedEventArgs& args) {
      // The subscription stays in place while planes are shown too, and the decision falls when
      // the event comes. SetPlanesShown therefore only has to change the flag.
      if (!hidden_) return;
      for (Platform::AR::ARPlane* plane : args.added)
        if (plane) ShowRenderers(plane->GetNode(), false);
    });
  }

  // The last wish passed to SetPlanesShown; it outlives a change of rig.
  bool hidden_ = false;
  // Holds a value only between a hide that took a template away and the next show or change of
  // rig.
  std::optional<Engine::Template> previousPlaneTemplate_;
  // Belongs to the plane manager of the current rig, and is removed before the next one is
  // subscribed to.
  Engine::EventToken rigToken_;
};

// Starts the peer connection once, when guide sync is on: without the guide
// status display (which would start it by the expected guest count) nothing
// else does.
class PeerConnectionStart : public Engine::Component {
 public:
  Engine::WeakPtr<Multiuser::MultipeerManager> channel;

 protected:
  void Start() override {
    // Without a published configuration the sync counts as off, so the settings must be published
    // before this component starts.
    auto settings = General::ActiveProjectConfiguration::Current();
    if (!settings || !settings->useMultipeerGuideSync) return;
    if (Multiuser::MultipeerManager* c = channel.Get()) c->Initialize(false);
  }
};

}  // namespace

// The content, ar, scenes, gate, objectsOrigin and canvas parts may be null, and each link that
// needs one is then skipped. The panel, sheet and database getter are passed on as they come. The
// returned controller belongs to its node under managers; the caller does not own it.
Multiuser::GuideModeController* BuildGuidedTours(Engine::World& world, Engine::Node& managers,
                                                 const GuidedTourParts& parts) {
  auto* channel = world.CreateNode("MultipeerManager", &managers)->AddComponent<Multiuser::MultipeerManager>();
  auto* interpreter =
      world.CreateNode("TourCommandInterpreter", &managers)->AddComponent<Multiuser::TourCommandInterpreter>();
  auto* guide = world.CreateNode("GuideModeController", &managers)->AddComponent<Multiuser::GuideModeController>();
  auto* guideAR = managers.AddComponent<Multiuser::ARCalibrationGuideAR>();

  // The channel, interpreter and guide refer to one another in circles, which is why all of them
  // are created before the first link is set and why the links are weak: none keeps another alive.
  channel->interpreter = interpreter->Weak<Multiuser::ITourCommandInterpreter>();
  if (parts.content) channel->currentStation = parts.content->Weak<General::ICurrentStation>();
  if (parts.ar) guideAR->manager = parts.ar->Weak<ARCalibration::ARCalibrationManager>();

  interpreter->multipeerManager = channel->Weak<Multiuser::MultipeerManager>();
  interpreter->guideModeController = guide->Weak<Multiuser::GuideModeController>();
  if (parts.content) interpreter->contentManager = parts.content->Weak<Location::ContentManager>();
  interpreter->databaseManager = parts.databaseManager;
  interpreter->arCalibration = guideAR->Weak<Multiuser::IGuideAR>();
  interpreter->poiPanel = parts.panel;

  guide->multipeerManager = channel->Weak<Multiuser::MultipeerManager>();
  guide->interpreter = interpreter->Weak<Multiuser::TourCommandInterpreter>();
  if (parts.content) guide->contentManager = parts.content->Weak<Location::ContentManager>();
  guide->databaseManager = parts.databaseManager;
  if (parts.objectsOrigin) guide->objectsOrigin = parts.objectsOrigin->Weak();
  guide->arCalibration = guideAR->Weak<Multiuser::IGuideAR>();

  // The interpreter and the guide share this one adapter and so see the same scenes. It is added
  // even without a scene manager, and then gives its empty answers.
  auto* sceneHooks = managers.AddComponent<GuideScenes>();
  if (parts.scenes) sceneHooks->manager = parts.scenes->Weak<ARScene::ARSceneManager>();
  interpreter->scenes = sceneHooks->Weak<Multiuser::IGuideScenes>();
  guide->scenes = sceneHooks->Weak<Multiuser::IGuideScenes>();
  auto* screen = managers.AddComponent<GuideModeScreen>();
  screen->sheet = parts.sheet;
  guide->screen = screen->Weak<Multiuser::IGuideModeScreen>();
  auto* visuals = managers.AddComponent<ARDebugVisuals>();
  if (parts.ar) visuals->ar = parts.ar->Weak<ARCalibration::ARCalibrationManager>();
  guide->debugVisuals = visuals->Weak<Multiuser::IARDebugVisuals>();
  if (parts.canvas) {
    Engine::Node* node = UiNode(world, *parts.canvas, "StartTour");
    auto* button = node->AddComponent<Engine::Button>();
    UiNode(world, *node, "Label")->AddComponent<Engine::Text>()->SetText(
        General::ITermTranslator::Translate("Button.StartTour"));
    // The button starts switched off, so the guide's first SetShown(true) counts as a change and
    // is written, while a first SetShown(false) writes nothing.
    node->SetActive(false);
    // Placed on the managers node and not on the button's, so switching the button's node off does
    // not touch the adapter that has to switch it on again.
    auto* start = managers.AddComponent<StartTourButton>();
    start->button = button->Weak<Engine::Button>();
    // Its press goes through the start-station logic the multi-user layer puts on it.
    guide->startTourButton = start->Weak<Multiuser::IStartTourButton>();
  }
  // Finds a guiding line only if it was created before this call; one made later is not linked to
  // the tour here.
  if (auto* line = world.FindComponent<ARScene::GuidingSplineManager>(true))
    line->tour = guide->Weak<ARScene::IGuidingLineTour>();
  managers.AddComponent<PeerConnectionStart>()->channel = channel->Weak<Multiuser::MultipeerManager>();

  // The way back: AR, the station gate and the scenes each reach the guide through a narrow
  // interface of their own.
  if (parts.ar) parts.ar->guideTools = guide->Weak<ARCalibration::IARGuideTools>();
  if (parts.gate) parts.gate->commandChannel = guide->Weak<Location::IStationCommandChannel>();
  if (parts.scenes) parts.scenes->guideSync = guide->Weak<ARScene::ISceneGuideSync>();

  auto* transcript = world.CreateNode("TourCommandTranscript", &managers)->AddComponent<TourCommandTranscript>();
  // Walks the command types by number from 0 up to validateVideoState. A type numbered above it
  // gets no transcript line, so this bound has to move along when types are added at the end.
  for (int type = 0; type <= static_cast<int>(Multiuser::TourCommandType::validateVideoState); ++type) {
    const auto commandType = static_cast<Multiuser::TourCommandType>(type);
    const auto& quiet = channel->loggingIgnoredTourCommands;
    // The quiet list is read once, while building. Adding a type to it later does not remove the
    // listener registered here.
    if (std::find(quiet.begin(), quiet.end(), commandType) != quiet.end()) continue;
    channel->AddCommandListener(
        commandType,
        Multiuser::TourCommandListener::Bind<&TourCommandTranscript::OnCommand>(transcript->Weak<TourCommandTranscript>()));
  }
  return guide;
}

}  // namespace Mirvel::App
