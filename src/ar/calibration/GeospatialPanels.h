// What the two geospatial methods share: their locate and failure panels,
// the anchor visual shown to editors at the content origin, and the pose
// tests they wait on.
// Thread rules: main thread only.
#pragma once

#include <cstdint>

#include <glm/gtc/quaternion.hpp>

#include "engine/WeakPtr.h"

namespace Mirvel::Data {
enum class Access : std::int32_t;
}
namespace Mirvel::Engine {
class Node;
}
namespace Mirvel::UI {
class ModalPanelBehaviour;
}
namespace Mirvel::Platform::AR {
class ARAnchor;
}

namespace Mirvel::ARCalibration {

class CloudAnchorPrefabBehaviour;

struct GeospatialPanels {
  Engine::WeakPtr<UI::ModalPanelBehaviour> locate;
  Engine::WeakPtr<UI::ModalPanelBehaviour> failed;

  void ShowLocate() const;
  // The failure panel, when it is up, goes away first (and is deactivated).
  void HideFailedThenShowLocate() const;
  // Hidden, then deactivated; then the failure panel when asked for.
  void HideLocate(bool thenShowFailure) const;
  void HideBoth() const;
};

// The visual at the content origin, with its globe icon; hiding does
// nothing to a visual that is not shown.
void ShowAnchorVisual(CloudAnchorPrefabBehaviour* visual, Engine::Node& origin);
void HideAnchorVisual(CloudAnchorPrefabBehaviour* visual);

bool IsIdentityRotation(const glm::quat& q);
// A pose the framework has placed: off the zero position and the identity turn.
bool HasValidPose(const Engine::Node& node);
// The anchor's pose may be used: the framework tracks it, or it has moved
// off the zero pose. Tracking is what counts: an anchor may rightly stand at
// the world's origin or face the session's own heading.
bool AnchorPoseReady(const Platform::AR::ARAnchor& anchor);
bool CurrentPersonaCan(Data::Access right);

}  // namespace Mirvel::ARCalibration
