/*
 * Lays the selected wallpaper over the floor the visitor walks and over detected vertical planes.
 * SwitchOn covers the planes already known and subscribes to later changes, while Update records
 * floor points and has RebuildHighlight turn them into a mesh. The point list is both input and
 * output of that step: each rebuild replaces it with the hull corners and their midpoint. isActive
 * gates Update and the clean-up, hasHighlight_ decides between seeding and extending the floor,
 * and adaptedPlanes remembers which planes were given a visualizer here. SwitchOff undoes all this
 * and is also reached from OnDisable and OnDestroy.
 */
#include "ar/scene/ARGroundplaneHighlighter.h"

#include <algorithm>
#include <cmath>

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/MirvelVerticalPlaneMeshVisualizer.h"
#include "engine/AudioSource.h"
#include "engine/Camera.h"
#include "engine/CloneMap.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/IInfoOverlay.h"
#include "platform/ar/ARPlane.h"
#include "platform/ar/ARPlaneManager.h"

namespace Mirvel::ARScene {

// Copies settings only; the run-time members, the tween handle and the plane subscription keep
// their defaults. A new setting must be added to this list by hand, or clones will silently get
// its default value.
ARGroundplaneHighlighter::ARGroundplaneHighlighter(const ARGroundplaneHighlighter& other)
    : Engine::Component(other),
      highlightMaterial(other.highlightMaterial),
      paperRoll(other.paperRoll),
      verticalPlaneMeshVisualizerPrefab(other.verticalPlaneMeshVisualizerPrefab),
      wallwapers(other.wallwapers),
      wallpaperSelector(other.wallpaperSelector),
      tapTarget(other.tapTarget),
      closeTarget(other.closeTarget),
      pointDistance(other.pointDistance),
      arCalibrationManager(other.arCalibrationManager),
      oneshotAudioSource(other.oneshotAudioSource),
      switchOnSound(other.switchOnSound) {}

// The copied references still point into the template, so each one is exchanged through the clone
// map. The manager, the audio source and the shared assets are not mapped and stay as copied.
void ARGroundplaneHighlighter::OnCloned(const Engine::CloneMap& map) {
  paperRoll = map.Map(paperRoll);
  verticalPlaneMeshVisualizerPrefab = map.Map(verticalPlaneMeshVisualizerPrefab);
  wallpaperSelector = map.Map(wallpaperSelector);
  tapTarget = map.Map(tapTarget);
  closeTarget = map.Map(closeTarget);
}

ARCalibration::ARCalibrationManager* ARGroundplaneHighlighter::Calibration() const {
  if (auto* a = arCalibrationManager.Get()) return a;
  return ARCalibration::ARCalibrationManager::isInstantiated() ? ARCalibration::ARCalibrationManager::Instance()
                                                               : nullptr;
}

void ARGroundplaneHighlighter::Start() {
  currentWallpaperIndex = 0;
  SetTextures();
}

void ARGroundplaneHighlighter::SetTextures() {
  // Nothing to show without wallpapers: the materials keep what they have.
  if (currentWallpaperIndex < 0 || currentWallpaperIndex >= static_cast<int>(wallwapers.size())) return;
  const std::shared_ptr<Engine::Texture2D>& wallpaper = wallwapers[static_cast<std::size_t>(currentWallpaperIndex)];
  if (highlightMaterial) highlightMaterial->SetTexture(kHighlightTexture, wallpaper);
  if (MirvelVerticalPlaneMeshVisualizer* prefab = verticalPlaneMeshVisualizerPrefab.Get())
    if (Engine::Material* m = prefab->Material()) m->SetMainTexture(wallpaper);
  // This changes the roll's shared material itself, so other renderers using the same material
  // change with it.
  if (Engine::MeshRenderer* roll = paperRoll.Get())
    if (const auto& m = roll->SharedMaterial()) m->SetMainTexture(wallpaper);
}

float ARGroundplaneHighlighter::SelectorAngle(int index) {
  if (index == 0) return 360.0f;
  if (index == 2) return 120.0f;
  return 240.0f;
}

void ARGroundplaneHighlighter::SwitchWallpaper() {
  if (wallwapers.empty()) return;
  // Wraps at the end: three wallpapers run 0, 1, 2, 0, and a single one stays at 0.
  ++currentWallpaperIndex;
  if (currentWallpaperIndex >= static_cast<int>(wallwapers.size())) currentWallpaperIndex = 0;
  Engine::TweenManager& tweens = GetWorld().Tweens();
  // A turn still running would go on writing the selector's angle alongside the new one.
  tweens.Kill(wallpaperSelectorAnimation_);
  if (Engine::Node* selector = wallpaperSelector.Get()) {
    float from = selector->LocalEulerAngles().y;
    // Brings the start angle into 0 to 360. A selector resting at 360 thus starts from 0 and turns
    // up to 240 for index 1, then down to 120 for index 2, then up to 360 for index 0.
    from = std::fmod(from, 360.0f);
    if (from < 0) from += 360.0f;
    // The tween outlives this call, so its callback holds the selector weakly and does nothing
    // once the node is gone.
    auto weak = selector->Weak();
    wallpaperSelectorAnimation_ = tweens
                                      .Float(from, SelectorAngle(currentWallpaperIndex), kSelectorTurnSeconds,
                                             [weak](float y) {
                                               if (Engine::Node* s = weak.Get())
                                                 s->SetLocalEulerAngles(glm::vec3(0.0f, y, 0.0f));
                                             })
                                      .SetTarget(selector->Anchor().Flag())
                                      .Handle();
  }
  SetTextures();
}

void ARGroundplaneHighlighter::Toggle() {
  if (isActive)
    SwitchOff();
  else
    SwitchOn();
}

void ARGroundplaneHighlighter::SwitchOn() {
  isActive = true;
  if (Engine::AudioSource* source = oneshotAudioSource.Get())
    if (switchOnSound) source->PlayOneShot(switchOnSound);
  ARCalibration::ARCalibrationManager* ar = Calibration();
  if (General::IInfoOverlay* toasts = ar ? ar->infoOverlay.Get() : nullptr) {
    General::ToastTermRequest request;
    request.term = kPlaceWallpaperTerm;
    request.timeoutSeconds = kToastSeconds;
    toasts->ShowTerm(request, nullptr);
  }
  if (ar && !ar->isPlaneDetectionEnabled) ar->EnablePlaneDetection();
  ARCalibration::ARSetupManager* rig = ar ? ar->ARSetup() : nullptr;
  if (Platform::AR::ARPlaneManager* planes = rig ? rig->arPlaneManager.Get() : nullptr) {
    // Planes found before the mode went on are covered here, and the subscription below takes care
    // of later ones.
    for (Platform::AR::ARPlane* plane : planes->Trackables()) AddVisualizer(*plane);
    planesToken_.Remove();
    // The handler captures a raw this, so the token has to be removed before the object goes away.
    // SwitchOff does that.
    planesToken_ = planes->OnPlanesChanged.Subscribe(
        [this](const Platform::AR::ARPlanesChangedEventArgs& args) { OnPlanesChanged(args); });
  }
  if (Engine::Node* n = tapTarget.Get()) n->SetActive(false);
  if (Engine::Node* n = closeTarget.Get()) n->SetActive(true);
  if (Engine::Node* selector = wallpaperSelector.Get())
    if (Engine::Node* holder = selector->Parent()) holder->SetActive(true);
}

void ARGroundplaneHighlighter::SwitchOff() {
  isActive = false;
  // The highlight starts from a new seed next time; the renderer stays.
  hasHighlight_ = false;
  if (auto* renderer = GetNode().GetComponent<Engine::MeshRenderer>()) renderer->SetMesh(nullptr);
  // Unsubscribed before the clean-up, so that no plane event can add a visualizer while they are
  // being removed.
  planesToken_.Remove();
  // Walks a copy, so a change to the list during the removals cannot upset the loop. The member
  // must stay filled until the loop ends, because RemoveVisualizer looks each plane up in it.
  for (const auto& weak : std::vector<Engine::WeakPtr<Platform::AR::ARPlane>>(adaptedPlanes))
    if (Platform::AR::ARPlane* plane = weak.Get()) RemoveVisualizer(*plane);
  adaptedPlanes.clear();
  points.clear();
  meshPoints.clear();
  if (Engine::Node* n = tapTarget.Get()) n->SetActive(true);
  if (Engine::Node* n = closeTarget.Get()) n->SetActive(false);
  if (Engine::Node* selector = wallpaperSelector.Get())
    if (Engine::Node* holder = selector->Parent()) holder->SetActive(false);
}

void ARGroundplaneHighlighter::OnDisable() {
  if (isActive) SwitchOff();
}

void ARGroundplaneHighlighter::OnDestroy() {
  if (isActive) SwitchOff();
  // Killed even when the mode is off, since SwitchWallpaper can start a turn without it.
  GetWorld().Tweens().Kill(wallpaperSelectorAnimation_);
}

void ARGroundplaneHighlighter::Update() {
  if (!isActive) return;
  ARCalibration::ARCalibrationManager* ar = Calibration();
  Platform::AR::ARPlane* ground = ar ? ar->lowestGroundPlane.Get() : nullptr;
  ARCalibration::ARSetupManager* rig = ar ? ar->ARSetup() : nullptr;
  Engine::Camera* camera = rig ? rig->arCamera.Get() : nullptr;
  if (!ground || !camera) return;
  const glm::vec3 cameraPosition = camera->GetNode().Position();
  // Height is dropped, so crouching or lifting the device does not count as walking.
  playerPosition = glm::vec3(cameraPosition.x, 0.0f, cameraPosition.z);
  const float groundHeight = ground->GetNode().Position().y;
  if (!hasHighlight_) {
    auto* renderer = GetNode().GetComponent<Engine::MeshRenderer>();
    if (!renderer) renderer = GetNode().AddComponent<Engine::MeshRenderer>();
    renderer->SetSharedMaterial(highlightMaterial);
    hasHighlight_ = true;
    // The seed square lies on the floor like every later point.
    const float d = pointDistance;
    // With a point distance of 0.5 and the visitor at x 2, z 3, the square runs from 1.5 to 2.5 in
    // x and from 2.5 to 3.5 in z.
    points = {{playerPosition.x - d, groundHeight, playerPosition.z - d},
              {playerPosition.x + d, groundHeight, playerPosition.z - d},
              {playerPosition.x + d, groundHeight, playerPosition.z + d},
              {playerPosition.x - d, groundHeight, playerPosition.z + d}};
  } else {
    // At the default 0.5 a new point needs more than 1 metre from the last recorded position.
    // RebuildHighlight stores that position, also for the seed square.
    if (glm::distance(playerPosition, lastPlayerPosition) <= 2.0f * pointDistance) return;
    points.emplace_back(playerPosition.x, groundHeight, playerPosition.z);
  }
  RebuildHighlight();
}

std::vector<glm::vec3> ARGroundplaneHighlighter::ConvexHull(const std::vector<glm::vec3>& input) {
  std::vector<glm::vec3> sorted(input);
  // The chain below needs the points ordered by x, then z. Sorting also puts equal points side by
  // side, which std::unique relies on; height plays no part in either step.
  std::sort(sorted.begin(), sorted.end(),
            [](const glm::vec3& a, const glm::vec3& b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
  sorted.erase(std::unique(sorted.begin(), sorted.end(),
                           [](const glm::vec3& a, const glm::vec3& b) { return a.x == b.x && a.z == b.z; }),
               sorted.end());
  if (sorted.size() < 3) return {};
  // Positive when the path o, a, b turns counter-clockwise with x to the right and z up: (0,0),
  // (1,0), (1,1) gives 1. Points on one line give 0.
  auto cross = [](const glm::vec3& o, const glm::vec3& a, const glm::vec3& b) {
    return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x);
  };
  // Andrew's monotone chain.
  std::vector<glm::vec3> hull(sorted.size() * 2);
  std::size_t k = 0;
  // Builds the lower edge from left to right. A corner is dropped when the next point makes it
  // straight or clockwise, so (1,0) goes when (0,0), (1,0), (2,0) come in turn.
  for (const glm::vec3& p : sorted) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
    hull[k++] = p;
  }
  // Returns from right to left for the upper edge, starting at the second to last point because
  // the last one is already in the hull. The lower bound keeps this pass from removing corners of
  // the first edge.
  for (std::size_t i = sorted.size() - 1, lower = k + 1; i-- > 0;) {
    const glm::vec3& p = sorted[i];
    while (k >= lower && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
    hull[k++] = p;
  }
  // The return pass ends on the starting point again, so that repeat is cut: a square gives five
  // entries and keeps four.
  hull.resize(k - 1);
  // Points all on one line leave only their two ends, which cannot form a surface.
  if (hull.size() < 3) return {};
  return hull;
}

// Takes over the current position first, so even a hull without area moves the reference for the
// next distance check.
void ARGroundplaneHighlighter::RebuildHighlight() {
  lastPlayerPosition = playerPosition;
  std::vector<glm::vec3> hull = ConvexHull(points);
  if (hull.empty()) return;
  meshPoints = hull;
  midPoint = glm::vec3(0.0f);
  for (const glm::vec3& p : hull) midPoint += p;
  // This is the average of the corners. It lies inside the convex ring, so a fan of triangles
  // around it covers the whole area.
  midPoint /= static_cast<float>(hull.size());
  // Points inside the hull are dropped, which keeps the list from growing with each step walked.
  // The midpoint is added last and so gets index n in the mesh; being inside, it falls out of the
  // next hull.
  points = hull;
  points.push_back(midPoint);

  std::vector<glm::vec3> vertices;
  vertices.reserve(points.size());
  // The points are in world space while mesh vertices are relative to this node.
  for (const glm::vec3& p : points) vertices.push_back(GetNode().InverseTransformPoint(p));
  const auto n = static_cast<std::uint32_t>(hull.size());
  std::vector<std::uint32_t> triangles;
  // One triangle per edge, meeting at the midpoint: four corners give (0,1,4), (1,2,4) and
  // (2,3,4), and the line after the loop closes the ring with (3,0,4).
  for (std::uint32_t i = 1; i < n; ++i) triangles.insert(triangles.end(), {i - 1, i, n});
  triangles.insert(triangles.end(), {n - 1, 0, n});
  auto mesh = std::make_shared<Engine::Mesh>("FloorHighlight");
  mesh->SetVertices(std::move(vertices));
  mesh->SetTriangles(std::move(triangles));
  if (auto* renderer = GetNode().GetComponent<Engine::MeshRenderer>()) renderer->SetMesh(std::move(mesh));
}

void ARGroundplaneHighlighter::AddVisualizer(Platform::AR::ARPlane& plane) {
  if (plane.Alignment() != Platform::AR::PlaneAlignment::Vertical) return;
  // A plane is offered again with each update, so one that already has a visualizer is left alone.
  if (plane.GetNode().GetComponentInChildren<MirvelVerticalPlaneMeshVisualizer>(true)) return;
  MirvelVerticalPlaneMeshVisualizer* prefab = verticalPlaneMeshVisualizerPrefab.Get();
  if (!prefab) return;
  Engine::Node* made = GetWorld().Instantiate(prefab->GetNode(), &plane.GetNode());
  made->SetLocalPosition(glm::vec3(0.0f));
  // The glm constructor takes w first, so this is no rotation: the visualizer lines up with its
  // plane.
  made->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  // The template waits inactive inside the content.
  made->SetActive(true);
  if (auto* visualizer = made->GetComponent<MirvelVerticalPlaneMeshVisualizer>()) visualizer->SetPlane(&plane);
  // Only planes that got their visualizer here are listed, and RemoveVisualizer touches no others.
  adaptedPlanes.push_back(plane.Weak<Platform::AR::ARPlane>());
}

void ARGroundplaneHighlighter::RemoveVisualizer(Platform::AR::ARPlane& plane) {
  const bool adapted = std::any_of(adaptedPlanes.begin(), adaptedPlanes.end(),
                                   [&](const auto& weak) { return weak.Get() == &plane; });
  if (!adapted) return;
  if (auto* visualizer = plane.GetNode().GetComponentInChildren<MirvelVerticalPlaneMeshVisualizer>(true))
    GetWorld().DestroyImmediate(&visualizer->GetNode());
}

void ARGroundplaneHighlighter::OnPlanesChanged(const Platform::AR::ARPlanesChangedEventArgs& args) {
  for (Platform::AR::ARPlane* plane : args.added)
    if (plane) AddVisualizer(*plane);
  // Updated planes go the same way as new ones, so a plane that is first reported as vertical in
  // an update is still covered.
  for (Platform::AR::ARPlane* plane : args.updated)
    if (plane) AddVisualizer(*plane);
  for (Platform::AR::ARPlane* plane : args.removed) {
    if (!plane) continue;
    RemoveVisualizer(*plane);
    // The visualizer is removed first, since that needs the list entry. Entries whose plane no
    // longer exists are swept out at the same time.
    std::erase_if(adaptedPlanes, [&](const auto& weak) { return weak.Get() == plane || !weak.Get(); });
  }
}

}  // namespace Mirvel::ARScene
