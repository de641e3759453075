// ARSceneManager: the hooks through which in-AR editing picks nodes up,
// drops them, places new objects and writes poses into the records.
#include <cstdint>
#include <random>

#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/AbstractSceneObjectBehaviour.h"
#include "ar/scene/SceneEditingHost.h"
#include "ar/scene/VistaPrefabBehaviour.h"
#include "data/AssetDownloadResult.h"
#include "data/DatabaseManager.h"
#include "data/UploadDownloadManager.h"
#include "data/SceneObjectRecord.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/Logger.h"
#include "frame/NativeMemoryUsage.h"
#include "frame/ITermTranslator.h"
#include "frame/WeakRegistration.h"
#include "location/ContentManager.h"
#include "location/GeoLocationText.h"
#include "platform/ar/ARSession.h"
#include "ui/IPopupWindow.h"
#include "ui/PromptButton.h"

namespace Mirvel::ARScene {

namespace {

using General::Logger;

void LogScenes(const std::string& text) { Logger::LogToUI(Logger::LogType::Scenes, text); }

// Looked up afresh on each call, so no pointer to the host is kept between frames. The answer is
// null without a current world or a registered host, and every caller has to test it; editing then
// goes on without the host's part of the work.
ISceneEditingHost* Host() {
  Engine::World* world = Engine::World::Current();
  return world ? ISceneEditingHost::Registered(*world) : nullptr;
}

AbstractSceneObjectBehaviour* FirstSceneObject(Engine::Node& node) {
  return node.GetComponentInChildren<AbstractSceneObjectBehaviour>(true);
}

}  // namespace

// The registry receives only a weak pointer, so registering does not keep the host alive. Whoever
// creates the host must own it for as long as editing needs it.
void ISceneEditingHost::Register(Engine::World& world, Engine::WeakPtr<ISceneEditingHost> host) {
  General::internal::RegisterWeak(world, std::move(host));
}
ISceneEditingHost* ISceneEditingHost::Registered(Engine::World& world) {
  return General::internal::RegisteredWeak<ISceneEditingHost>(world);
}

// The 16 bytes become 24 characters: five groups of three bytes give 20, the last byte gives two,
// and "==" fills the rest. The separator is therefore at index 24 and the source id starts at
// index 25. "_" is also a letter of the alphabet and can occur inside the GUID part, so the id
// must be split by width or at "==_", not at the first "_".
std::string ARSceneManager::NewCatalogueObjectId(const std::array<std::uint8_t, 16>& guid, const std::string& sourceId) {
  // "/" would make the id a path in file names and cache keys, "+" a blank
  // in addresses; the padding stays, so "==_" still ends the GUID.
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  // Runs for i = 0, 3, 6, 9 and 12 and leaves i at 15, because 15 + 3 exceeds 16. The code after
  // the loop relies on that index.
  for (; i + 3 <= guid.size(); i += 3) {
    // Three bytes are packed into 24 bits, highest byte first, and cut into four groups of six.
    // The bytes FF FF FF give the index 63 four times, which is "____".
    const std::uint32_t v = (guid[i] << 16) | (guid[i + 1] << 8) | guid[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(v >> shift) & 63]);
  }
  const std::uint32_t last = guid[i] << 16;  // 16 = 5 * 3 + 1: one byte left
  // The single byte supplies six bits here and its last two bits below, padded with four zero
  // bits. For FF the indices are 63 and 48, which gives "_w" before the padding.
  out.push_back(kAlphabet[(last >> 18) & 63]);
  out.push_back(kAlphabet[(last >> 12) & 63]);
  out += "==";
  return out + "_" + sourceId;
}

// False when there is no rig, when its session component is gone and when the session is inactive,
// so callers need no separate test for AR being off.
bool ARSceneManager::ARSessionRunning() const {
  ARCalibration::ARSetupManager* rig = Rig();
  Platform::AR::ARSession* session = rig ? rig->arSessionComponent.Get() : nullptr;
  return session && session->IsActiveAndEnabled();
}

