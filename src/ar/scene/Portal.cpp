/*
 * Shows a room behind a doorway in separate ways, one built on stencil materials and one on
 * layers. In the first, Awake collects the room's renderers and sounds, Update notices a crossing
 * and raises an internal event, and its handler starts one end-of-frame routine that calls Apply.
 * The material swapper adds its renderers to the same list, so Apply reaches them too. In the
 * second, trigger callbacks switch on a per-frame side test, and each flip moves the layers and
 * hides the surface briefly.
 */
#include "ar/scene/Portal.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <map>

#include <glm/gtx/quaternion.hpp>

#include "ar/scene/ARSceneManager.h"
#include "ar/scene/SceneAccess.h"
#include "engine/AudioSource.h"
#include "engine/Camera.h"
#include "engine/CloneMap.h"
#include "engine/Collider.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/Shader.h"
#include "engine/World.h"

namespace Mirvel::ARScene {

namespace {

// Nothing is fetched, so full progress and then success are reported before the call returns;
// either callback may be empty.
void AnswerAtOnce(const AbstractSceneObjectBehaviour::OnComplete& onComplete,
                  const AbstractSceneObjectBehaviour::OnProgress& onProgress) {
  if (onProgress) onProgress(1.0f);
  if (onComplete) onComplete(AbstractSceneObjectBehaviour::Results::Success);
}

Engine::Node* CameraNode() {
  Engine::Camera* camera = SceneAccess::ARCamera();
  return camera ? &camera->GetNode() : nullptr;
}

// The rotation whose forward (+z) is `forward` and whose up leans to `up`.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
  const glm::vec3 z = glm::normalize(forward);
  glm::vec3 x = glm::cross(up, z);
  // With up parallel to forward the cross product is near zero and cannot be normalized, so the x
  // axis stands in.
  if (glm::length(x) < 1e-6f) x = glm::vec3(1.0f, 0.0f, 0.0f);
  x = glm::normalize(x);
  const glm::vec3 y = glm::cross(z, x);
  return glm::quat_cast(glm::mat3(x, y, z));
}

}  // namespace

// ---- Portal ----

Portal::Portal(const Portal& other)
    : AbstractSceneObjectBehaviour(other),
      portal(other.portal),
      environmentRoot(other.environmentRoot),
      portalCollider(other.portalCollider),
      titleTextMaterial(other.titleTextMaterial),
      titleTextMaterialdRef(other.titleTextMaterialdRef) {}

// The copy constructor carried over the source's references; these three go through the clone map.
// titleTextMaterial does not, so clone and source share that material.
void Portal::OnCloned(const Engine::CloneMap& map) {
  portal = map.Map(portal);
  environmentRoot = map.Map(environmentRoot);
  portalCollider = map.Map(portalCollider);
}

void Portal::DownloadContent(OnComplete onComplete, OnProgress onProgress) { AnswerAtOnce(onComplete, onProgress); }

// The lists are filled once; a renderer placed under the room later reaches Apply only through
// AddToRoomRenderers.
void Portal::Awake() {
  if (Engine::Node* room = environmentRoot.Get()) {
    for (Engine::Renderer* r : room->GetComponentsInChildren<Engine::Renderer>(true))
      roomRenderers.push_back(r->Weak<Engine::Renderer>());
    for (Engine::AudioSource* a : room->GetComponentsInChildren<Engine::AudioSource>(true))
      _audioSources.push_back(a->Weak<Engine::AudioSource>());
  }
  if (Engine::Node* surface = portal.Get())
    if (auto* r = surface->GetComponent<Engine::Renderer>()) _portalRenderer = r->Weak<Engine::Renderer>();
  Own(OnPickedUp.Subscribe([self = Weak<Portal>()] {
    if (Portal* me = self.Get()) me->RotateToCameraForward();
  }));
  if (ARSceneManager::isInstantiated())
    if (ARSceneManager* scenes = ARSceneManager::Instance(); scenes && scenes->editor)
      toolbarToken_ = scenes->editor->OnShowToolbar().Subscribe([self = Weak<Portal>()] {
        if (Portal* me = self.Get()) me->ResetToOutside();
      });
}

