/*
 * Sends the current station and scene ids whenever the scene changes, and applies the ids received
 * from the followed guide. The started and stopped messages switch the sending on and off through
 * sceneChangedToken_. Incoming data passes the checks in OnDataReceived before Apply decides
 * between a station change and a scene change. Local controls use LoadStation and ChangeScene,
 * which let the scene-changed event fire so that AnnounceScene tells the group.
 */
#include "multiuser/StationAndSceneSync.h"

#include "data/DatabaseManager.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "location/ContentManager.h"
#include "multiuser/GuideModeController.h"
#include "multiuser/NetworkManagerBase.h"
#include "multiuser/PeerPacket.h"
#include "multiuser/TourCommandInterpreter.h"

namespace Mirvel::Multiuser {

namespace {
constexpr auto kType = static_cast<std::uint8_t>(NetMessageType::StationAndScene);

// A missing record gives an empty id, so comparing and sending need no null checks.
std::string IdOf(const std::shared_ptr<Data::StationRecord>& s) { return s ? s->stationID.Text() : std::string(); }
std::string IdOf(const std::shared_ptr<Data::SceneRecord>& s) { return s ? s->sceneID.Text() : std::string(); }
}  // namespace

void StationAndSceneSync::Awake() {
  auto& bus = MessageBus::Messages::Of(GetWorld());
  bus.Get<MessageBus::OnMultiUserStartedMsg>().AddListener(
      MessageBus::MessageHandler<>::Bind<&StationAndSceneSync::OnMultiUserStarted>(this));
  bus.Get<MessageBus::OnMultiUserStoppedMsg>().AddListener(
      MessageBus::MessageHandler<>::Bind<&StationAndSceneSync::OnMultiUserStopped>(this));
}

// Each handler is bound to the same method and object as in Awake, so that the bus can match it.
// The handlers hold a plain pointer to this component, so they must be gone before it is.
void StationAndSceneSync::OnDestroy() {
  auto& bus = MessageBus::Messages::Of(GetWorld());
  bus.Get<MessageBus::OnMultiUserStartedMsg>().RemoveListener(
      MessageBus::MessageHandler<>::Bind<&StationAndSceneSync::OnMultiUserStarted>(this));
  bus.Get<MessageBus::OnMultiUserStoppedMsg>().RemoveListener(
      MessageBus::MessageHandler<>::Bind<&StationAndSceneSync::OnMultiUserStopped>(this));
  sceneChangedToken_.Remove();
  calibrationToken_.Remove();
}

void StationAndSceneSync::OnMultiUserStarted() {
  Location::ContentManager* content = contentManager.Get();
  if (!content) return;
  sceneChangedToken_.Remove();
  sceneChangedToken_ = content->OnCurrentSceneChanged.Subscribe([weak = Weak<StationAndSceneSync>()] {
    if (StationAndSceneSync* self = weak.Get()) self->AnnounceScene();
  });
}

// Only the sending ends here; a wait for calibration stays in place.
void StationAndSceneSync::OnMultiUserStopped() { sceneChangedToken_.Remove(); }

void StationAndSceneSync::AnnounceScene() {
  Location::ContentManager* content = contentManager.Get();
  if (!content) return;
  serializer.Reset();
  // OnDataReceived reads type, station, scene and flag in exactly this order, so both sides must
  // change together.
  serializer.Add(kType);
  serializer.Add(IdOf(content->currentStation));
  serializer.Add(IdOf(content->currentScene));
  serializer.Add(false);
  Send(serializer.GetBuffer(), PacketReliability::ReliableOrdered);
}

void StationAndSceneSync::OnDataReceived(const ReceivedData& data) {
  if (serializer.GetByte(data.data) != kType) return;
  NetworkManagerBase* manager = NetworkManager();
  if (manager && data.fromUserId == manager->GetLocalUserId()) return;
  const std::string stationId = serializer.GetString(data.data);
  const std::string sceneId = serializer.GetString(data.data);
  const bool answer = serializer.GetBool(data.data);
  // Bytes left over after the flag also count as unreadable, not just a message that ends early.
  if (serializer.Failed() || serializer.Index() != data.data.size()) {
    Engine::Log::Warning("Dropped a station and scene message from " + data.fromUserId + ": it does not read");
    return;
  }
  if (answer) return;
  const TourCommandInterpreter* followed = interpreter.Get();
  // The empty check comes first so that a device following nobody cannot match a message with an
  // empty sender id.
  if (!followed || followed->GuidePeerId().empty() || followed->GuidePeerId() != data.fromUserId) {
    Engine::Log::Warning("Ignored a station and scene message from " + data.fromUserId +
                         ": this device does not follow it");
    return;
  }
  Location::ContentManager* content = contentManager.Get();
  if (!content || !content->currentStation) {
    Engine::Log::Info("Ignored a station and scene message: this device has no current station");
    return;
  }
  Apply(stationId, sceneId);
}

void StationAndSceneSync::Apply(const std::string& stationId, const std::string& sceneId) {
  Location::ContentManager* content = contentManager.Get();
  if (!content) return;
  IGuideAR* ar = arCalibration.Get();
  // Example: on station "053" an announcement of "053" with scene "099" skips this block and
  // changes at most the scene; one of "054" goes through it.
  if (stationId != IdOf(content->currentStation)) {
    Data::DatabaseManager* db = databaseManager ? databaseManager() : nullptr;
    std::shared_ptr<Data::StationRecord> station;
    if (db)
      for (const auto& s : db->stations())
        if (s && s->stationID == stationId) station = s;
    // With AR off, the scene has to wait for a successful calibration, while the station change
    // goes through the guide controller at once. Removing the token first lets a newer
    // announcement replace the scene an older one was waiting to show.
    if (!ar || !ar->IsAREnabled()) {
      calibrationToken_.Remove();
      if (ar)
        calibrationToken_ = ar->OnCalibrationSuccess().Subscribe([weak = Weak<StationAndSceneSync>(), sceneId] {
          StationAndSceneSync* self = weak.Get();
          if (!self) return;
          self->calibrationToken_.Remove();
          self->MakeSceneCurrent(sceneId);
        });
      if (GuideModeController* guide = guideModeController.Get()) guide->SyncedSetCurrentStation(stationId);
      return;
    }
    // With AR on, the calibration is reset first, then the station is set, then its scene. A
    // station the database does not know is skipped, but the scene is still looked up.
    ar->ResetARCalibration(false, true, true);
    if (station) content->SetCurrentStation(station, false);
    MakeSceneCurrent(sceneId);
    return;
  }
  if (sceneId == IdOf(content->currentScene)) return;
  MakeSceneCurrent(sceneId);
}

// Without the scene-changed event a followed change is not announced again;
// with it (the bound controls) it is.
void StationAndSceneSync::MakeSceneCurrent(const std::string& sceneId, bool announce) {
  Location::ContentManager* content = contentManager.Get();
  Data::DatabaseManager* db = databaseManager ? databaseManager() : nullptr;
  if (!content || !db) return;
  // An id without a record leaves the current scene as it is.
  for (const auto& scene : db->scenes())
    if (scene && scene->sceneID == sceneId) {
      content->SetCurrentScene(scene, false, announce);
      return;
    }
}

void StationAndSceneSync::LoadStation(const std::string& stationId) {
  Location::ContentManager* content = contentManager.Get();
  Data::DatabaseManager* db = databaseManager ? databaseManager() : nullptr;
  if (!content || !db) return;
  // The reset applies only when AR is on; the station and scene are loaded either way.
  if (IGuideAR* ar = arCalibration.Get(); ar && ar->IsAREnabled())
    ar->ResetARCalibration(false, true, true);
  for (const auto& s : db->stations())
    if (s && s->stationID == stationId) {
      // The station goes before the scene because the announcement set off by the scene change
      // reads the current station too.
      content->SetCurrentStation(s, true);
      // Takes the first scene entry that is not null; a station without one changes no scene here.
      for (const auto& ref : s->scenes)
        if (ref) {
          MakeSceneCurrent(ref->sceneID.Text(), true);
          break;
        }
      return;
    }
}

void StationAndSceneSync::ChangeScene(bool next) {
  Location::ContentManager* content = contentManager.Get();
  if (!content || !content->currentScene || !content->currentStation) return;
  const auto& list = content->currentStation->scenes;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Scenes are matched by id, not by pointer, and null entries are passed over.
    if (!list[i] || list[i]->sceneID != content->currentScene->sceneID) continue;
    // The ends do not wrap: in a list of three, next from index 1 goes to index 2, and next from
    // index 2 does nothing.
    if (next && i + 1 < list.size()) MakeSceneCurrent(list[i + 1]->sceneID.Text(), true);
    if (!next && i > 0) MakeSceneCurrent(list[i - 1]->sceneID.Text(), true);
    return;
  }
}

// Calls Apply directly, so the sender and current-station checks of OnDataReceived do not run.
void StationAndSceneSync::Test() { Apply(testStationId, testSceneId); }

}  // namespace Mirvel::Multiuser
