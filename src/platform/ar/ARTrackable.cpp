/*
 * Reads and writes a trackable's pose straight through its node, local for session space and
 * composed for the world, so there is no second copy to fall out of step.
 */
#include "platform/ar/ARTrackable.h"

#include "engine/Node.h"

namespace Mirvel::Platform::AR {

Pose ARTrackable::SessionPose() const { return {GetNode().LocalPosition(), GetNode().LocalRotation()}; }

Pose ARTrackable::WorldPose() const { return {GetNode().Position(), GetNode().Rotation()}; }

void ARTrackable::SetSessionPose(const Pose& pose) {
  GetNode().SetLocalPosition(pose.position);
  GetNode().SetLocalRotation(pose.rotation);
}

}  // namespace Mirvel::Platform::AR