void Portal::OnEnable() { ResetToOutside(); }

// ResetToOutside subscribes the exit handler again at the next enabling.
void Portal::OnDisable() {
  exitToken_.Remove();
  GetWorld().GetScheduler().Abort(reevaluation_);
}

void Portal::OnDestroy() {
  toolbarToken_.Remove();
  exitToken_.Remove();
  GetWorld().GetScheduler().Abort(reevaluation_);
  AbstractSceneObjectBehaviour::OnDestroy();
}

// A point exactly on the plane (y of 0) counts as outside, and so does every point when the
// surface node is gone.
bool Portal::SideOf(const glm::vec3& world) const {
  const Engine::Node* surface = portal.Get();
  return surface && surface->InverseTransformPoint(world).y < 0.0f;
}

void Portal::ResetToOutside() {
  Apply(false);
  if (!_portalRenderer) return;
  // Dropping the old token first leaves one handler, however often the portal is reset.
  exitToken_.Remove();
  exitToken_ = _onPortalExit.Subscribe([self = Weak<Portal>()] {
    if (Portal* me = self.Get()) me->OnPortalExit();
  });
}

// The room as seen from one side. A renderer in front of the plane belongs
// to neither side's view of the room and stays off.
void Portal::Apply(bool inside) {
  showingInside_ = inside;
  for (const auto& weak : roomRenderers) {
    Engine::Renderer* r = weak.Get();
    if (!r) continue;
    const Engine::Node* surface = portal.Get();
    // The node's origin alone decides, so an object reaching through the plane is switched as a
    // whole. An origin exactly on the plane stays on.
    if (surface && surface->InverseTransformPoint(r->GetNode().Position()).y > 0.0f) {
      r->SetEnabled(false);
      continue;
    }
    r->SetEnabled(true);
    for (Engine::Material* m : r->OwnMaterials())
      if (m) m->SetFloat(PortalWorldRef, inside ? 0.0f : 1.0f);
  }
  Engine::Renderer* surfaceRenderer = _portalRenderer.Get();
  // Without a surface renderer the sound and title steps below are skipped too.
  if (!surfaceRenderer) return;
  if (Engine::Material* m = surfaceRenderer->OwnMaterial()) {
    m->SetFloat(PortalRef, inside ? 1.0f : 0.0f);
    m->SetRenderQueue(inside ? kInsideQueue : kOutsideQueue);
  }
  for (const auto& weak : _audioSources) {
    Engine::AudioSource* a = weak.Get();
    if (!a) continue;
    if (inside) {
      // The source is enabled before Play is called; one without a clip is enabled but not played.
      a->SetEnabled(true);
      if (a->Clip()) a->Play();
    } else {
      a->Stop();
      a->SetEnabled(false);
    }
  }
  if (titleTextMaterial) titleTextMaterial->SetInt(titleTextMaterialdRef, inside ? kStencilAlways : kStencilNotEqual);
}

void Portal::Update() {
  Engine::Node* camera = CameraNode();
  if (!camera || SceneAccess::IsEditMode()) return;
  const glm::vec3 c = camera->Position();
  const bool inside = SideOf(c);
  if (inside == _lastCameraPortalState) return;
  // Stored before the doorway test, so a change of side beside the doorway is used up and does not
  // count when the camera later moves in front of it.
  _lastCameraPortalState = inside;
  Engine::Collider* doorway = portalCollider.Get();
  if (!doorway) return;
  // For a doorway spanning x 0 to 1 and z 0 to 0.2, a camera at (0.5, 9, 0.1) passes the test and
  // one at (1.5, 1, 0.1) does not.
  const Engine::Bounds bounds = doorway->WorldBounds();
  // Only the doorway's x and z extent counts: a crossing beside it is remembered, not counted.
  if (!bounds.Contains(glm::vec3(c.x, bounds.center.y, c.z))) return;
  // Flipped rather than set from `inside`: it follows counted crossings, while showingInside_
  // holds the side last applied.
  _isInsidePortal = !_isInsidePortal;
  _onPortalExit.Raise();
}

