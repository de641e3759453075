/*
 * Casts a ray against the detected planes and, if asked, the simulation's surfaces not yet
 * detected. The screen overload only builds a world ray from the session origin's camera and
 * forwards it. The ray is then taken into session space, each plane is met as if endless, and the
 * hit point in plane space decides the hit type. Hits go back to world space and are sorted
 * nearest first.
 */
#include "platform/ar/ARRaycastManager.h"

#include <algorithm>
#include <optional>
#include <set>

#include "engine/Camera.h"
#include "engine/Node.h"
#include "platform/ar/ARPlaneManager.h"
#include "platform/ar/ARSessionOrigin.h"
#include "platform/ar/ARSimulation.h"

namespace Mirvel::Platform::AR {

namespace {

// Where a session-space ray meets the plane of `pose`, as a plane-space point.
struct PlaneHit {
  glm::vec3 point;
  glm::vec2 planePoint;
};
// Solves for the distance t along the ray. From (0, 1.2, 0) straight down onto a level plane at
// height 0, denom is -1 and the numerator -1.2, so t is 1.2. Rays nearly parallel to the plane and
// planes at or behind the origin give nothing; either face can be hit. The conjugate undoes the
// rotation only for a unit quaternion.
std::optional<PlaneHit> Intersect(const glm::vec3& origin, const glm::vec3& dir, const Pose& pose) {
  const glm::vec3 n = pose.Up();
  const float denom = glm::dot(n, dir);
  if (std::abs(denom) < 1e-6f) return std::nullopt;
  const float t = glm::dot(pose.position - origin, n) / denom;
  if (t <= 0.0f) return std::nullopt;
  const glm::vec3 point = origin + dir * t;
  const glm::vec3 local = glm::conjugate(pose.rotation) * (point - pose.position);
  return PlaneHit{point, {local.x, local.z}};
}

}  // namespace

bool ARRaycastManager::Raycast(glm::vec2 screenPoint, std::vector<ARRaycastHit>& hits, TrackableType mask) const {
  // Cleared before any early return, so a failed cast never leaves old hits behind.
  hits.clear();
  ARSessionOrigin* origin = GetNode().GetComponentInParent<ARSessionOrigin>(true);
  Engine::Node* cameraNode = origin ? origin->camera.Get() : nullptr;
  Engine::Camera* camera = cameraNode ? cameraNode->GetComponent<Engine::Camera>() : nullptr;
  if (!camera) return false;
  return Raycast(camera->ScreenPointToRay(screenPoint), hits, mask);
}

bool ARRaycastManager::Raycast(const Engine::Ray& worldRay, std::vector<ARRaycastHit>& hits,
                               TrackableType mask) const {
  hits.clear();
  ARSessionOrigin* origin = GetNode().GetComponentInParent<ARSessionOrigin>(true);
  const ARSimulation& sim = ARSimulation::Of(GetWorld());
  if (!IsActiveAndEnabled() || !origin || !sim.IsTracking()) return false;
  // The squared length is tested, so the limit is a length of 1e-6; normalising a zero direction
  // would give NaN.
  if (glm::dot(worldRay.direction, worldRay.direction) < 1e-12f) return false;
  const glm::vec3 o = origin->WorldToSessionPoint(worldRay.origin);
  const glm::vec3 d = glm::normalize(origin->WorldToSessionDirection(worldRay.direction));

  auto add = [&](const glm::vec3& sessionPoint, const glm::quat& rotation, TrackableType type, ARTrackable* trackable) {
    ARRaycastHit hit;
    hit.sessionPose = {sessionPoint, rotation};
    hit.pose = origin->SessionToWorld(hit.sessionPose);
    // Measured between world points, since t inside Intersect belongs to session space.
    hit.distance = glm::length(hit.pose.position - worldRay.origin);
    hit.hitType = type;
    if (trackable) {
      hit.trackableId = trackable->Id();
      hit.trackable = trackable->Weak<ARTrackable>();
    }
    hits.push_back(hit);
  };

  std::set<TrackableId> detected;
  if (const ARPlaneManager* planes = GetNode().GetComponent<ARPlaneManager>()) {
    for (ARPlane* plane : planes->Trackables()) {
      if (plane->GetTrackingState() == TrackingState::None) continue;
      // Recorded before the intersection and mask tests, so a detected plane is never also
      // reported as estimated, even when it gives no hit itself.
      detected.insert(plane->Id());
      const Pose pose = plane->SessionPose();
      const auto at = Intersect(o, d, pose);
      if (!at) continue;
      // Tested from narrowest to widest, giving at most one hit per plane. With all three bits
      // set, a point outside the polygon but inside its rectangle is reported as
      // PlaneWithinBounds.
      TrackableType type = TrackableType::None;
      if (Includes(mask, TrackableType::PlaneWithinPolygon) && plane->ContainsInPolygon(at->planePoint))
        type = TrackableType::PlaneWithinPolygon;
      else if (Includes(mask, TrackableType::PlaneWithinBounds) && plane->ContainsInBounds(at->planePoint))
        type = TrackableType::PlaneWithinBounds;
      else if (Includes(mask, TrackableType::PlaneWithinInfinity))
        type = TrackableType::PlaneWithinInfinity;
      if (type != TrackableType::None) add(at->point, pose.rotation, type, plane);
    }
  }
  if (Includes(mask, TrackableType::PlaneEstimated)) {
    for (const auto& [id, truth] : sim.Planes()) {
      if (detected.count(id) != 0) continue;
      const auto at = Intersect(o, d, truth.plane.pose);
      if (at && BoundaryContains(truth.plane.boundary, at->planePoint))
        add(at->point, truth.plane.pose.rotation, TrackableType::PlaneEstimated, nullptr);
    }
  }
  // Stable, so at equal distance detected planes stay ahead of estimated ones.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const ARRaycastHit& a, const ARRaycastHit& b) { return a.distance < b.distance; });
  return !hits.empty();
}

}  // namespace Mirvel::Platform::AR
