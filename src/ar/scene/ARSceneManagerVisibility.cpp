// ARSceneManager: showing, hiding and fading scene roots, occlusion for the
// shown scene, deleting roots, finding roots and objects, and the render
// order of transparent images.
#include <algorithm>
#include <cctype>
#include <limits>

#include "ar/calibration/ARCameraOcclusion.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/IVisibilityCheckSource.h"
#include "ar/scene/AbstractSceneObjectBehaviour.h"
#include "ar/scene/VistaPrefabBehaviour.h"
#include "data/CatalogAssetDownloadHandler.h"
#include "data/Personas.h"
#include "data/SceneRecord.h"
#include "data/UploadDownloadManager.h"
#include "data/UserManager.h"
#include "engine/Camera.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/IARSwitch.h"
#include "frame/RendererExtensions.h"
#include "frame/SceneNodeExtensions.h"

namespace Mirvel::ARScene {

namespace {

// The counter in the sort starts at 1, so the first image sorted gets 3001 and the base value
// itself is not assigned there.
constexpr int kTransparentQueueBase = 3000;
constexpr float kGuidingLineTriggerDistance = 0.75f;

// The unsigned char parameter matters: std::tolower is undefined for negative values, which a
// plain char can hold for bytes outside ASCII.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

bool ARSceneManager::AREnabled() const {
  General::IARSwitch* ar = General::IARSwitch::Registered();
  return ar && ar->IsAREnabled();
}

// ---- showing and hiding ----

void ARSceneManager::ShowARScene(Engine::Node* sceneGO, bool show) {
  // A root already in the wanted state is left alone, with no fade and no callbacks to its
  // behaviours.
  if (!sceneGO || sceneGO->ActiveSelf() == show) return;
  // ShowCurrentSceneRoutine waits for this flag, so the ways out below that leave a live root set
  // it again, at once or when the fade ends.
  _hasFinishedFadingScene = false;
  isCurrentSceneVisible = show;
  // Activation and the behaviours' callbacks can run code that destroys the root, so it is looked
  // up again before each later use.
  Engine::WeakPtr<Engine::Node> weakRoot = sceneGO->Weak();
  if (show) {
    // Must come before the behaviours are collected, because that search leaves out inactive ones.
    // When hiding, the root stays active until the fade has ended.
    sceneGO->SetActive(true);
    // A scene being shown counts as finished at once, so a waiting request does not have to sit
    // through the fade-in.
    _hasFinishedFadingScene = true;
    if (dynamic_cast<Data::Guest*>(Data::UserManager::CurrentPersona().get()))
      if (ISceneGuideSync* sync = guideSync.Get()) sync->AskForGuideMediaState();
    ToggleHumanOcclusionForScene();
    if (std::shared_ptr<Data::SceneRecord> scene = CurrentScene())
      if (ISceneRenderQuality* quality = renderQuality.Get()) quality->UseQuality(scene->shadowsEnabled);
  }
  if (!weakRoot) return;
  std::vector<Engine::WeakPtr<AbstractSceneObjectBehaviour>> components;
  for (AbstractSceneObjectBehaviour* c : sceneGO->GetComponentsInChildren<AbstractSceneObjectBehaviour>(false))
    components.push_back(c->Weak<AbstractSceneObjectBehaviour>());
  // One behaviour's callback may destroy another, so the list is built first and each weak entry
  // is tested at its turn.
  for (const auto& weak : components) {
    AbstractSceneObjectBehaviour* c = weak.Get();
    if (!c) continue;
    if (show)
      c->OnSceneActivated();
    else
      c->OnSceneDeactivated();
  }
  sceneGO = weakRoot.Get();
  if (!sceneGO) return;

  const std::string name = sceneGO->Name();
  // Fades are kept by root name and direction: hiding a root named "s1" uses the key "s1_out",
  // showing it "s1_in".
  const std::string fadeName = name + (show ? "_in" : "_out");
  Engine::TweenManager& tweens = GetWorld().Tweens();
  if (!show) {
    auto out = sceneFadingTweens.find(name + "_out");
    // A fade-out of this root is already running and will deactivate it, so a second one is not
    // started.
    if (out != sceneFadingTweens.end() && tweens.IsActive(out->second)) {
      _hasFinishedFadingScene = true;
      return;
    }
    auto in = sceneFadingTweens.find(name + "_in");
    if (in != sceneFadingTweens.end()) {
      // The fade-in has to stop before the fade-out starts, or two tweens would drive the same
      // alpha in opposite directions.
      tweens.Kill(in->second, false);
      sceneFadingTweens.erase(in);
    }
  }
  auto self = Weak<ARSceneManager>();
  // The completion deactivates the root only after hiding, and does so even if the manager has
  // gone, since the root would otherwise stay active though faded out.
  Engine::TweenHandle handle = Helpers::SceneNodeExtensions::FadeAlpha(
      sceneGO, !show, kFadeSeconds, true, [self, weakRoot, show, fadeName] {
        ARSceneManager* m = self.Get();
        if (!show)
          if (Engine::Node* root = weakRoot.Get()) root->SetActive(false);
        if (!m) return;
        m->sceneFadingTweens.erase(fadeName);
        m->_hasFinishedFadingScene = true;
      });
  // An unset handle means there is no tween to track, so an old entry under this key is dropped as
  // well.
  if (handle.IsSet())
    sceneFadingTweens[fadeName] = handle;
  else
    sceneFadingTweens.erase(fadeName);
}

// Switching on needs three consents: the scene's, the project's and the user's. Switching off
// needs only the scene or the project to refuse. ShowARScene calls this whenever it shows a root.
void ARSceneManager::ToggleHumanOcclusionForScene() {
  if (!AREnabled()) return;
  std::shared_ptr<Data::SceneRecord> scene = CurrentScene();
  ARCalibration::ARSetupManager* rig = Rig();
  ARCalibration::ARCameraOcclusion* occlusion = rig ? rig->arCameraOcclusion.Get() : nullptr;
  if (!scene || !occlusion) return;
  std::shared_ptr<General::ProjectConfiguration> settings = General::ActiveProjectConfiguration::Current();
  const bool allowed = settings && settings->allowHumanOcclusion;
  if (scene->useHumanSegmentation && !occlusion->isHumanSegmentationEnabled && allowed) {
    IOcclusionSettings* user = occlusionSettings.Get();
    // Only the visitor's own setting turns it on; without one it stays off.
    if (user && user->HumanSegmentationEnabled()) occlusion->EnableHumanOcclusion(true);
    return;
  }
  // When occlusion is already on and both scene and project still agree, neither branch acts and
  // it stays on.
  if (occlusion->isHumanSegmentationEnabled && (!scene->useHumanSegmentation || !allowed))
    occlusion->DisableHumanOcclusion();
}

void ARSceneManager::ShowCurrentScene(bool show) {
  if (!AREnabled()) return;
  [[maybe_unused]] Engine::ScheduleHandle handle = StartRoutine(ShowCurrentSceneRoutine(show));
}

// Waits first for a running fade and then for the scenes to be initialised. ForgetDeletedScenes
// sets the first flag and clears the second, so a request made around a deletion waits for the
// next scenes and not for a fade that has gone.
Engine::Routine ARSceneManager::ShowCurrentSceneRoutine(bool show) {
  while (!_hasFinishedFadingScene) co_await Engine::Wait::NextFrame();
  while (!areARscenesInitialized) co_await Engine::Wait::NextFrame();
  [[maybe_unused]] Engine::ScheduleHandle handle = StartRoutine(ShowCurrentSceneWhenGoAvailable(show));
}

Engine::Routine ARSceneManager::ShowCurrentSceneWhenGoAvailable(bool show) {
  for (;;) {
    if (!AREnabled()) {
      // If AR was switched off while waiting, the request is applied to the last known root
      // without comparing scenes. ShowARScene accepts null if there is none.
      ShowARScene(currentARSceneGO.Get(), show);
      co_return;
    }
    Engine::Node* root = currentARSceneGO.Get();
    std::shared_ptr<Data::SceneRecord> scene = CurrentScene();
    // The remembered root can still belong to the previous scene, so it is used only when its name
    // is the current sceneID.
    if (root && scene && root->Name() == scene->sceneID) {
      ShowARScene(root, show);
      co_return;
    }
    co_await Engine::Wait::Seconds(kFindRootPollSeconds);
    // The return value is not needed: the call updates currentARSceneGO, which the next round
    // reads.
    FindCurrentSceneGO();
  }
}

// The active roots are gathered before the first is hidden, because hiding runs callbacks that may
// change the children. A root destroyed on the way arrives as null, which ShowARScene ignores.
void ARSceneManager::HideAllScenes() {
  Engine::Node* origin = objectsOrigin.Get();
  if (!origin) return;
  std::vector<Engine::WeakPtr<Engine::Node>> roots;
  for (Engine::Node* child : origin->Children())
    if (child->ActiveSelf()) roots.push_back(child->Weak());
  for (const auto& root : roots) ShowARScene(root.Get(), false);
}

// ---- deletion ----

void ARSceneManager::ClearGuidanceForDeletion() {
  // An empty target and an empty callback release the guiding line before the nodes it might point
  // to are deleted.
  if (Location::IGuidingLine* line = guidingLine.Get()) line->SetTarget({}, kGuidingLineTriggerDistance, {});
  if (IDirectionIndicatorControl* indicator = directionIndicator.Get()) indicator->HideDirectionIndicator();
}

void ARSceneManager::ForgetDeletedScenes() {
  currentARSceneGO.Reset();
  areARscenesInitialized = false;
  isCurrentSceneVisible = false;
  _transparentObjects.clear();
  // A fade dies silently with its root, so its completion never comes.
  Engine::TweenManager& tweens = GetWorld().Tweens();
  // The handles are killed before the map is emptied; afterwards nothing would be left to stop the
  // tweens by.
  for (auto& [name, handle] : sceneFadingTweens) tweens.Kill(handle, false);
  sceneFadingTweens.clear();
  _hasFinishedFadingScene = true;
}

void ARSceneManager::DeleteAllScenes() {
  // While scenes are being initialised the request is dropped, and no event is raised for it.
  if (areARscenesInitializing) return;
  OnDeleteSceneStarted.Raise();
  if (auto catalog = Data::UploadDownloadManager::FindHandler<Data::CatalogAssetDownloadHandler>())
    catalog->ClearAllOperationHandles();
  ClearGuidanceForDeletion();
  // Only children with the scene tag are deleted, so other nodes under the origin stay. The
  // manager's own state is reset afterwards.
  Helpers::SceneNodeExtensions::DeleteChildren(objectsOrigin.Get(), kScenePrefabTag, true);
  ForgetDeletedScenes();
}

// Takes the same steps as DeleteAllScenes but gives frames back in between. The check for a
// running initialisation is made once, before the first wait.
Engine::Routine ARSceneManager::DeleteAllScenesAsync() {
  if (areARscenesInitializing) co_return;
  OnDeleteSceneAsyncStarted.Raise();
  if (auto catalog = Data::UploadDownloadManager::FindHandler<Data::CatalogAssetDownloadHandler>())
    co_await catalog->ClearAllOperationHandlesAsync();
  else
    co_await Engine::Wait::NextFrame();
  ClearGuidanceForDeletion();
  co_await Helpers::SceneNodeExtensions::DeleteChildrenAsync(objectsOrigin.Get(), kScenePrefabTag, true);
  ForgetDeletedScenes();
  // Unreferenced assets go with their last holder here; one frame stands in
  // for the engine's release pass.
  co_await Engine::Wait::NextFrame();
}

// ---- finding ----

Engine::Node* ARSceneManager::FindCurrentSceneGO() {
  std::shared_ptr<Data::SceneRecord> scene = CurrentScene();
  Engine::Node* root = currentARSceneGO.Get();
  // The remembered root is good while it bears the current sceneID, and also when there is no
  // current scene to compare it with.
  if (root && (!scene || root->Name() == scene->sceneID)) return root;
  if (!scene) return nullptr;
  Engine::Node* found = Helpers::SceneNodeExtensions::FindChildByName(objectsOrigin.Get(), scene->sceneID);
  // A failed search clears the remembered root too, so an old scene's root is not kept. Listeners
  // are told after either outcome and have to cope with an empty root.
  currentARSceneGO = found ? found->Weak() : Engine::WeakPtr<Engine::Node>();
  OnUpdateCurrentARSceneGO.Raise();
  return found;
}

void ARSceneManager::FindFirstObjectInSceneAsync(std::function<void(Engine::Node*)> OnComplete) {
  [[maybe_unused]] Engine::ScheduleHandle handle = StartRoutine(FindFirstObjectRoutine(std::move(OnComplete)));
}

// Polls once a frame until the current scene's root has a child, and keeps waiting if that never
// happens. The callback gets null when the helper nodes named below are all there is.
Engine::Routine ARSceneManager::FindFirstObjectRoutine(std::function<void(Engine::Node*)> onComplete) {
  for (;;) {
    Engine::Node* root = currentARSceneGO.Get();
    std::shared_ptr<Data::SceneRecord> scene = CurrentScene();
    if (root && root->ChildCount() > 0 && scene && root->Name() == scene->sceneID) {
      Engine::Node* first = nullptr;
      // Runs from the last child to the first. With the children A, B and SceneOrigin it skips the
      // origin box and returns B. Names are compared in lower case, so their spelling may vary in
      // case.
      for (std::size_t i = root->ChildCount(); i-- > 0;) {
        Engine::Node* child = root->Child(i);
        const std::string name = Lower(child->Name());
        if (name == "sceneorigin" || name == "navigationtargetobject" || name == "homemode_arrow") continue;
        first = child;
        break;
      }
      if (onComplete) onComplete(first);
      co_return;
    }
    co_await Engine::Wait::NextFrame();
  }
}

// Answers at once from the remembered root. Unlike the routine above it neither compares the root
// with the current scene nor skips helper nodes, so the last child is returned whatever it is.
Engine::Node* ARSceneManager::FindFirstObjectInScene() const {
  Engine::Node* root = currentARSceneGO.Get();
  if (!root || root->ChildCount() == 0) return nullptr;
  return root->Child(root->ChildCount() - 1);
}

// Looks only at the root's direct children and returns null if none qualifies. Of two at equal
// distance the earlier child wins, as the comparison is strict.
Engine::Node* ARSceneManager::FindClosestSceneObject(const Engine::Node& location) const {
  Engine::Node* root = currentARSceneGO.Get();
  if (!root) return nullptr;
  Engine::Node* closest = nullptr;
  float best = std::numeric_limits<float>::max();
  for (Engine::Node* child : root->Children()) {
    if (!child->CompareTag(kObjectPrefabTag) || child->Name() == kSceneOriginName) continue;
    const float distance = glm::distance(child->Position(), location.Position());
    if (distance < best) {
      best = distance;
      closest = child;
    }
  }
  return closest;
}

// Stays true during a fade-out, because ShowARScene deactivates the root only when the fade has
// ended.
bool ARSceneManager::CurrentVarevedodoIsVisible() const {
  Engine::Node* root = currentARSceneGO.Get();
  return root && root->ActiveSelf();
}

Engine::Node* ARSceneManager::GetNavigationTarget(bool onlyIfMoved) const {
  Engine::Node* root = currentARSceneGO.Get();
  if (!root) return nullptr;
  Engine::Node* marker = Helpers::SceneNodeExtensions::FindChildByName(root, kNavigationTargetName);
  if (!marker || !onlyIfMoved) return marker;
  // Moved means a local position other than exactly zero: (0, 0, 0) gives null, while (0, 0, 0.01)
  // returns the marker.
  return marker->LocalPosition() != glm::vec3(0.0f) ? marker : nullptr;
}

Engine::Renderer* ARSceneManager::GetCurrentSceneVisibilityTargetRenderer() {
  Engine::Node* root = currentARSceneGO.Get();
  if (!root) return nullptr;
  // The first renderer found is reused while it exists. The pointer is weak, so after its object
  // is destroyed the search below runs again.
  if (Engine::Renderer* remembered = varevedodoRenderer.Get()) return remembered;
  if (auto* looping = root->GetComponentInChildren<IVisibilityCheckSource>(false))
    if (Engine::Renderer* screen = looping->VisibilityCheckRenderer()) {
      varevedodoRenderer = screen->Weak<Engine::Renderer>();
      return screen;
    }
  if (auto* vista = root->GetComponentInChildren<VistaPrefabBehaviour>(false))
    if (Engine::Renderer* front = vista->frontRenderer.Get()) {
      varevedodoRenderer = front->Weak<Engine::Renderer>();
      return front;
    }
  return nullptr;
}

void ARSceneManager::UpdateCurrentSceneVisibility() {
  ARCalibration::ARSetupManager* rig = Rig();
  if (!currentARSceneGO || !rig) return;
  // min() for float is the smallest positive normal value, not the most negative one. A time of 0
  // or below therefore means not yet seen, and 12.5 means seen.
  const bool notYetSeen = currentSceneVisibleSince < std::numeric_limits<float>::min();
  const float now = static_cast<float>(GetWorld().GetClock().Time());
  Engine::Renderer* target = GetCurrentSceneVisibilityTargetRenderer();
  Engine::Camera* camera = rig->arCamera.Get();
  if (target && camera) {
    currentSceneVisibleForCamera = Helpers::RendererExtensions::IsVisibleFrom(*target, *camera);
    // The time is written at the first sighting only and stays when the scene leaves the view,
    // while the visible flag follows the camera on each call.
    if (currentSceneVisibleForCamera && notYetSeen) currentSceneVisibleSince = now;
    return;
  }
  // Without a renderer or camera to test, the scene counts as seen from the first call on, so
  // waiting for it cannot block.
  if (notYetSeen) {
    currentSceneVisibleForCamera = true;
    currentSceneVisibleSince = now;
  }
}

// ---- transparent images ----

float ARSceneManager::CalculateDistanceToCamera(const glm::vec3& a, const glm::vec3& b) {
  // Gives the squared distance, which orders the same way and saves a square root: a difference of
  // (3, 4, 0) yields 25, not 5.
  const glm::vec3 d = a - b;
  return glm::dot(d, d);
}

// Removes only live entries on this very node. Entries already gone are left to
// PruneTransparentObjects.
void ARSceneManager::RemoveTransparentOf(Engine::Node& node) {
  std::erase_if(_transparentObjects, [&](const Engine::WeakPtr<AbstractSceneObjectBehaviour>& entry) {
    AbstractSceneObjectBehaviour* c = entry.Get();
    return c && &c->GetNode() == &node;
  });
}

void ARSceneManager::PruneTransparentObjects() {
  std::erase_if(_transparentObjects, [](const Engine::WeakPtr<AbstractSceneObjectBehaviour>& entry) {
    AbstractSceneObjectBehaviour* c = entry.Get();
    // A node marked for destruction still resolves, so it has to be tested separately from an
    // empty pointer.
    return !c || c->GetNode().IsDestroying();
  });
}

void ARSceneManager::SortTransparentObjectsByDistanceToCamera() {
  ARCalibration::ARSetupManager* rig = Rig();
  if (_transparentObjects.empty() || !rig) return;
  Engine::Camera* camera = rig->arCamera.Get();
  if (!camera) return;
  // An entry whose object is gone spoils this ordering; the next one orders the rest.
  const bool anyGone = std::any_of(_transparentObjects.begin(), _transparentObjects.end(), [](const auto& entry) {
    return !entry.Get() || entry.Get()->GetNode().IsDestroying();
  });
  if (anyGone) {
    PruneTransparentObjects();
    return;
  }
  const glm::vec3 cameraPosition = camera->GetNode().Position();
  // Farthest first. The entries can be dereferenced because the check above returned if any was
  // gone. The stable sort keeps images at equal distance in their previous order, so they do not
  // swap from one pass to the next.
  std::stable_sort(_transparentObjects.begin(), _transparentObjects.end(), [&](const auto& a, const auto& b) {
    return CalculateDistanceToCamera(a.Get()->GetNode().Position(), cameraPosition) >
           CalculateDistanceToCamera(b.Get()->GetNode().Position(), cameraPosition);
  });
  // For three vistas at distances 5, 3 and 1 the queues become 3001, 3002 and 3003, so the nearest
  // is drawn last and blends over the others.
  int counter = 1;
  for (const auto& entry : _transparentObjects) {
    auto* vista = dynamic_cast<VistaPrefabBehaviour*>(entry.Get());
    // Another kind of behaviour still uses up a number, while a vista without a front material
    // uses none.
    if (!vista) {
      ++counter;
      continue;
    }
    Engine::Renderer* front = vista->frontRenderer.Get();
    Engine::Material* material = front ? front->OwnMaterial() : nullptr;
    if (!material) continue;
    material->SetRenderQueue(kTransparentQueueBase + counter);
    ++counter;
  }
}

}  // namespace Mirvel::ARScene