// The host lets go of the earlier object first, while currentlyPickedupGO still names it; the
// field is overwritten only further down. Without a camera the node keeps its parent and place but
// still counts as held.
void ARSceneManager::PickupSceneObject(Engine::Node& node, bool keepRotation) {
  ISceneEditingHost* host = Host();
  if (host) {
    host->DropAndDeselect(false);
    host->SelectAndHold(node);
  }
  pickedupObjectIsTemporary = false;
  ARCalibration::ARSetupManager* rig = Rig();
  if (Engine::Camera* camera = rig ? rig->arCamera.Get() : nullptr) {
    // The parent must change before the pose is set, because rotation and position below are local
    // and so relative to the camera. With the default distance of 3.0 the node ends at (0, 0, 3)
    // in camera space, turned like the camera unless keepRotation is set.
    node.SetParent(&camera->GetNode(), true);
    if (!keepRotation) node.SetLocalRotation(glm::quat(1, 0, 0, 0));
    node.SetLocalPosition(glm::vec3(0.0f, 0.0f, defaultPickedUpDistance));
  }
  currentlyPickedupGO = node.Weak();
  // An image stays transparent while it is held; DropSceneObject makes it opaque again.
  if (auto* image = node.GetComponent<VistaPrefabBehaviour>()) image->SetTransparent();
  if (AbstractSceneObjectBehaviour* object = FirstSceneObject(node)) object->OnPickedUp.Raise();
}

void ARSceneManager::SetCurrentlyPickedupObjectRecord() {
  // Cleared first, so that each early return and a search without a match leave no record of an
  // earlier object behind.
  currentlyPickedupObjectRecord = nullptr;
  Engine::Node* held = currentlyPickedupGO.Get();
  std::shared_ptr<Data::SceneRecord> scene = CurrentScene();
  if (!held || !scene || held->Tag() != kObjectPrefabTag) return;
  // Nodes and records are joined by name: an object's node must carry its record's objectID as its
  // name. A renamed node would no longer find its record.
  for (const auto& record : scene->objects)
    if (record && record->objectID == held->Name()) {
      currentlyPickedupObjectRecord = record;
      return;
    }
}

void ARSceneManager::PositionPrefab(const std::shared_ptr<Data::SceneObjectRecord>& record, bool temporary,
                                    std::function<void()> completion, std::function<void()> failure) {
  if (!record) return;
  if (!AREnabled()) {
    LogScenes("Error: Can't position without AR enabled");
    return;
  }
  std::shared_ptr<Data::StationRecord> station = CurrentStation();
  if (!station || station->stationID.empty()) {
    LogScenes("Error: Can't place without current station. Please make sure one is selected.");
    return;
  }
  auto settings = General::ActiveProjectConfiguration::Current();
  // Without a project configuration the memory check is still made; only an explicit
  // ignoreMemoryChecks skips it.
  if (!(settings && settings->ignoreMemoryChecks) && !General::NativeMemoryUsage::IsMemoryAvailable(100)) {
    if (General::IPopupWindow* p = popup.Get())
      p->Show(Translate(kFailedTitleTerm), Translate("Popup.Error.OutOfMemoryObjectsAdded"),
              {General::PromptButton(Translate(kOkayTerm))}, General::Icon::Warning);
    return;
  }
  ISceneEditingHost* host = Host();
  // What is held makes room for the new object: a temporary one is discarded, any other is dropped
  // where it is. The flag describes the object held now, not the one requested by the `temporary`
  // argument.
  if (host && host->IsHolding() && currentlyPickedupGO.Get()) {
    if (pickedupObjectIsTemporary)
      host->DiscardPickedupObject();
    else
      host->DropAndDeselect(false);
  }
  if (host && host->IsHolding()) return;  // still held: the request ends
  // The scene checks need a running session; one that is starting is waited for.
  if (!ARSessionRunning()) {
    // At most one request waits for the session. A newer one replaces it, and the callbacks of the
    // replaced request are not run.
    GetWorld().GetScheduler().Abort(sessionWait_);
    auto self = Weak<ARSceneManager>();
    // The lambda captures nothing and takes everything as parameters by value. A coroutine copies
    // its parameters into its own frame, while captures would stay in this temporary closure and
    // be gone by the time the routine resumes.
    sessionWait_ = GetWorld().GetScheduler().StartRoutine(
        [](Engine::WeakPtr<ARSceneManager> me, std::shared_ptr<Data::SceneObjectRecord> r, bool temp,
           std::function<void()> done, std::function<void()> failed) -> Engine::Routine {
          // The wait also ends when the manager is destroyed or AR is switched off, as the session
          // might then never start.
          co_await Engine::Wait::Until([me] {
            ARSceneManager* m = me.Get();
            return !m || !m->AREnabled() || m->ARSessionRunning();
          });
          // The pointer is fetched again after the suspension, since the manager may have gone
          // meanwhile. If AR was switched off, the request ends here without running either
          // callback.
          ARSceneManager* m = me.Get();
          if (m && m->AREnabled()) m->ContinuePositionPrefab(r, temp, std::move(done), std::move(failed));
        }(self, record, temporary, std::move(completion), std::move(failure)),
        Anchor().Flag());
    return;
  }
  ContinuePositionPrefab(record, temporary, std::move(completion), std::move(failure));
}

