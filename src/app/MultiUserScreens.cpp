/*
 * Builds the group-tour part of the main scene and joins its components with weak handles, which
 * the listeners test on each call. BuildMultiUserLayer makes the packet manager first, hangs the
 * station sync and the shared viewpoint on it, then has BuildGuideStatus lay out the guide's
 * controls if there is a canvas. Those controls share one status display, one live-stream mode and
 * the guide AR component found on the managers node. Last comes the component that logs peers and,
 * a frame after its Start, sends the message that starts the packet layer.
 */
#include "app/MultiUserScreens.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "app/AppScenes.h"
#include "app/Transcript.h"
#include "ar/calibration/MarkerTutorialController.h"
#include "engine/AudioClip.h"
#include "engine/AudioSource.h"
#include "engine/Button.h"
#include "engine/BoxCollider.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/Primitive.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "multiuser/GuideIndicatorController.h"
#include "multiuser/LivestreamModeController.h"
#include "multiuser/PaparazzoUIController.h"
#include "multiuser/ScreenSwipeGesture.h"
#include "multiuser/StartStationButtonLogic.h"
#include "multiuser/ToggleTopMenu.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "data/Personas.h"
#include "data/UserManager.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ITermTranslator.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "frame/ProjectConfiguration.h"
#include "location/ContentManager.h"
#include "multiuser/ARCalibrationGuideAR.h"
#include "multiuser/GuideModeController.h"
#include "multiuser/MultiPeerBackend.h"
#include "multiuser/MultipeerManager.h"
#include "multiuser/StationAndSceneSync.h"
#include "multiuser/SyncedUserLocation.h"
#include "multiuser/TourCommandInterpreter.h"
#include "app/MessageButtons.h"

namespace Mirvel::App {

namespace {

// Starts the packet layer the frame after the guided-tour channel started,
// when guide sync is on (the network transport pairs their sessions by the
// order they start in), and writes the group's comings and goings.
class MultiUserStart : public Engine::Component {
 public:
  Engine::WeakPtr<Multiuser::MultiPeerBackend> manager;
  Engine::WeakPtr<Multiuser::MultipeerManager> channel;

 protected:
  // Listens to both layers before anything is sent, so joins that follow the start message are
  // logged. The two are independent: a missing channel or manager only drops its own lines, and
  // the start message still goes out if guide sync is on.
  void Start() override {
    Transcript& transcript = Transcript::Of(GetWorld());
    if (Multiuser::MultipeerManager* c = channel.Get()) {
      Listen(c->OnPeerConnected, [&transcript](std::string id) { transcript.Write("peer: " + id + " connected"); });
      // A guest that started late or restarted catches up: it asks each peer
      // that joins for the guide's state (only a guide answers).
      Listen(c->OnPeerConnected, [weak = channel](std::string id) {
        // The persona is checked on each connection and not once at Start, so a device whose role
        // changes later acts on its current one. With no persona the cast gives null and nothing
        // is asked.
        Multiuser::MultipeerManager* c = weak.Get();
        if (!c || !dynamic_cast<const Data::Guest*>(Data::UserManager::CurrentPersona().get())) return;
        c->SendSyncedCommand(Multiuser::TourCommandType::askForGuideSceneState, Multiuser::TourCommandParam{}, 0.6f,
                             /*dontRunOnSelf=*/true, id, /*sendReliably=*/true);
      });
      Listen(c->OnPeerDisconnected,
             [&transcript](std::string id) { transcript.Write("peer: " + id + " disconnected"); });
    }
    if (Multiuser::MultiPeerBackend* m = manager.Get()) {
      Listen(m->OnUserJoined, [&transcript](std::string id) { transcript.Write("multiuser: user " + id + " joined"); });
      Listen(m->OnUserTimedOut, [&transcript](std::string id, double seconds) {
        // One decimal is kept: 12.34 becomes "12.3". snprintf cuts a longer text off at the
        // buffer's end.
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", seconds);
        transcript.Write("multiuser: user " + id + " timed out after " + text + " s without a ping");
      });
    }
    // Without a project configuration, or with guide sync off, nothing is started here; the
    // StartMultiUser button in the top menu sends the same message by hand.
    auto settings = General::ActiveProjectConfiguration::Current();
    if (!settings || !settings->useMultipeerGuideSync) return;
    (void)GetWorld().GetScheduler().NextFrame(
        [this] { MessageBus::Messages::Of(GetWorld()).Get<MessageBus::StartMultiUserMsg>().Send(); },
        Anchor().Flag());
  }
};

// Puts the shared viewpoint where the AR camera is.
class ViewpointFollower : public Engine::Component {
 public:
  Engine::WeakPtr<ARCalibration::ARCalibrationManager> ar;

