/*
 * Turns a tracked wall's boundary into a fan mesh and an outline, and decides every frame whether
 * they show. SetPlane is the entry: it swaps the boundary subscription, then refreshes visibility
 * and geometry. Later boundary changes come in through UpdateMesh, while Update follows the node's
 * scale and the plane's tracking state. The mesh object is made once per instance and refilled in
 * place, so the renderer keeps the same one.
 */
#include "ar/scene/MirvelVerticalPlaneMeshVisualizer.h"

#include <cmath>
#include <string>

#include "engine/LineRenderer.h"
#include "engine/Log.h"
#include "engine/Mesh.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "platform/ar/ARPlane.h"
#include "platform/ar/ARSession.h"

namespace Mirvel::ARScene {

namespace {
const char* StateName(Platform::AR::TrackingState s) {
  switch (s) {
    case Platform::AR::TrackingState::None: return "None";
    case Platform::AR::TrackingState::Limited: return "Limited";
    case Platform::AR::TrackingState::Tracking: return "Tracking";
  }
  return "None";
}
}  // namespace

MirvelVerticalPlaneMeshVisualizer::MirvelVerticalPlaneMeshVisualizer() : mesh_(std::make_shared<Engine::Mesh>()) {}

// Sharing mesh_ would let one wall's boundary overwrite another's. The cached material, line width
// and last scale also start empty, so the copy looks them up on its own node.
MirvelVerticalPlaneMeshVisualizer::MirvelVerticalPlaneMeshVisualizer(const MirvelVerticalPlaneMeshVisualizer& other)
    : Engine::Component(other),
      mesh_(std::make_shared<Engine::Mesh>()),
      m_TrackingStateVisibilityThreshold(other.m_TrackingStateVisibilityThreshold),
      m_HideSubsumed(other.m_HideSubsumed) {}

Platform::AR::ARPlane* MirvelVerticalPlaneMeshVisualizer::m_Plane() const { return arPlane_.Get(); }

void MirvelVerticalPlaneMeshVisualizer::SetPlane(Platform::AR::ARPlane* plane) {
  // The old subscription goes first, so changes of the former plane no longer rebuild this mesh.
  boundaryToken_.Remove();
  arPlane_ = plane ? plane->Weak<Platform::AR::ARPlane>() : Engine::WeakPtr<Platform::AR::ARPlane>();
  if (plane) boundaryToken_ = plane->OnBoundaryChanged.Subscribe([this](Platform::AR::ARPlane&) { UpdateMesh(); });
  UpdateVisibility();
  UpdateMesh();
}

Engine::Material* MirvelVerticalPlaneMeshVisualizer::Material() {
  // A lookup that finds no material is not remembered; the next call tries again.
  if (!material_)
    if (auto* renderer = GetNode().GetComponent<Engine::MeshRenderer>()) material_ = renderer->SharedMaterial();
  return material_.get();
}

void MirvelVerticalPlaneMeshVisualizer::SetTrackingStateVisibilityThreshold(Platform::AR::TrackingState threshold) {
  m_TrackingStateVisibilityThreshold = threshold;
  if (Platform::AR::ARPlane* plane = arPlane_.Get())
    Engine::Log::Info("Setting visibility threshold of " + std::to_string(plane->Id()) + " to " +
                      StateName(threshold) + ". Tracking state is " + StateName(plane->GetTrackingState()) + ".");
  UpdateVisibility();
}

void MirvelVerticalPlaneMeshVisualizer::SetHideSubsumed(bool hide) {
  m_HideSubsumed = hide;
  UpdateVisibility();
}

bool MirvelVerticalPlaneMeshVisualizer::GenerateMesh(Engine::Mesh& mesh, const std::vector<glm::vec2>& boundary,
                                                     const glm::vec3& position, const glm::quat& rotation,
                                                     float areaTolerance) {
  if (boundary.size() < 3) return false;
  // Shoelace sum: a unit square adds up to 2, so its area is 1. The sign depends on the winding,
  // hence the absolute value below.
  double twiceArea = 0;
  glm::vec2 centre(0.0f);
  for (std::size_t i = 0; i < boundary.size(); ++i) {
    const glm::vec2& a = boundary[i];
    const glm::vec2& b = boundary[(i + 1) % boundary.size()];
    twiceArea += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    centre += a;
  }
  // NaN compares false with everything and would pass the tolerance test, so non-finite sums are
  // refused separately.
  if (!std::isfinite(twiceArea) || std::abs(twiceArea) * 0.5 < areaTolerance) return false;
  // The mean of the corners is the fan's hub; the triangles match the outline exactly when the
  // polygon is convex.
  centre /= static_cast<float>(boundary.size());
  std::vector<glm::vec3> vertices;
  vertices.reserve(boundary.size() + 1);
  // The boundary's second coordinate becomes z: the polygon lies in the local xz plane before it
  // is rotated and moved.
  auto place = [&](glm::vec2 p) { return position + rotation * glm::vec3(p.x, 0.0f, p.y); };
  vertices.push_back(place(centre));
  for (const glm::vec2& p : boundary) vertices.push_back(place(p));
  std::vector<std::uint32_t> triangles;
  const auto n = static_cast<std::uint32_t>(boundary.size());
  // Vertex 0 is the centre and corner i is vertex 1 + i. The modulo closes the fan: four corners
  // give (0,1,2), (0,2,3), (0,3,4) and (0,4,1).
  for (std::uint32_t i = 0; i < n; ++i) {
    triangles.push_back(0);
    triangles.push_back(1 + i);
    triangles.push_back(1 + (i + 1) % n);
  }
  mesh.SetVertices(std::move(vertices));
  mesh.SetTriangles(std::move(triangles));
  return true;
}

void MirvelVerticalPlaneMeshVisualizer::UpdateMesh() {
  Platform::AR::ARPlane* plane = arPlane_.Get();
  if (!plane) return;
  Engine::Node& node = GetNode();
  // A refused boundary leaves the previous mesh and outline in place.
  if (!GenerateMesh(*mesh_, plane->Boundary(), node.LocalPosition(), node.LocalRotation(), kAreaTolerance)) return;
  if (auto* line = node.GetComponent<Engine::LineRenderer>()) {
    std::vector<glm::vec3> outline;
    for (const glm::vec2& p : plane->Boundary()) outline.emplace_back(p.x, 0.0f, p.y);
    line->SetPositions(std::move(outline));
  }
  if (auto* renderer = node.GetComponent<Engine::MeshRenderer>()) renderer->SetMesh(mesh_);
}

bool MirvelVerticalPlaneMeshVisualizer::Subsumed() const {
  const Platform::AR::ARPlane* plane = arPlane_.Get();
  return plane && plane->SubsumedBy() != Platform::AR::kInvalidTrackableId;
}

void MirvelVerticalPlaneMeshVisualizer::UpdateVisibility() {
  Platform::AR::ARPlane* plane = arPlane_.Get();
  if (!plane) return;
  const Platform::AR::ARSessionState session = Platform::AR::ARSession::StateOf(GetWorld());
  const bool running = session == Platform::AR::ARSessionState::SessionInitializing ||
                       session == Platform::AR::ARSessionState::SessionTracking;
  // The integer comparison relies on TrackingState's values rising with tracking quality;
  // reordering the enum would change which planes show.
  const bool visible = Enabled() && running &&
                       static_cast<int>(plane->GetTrackingState()) >= static_cast<int>(m_TrackingStateVisibilityThreshold) &&
                       !(m_HideSubsumed && Subsumed());
  shown_ = visible;
  if (auto* renderer = GetNode().GetComponent<Engine::MeshRenderer>()) renderer->SetEnabled(visible);
  if (auto* line = GetNode().GetComponent<Engine::LineRenderer>()) line->SetEnabled(visible);
}

void MirvelVerticalPlaneMeshVisualizer::Update() {
  Engine::Node& node = GetNode();
  const glm::vec3 scale = node.LossyScale();
  // lastScale_ starts empty, so the first update always sets the width.
  if (!lastScale_ || *lastScale_ != scale) {
    // The outline keeps its width on screen however the wall is scaled.
    if (auto* line = node.GetComponent<Engine::LineRenderer>()) {
      // The original width is kept once and each scale is applied to it, not to the last result: a
      // width of 0.5 becomes 1.0 at scale 2 and 1.5 at scale 3.
      if (!m_InitialLineWidthMultiplier) m_InitialLineWidthMultiplier = line->widthMultiplier;
      line->widthMultiplier = *m_InitialLineWidthMultiplier * scale.x;
    } else {
      // Forgetting the width lets a line renderer added later supply its own.
      m_InitialLineWidthMultiplier.reset();
    }
    lastScale_ = scale;
  }
  if (Subsumed()) {
    // Must come before UpdateVisibility, which reads Enabled() to hide the mesh and outline.
    SetEnabled(false);
    UpdateVisibility();
    return;
  }
  UpdateVisibility();
}

void MirvelVerticalPlaneMeshVisualizer::OnDisable() {
  // Only SetPlane subscribes, so after a disable the boundary is followed again only once SetPlane
  // has been called.
  boundaryToken_.Remove();
  UpdateVisibility();
}

}  // namespace Mirvel::ARScene