void ARSceneManager::ContinuePositionPrefab(const std::shared_ptr<Data::SceneObjectRecord>& record, bool temporary,
                                            std::function<void()> completion, std::function<void()> failure) {
  // The scene is read only now, because the current scene may have changed while the request
  // waited for the session.
  std::shared_ptr<Data::SceneRecord> scene = CurrentScene();
  if (!scene || scene->sceneID.empty()) {
    LogScenes("Error: Can't position Object without an active Scene. Please calibrate first.");
    return;
  }
  if (!FindCurrentSceneGO()) {
    if (General::IPopupWindow* p = popup.Get())
      p->Show(Translate(kFailedTitleTerm), Translate("Popup.Error.UncalibratedARObjectScene"),
              {General::PromptButton(Translate(kOkayTerm))}, General::Icon::Warning);
    return;
  }
  // Has to precede PlaceSceneObject, which can answer inside the call, for instance for a record
  // without a usable path. Set afterwards, it would override the answer's switch back to
  // recording.
  if (ISceneEditingHost* host = Host()) host->SetUndoRecording(!temporary);
  auto self = Weak<ARSceneManager>();
  PlaceSceneObject(
      record, temporary,
      [self, record, temporary, completion = std::move(completion), failure = std::move(failure)](Engine::Node* node) {
        ARSceneManager* m = self.Get();
        ISceneEditingHost* host = Host();
        if (m && node) {
          // PickupSceneObject resets pickedupObjectIsTemporary to false, so the flag must be set
          // after this call. Otherwise the next request would drop a temporary object instead of
          // discarding it.
          m->PickupSceneObject(*node, false);
          m->currentlyPickedupObjectRecord = record;
          m->pickedupObjectIsTemporary = temporary;
          if (temporary)
            if (AbstractSceneObjectBehaviour* object = FirstSceneObject(*node)) object->OnAddedToScene();
          if (completion) completion();
          // Reported before recording is switched on again, so for a temporary object the host
          // gets this call while its undo recording is still off.
          if (host) host->RecordObjectCreate(record);
        } else if (failure) {
          failure();
        }
        // Every answer, a record that names nothing included, ends the quiet spell.
        if (host) host->SetUndoRecording(true);
      },
      {});
}

void ARSceneManager::PlaceSceneObject(const std::shared_ptr<Data::SceneObjectRecord>& record, bool /*isTemporary*/,
                                      PlacedNode completion, Progress progress) {
  Engine::Node* root = FindCurrentSceneGO();
  // Drops the status: the caller learns the outcome only from whether it gets a node.
  auto done = [completion](Engine::Node* node, DownloadStatus) {
    if (completion) completion(node);
  };
  if (!record) {
    done(nullptr, DownloadStatus::Failure);
    return;
  }
  // The first path that is filled decides, in the order image, video, prefab, glTF. A record with
  // both an imagePath and a gltfPath is placed as an image, and its model is ignored.
  if (!record->imagePath.empty()) {
    AddVistaToScene(record, root, done, progress);
  } else if (!record->videoPath.empty()) {
    AddVideoToScene(record, root, false, done, progress);
  } else if (!record->prefabPath.empty()) {
    AddPrefabToScene(record, root, done, progress);
  } else if (!record->gltfPath.empty()) {
    AddGltfModelToScene(record, root, done, progress);
    if (ISceneEditingHost* host = Host()) host->RecordObjectCreate(record);
  } else {
    // An audio-only record makes no node; its caller still hears the answer.
    if (ISceneEditingHost* host = Host()) host->RecordObjectCreate(record);
    done(nullptr, DownloadStatus::Failure);
  }
}

