// ARRaycastManager: rays against what the framework knows of the real world.
// A ray (from a screen point through the AR camera, or a world ray) hits each
// detected plane at most once, with the most precise kind the mask allows:
// within its polygon, else within its boundary's rectangle, else on its
// infinite extension; PlaneEstimated hits the surfaces the camera sees that
// no plane was detected for yet (no trackable). Hits are world poses with
// the surface's rotation (+Y its normal), nearest first.
//
// Answers only while enabled and tracking; otherwise no hits. Synchronous.
// Thread rules: main thread only.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Ray.h"
#include "engine/WeakPtr.h"
#include "platform/ar/ARTrackable.h"
#include "platform/ar/ARTypes.h"

namespace Mirvel::Platform::AR {

struct ARRaycastHit {
  TrackableId trackableId = kInvalidTrackableId;
  Pose pose;         // world
  Pose sessionPose;  // session space
  float distance = 0.0f;  // world units from the ray's origin
  TrackableType hitType = TrackableType::None;
  Engine::WeakPtr<ARTrackable> trackable;  // none for an estimated hit
};

class ARRaycastManager : public Engine::Component {
 public:
  // Clears `hits`, fills it and returns whether there is any.
  bool Raycast(glm::vec2 screenPoint, std::vector<ARRaycastHit>& hits,
               TrackableType mask = TrackableType::All) const;
  bool Raycast(const Engine::Ray& worldRay, std::vector<ARRaycastHit>& hits,
               TrackableType mask = TrackableType::All) const;
};

}  // namespace Mirvel::Platform::AR
