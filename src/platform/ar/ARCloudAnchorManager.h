// ARCloudAnchorManager: the AR cloud extensions' cloud anchors, simulated,
// on the rig's session origin beside the anchor manager. Hosting uploads a
// local anchor's real-world pose to the world's ICloudAnchorService with an
// expiry `lifetimeDays` ahead; resolving fetches a record by id and, once
// the camera is within resolve range of that place, puts a new anchor
// there. Cloud anchors are found from the camera image, so they land on the
// true place (no localisation error), and every device of a run that
// resolves one finds it at the same real spot.
//
// A request made while the cloud-anchor mode is off or the session does not
// track, or with an invalid id, is done at once with an error (it failed).
// CloudAnchorSimulation (one per world) holds the scripted timings.
// Thread rules: main thread only; the service replies on the main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/WeakPtr.h"
#include "platform/ar/ARAnchor.h"
#include "platform/ar/ARPromise.h"
#include "platform/ar/ARTypes.h"
#include "platform/ar/ICloudAnchorService.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::AR {

enum class FeatureMapQuality { Insufficient = 0, Sufficient = 1, Good = 2 };
enum class CloudAnchorState {
  None,
  Success,
  ErrorInternal,
  ErrorHostingServiceUnavailable,
  ErrorResolvingCloudIdNotFound,
  ErrorResolvingExpired,
};

struct HostCloudAnchorResult {
  CloudAnchorState state = CloudAnchorState::None;
  std::string cloudAnchorId;
};

struct ResolveCloudAnchorResult {
  CloudAnchorState state = CloudAnchorState::None;
  Engine::WeakPtr<ARAnchor> anchor;
};

struct CloudAnchorSimulation {
  static CloudAnchorSimulation& Of(Engine::World& world);
  // Seconds of tracking with the mode on before the map is sufficient, then good.
  double sufficientAfterSeconds = 1.0;
  double goodAfterSeconds = 2.0;
  // A resolve finishes no sooner than this, and only within this range (m).
  double resolveSeconds = 1.0;
  double resolveRange = 20.0;
};

class ARCloudAnchorManager : public Engine::Component {
 public:
  bool cloudAnchorMode = false;

  FeatureMapQuality EstimateFeatureMapQualityForHosting(const Pose& cameraWorldPose) const;
  std::shared_ptr<ARPromise<HostCloudAnchorResult>> HostCloudAnchorAsync(ARAnchor& anchor, int lifetimeDays);
  std::shared_ptr<ARPromise<ResolveCloudAnchorResult>> ResolveCloudAnchorAsync(const std::string& cloudAnchorId);

  // The expiry text of an anchor hosted now for `days` ("2027-12-20T14-05-09Z").
  std::string ExpiryFor(int days) const;

 protected:
  void Update() override;

 private:
  struct Resolve {
    std::shared_ptr<ARPromise<ResolveCloudAnchorResult>> promise;
    double since = 0.0;
    bool fetched = false;
    HostedAnchorRecord record;
  };
  bool CanRequest() const;
  void FinishResolve(Resolve& resolve);

  double modeTrackingSeconds_ = 0.0;
  std::vector<std::shared_ptr<Resolve>> resolves_;
};

}  // namespace Mirvel::Platform::AR