void ARSceneManager::DownloadAndPlaceObject(const std::shared_ptr<Data::SceneObjectRecord>& record,
                                            CatalogueLoaded completion, CatalogueFailed failure, Progress progress) {
  if (!record) return;
  auto self = Weak<ARSceneManager>();
  // The common last step of all routes below: built-in template, glTF model and loaded asset. It
  // holds the manager weakly, because a load may answer after the manager is gone.
  auto place = [self, record, completion](std::shared_ptr<Data::AssetDownloadResult> result) {
    ARSceneManager* m = self.Get();
    if (!m) return;
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::array<std::uint8_t, 16> guid{};
    // Two rounds, i = 0 and i = 8, each spread one 64-bit random number over eight bytes, lowest
    // byte first.
    for (std::size_t i = 0; i < guid.size(); i += 8) {
      const std::uint64_t v = random();
      for (std::size_t b = 0; b < 8; ++b) guid[i + b] = static_cast<std::uint8_t>(v >> (8 * b));
    }
    // Works on a clone so that the catalogue record keeps its own id and can be placed repeatedly.
    // The new id matters on dropping: DropSceneObject adds a record to the scene only if its id is
    // not there yet, so a second copy with the same id would not be added.
    std::shared_ptr<Data::SceneObjectRecord> copy = record->Clone();
    copy->objectID = NewCatalogueObjectId(guid, record->objectID);
    m->PositionPrefab(
        copy, true,
        [result, completion] {
          if (ISceneEditingHost* host = Host()) host->CloseContentScreen();
          if (completion) completion(result);
        },
        {});
  };
  // This route and the glTF one pass on a default-constructed result, so `completion` gets a valid
  // pointer but must not expect a loaded asset in it.
  if (record->GetAssetType() == Data::ObjectAssetType::Prefab && builtInPrefabs.count(record->prefabPath) != 0) {
    place(std::make_shared<Data::AssetDownloadResult>());  // built into the app: nothing to load
    return;
  }
  Data::AssetKind kind = Data::AssetKind::Sprite;
  switch (record->GetAssetType()) {
    case Data::ObjectAssetType::Prefab: kind = Data::AssetKind::SceneObject; break;
    case Data::ObjectAssetType::Image: kind = Data::AssetKind::Sprite; break;
    case Data::ObjectAssetType::Video:
    case Data::ObjectAssetType::VideoLoop: kind = Data::AssetKind::VideoClip; break;
    case Data::ObjectAssetType::Audio: kind = Data::AssetKind::AudioClip; break;
    case Data::ObjectAssetType::Gltf:
      // The model loads while it is made.
      place(std::make_shared<Data::AssetDownloadResult>());
      return;
  }
  Data::UploadDownloadManager::LoadAsset(kind, record->GetPathFromAssetType(), place,
                                         [failure](Data::UploadDownloadHandlerStatus status,
                                                   const Data::UploadDownloadError& error) {
                                           if (failure) failure(status, error);
                                         },
                                         std::move(progress));
}

// The tag decides how the node is let go: a scene root goes back under the content origin, an
// object or marker under the current scene's root. A node with any other tag stays held.
void ARSceneManager::DropCurrentGO() {
  Engine::Node* held = currentlyPickedupGO.Get();
  if (!held) return;
  if (held->Tag() == kScenePrefabTag) {
    DropVarevedodoScene();
    return;
  }
  if (held->Tag() != kObjectPrefabTag && held->Tag() != kNavigationTargetTag && held->Tag() != "cloudAnchorPrefab") {
    LogScenes("not dropping because object doesn't have proper tag");
    return;
  }
  AbstractSceneObjectBehaviour* object = FirstSceneObject(*held);
  // Kept weakly because the drop calls out to the host, and the component may no longer exist when
  // it returns.
  Engine::WeakPtr<AbstractSceneObjectBehaviour> weakObject =
      object ? object->Weak<AbstractSceneObjectBehaviour>() : Engine::WeakPtr<AbstractSceneObjectBehaviour>();
  DropSceneObject();
  if (AbstractSceneObjectBehaviour* o = weakObject.Get()) o->OnDropped.Raise();
  if (ISceneEditingHost* host = Host()) {
    host->MarkDataChanged();
    host->RefreshPanelRows();
  }
}

void ARSceneManager::DropSceneObject() {
  Engine::Node* root = FindCurrentSceneGO();
  Engine::Node* held = currentlyPickedupGO.Get();
  if (!root || !held) {
    LogScenes("not dropping because no object is picked up");
    return;
  }
  // Must come before the pose is saved. UpdateSceneFromTransform reads the local pose, which has
  // to be relative to the scene root; while held, the node's parent is the camera.
  held->SetParent(root, true);
  if (currentlyPickedupObjectRecord && !currentlyPickedupObjectRecord->objectID.empty()) {
    UpdateSceneFromTransform(*held, nullptr, currentlyPickedupObjectRecord);
    if (std::shared_ptr<Data::SceneRecord> scene = CurrentScene()) {
      bool known = false;
      // Compared by id, so moving an object that is already in the scene only updates its pose,
      // while a newly placed one is appended on its first drop.
      for (const auto& r : scene->objects) known = known || (r && r->objectID == currentlyPickedupObjectRecord->objectID);
      if (!known) scene->objects.Add(currentlyPickedupObjectRecord);
    }
  }
  if (auto* image = held->GetComponent<VistaPrefabBehaviour>()) image->SetOpaque();
  currentlyPickedupGO = {};
  if (ISceneEditingHost* host = Host()) host->EndHolding();
}