// The room follows the camera's side as it is when the frame ends, so
// several crossings within one frame end in the state that matches it.
void Portal::OnPortalExit() {
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  // A waiting routine reads the camera's side when it resumes, so it covers this request as well.
  if (scheduler.IsActive(reevaluation_)) return;
  // The weak pointer is a parameter, not a capture: parameters are copied into the coroutine's
  // frame, while captures would die with the temporary lambda before it resumes.
  reevaluation_ = scheduler.StartRoutine(
      [](Engine::WeakPtr<Portal> self) -> Engine::Routine {
        co_await Engine::Wait::EndOfFrame();
        Portal* me = self.Get();
        Engine::Node* camera = CameraNode();
        if (me && camera) me->Apply(me->SideOf(camera->Position()));
      }(Weak<Portal>()),
      Anchor().Flag());
}

void Portal::SetPortalInside() {
  _behaviourOverridden = true;
  _isInsidePortal = true;
  _onPortalExit.Raise();
}

void Portal::SetPortalOutside() {
  _behaviourOverridden = false;
  _isInsidePortal = false;
  _onPortalExit.Raise();
}

void Portal::RotateToCameraForward() {
  Engine::Node* camera = CameraNode();
  Engine::Node& node = GetNode();
  if (!camera) return;
  const glm::vec3 worldUp(0.0f, 1.0f, 0.0f);
  const glm::quat b = LookRotation(-camera->Forward(), worldUp);
  // Must be read before SetRotation changes the node's up. For an upright node this is the
  // identity and b alone decides; a camera looking along (0, 0, -1) then gives no turn.
  const glm::quat a = glm::rotation(glm::normalize(node.Up()), worldUp);
  node.SetRotation(a * b);
}

// The renderers are only listed here and get their state at the next Apply.
void Portal::AddToRoomRenderers(const std::vector<Engine::Renderer*>& renderers) {
  for (Engine::Renderer* r : renderers)
    if (r) roomRenderers.push_back(r->Weak<Engine::Renderer>());
}

// ---- PortalObjectMaterialSwapper ----

