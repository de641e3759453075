#include "app/MultiUserScreens.h"

#include <cstdio>

#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "data/Personas.h"
#include "data/UserManager.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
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
  void Start() override {
    Transcript& transcript = Transcript::Of(GetWorld());
    if (Multiuser::MultipeerManager* c = channel.Get()) {
      Listen(c->OnPeerConnected, [&transcript](std::string id) { transcript.Write("peer: " + id + " connected"); });
      // A guest that started late or restarted catches up: it asks each peer
      // that joins for the guide's state (only a guide answers).
      Listen(c->OnPeerConnected, [weak = channel](std::string id) {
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
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", seconds);
        transcript.Write("multiuser: user " + id + " timed out after " + text + " s without a ping");
      });
    }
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
  void LateUpdate() override {
    ARCalibration::ARCalibrationManager* manager = ar.Get();
    ARCalibration::ARSetupManager* rig = manager ? manager->ARSetup() : nullptr;
    Engine::Camera* camera = rig ? rig->arCamera.Get() : nullptr;
    if (!camera) return;
    GetNode().SetPosition(camera->GetNode().Position());
    GetNode().SetRotation(camera->GetNode().Rotation());
  }
};

}  // namespace

Multiuser::MultiPeerBackend* BuildMultiUserLayer(Engine::World& world, Engine::Node& managers,
                                                 const MultiUserParts& parts) {
  auto* manager = world.CreateNode("NetworkManager", &managers)->AddComponent<Multiuser::MultiPeerBackend>();

  auto* sync = world.CreateNode("StationAndSceneSync", &managers)->AddComponent<Multiuser::StationAndSceneSync>();
  sync->networkManager = manager->Weak<Multiuser::NetworkManagerBase>();
  if (parts.content) sync->contentManager = parts.content->Weak<Location::ContentManager>();
  auto* guideAR = managers.GetComponent<Multiuser::ARCalibrationGuideAR>();
  if (guideAR) sync->arCalibration = guideAR->Weak<Multiuser::IGuideAR>();
  sync->databaseManager = parts.databaseManager;
  if (parts.guide) {
    sync->guideModeController = parts.guide->Weak<Multiuser::GuideModeController>();
    sync->interpreter = parts.guide->interpreter;
  }

  Engine::Node* viewpoint = world.CreateNode("SharedViewpoint", &managers);
  auto* follower = viewpoint->AddComponent<ViewpointFollower>();
  auto* poses = viewpoint->AddComponent<Multiuser::SyncedUserLocation>();
  poses->networkManager = manager->Weak<Multiuser::NetworkManagerBase>();
  if (parts.objectsOrigin) poses->objectsOrigin = parts.objectsOrigin->Weak();
  if (parts.ar) follower->ar = parts.ar->Weak<ARCalibration::ARCalibrationManager>();
  if (guideAR) poses->arCalibration = guideAR->Weak<Multiuser::IGuideAR>();
  // Other devices show as a small marker.
  poses->userTemplate = Engine::Template{"UserAvatar", [](Engine::World&, Engine::Node&) {}};

  auto* start = managers.AddComponent<MultiUserStart>();
  start->manager = manager->Weak<Multiuser::MultiPeerBackend>();
  if (parts.guide) start->channel = parts.guide->multipeerManager;
  return manager;
}

}  // namespace Mirvel::App