void ARSceneManager::DropVarevedodoScene() {
  Engine::Node* held = currentlyPickedupGO.Get();
  if (!held) {
    LogScenes("not dropping because no scene is picked up");
    return;
  }
  // Back under the content origin first, since the scene's local pose may be what is stored below.
  held->SetParent(objectsOrigin.Get(), true);
  Location::ContentManager* content = contentManager.Get();
  Data::DatabaseManager* db = content && content->databaseManager ? content->databaseManager() : nullptr;
  std::shared_ptr<Data::SceneRecord> scene;
  // A scene root is named after its sceneID, which is how its record is found. If none matches,
  // nothing is stored, but the node is still released.
  if (db)
    for (const auto& s : db->scenes())
      if (s && s->sceneID == held->Name()) {
        scene = s;
        break;
      }
  // A scene is found only through db, so db is not null in this block. The pose is written even
  // without a current station; only the link to a station is left out.
  if (scene) {
    UpdateSceneFromTransform(*held, scene, nullptr);
    if (std::shared_ptr<Data::StationRecord> station = CurrentStation())
      db->AddSceneToStation(scene, station);
    else
      Logger::LogToUI(Logger::LogType::Logic,
                      "Error: No current station is set, so can't add this scene to it. Please create/select one.");
  }
  currentlyPickedupGO = {};
  if (ISceneEditingHost* host = Host()) {
    host->EndHolding();
    host->MarkDataChanged();
  }
}

// A scene record takes precedence: when it is given, objectRecord is ignored. Callers pass null
// for the one they do not mean.
void ARSceneManager::UpdateSceneFromTransform(Engine::Node& node, const std::shared_ptr<Data::SceneRecord>& sceneRecord,
                                              const std::shared_ptr<Data::SceneObjectRecord>& objectRecord) {
  if (sceneRecord) {
    auto settings = General::ActiveProjectConfiguration::Current();
    Location::ContentManager* content = contentManager.Get();
    Location::IProgressAR* ar = content ? content->arCalibrationManager.Get() : nullptr;
    glm::vec3 position(0.0f);
    glm::quat rotation(1, 0, 0, 0);
    // World maps win over markers and cloud anchors if several are enabled. They store the world
    // pose, the other two the pose relative to the parent. With none of them, position zero and
    // the identity rotation are stored.
    if (settings && settings->useWorldmapsForCalibration) {
      position = node.Position();
      rotation = node.Rotation();
    } else if ((settings && settings->useMarkersForCalibration) || (ar && ar->UseCloudAnchors())) {
      position = node.LocalPosition();
      rotation = node.LocalRotation();
    }
    sceneRecord->SetPosition(position.x, position.y, position.z);
    sceneRecord->SetOrientation(rotation);
    // A location set by hand is never overwritten. Otherwise the device's location is shifted by
    // the scene's offset: a position of (3, 1, 5) gives 3 metres north and 5 metres east, and the
    // height of 1 plays no part.
    if (!sceneRecord->locationWasSetManually)
      if (ISceneEditingHost* host = Host())
        if (std::optional<Data::GeoLocation> here = host->CurrentLocation()) {
          // x moves the scene north as it always has; east comes from the
          // other horizontal axis, z (y is the height).
          Location::AddMeters(*here, position.x, position.z);
          sceneRecord->latitude = here->latitude;
          sceneRecord->longitude = here->longitude;
        }
    return;
  }
  if (!objectRecord) return;
  const glm::vec3 p = node.LocalPosition();
  objectRecord->SetPosition(p.x, p.y, p.z);
  objectRecord->SetOrientation(node.LocalRotation());
  // The record holds one number for the scale, so only x is kept. A node scaled (2, 2, 2) is
  // stored as 2; differing y and z values would be lost.
  objectRecord->scale = node.LocalScale().x;
}

// Only notifies the scene objects below the root; the active state of the root itself is left to
// the caller.
void ARSceneManager::OnScenePausedForFreePlacement(Engine::Node& root, bool deactivate) {
  for (AbstractSceneObjectBehaviour* object : root.GetComponentsInChildren<AbstractSceneObjectBehaviour>(false)) {
    if (deactivate)
      object->OnSceneDeactivated();
    else
      object->OnSceneActivated();
  }
}

}  // namespace Mirvel::ARScene
