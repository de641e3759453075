/*
 * Maps between session space and the world through a node's transform, and drives the AR camera
 * from the simulated device. Conversions go through TrackablesParent, while the camera is placed
 * relative to its own parent, so the two agree only as long as the trackables node has no local
 * offset of its own. Aligning content moves the origin and leaves the content's node untouched.
 */
#include "platform/ar/ARSessionOrigin.h"

#include "engine/Node.h"
#include "engine/World.h"
#include "platform/ar/ARSimulation.h"

namespace Mirvel::Platform::AR {

Engine::Node& ARSessionOrigin::TrackablesParent() const {
  Engine::Node* parent = trackablesParent.Get();
  return parent ? *parent : GetNode();
}

void ARSessionOrigin::MakeContentAppearAt(Engine::Node& content, const glm::vec3& position) {
  Engine::Node& origin = GetNode();
  // With content at (2, 0, 0) and position (5, 0, 1) the origin shifts by (-3, 0, -1), which
  // carries the seen point onto the content. Content must not hang below the origin, or it would
  // move along.
  origin.SetPosition(origin.Position() + (content.Position() - position));
}

void ARSessionOrigin::MakeContentAppearAt(Engine::Node& content, const glm::vec3& position,
                                          const glm::quat& rotation) {
  // New origin = content * target^-1 * origin, so the target lands on the content.
  Engine::Node& origin = GetNode();
  // All three poses are taken before the origin is written. Example: origin and content at
  // identity and a target at (1, 0, 0) turned 90 degrees about Y give an origin turned -90 degrees
  // at (0, 0, -1).
  const Pose target{position, glm::normalize(rotation)};
  const Pose contentPose{content.Position(), content.Rotation()};
  const Pose originPose{origin.Position(), origin.Rotation()};
  const Pose moved = originPose.In(target.Inverse()).In(contentPose);
  origin.SetRotation(moved.rotation);
  origin.SetPosition(moved.position);
}

glm::vec3 ARSessionOrigin::SessionToWorldPoint(const glm::vec3& p) const { return TrackablesParent().TransformPoint(p); }

glm::vec3 ARSessionOrigin::WorldToSessionPoint(const glm::vec3& p) const {
  return TrackablesParent().InverseTransformPoint(p);
}

glm::vec3 ARSessionOrigin::WorldToSessionDirection(const glm::vec3& d) const {
  // The zero w drops the translation. The result is not normalized: under an origin scaled by 2, a
  // unit direction comes back with length 0.5.
  return glm::vec3(TrackablesParent().WorldToLocalMatrix() * glm::vec4(d, 0.0f));
}

Pose ARSessionOrigin::SessionToWorld(const Pose& pose) const {
  const Engine::Node& parent = TrackablesParent();
  // Scale affects the position alone; rotations are simply composed.
  return {parent.TransformPoint(pose.position), glm::normalize(parent.Rotation() * pose.rotation)};
}

Pose ARSessionOrigin::WorldToSession(const Pose& pose) const {
  const Engine::Node& parent = TrackablesParent();
  return {parent.InverseTransformPoint(pose.position),
          glm::normalize(glm::conjugate(parent.Rotation()) * pose.rotation)};
}

void ARSessionOrigin::Update() {
  Engine::Node* cameraNode = camera.Get();
  if (!cameraNode) return;
  const ARSimulation& sim = ARSimulation::Of(GetWorld());
  if (!sim.IsTracking()) return;
  // The camera is a child of the origin: its local pose is its session pose.
  const Pose pose = sim.CameraPose();
  cameraNode->SetLocalPosition(pose.position);
  cameraNode->SetLocalRotation(pose.rotation);
}

}  // namespace Mirvel::Platform::AR
