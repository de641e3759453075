// ARSceneManager: one node per scene object by kind, the scene audio, the
// two markers of a scene root, and the default templates.
#include "ar/scene/ARSceneManager.h"

#include <functional>
#include <typeinfo>

#include "ar/scene/AbstractSceneObjectBehaviour.h"
#include "ar/scene/ObjectPrefabBehaviour.h"
#include "ar/scene/VideoPrefabBehaviour.h"
#include "ar/scene/VistaPrefabBehaviour.h"
#include "data/EulerAngles.h"
#include "data/SceneObjectRecord.h"
#include "data/UploadDownloadManager.h"
#include "engine/AudioSource.h"
#include "engine/BoxCollider.h"
#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/Texture2D.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/Primitive.h"
#include "engine/VideoPlayer.h"
#include "frame/Logger.h"
#include "frame/SceneNodeExtensions.h"

namespace Mirvel::ARScene {

namespace {

using General::Logger;
using Results = AbstractSceneObjectBehaviour::Results;

void LogLogic(const std::string& text) { Logger::LogToUI(Logger::LogType::Logic, text); }

// Results other than Success, whatever they are, become Failure, so callers of the manager deal
// with two outcomes.
DownloadStatus StatusOf(Results result) {
  return result == Results::Success ? DownloadStatus::Success : DownloadStatus::Failure;
}

// Callers may pass an empty callback; testing it here lets the placement code report without a
// check at each place.
void Report(const ARSceneManager::ObjectDone& done, Engine::Node* node, DownloadStatus status) {
  if (done) done(node, status);
}

void ReportProgress(const ARSceneManager::Progress& progress, float value) {
  if (progress) progress(value);
}

// With what "prefab" and path "a/b" the text reads "Error: Can't load prefab for a/b (", then the
// status name, a comma, the error message and a closing bracket.
std::string LoadFailureText(const std::string& what, const std::string& path, Data::UploadDownloadHandlerStatus status,
                            const Data::UploadDownloadError& error) {
  return "Error: Can't load " + what + " for " + path + " (" + Data::UploadDownloadHandlerStatusName(status) + ", " +
         error.message + ")";
}

// What the template and model placements share: the load through the
// content chain and the checks after it. `place` runs only with the loaded
// node, a live manager and a live scene root; when the manager or root went
// meanwhile a node the load made for us alone (`ownsLoaded`) is destroyed.
using PlaceLoaded = std::function<void(ARSceneManager& manager, Engine::Node& loaded, Engine::Node& root)>;
// Tags, layer, pose and editing colliders of a placed instance.
using PlaceAs = std::function<void(Engine::Node& instance)>;

// Failures of the load, and a manager or root that has gone, are reported here. Once `place` has
// been called, reporting to onFinishedDownload is its duty. `what` only words the log text of the
// error handler.
void LoadObjectNode(Engine::WeakPtr<ARSceneManager> self, Data::AssetKind kind, const std::string& path,
                    const std::string& what, Engine::Node* sceneGO, bool ownsLoaded,
                    ARSceneManager::ObjectDone onFinishedDownload, ARSceneManager::Progress onProgressUpdated,
                    PlaceLoaded place) {
  // The load may finish after the scene was deleted, so the root is held weakly. A null sceneGO
  // gives an empty pointer: the load still runs, and a loaded node then ends in the Failure branch
  // for a missing root.
  Engine::WeakPtr<Engine::Node> weakRoot = sceneGO ? sceneGO->Weak() : Engine::WeakPtr<Engine::Node>();
  Data::UploadDownloadManager::LoadAsset(
      kind, path,
      [self, weakRoot, path, ownsLoaded, onFinishedDownload, onProgressUpdated,
       place = std::move(place)](std::shared_ptr<Data::AssetDownloadResult> result) {
        // A load can come back through the success handler without a usable node; that counts as a
        // failure like any other, and progress is closed at 1.
        Engine::Node* loaded = result ? result->loadedObject.Get() : nullptr;
        if (!loaded) {
          LogLogic("Can't load " + path);
          ReportProgress(onProgressUpdated, 1.0f);
          Report(onFinishedDownload, nullptr, DownloadStatus::Failure);
          return;
        }
        // Both are resolved only now, after the load, and `place` gets references, so it need not
        // test them again.
        ARSceneManager* m = self.Get();
        Engine::Node* root = weakRoot.Get();
        if (!m || !root) {
          // Nobody else would remove a node made for this placement only.
          if (ownsLoaded) loaded->GetWorld().DestroyImmediate(loaded);
          Report(onFinishedDownload, nullptr, DownloadStatus::Failure);
          return;
        }
        // Nothing is reported on this path here, because `place` still has to initialise the
        // object and that may take longer.
        place(*m, *loaded, *root);
      },
      [path, what, onFinishedDownload](Data::UploadDownloadHandlerStatus status, const Data::UploadDownloadError& error) {
        LogLogic(LoadFailureText(what, path, status, error));
        Report(onFinishedDownload, nullptr, DownloadStatus::Failure);
      },
      onProgressUpdated);
}

// A flat surface facing -z, one unit wide.
Engine::Node* AddQuad(Engine::World& world, Engine::Node& parent, const std::string& name) {
  Engine::Node* quad = Engine::CreatePrimitive(world, Engine::PrimitiveType::Quad, &parent);
  quad->SetName(name);
  return quad;
}

// Each call makes a new material, so changing the one on a surface leaves the others alone.
std::shared_ptr<Engine::Material> SurfaceMaterial(const std::string& name) {
  auto material = std::make_shared<Engine::Material>(name);
  material->SetColor("_TintColor", glm::vec4(1.0f));
  material->SetInt("_RenderBackside", 1);
  return material;
}

// The video object as its content template gives it: a surface with its
// player and audio source, a tap collider, and the controls canvas (play /
// pause with its two icons, fullscreen). The looping template's player loops.
void BuildVideoObject(Engine::World& world, Engine::Node& root, bool looping) {
  // The surface, its player and its audio source sit on the child "Front", while the tap collider
  // and the behaviour sit on the root, the node that is later named, tagged and posed.
  Engine::Node* front = AddQuad(world, root, "Front");
  auto* player = front->AddComponent<Engine::VideoPlayer>();
  // Creating the node must not start playback, since the record is only applied later through
  // Initialize.
  player->playOnAwake = false;
  player->isLooping = looping;
  auto* audio = front->AddComponent<Engine::AudioSource>();
  root.AddComponent<Engine::BoxCollider>();
  Engine::Node* canvasNode = world.CreateNode("Controls", &root);
  canvasNode->AddComponent<Engine::RectTransform>();
  auto* canvas = canvasNode->AddComponent<Engine::Canvas>();
  canvas->renderMode = Engine::CanvasRenderMode::WorldSpace;
  canvasNode->AddComponent<Engine::CanvasGroup>();
  Engine::Node* playNode = world.CreateNode("PlayPause", canvasNode);
  playNode->AddComponent<Engine::RectTransform>();
  auto* icon = playNode->AddComponent<Engine::Image>();
  auto* playButton = playNode->AddComponent<Engine::Button>();
  Engine::Node* fullscreenNode = world.CreateNode("Fullscreen", canvasNode);
  fullscreenNode->AddComponent<Engine::RectTransform>();
  auto* fullscreen = fullscreenNode->AddComponent<Engine::Button>();

  // The behaviour comes after the parts because it is handed weak references to them. The nodes
  // own the components, so these references neither keep a part alive nor dangle when it is
  // destroyed.
  auto* video = root.AddComponent<VideoPrefabBehaviour>();
  video->front = front->Weak();
  video->videoPlayer = player->Weak<Engine::VideoPlayer>();
  video->audioSource = audio->Weak<Engine::AudioSource>();
  video->uiCanvas = canvas->Weak<Engine::Canvas>();
  video->playButtonIcon = icon->Weak<Engine::Image>();
  video->fullscreenButton = fullscreen->Weak<Engine::Button>();
  video->playSprite = std::make_shared<Engine::Texture2D>(1, 1);
  video->pauseSprite = std::make_shared<Engine::Texture2D>(1, 1);
  video->_videoMaterial = SurfaceMaterial("Video");
  video->_transparentVideoMaterial = SurfaceMaterial("VideoAlphaPacked");
  // The click handlers hold the behaviour weakly, so a click that arrives after it has gone does
  // nothing.
  auto weak = video->Weak<VideoPrefabBehaviour>();
  (void)playButton->OnClick().Subscribe([weak] {
    if (VideoPrefabBehaviour* v = weak.Get()) v->OnVideoRePlayButton();
  });
  (void)fullscreen->OnClick().Subscribe([weak] {
    if (VideoPrefabBehaviour* v = weak.Get()) v->EnterFullscreenMode();
  });
}

}  // namespace

// Has to run before objects are placed: AddVistaToScene and AddVideoToScene answer Failure while a
// template's build function is empty. The functions run at Instantiate, not here, so each object
// gets its own nodes and materials. The template names also appear in the log messages.
void ARSceneManager::SetDefaultTemplates() {
  vistaPrefab = {"VistaPrefab", [](Engine::World& world, Engine::Node& root) {
                   Engine::Node* front = AddQuad(world, root, "Front");
                   Engine::Node* back = AddQuad(world, root, "Back");
                   // Half a turn (pi radians) about the y axis points this quad the opposite way
                   // from the front one, so the two together can be seen from both sides.
                   back->SetLocalRotation(glm::angleAxis(glm::pi<float>(), glm::vec3(0.0f, 1.0f, 0.0f)));
                   auto* vista = root.AddComponent<VistaPrefabBehaviour>();
                   vista->front = front->Weak();
                   vista->back = back->Weak();
                   vista->vistaTransparentMaterial = SurfaceMaterial("VistaTransparent");
                   vista->vistaCutoutMaterial = SurfaceMaterial("VistaCutout");
                 }};
  // Both video templates share one builder and differ only in the flag that ends up in the
  // player's isLooping.
  videoPrefab = {"VideoPrefab", [](Engine::World& world, Engine::Node& root) { BuildVideoObject(world, root, false); }};
  videoLoopPrefab = {"VideoLoopPrefab",
                     [](Engine::World& world, Engine::Node& root) { BuildVideoObject(world, root, true); }};
  navigationTargetPrefab = {"NavigationTarget", [](Engine::World& world, Engine::Node& root) {
                              root.AddComponent<Engine::CanvasGroup>();
                              AddQuad(world, root, "Marker");
                            }};
  // One material is made here for the scene origin boxes; AddSceneOriginBoxToScene gives each box
  // its colour through the renderer's OwnMaterial.
  sceneHelperMaterial = std::make_shared<Engine::Material>("SceneHelper");
}

// The values are local to the scene root, so the object follows when the root is moved. The node
// takes the objectID as its name, replacing the template's. The single scale applies to all three
// axes: 0.5 halves width, height and depth. Only this node is tagged; ApplyTagAndLayer covers the
// ones below it.
void ARSceneManager::ApplyObjectPose(Engine::Node& node, const Data::SceneObjectRecord& record) const {
  node.SetName(record.objectID);
  node.SetTag(kObjectPrefabTag);
  node.SetLocalPosition(glm::vec3(record.sceneRelX, record.sceneRelY, record.sceneRelZ));
  node.SetLocalRotation(
      Data::EulerAngles::ToRotation(glm::vec3(record.orientationX, record.orientationY, record.orientationZ)));
  node.SetLocalScale(glm::vec3(record.scale));
}

// Tags the node and its descendants, unlike ApplyObjectPose, which tags the top node alone. Loaded
// content can bring nodes of its own, and they need the scene's layer too.
void ARSceneManager::ApplyTagAndLayer(Engine::Node& node) const {
  const int layer = SceneLayer();
  auto apply = [&](Engine::Node& n) {
    n.SetTag(kObjectPrefabTag);
    // A negative layer means there is none to set, so the nodes keep the one they came with. Layer
    // 0 is a valid value and is applied.
    if (layer >= 0) n.SetLayer(layer);
  };
  apply(node);
  // Placed under a scene root that is not shown yet: its inactive nodes count too.
  for (Engine::Node* n : Helpers::SceneNodeExtensions::FindChildren(&node, true, true)) apply(*n);
}

// True implies that an editor is set, which is why the placement methods use `editor` without a
// further test after calling this.
bool ARSceneManager::EditMode() const { return editor && editor->IsEditToolbarShown(); }

// Catches up on what was placed earlier. Objects placed while the edit toolbar is shown get their
// colliders in the Add methods, which ask EditMode themselves.
void ARSceneManager::AddEditingCollidersToAll() {
  ISceneEditor* edit = editor.Get();
  Engine::Node* origin = objectsOrigin.Get();
  if (!edit || !origin) return;
  for (Engine::Node* n : Helpers::SceneNodeExtensions::FindChildrenByTag(origin, kObjectPrefabTag, true, false))
    edit->AddEditingColliders(*n);
  for (Engine::Node* n : Helpers::SceneNodeExtensions::FindChildrenByTag(origin, kNavigationTargetTag, true, true))
    edit->AddEditingColliders(*n);
}

// Keeps each component in the list once, so that it takes one place in the render order. Entries
// whose object has gone yield null and match nothing here;
// SortTransparentObjectsByDistanceToCamera has them removed.
void ARSceneManager::AddTransparent(AbstractSceneObjectBehaviour& component) {
  for (const auto& entry : _transparentObjects)
    if (entry.Get() == &component) return;
  _transparentObjects.push_back(component.Weak<AbstractSceneObjectBehaviour>());
}

// The node is created and posed during this call, but the caller receives it only through
// onFinishedDownload, once the vista has answered Initialize.
void ARSceneManager::AddVistaToScene(const std::shared_ptr<Data::SceneObjectRecord>& objectRecord,
                                     Engine::Node* sceneGO, ObjectDone onFinishedDownload,
                                     Progress onProgressUpdated) {
  // All three are needed below: the build function to instantiate, the root as parent, the record
  // for the pose. Progress is still brought to 1, so a caller that waits for it does not hang on a
  // refused object.
  if (!vistaPrefab.build || !sceneGO || !objectRecord) {
    LogLogic("Can't instantiate " + vistaPrefab.name);
    ReportProgress(onProgressUpdated, 1.0f);
    Report(onFinishedDownload, nullptr, DownloadStatus::Failure);
    return;
  }
  Engine::Node* node = GetWorld().Instantiate(vistaPrefab, sceneGO);
  ApplyObjectPose(*node, *objectRecord);
  if (EditMode()) editor->AddEditingColliders(*node);
  auto* vista = node->GetComponent<VistaPrefabBehaviour>();
  if (!vista) {
    LogLogic("Can't find " + vistaPrefab.name + "'s VistaPrefabBehaviour");
    ReportProgress(onProgressUpdated, 1.0f);
    Report(onFinishedDownload, nullptr, DownloadStatus::Failure);
    return;
  }
  // The answer may come after the scene or the manager has gone, so manager, vista and node are
  // captured weakly. The record is captured as a shared pointer and stays valid until then.
  auto self = Weak<ARSceneManager>();
  auto weakVista = vista->Weak<VistaPrefabBehaviour>();
  auto weakNode = node->Weak();
  vista->Initialize(
      objectRecord,
      [self, weakVista, weakNode, objectRecord, onFinishedDownload, onProgressUpdated](Results result) {
        ARSceneManager* m = self.Get();
        // Blended images must be drawn from back to front, so they join the list that is sorted by
        // distance. Cutout images stay out of it, since depth testing already settles their order.
        if (m && !objectRecord->cutoutTransparency)
          if (VistaPrefabBehaviour* v = weakVista.Get()) m->AddTransparent(*v);
        ReportProgress(onProgressUpdated, 1.0f);
        // The status comes from the vista alone. If the node was removed in the meantime the
        // caller gets null together with that status, so it should test the node even on Success.
        Report(onFinishedDownload, weakNode.Get(), StatusOf(result));
      },
      onProgressUpdated);
}

// Works like AddVistaToScene, but first picks one of two templates, and its callback has no use
// for the manager because videos are not put on the transparent list.
void ARSceneManager::AddVideoToScene(const std::shared_ptr<Data::SceneObjectRecord>& objectRecord,
                                     Engine::Node* sceneGO, bool /*isTemporary*/, ObjectDone onFinishedDownload,
                                     Progress onProgressUpdated) {
  if (!objectRecord || !sceneGO) {
    ReportProgress(onProgressUpdated, 1.0f);
    Report(onFinishedDownload, nullptr, DownloadStatus::Failure);
    return;
  }
  bool looping = objectRecord->isLooping;
  // Some records show looping only in their path. With isLooping false and the path
  // "a_VideosLooping/b.mp4" the marker is found, looping becomes true and videoLoopPrefab is used.
  // The match is case-sensitive and may be anywhere in the path; a record already marked as
  // looping skips the search.
  if (!looping && objectRecord->videoPath.Text().find("_VideosLooping") != std::string::npos) {
    looping = true;
    objectRecord->isLooping = true;  // saved with the tour later
  }
  // A reference into the manager is enough, as it is used only during this call and not captured
  // by the callback.
  const Engine::Template& templ = looping ? videoLoopPrefab : videoPrefab;
  if (!templ.build) {
    LogLogic("Can't instantiate " + templ.name);
    ReportProgress(onProgressUpdated, 1.0f);
    Report(onFinishedDownload, nullptr, DownloadStatus::Failure);
    return;
  }
  Engine::Node* node = GetWorld().Instantiate(templ, sceneGO);
  ApplyObjectPose(*node, *objectRecord);
  if (EditMode()) editor->AddEditingColliders(*node);
  // The search goes by the abstract base class and includes the children, so a video template may
  // carry another behaviour type or keep it below its root.
  auto* component = node->GetComponentInChildren<AbstractSceneObjectBehaviour>(false);
  if (!component) {
    LogLogic("Can't find " + templ.name + "'s AbstractSceneObjectBehaviour");
    ReportProgress(onProgressUpdated, 1.0f);
    Report(onFinishedDownload, nullptr, DownloadStatus::Failure);
    return;
  }
  auto weakNode = node->Weak();
  component->Initialize(
      objectRecord,
      [weakNode, onFinishedDownload, onProgressUpdated](Results result) {
        // Progress is closed before the result is reported, the same order as in the refusals
        // above.
        ReportProgress(onProgressUpdated, 1.0f);
        Report(onFinishedDownload, weakNode.Get(), StatusOf(result));
      },
      onProgressUpdated);
}

namespace {

// A content template's instance under the root: its ObjectPrefabBehaviour
// (added when it has none) answers first, then the others are initialised.
void PlacePrefabInstance(ARSceneManager& m, Engine::Node& templ, Engine::Node& root,
                         const std::shared_ptr<Data::SceneObjectRecord>& objectRecord,
                         const ARSceneManager::ObjectDone& onFinishedDownload,
                         const ARSceneManager::Progress& onProgressUpdated, const PlaceAs& placeAs) {
  // Makes a copy and leaves the given node as it was, so one built-in or loaded template can serve
  // several objects.
  Engine::Node* instance = m.GetWorld().Instantiate(templ, &root);
  // Behaviours on inactive nodes are included, because they must be given the record as well.
  std::vector<AbstractSceneObjectBehaviour*> found = instance->GetComponentsInChildren<AbstractSceneObjectBehaviour>(true);
  AbstractSceneObjectBehaviour* primary = nullptr;
  std::vector<Engine::WeakPtr<AbstractSceneObjectBehaviour>> others;
  for (AbstractSceneObjectBehaviour* c : found) {
    // The exact type is compared, so a class derived from ObjectPrefabBehaviour does not become
    // primary. The first exact match wins and further ones join the others: for a vista followed
    // by two ObjectPrefabBehaviours, the second entry is primary and the first and third are
    // others.
    if (!primary && typeid(*c) == typeid(ObjectPrefabBehaviour))
      primary = c;
    else
      others.push_back(c->Weak<AbstractSceneObjectBehaviour>());
  }
  // The added component is not in `found`, so it cannot also land among the others and be
  // initialised twice.
  if (!primary) primary = instance->AddComponent<ObjectPrefabBehaviour>();
  // Tags, layer and pose are in place before a behaviour is initialised, so none of them starts
  // from the template's pose.
  placeAs(*instance);

  auto weakInstance = instance->Weak();
  // The others wait until the primary has answered. Its own result is not used: the status comes
  // from the others, and with no others it is Success.
  primary->Initialize(
      objectRecord,
      [weakInstance, objectRecord, others, onFinishedDownload, onProgressUpdated](Results) {
        // Only answers given before the template is reported count.
        struct Tally {
          bool allSuccessful = true;
          bool reported = false;
        };
        // Shared, because an answer may arrive after this callback has returned. If one of two
        // others fails inside its Initialize call, Failure is reported. If it fails a second
        // later, `reported` is already true, the tally stays as it was and the caller keeps the
        // Success it was given.
        auto tally = std::make_shared<Tally>();
        for (const auto& weak : others) {
          AbstractSceneObjectBehaviour* c = weak.Get();
          // An earlier Initialize in this loop may have destroyed a later component, so each is
          // looked up just before its turn.
          if (!c) continue;
          c->Initialize(
              objectRecord,
              [tally](Results r) {
                if (!tally->reported && r == Results::Failure) tally->allSuccessful = false;
              },
              onProgressUpdated);
        }
        // Set before the report, so that answers arriving from here on, even from within the
        // caller's callback, no longer change the tally.
        tally->reported = true;
        Report(onFinishedDownload, weakInstance.Get(),
               tally->allSuccessful ? DownloadStatus::Success : DownloadStatus::Failure);
      },
      onProgressUpdated);
}

}  // namespace

// Returns one hidden node per path, built at first use and reused afterwards. Null means the path
// has no built-in template with a build function, and AddPrefabToScene then loads the path
// instead.
Engine::Node* ARSceneManager::BuiltInTemplateNode(const std::string& prefabPath) {
  const auto templ = builtInPrefabs.find(prefabPath);
  if (templ == builtInPrefabs.end() || !templ->second.build) return nullptr;
  Engine::WeakPtr<Engine::Node>& made = builtInTemplateNodes_[prefabPath];
  // The cache holds weak pointers: if the node was destroyed the entry is empty, and the template
  // is built again below.
  if (Engine::Node* node = made.Get()) return node;
  Engine::Node* holder = builtInTemplateHolder_.Get();
  if (!holder) {
    holder = GetWorld().CreateNode("BuiltInContentTemplates", &GetNode());
    // Inactive before a template is put under it, so the templates never appear in the scene
    // themselves. As a child of the manager's node, the holder goes when that node does.
    holder->SetActive(false);
    builtInTemplateHolder_ = holder->Weak();
  }
  Engine::Node* node = GetWorld().Instantiate(templ->second, holder);
  made = node->Weak();
  return node;
}

// The template comes either from the app itself, placed within this call, or through a load that
// may finish later. Both ways end in PlacePrefabInstance.
void ARSceneManager::AddPrefabToScene(const std::shared_ptr<Data::SceneObjectRecord>& objectRecord,
                                      Engine::Node* sceneGO, ObjectDone onFinishedDownload,
                                      Progress onProgressUpdated) {
  if (!objectRecord) {
    Report(onFinishedDownload, nullptr, DownloadStatus::Failure);
    return;
  }
  // Capturing `this` plainly is enough on the built-in path, where placeAs runs before this method
  // returns. It is called before any Initialize and is not kept for later answers.
  PlaceAs placeAs = [this, objectRecord](Engine::Node& instance) {
    ApplyTagAndLayer(instance);
    ApplyObjectPose(instance, *objectRecord);
    if (EditMode()) editor->AddEditingColliders(instance);
  };
  // A template built into the app needs no load.
  if (Engine::Node* builtIn = BuiltInTemplateNode(objectRecord->prefabPath)) {
    // The built-in path bypasses LoadObjectNode and its check for a live root, so the root is
    // tested here before it is dereferenced.
    if (!sceneGO) {
      Report(onFinishedDownload, nullptr, DownloadStatus::Failure);
      return;
    }
    PlacePrefabInstance(*this, *builtIn, *sceneGO, objectRecord, onFinishedDownload, onProgressUpdated, placeAs);
    return;
  }
  // The `false` says the loaded node is not ours: only a copy of it is placed, so LoadObjectNode
  // must not destroy it when the manager or root has gone.
  LoadObjectNode(Weak<ARSceneManager>(), Data::AssetKind::SceneObject, objectRecord->prefabPath, "prefab", sceneGO,
                 false, onFinishedDownload, onProgressUpdated,
                 [objectRecord, onFinishedDownload, onProgressUpdated, placeAs](ARSceneManager& m, Engine::Node& templ,
                                                                                Engine::Node& root) {
                   // Runs only while the manager lives, so placeAs's manager is m.
                   PlacePrefabInstance(m, templ, root, objectRecord, onFinishedDownload, onProgressUpdated, placeAs);
                 });
}

// Unlike a prefab, the loaded model becomes the scene object itself and no copy is made. Each call
// therefore needs a load that yields a node of its own.
void ARSceneManager::AddGltfModelToScene(const std::shared_ptr<Data::SceneObjectRecord>& objectRecord,
                                         Engine::Node* sceneGO, ObjectDone onFinishedDownload,
                                         Progress onProgressUpdated) {
  if (!objectRecord) {
    Report(onFinishedDownload, nullptr, DownloadStatus::Failure);
    return;
  }
  // The `true` hands the loaded node to this placement, so LoadObjectNode destroys it if there is
  // no longer a manager or root to take it.
  LoadObjectNode(Weak<ARSceneManager>(), Data::AssetKind::GltfModel, objectRecord->gltfPath, "Gltf Model", sceneGO,
                 true, onFinishedDownload, onProgressUpdated,
                 [objectRecord, onFinishedDownload, onProgressUpdated](ARSceneManager& m, Engine::Node& model,
                                                                       Engine::Node& root) {
                   // From here on the root owns the model, and it is deleted together with the
                   // scene.
                   model.SetParent(&root, false);
                   auto* component = model.AddComponent<ObjectPrefabBehaviour>();
                   m.ApplyTagAndLayer(model);
                   if (m.EditMode()) m.editor->AddEditingColliders(model);
                   m.ApplyObjectPose(model, *objectRecord);
                   auto weakModel = model.Weak();
                   // Here the component's own result decides the status, whereas
                   // PlacePrefabInstance ignores that of its primary behaviour.
                   component->Initialize(
                       objectRecord,
                       [weakModel, onFinishedDownload](Results r) {
                         Report(onFinishedDownload, weakModel.Get(), StatusOf(r));
                       },
                       onProgressUpdated);
                 });
}

// The clip is not kept or handed on. The caller learns only whether the load ended in the success
// handler or the error handler.
void ARSceneManager::PreloadSceneAudio(const std::string& audioFilePath, StatusDone onFinishedDownload,
                                       Progress onProgressUpdated) {
  Data::UploadDownloadManager::LoadAsset(
      Data::AssetKind::AudioClip, audioFilePath,
      [onFinishedDownload](std::shared_ptr<Data::AssetDownloadResult>) {
        if (onFinishedDownload) onFinishedDownload(DownloadStatus::Success);
      },
      [onFinishedDownload](Data::UploadDownloadHandlerStatus, const Data::UploadDownloadError&) {
        if (onFinishedDownload) onFinishedDownload(DownloadStatus::Failure);
      },
      std::move(onProgressUpdated));
}

// ---- markers ----

void ARSceneManager::AddSceneOriginBoxToScene(Engine::Node* sceneGO) {
  if (!sceneGO) return;
  // A root has at most one box: a hidden one is shown again with the pose and colour it had, and
  // only a root without one gets a new cube.
  if (Engine::Node* box = Helpers::SceneNodeExtensions::FindChildByName(sceneGO, kSceneOriginName)) {
    box->SetActive(true);
    return;
  }
  Engine::Node* box = Engine::CreatePrimitive(GetWorld(), Engine::PrimitiveType::Cube, sceneGO);
  box->SetName(kSceneOriginName);
  box->SetLocalPosition(glm::vec3(0.0f));
  box->SetLocalScale(glm::vec3(0.25f));
  box->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  if (auto* renderer = box->GetComponent<Engine::Renderer>()) {
    renderer->SetSharedMaterial(sceneHelperMaterial);
    // The half-transparent green is set through OwnMaterial after the shared material is assigned,
    // so that sceneHelperMaterial keeps its own colour.
    if (Engine::Material* own = renderer->OwnMaterial()) own->SetColor("_Color", glm::vec4(0.0f, 1.0f, 0.0f, 0.5f));
  }
  // The box carries the same tag as real objects, so code that looks for objects by tag has to
  // leave it out by name, as FindClosestSceneObject does.
  box->SetTag(kObjectPrefabTag);
  if (SceneLayer() >= 0) box->SetLayer(SceneLayer());
}

void ARSceneManager::HideSceneOriginBoxInScene(Engine::Node* sceneGO) {
  if (!sceneGO) return;
  // The box is switched off and kept, so AddSceneOriginBoxToScene can find it by name and show it
  // again.
  if (Engine::Node* box = Helpers::SceneNodeExtensions::FindChildByName(sceneGO, kSceneOriginName))
    box->SetActive(false);
}

// The position counts only when the marker is created. After a call with (1, 0, 2) and visible
// true, a call with (5, 0, 5) and false leaves the marker at (1, 0, 2) and hides it.
void ARSceneManager::AddNavigationTargetObjectToScene(Engine::Node* sceneGO, float x, float y, float z,
                                                      bool visible) {
  if (!sceneGO) return;
  Engine::Node* marker = Helpers::SceneNodeExtensions::FindChildByName(sceneGO, kNavigationTargetName);
  if (!marker) {
    marker = GetWorld().Instantiate(navigationTargetPrefab, sceneGO);
    if (auto* group = marker->GetComponent<Engine::CanvasGroup>()) group->SetAlpha(1.0f);
    // The instance has to take this name in place of the template's, since this method, the hiding
    // method and GetNavigationTarget all find the marker by it.
    marker->SetName(kNavigationTargetName);
    marker->SetLocalPosition(glm::vec3(x, y, z));
    marker->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    // The marker has its own tag, so searches for kObjectPrefabTag do not take it for a placed
    // object.
    marker->SetTag(kNavigationTargetTag);
    if (SceneLayer() >= 0) marker->SetLayer(SceneLayer());
  }
  // Runs for new and existing markers alike, so a marker can also be created hidden.
  marker->SetActive(visible);
}

void ARSceneManager::HideNavigationTargetObjectInScene(Engine::Node* sceneGO) {
  if (!sceneGO) return;
  if (Engine::Node* marker = Helpers::SceneNodeExtensions::FindChildByName(sceneGO, kNavigationTargetName))
    marker->SetActive(false);
}

}  // namespace Mirvel::ARScene
