// ARSessionOrigin: the node that maps session space into the world. The AR
// camera and the trackables node hang below it, so moving, turning or
// scaling the origin moves everything the framework reports together.
//
// While the session tracks, the origin puts the camera at the simulated
// device's session-space pose each frame (a camera without tracking stays
// where it was). The trackable managers sit on the origin's node and create
// their trackables under TrackablesParent().
//
// Example: an image marker is seen at world pose (p, r); calling
// MakeContentAppearAt(content, p, r) moves the origin so that the marker now
// lies exactly at the content's pose: content stays put in the world and
// the real world (camera, planes, pictures) is brought to it.
// Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/WeakPtr.h"
#include "platform/ar/ARTypes.h"

namespace Mirvel::Engine {
class Node;
}

namespace Mirvel::Platform::AR {

class ARSessionOrigin : public Engine::Component {
 public:
  // Set by the rig template; either may be none (then trackables go under
  // the origin itself, and no camera is driven).
  Engine::WeakPtr<Engine::Node> camera;
  Engine::WeakPtr<Engine::Node> trackablesParent;

  Engine::Node& TrackablesParent() const;

  // Moves the origin so that what is seen at world `position` (and
  // `rotation`) appears at the content's world position (and rotation).
  void MakeContentAppearAt(Engine::Node& content, const glm::vec3& position);
  void MakeContentAppearAt(Engine::Node& content, const glm::vec3& position, const glm::quat& rotation);

  // Session space to world and back, through the origin's current pose (scale included).
  glm::vec3 SessionToWorldPoint(const glm::vec3& p) const;
  glm::vec3 WorldToSessionPoint(const glm::vec3& p) const;
  glm::vec3 WorldToSessionDirection(const glm::vec3& d) const;
  Pose SessionToWorld(const Pose& pose) const;
  Pose WorldToSession(const Pose& pose) const;

 protected:
  void Update() override;
};

}  // namespace Mirvel::Platform::AR