namespace {

// One shader per name, made on first use and kept by the static map, so materials share it. The
// map has no lock and relies on main-thread use.
std::shared_ptr<const Engine::Shader> StencilShader(const std::string& name) {
  static std::map<std::string, std::shared_ptr<const Engine::Shader>> shaders;
  auto& shader = shaders[name];
  if (!shader) shader = std::make_shared<Engine::Shader>(name, Engine::RenderQueue::Geometry);
  return shader;
}

bool IsStencilShader(const std::string& name) {
  return name == PortalObjectMaterialSwapper::PortalStencilShaderName ||
         name == PortalObjectMaterialSwapper::PortalStencilShaderNameTransparent ||
         name == PortalObjectMaterialSwapper::PortalStencilShaderNameParticle;
}

std::string Lower(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes above 127 can be as plain char.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

void PortalObjectMaterialSwapper::DownloadContent(OnComplete onComplete, OnProgress onProgress) {
  AnswerAtOnce(onComplete, onProgress);
}

void PortalObjectMaterialSwapper::Awake() {
  std::vector<Engine::Renderer*> found = GetNode().GetComponentsInChildren<Engine::Renderer>(true);
  for (Engine::Renderer* r : found) _renderers.push_back(r->Weak<Engine::Renderer>());
  // The search happens once. If it finds no portal, DoMaterialSwap does nothing for this object.
  if (Portal* portal = GetWorld().FindComponent<Portal>(false)) {
    portal->AddToRoomRenderers(found);
    _didFindPortal = true;
  }
}

void PortalObjectMaterialSwapper::DoMaterialSwap() {
  if (!_didFindPortal) return;
  for (const auto& weak : _renderers) {
    Engine::Renderer* r = weak.Get();
    if (!r) continue;
    std::vector<std::shared_ptr<Engine::Material>> slots = r->SharedMaterials();
    for (auto& m : slots) {
      if (!m) continue;
      const std::string shaderName = m->GetShader() ? m->GetShader()->Name() : std::string();
      // A slot already on a stencil shader is kept, so a repeated activation does not copy it
      // again.
      if (IsStencilShader(shaderName)) continue;
      // Changes go to a copy, so other users of the shared material keep their look.
      auto n = std::make_shared<Engine::Material>(*m);
      if (m->HasColor("_Color") || m->HasColor("_BaseColor")) {
        const glm::vec4 col = m->HasColor("_Color") ? m->GetColor("_Color") : m->GetColor("_BaseColor");
        // An alpha of 0.5 selects the transparent shader; 1.0 leaves the shader alone.
        if (col.a < 1.0f) n->SetShader(StencilShader(PortalStencilShaderNameTransparent));
        if (!n->HasColor("_TintColor")) n->SetFloat("_TintColor", 1.0f);
        n->SetColor("_TintColorValue", col);
      }
      const float mode = m->HasFloat("_Mode") ? m->GetFloat("_Mode") : 0.0f;
      // A missing "_Mode" reads as 0 and fails the test for 1. A mode of 1 turns clipping on even
      // without "_Cutoff", then with a threshold of 0.
      if ((m->HasFloat("_Cutoff") && m->IsKeywordEnabled("_ALPHATEST_ON")) || std::abs(mode - 1.0f) < 0.1f) {
        n->SetFloat("_AlphaClip", 1.0f);
        n->SetFloat("_Cutoff", m->HasFloat("_Cutoff") ? m->GetFloat("_Cutoff") : 0.0f);
      }
      // Runs after the alpha case, so a translucent particle material ends with the particle
      // shader. The name tested is the original material's.
      if (Lower(shaderName).find("particle") != std::string::npos)
        n->SetShader(StencilShader(PortalStencilShaderNameParticle));
      if (m->MainTexture()) n->SetMainTexture(m->MainTexture());
      m = std::move(n);
    }
    r->SetSharedMaterials(std::move(slots));
  }
}

// ---- PortalManager ----

void PortalManager::Start() {
  Engine::Node* inside = insideModel.Get();
  if (!inside) return;
  // A material used by several renderers is listed repeatedly, which only repeats the same write
  // in Update.
  for (Engine::Renderer* r : inside->GetComponentsInChildren<Engine::Renderer>(false))
    for (const auto& m : r->SharedMaterials())
      if (m) roomMaterials.push_back(m);
}

void PortalManager::Update() {
  Engine::Node* camera = CameraNode();
  if (!camera) return;
  const bool inside = GetNode().InverseTransformPoint(camera->Position()).y < 0.0f;
  // Entries are used without a null check, so whatever else fills this public list must not add
  // null.
  for (const auto& m : roomMaterials) m->SetInt("_StencilComp", inside ? 8 : 3);
}

// ---- PortalController ----

int PortalController::LayermaskToLayer(std::uint32_t mask) {
  // log2 of an empty mask has no value; such a mask names no layer.
  if (mask == 0) return -1;
  // A mask of 256 has a bit width of 9 and gives layer 8. With several bits set, the highest one
  // wins.
  return static_cast<int>(std::bit_width(mask)) - 1;
}

void PortalController::Start() {
  if (getInsidePortalObjectsChilds) {
    // Children are gathered in a second list because appending to insidePortalObjects while
    // looping over it would invalidate the loop's iterators.
    for (const auto& weak : insidePortalObjects)
      if (Engine::Node* n = weak.Get())
        for (Engine::Node* child : n->Children()) insidePortalObjectsChilds.push_back(child->Weak());
    insidePortalObjects.insert(insidePortalObjects.end(), insidePortalObjectsChilds.begin(),
                               insidePortalObjectsChilds.end());
  }
  // Needs the completed list, or the children would miss their first layer.
  SetLayers(layerWhenOutside);
  if (auto* mesh = GetNode().GetComponent<Engine::MeshRenderer>()) meshRenderer = mesh->Weak<Engine::MeshRenderer>();
}

void PortalController::OnDestroy() { SetLayers(layerWhenInside); }

void PortalController::SetLayers(std::uint32_t mask) {
  const int layer = LayermaskToLayer(mask);
  if (layer < 0) return;
  for (const auto& weak : insidePortalObjects)
    if (Engine::Node* n = weak.Get()) n->SetLayer(layer);
}

void PortalController::SetSurfaceShown(bool shown) {
  if (Engine::MeshRenderer* mesh = meshRenderer.Get()) mesh->SetEnabled(shown);
}

bool PortalController::GetIsInFront() {
  Engine::Camera* camera = SceneAccess::ARCamera();
  if (!camera) return wasInFront;
  const Engine::Node& cam = camera->GetNode();
  // The tested point lies ahead of the camera, just past the near clip plane, so walking forward
  // flips the side before that plane cuts the surface. With a near plane of 0.1 and an offset of
  // 0.01 it is 0.11 ahead.
  const glm::vec3 p =
      cam.Position() + cam.Forward() * (camera->nearClipPlane + cameraForwardActivationPointOffset);
  camPostionInPortalSpace = GetNode().InverseTransformPoint(p);
  return camPostionInPortalSpace.y >= 0.0f;
}

void PortalController::OnTriggerEnter(Engine::Collider&, Engine::Collider& other) {
  Engine::Camera* camera = SceneAccess::ARCamera();
  if (!camera || &other.GetNode() != &camera->GetNode()) return;
  // Taken afresh on entry, so a change of side made outside the volume does not count as a
  // crossing.
  wasInFront = GetIsInFront();
  hasCollided = true;
}

void PortalController::OnTriggerExit(Engine::Collider&, Engine::Collider& other) {
  Engine::Camera* camera = SceneAccess::ARCamera();
  if (!camera || &other.GetNode() != &camera->GetNode()) return;
  hasCollided = false;
}

void PortalController::Update() {
  if (!hasCollided) return;
  isInFront = GetIsInFront();
  if (isInFront != wasInFront) {
    inOtherWorld = !inOtherWorld;
    SetLayers(inOtherWorld ? layerWhenInside : layerWhenOutside);
    // Otherwise the earlier routine's delayed SetSurfaceShown(true) could end the new pause early.
    StopRoutine(reactivation_);
    reactivation_ = StartRoutine(ReactivatePortal());
    frontTraspassed = true;
  }
  CheckTraspassed();
  wasInFront = isInFront;
}

// Compares the camera itself with the point ahead of it. Walking forward, the point crosses first
// and the flip sets frontTraspassed, so the mismatch is expected until the camera follows. A
// mismatch without that flag means the camera crossed first, moving backwards; the surface is then
// hidden until the point crosses too.
void PortalController::CheckTraspassed() {
  Engine::Camera* camera = SceneAccess::ARCamera();
  if (!camera) return;
  const bool cameraInFront = GetNode().InverseTransformPoint(camera->GetNode().Position()).y >= 0.0f;
  if (cameraInFront == isInFront) {
    frontTraspassed = false;
  } else if (!frontTraspassed) {
    cameraBacking = true;
    SetSurfaceShown(false);
  }
}

Engine::Routine PortalController::ReactivatePortal() {
  // When backing out, CheckTraspassed has already hidden the surface, so the flip shows it again
  // without the timed pause.
  if (cameraBacking) {
    cameraBacking = false;
    SetSurfaceShown(true);
    co_await Engine::Wait::NextFrame();
    co_return;
  }
  SetSurfaceShown(false);
  co_await Engine::Wait::Seconds(secondsToReactivePortal);
  SetSurfaceShown(true);
}

}  // namespace Mirvel::ARScene