 protected:
  // The chain from manager to rig to camera may break at any link; the viewpoint then keeps its
  // last pose and does not jump to the origin.
  void LateUpdate() override {
    ARCalibration::ARCalibrationManager* manager = ar.Get();
    ARCalibration::ARSetupManager* rig = manager ? manager->ARSetup() : nullptr;
    Engine::Camera* camera = rig ? rig->arCamera.Get() : nullptr;
    if (!camera) return;
    GetNode().SetPosition(camera->GetNode().Position());
    GetNode().SetRotation(camera->GetNode().Rotation());
  }
};

// The start-station sound: two rising bell tones (E5, then A5), made here
// rather than read from a file so building the scene reads no disk.
std::shared_ptr<const Engine::AudioClip> StartStationChime() {
  // One channel at 22050 samples a second: 0.6 s makes 13230 samples. Each pair holds a tone's
  // frequency and the second it starts at.
  constexpr int kRate = 22050;
  constexpr double kPi = 3.14159265358979323846;
  const std::pair<double, double> tones[] = {{659.25, 0.0}, {880.0, 0.12}};
  constexpr double kLength = 0.6;
  std::vector<float> samples(static_cast<std::size_t>(kLength * kRate));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // Each tone's envelope starts at 0.35 and falls by exp(-6t). When the second enters at 0.12 s
    // the first is down to about 0.17, so the sum stays near 0.52 at most and needs no clipping.
    // At 0.6 s both together are below 0.03, so the clip ends without a hard cut.
    double value = 0;
    for (const auto& [frequency, start] : tones)
      if (t >= start) value += 0.35 * std::sin(2 * kPi * frequency * (t - start)) * std::exp(-6.0 * (t - start));
    samples[i] = static_cast<float>(value);
  }
  return std::make_shared<const Engine::AudioClip>("StartStation", 1, kRate, std::move(samples));
}

// Another device's avatar: a head of 0.25 m and a nose 0.1 m long pointing
// along its forward direction, without colliders, so taps and raycasts
// into the scene pass through it.
void BuildUserAvatar(Engine::World& world, Engine::Node& root) {
  auto material = std::make_shared<Engine::Material>("UserAvatar");
  material->SetColor("_Color", glm::vec4(1.0f, 0.53f, 0.07f, 1.0f));
  // The nose is centred 0.17 m ahead and is 0.1 m long, so it runs from 0.12 to 0.22 m; the head
  // ends at 0.125 m, and the slight overlap leaves no gap.
  for (auto [name, position, scale] : {std::tuple{"Head", glm::vec3(0.0f), glm::vec3(0.25f)},
                                       std::tuple{"Nose", glm::vec3(0.0f, 0.0f, 0.17f), glm::vec3(0.05f, 0.05f, 0.1f)}}) {
    Engine::Node* part = Engine::CreatePrimitive(world, Engine::PrimitiveType::Cube, &root);
    part->SetName(name);
    part->SetLocalPosition(position);
    part->SetLocalScale(scale);
    if (auto* renderer = part->GetComponent<Engine::MeshRenderer>()) renderer->SetSharedMaterial(material);
    if (auto* collider = part->GetComponent<Engine::BoxCollider>()) world.DestroyImmediate(collider);
  }
}

// Writes when the live-stream watermark appears or goes on this device.
class LiveStreamWatermarkTranscript : public Engine::Component {
 public:
  // Remembers that the watermark came up, so a hidden line is written only after a shown line.
  void OnEnable() override {
    shown_ = true;
    Transcript::Of(GetWorld()).Write("live stream: watermark shown");
  }
  void OnDisable() override {
    if (shown_) Transcript::Of(GetWorld()).Write("live stream: watermark hidden");
    shown_ = false;
  }

 private:
  bool shown_ = false;
};

Engine::Button* AddButton(Engine::World& world, Engine::Node& parent, const std::string& name, const std::string& label) {
  Engine::Node* node = UiNode(world, parent, name);
  auto* button = node->AddComponent<Engine::Button>();
  UiNode(world, *node, "Label")->AddComponent<Engine::Text>()->SetText(label);
  return button;
}

// Needs parts.canvas to be set, which its caller checks. The rest may be missing: without guide,
// channel or guideAR the controls are still built and just lack that handle. The display is made
// first because the start button, the top menu and the live-stream mode are all given it or its
// node.
void BuildGuideStatus(Engine::World& world, Engine::Node& managers, const MultiUserParts& parts,
                      Multiuser::ARCalibrationGuideAR* guideAR) {
  Engine::Node& canvas = *parts.canvas;
  Multiuser::MultipeerManager* channel = parts.guide ? parts.guide->multipeerManager.Get() : nullptr;

  // The status display: slider, its two step buttons, texts and the two coloured images.
  Engine::Node* root = UiNode(world, canvas, "GuideIndicator");
  auto* display = root->AddComponent<Multiuser::GuideIndicatorController>();
  if (channel) display->multipeerManager = channel->Weak<Multiuser::MultipeerManager>();
  auto* slider = UiNode(world, *root, "ExpectedGuests")->AddComponent<Engine::Slider>();
  slider->SetMinValue(0);
  slider->SetMaxValue(30);
  slider->SetWholeNumbers(true);
  display->guestSlider = slider->Weak<Engine::Slider>();
  display->sliderKnobText = UiNode(world, slider->GetNode(), "Knob")->AddComponent<Engine::Text>()->Weak<Engine::Text>();
  display->indicatorButton = UiNode(world, *root, "IndicatorButton")->AddComponent<Engine::Image>()->Weak<Engine::Image>();
  display->buttonText =
      UiNode(world, display->indicatorButton.Get()->GetNode(), "Count")->AddComponent<Engine::Text>()->Weak<Engine::Text>();
  display->indicatorHeader = UiNode(world, *root, "IndicatorHeader")->AddComponent<Engine::Image>()->Weak<Engine::Image>();
  display->headerText =
      UiNode(world, display->indicatorHeader.Get()->GetNode(), "Headline")->AddComponent<Engine::Text>()->Weak<Engine::Text>();
  // The listeners below keep this weak handle and test it on each call, as a raw pointer would
  // dangle once the display is destroyed.
  auto weakDisplay = display->Weak<Multiuser::GuideIndicatorController>();
  display->Listen(slider->OnValueChanged, [weakDisplay](float) {
    if (auto* d = weakDisplay.Get()) d->UpdateSliderKnobText();
  });
  // Which guide a guest follows (empty until one leads it).
  auto* followed = UiNode(world, *root, "FollowedGuide")->AddComponent<Engine::Text>();
  if (Multiuser::TourCommandInterpreter* interpreter = parts.guide ? parts.guide->interpreter.Get() : nullptr)
    followed->Listen(interpreter->OnGuideChanged,
                     [&world, weak = followed->Weak<Engine::Text>()](const std::string& guide) {
                       // Translated on each change and not once at build. Only the first {guide}
                       // is replaced: "With {guide}" and the id "A1" give "With A1". A translation
                       // without the key is shown unchanged, and the transcript line is written
                       // even if the text node is gone.
                       std::string text = General::ITermTranslator::Translate("GuideUI.FollowingGuide");
                       const std::string key = "{guide}";
                       if (const std::size_t at = text.find(key); at != std::string::npos) text.replace(at, key.size(), guide);
                       if (Engine::Text* t = weak.Get()) t->SetText(text);
                       Transcript::Of(world).Write("tour: following the guide " + guide);
                     });
  // The step is copied into each lambda, which outlives the loop: with 5 guests expected,
  // "GuestsMore" asks for 6 and "GuestsLess" for 4.
  for (auto [name, step] : {std::pair{"GuestsMore", 1}, std::pair{"GuestsLess", -1}}) {
    Engine::Button* button = AddButton(world, *root, name, step > 0 ? "+" : "-");
    display->Listen(button->OnClick(), [weakDisplay, step = step] {
      if (auto* d = weakDisplay.Get()) d->SetExpectedGuests(d->GetExpectedGuests() + step);
    });
  }

  // The start-station logic on the guide's start-tour button.
  if (Engine::Node* start = canvas.Find("StartTour")) {
    // Reached only if the canvas already has a StartTour node, so that button must be built before
    // this layer.
    start->AddComponent<Engine::CanvasGroup>();
    auto* logic = start->AddComponent<Multiuser::StartStationButtonLogic>();
    logic->guideIndicatorController = weakDisplay;
    logic->inactiveButton = UiNode(world, *start, "Inactive")->Weak();
    logic->activeButton = UiNode(world, *start, "Active")->Weak();
    logic->statusLabel = UiNode(world, *start, "Status")->AddComponent<Engine::Text>()->Weak<Engine::Text>();
    if (parts.guide) {
      logic->guideModeController = parts.guide->Weak<Multiuser::GuideModeController>();
      logic->startTourButton = parts.guide->startTourButton;
    }
    if (guideAR) logic->arCalibration = guideAR->Weak<Multiuser::IGuideAR>();
    // Its sound on a node of its own, which stays active while the button hides.
    auto* sound = world.CreateNode("StartStationSound", &managers)->AddComponent<Engine::AudioSource>();
    // With playOnAwake on, the chime could sound as the scene comes up; this leaves it to the
    // logic that holds the handle.
    sound->playOnAwake = false;
    sound->SetClip(StartStationChime());
    logic->audioEffect = sound->Weak<Engine::AudioSource>();
    if (auto* button = start->GetComponent<Engine::Button>())
      logic->Listen(button->OnClick(), [weak = logic->Weak<Multiuser::StartStationButtonLogic>()] {
        if (auto* l = weak.Get()) l->OnStartButtonClicked();
      });
  }

  // The guide's top menu.
  Engine::Node* menu = UiNode(world, canvas, "TopMenu");
  menu->AddComponent<Engine::CanvasGroup>();
  auto* top = menu->AddComponent<Multiuser::ToggleTopMenu>();
  top->guideIndicator = weakDisplay;
  top->popup = parts.popup;
  if (guideAR) top->arCalibration = guideAR->Weak<Multiuser::IGuideAR>();
  top->Listen(AddButton(world, *menu, "BackToMap", "Map")->OnClick(),
              [weak = top->Weak<Multiuser::ToggleTopMenu>()] {
                if (auto* t = weak.Get()) t->AskGoBackToMap();
              });
  // The guide connects and disconnects the guests' devices by hand here.
  AddMessageButton(world, *menu, "StopMultiUser", MessageBus::MessageType::Of<MessageBus::StopMultiUserMsg>());
  AddMessageButton(world, *menu, "StartMultiUser", MessageBus::MessageType::Of<MessageBus::StartMultiUserMsg>());

  // The paparazzo layer, decided once.
  Engine::Node* paparazzo = UiNode(world, canvas, "PaparazzoUI");
  paparazzo->SetActive(false);
  // The controller sits on the managers node and not on the layer it controls, so the layer being
  // inactive does not stop it.
  auto* paparazzoController = managers.AddComponent<Multiuser::PaparazzoUIController>();
  paparazzoController->paparazzoUI = paparazzo->Weak();

  // The live-stream mode: it hides the guide status display's and the top
  // menu's canvases and shows its watermark.
  auto* live = managers.AddComponent<Multiuser::LivestreamModeController>();
  Engine::Node* watermark = UiNode(world, canvas, "LiveStreamWatermark");
  // Switched off before the transcript component is added, so that building the scene does not log
  // the watermark as shown.
  watermark->SetActive(false);
  watermark->AddComponent<LiveStreamWatermarkTranscript>();
  // The guide's live-stream switch in its top menu: the guests follow it.
  live->Listen(AddButton(world, *menu, "LiveStream", "Live")->OnClick(),
               [weak = live->Weak<Multiuser::LivestreamModeController>()] {
                 if (auto* l = weak.Get()) l->SyncedSetLiveStreamMode(!l->liveStreamModeEnabled);
               });
  live->liveStreamWatermark = watermark->Weak();
  // The list holds the roots of the status display and the top menu. The watermark is a separate
  // node on the canvas, so hiding these two does not take it along.
  for (Engine::Node* hideable : {root, menu}) {
    hideable->AddComponent<Engine::Canvas>();
    live->liveStreamUIHideables.push_back(hideable->Weak());
  }
  if (channel) live->multipeerManager = channel->Weak<Multiuser::MultipeerManager>();
  if (guideAR) live->arCalibration = guideAR->Weak<Multiuser::IGuideAR>();
  if (auto* tutorial = world.FindComponent<ARCalibration::MarkerTutorialController>(true))
    live->markerTutorial = tutorial->Weak<ARCalibration::MarkerTutorialController>();
  if (parts.guide) {
    // Controller and interpreter get the same object, the one the LiveStream button also switches,
    // so all three act on one state.
    parts.guide->livestream = live->Weak<Multiuser::IGuideLivestream>();
    if (auto* interpreter = parts.guide->interpreter.Get())
      interpreter->livestream = live->Weak<Multiuser::IGuideLivestream>();
  }

  auto* gesture = managers.AddComponent<Multiuser::ScreenSwipeGesture>();
  if (guideAR) gesture->arCalibration = guideAR->Weak<Multiuser::IGuideAR>();
}

}  // namespace

// Each part may be missing; what depends on it is then left out or built without its handle. The
// nodes made here are children of managers, and the returned pointer does not own the component.
Multiuser::MultiPeerBackend* BuildMultiUserLayer(Engine::World& world, Engine::Node& managers,
                                                 const MultiUserParts& parts) {
  auto* manager = world.CreateNode("NetworkManager", &managers)->AddComponent<Multiuser::MultiPeerBackend>();

  auto* sync = world.CreateNode("StationAndSceneSync", &managers)->AddComponent<Multiuser::StationAndSceneSync>();
  sync->networkManager = manager->Weak<Multiuser::NetworkManagerBase>();
  if (parts.content) sync->contentManager = parts.content->Weak<Location::ContentManager>();
  // Must already be on the managers node, since it is looked up once here; if it is missing, the
  // sync, the poses and the guide's controls all go without it.
  auto* guideAR = managers.GetComponent<Multiuser::ARCalibrationGuideAR>();
  if (guideAR) sync->arCalibration = guideAR->Weak<Multiuser::IGuideAR>();
  // A function and not a pointer, so the sync can ask for the database when it needs it and is not
  // tied to the one there at build time.
  sync->databaseManager = parts.databaseManager;
  if (parts.guide) {
    sync->guideModeController = parts.guide->Weak<Multiuser::GuideModeController>();
    sync->interpreter = parts.guide->interpreter;
  }

  // Two components share this node: the follower copies the camera's pose onto it, and
  // SyncedUserLocation beside it works from the node, so the camera itself carries no network
  // component.
  Engine::Node* viewpoint = world.CreateNode("SharedViewpoint", &managers);
  auto* follower = viewpoint->AddComponent<ViewpointFollower>();
  auto* poses = viewpoint->AddComponent<Multiuser::SyncedUserLocation>();
  poses->networkManager = manager->Weak<Multiuser::NetworkManagerBase>();
  if (parts.objectsOrigin) poses->objectsOrigin = parts.objectsOrigin->Weak();
  if (parts.ar) follower->ar = parts.ar->Weak<ARCalibration::ARCalibrationManager>();
  if (guideAR) poses->arCalibration = guideAR->Weak<Multiuser::IGuideAR>();
  // Other devices show as a small head with a nose where they look, drawn
  // like any scene object (in a photo of the AR view too).
  poses->userTemplate = Engine::Template{"UserAvatar", BuildUserAvatar};

  if (parts.canvas) BuildGuideStatus(world, managers, parts, guideAR);

  // Added last, when the manager and the listeners that depend on it exist; both handles must be
  // set before Start reads them.
  auto* start = managers.AddComponent<MultiUserStart>();
  start->manager = manager->Weak<Multiuser::MultiPeerBackend>();
  if (parts.guide) start->channel = parts.guide->multipeerManager;
  return manager;
}

}  // namespace Mirvel::App
