// CloudAnchorCalibration: the cloud-anchor method. A station keeps a main
// cloud anchor and any number of additional ones, each with its offset to
// the main one, so whichever is found first places the content origin where
// the main anchor would.
//
// Resolving (every visitor): all of the station's anchor ids are asked for
// at once; the first found reports Success with the origin pose, and the run
// fails only when every request has failed. Hosting (a
// persona with the cloud-anchor placement right at a station without
// anchors, or adding more): a tap on a detected plane puts a local anchor
// there, a mapping-quality ring fills as the visitor walks around it, and
// the anchor is hosted for 365 days and written into the station record
// (the first becomes the main anchor, later ones additional anchors with
// their offsets), which the editor then saves.
//
// Driven every frame after a 3 s warm-up while AR is on; toasts guide the
// visitor, prompts offer to add more anchors. Results: Success (pose) or
// Failure (zero); never Canceled. Results of requests made before an end
// are ignored. A station nobody may host at and without anchors logs that
// once per run and waits.
//
// MapQualityIndicator is the ring around a local anchor being hosted.
// A scene component held by the calibration manager. Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ar/calibration/CalibrationEditing.h"
#include "ar/calibration/CalibrationMethodBase.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "engine/World.h"
#include "engine/WeakPtr.h"
#include "platform/ar/ARCloudAnchorManager.h"

namespace Mirvel::Data {
class CloudAnchorRecord;
class PoseRecord;
class StationRecord;
}  // namespace Mirvel::Data
namespace Mirvel::Engine {
class Camera;
class Node;
}  // namespace Mirvel::Engine
namespace Mirvel::General {
class IInfoOverlay;
class IPopupWindow;
}  // namespace Mirvel::General
namespace Mirvel::Location {
class ContentManager;
}

namespace Mirvel::ARCalibration {

class ARCalibrationManager;

class MapQualityIndicator : public Engine::Component {
 public:
  static constexpr int kBarCount = 24;
  static constexpr float kThreshold = 0.85f;
  static constexpr float kTopViewDegrees = 15.0f;

  // Set on the template.
  float radius = 0.35f;

  void DrawIndicator(Platform::AR::PlaneAlignment alignment, Engine::Camera& camera);
  // The latest estimate: insufficient 0, sufficient 1, good 2; fills the bar the camera looks from.
  void UpdateQualityState(int quality);
  bool ReachTopviewAngle() const;
  // The average of the bars seen so far is 0.85 or more.
  bool ReachQualityThreshold() const;

 private:
  Engine::WeakPtr<Engine::Camera> camera_;
  Platform::AR::PlaneAlignment alignment_ = Platform::AR::PlaneAlignment::HorizontalUp;
  float bars_[kBarCount] = {};
  bool seen_[kBarCount] = {};
};

// The offsets an additional anchor keeps, from the content origin's and the
// anchor's world poses at hosting time (x east, y up, z north; yaw from +z
// towards +x).
struct AnchorOffsets {
  glm::vec3 offsetFromMain{0.0f};  // anchor to origin, in the anchor's axes
  glm::vec3 offsetToMain{0.0f};    // origin to anchor, in the origin's axes
  float angleOffsetY = 0.0f;       // yaw of the origin minus yaw of the anchor
};
AnchorOffsets ComputeAnchorOffsets(const glm::vec3& originPosition, const glm::quat& originRotation,
                                   const glm::vec3& anchorPosition, const glm::quat& anchorRotation);
// Where the origin goes when that anchor is found at this pose.
CalibrationData OriginFromAdditionalAnchor(const glm::vec3& anchorPosition, const glm::quat& anchorRotation,
                                           const Data::PoseRecord& offsetFromMain);

class CloudAnchorCalibration : public CalibrationMethodBase {
 public:
  enum class ApplicationMode : int { Ready = 0, Hosting = 1, Resolving = 2 };
  static constexpr double kWarmUpSeconds = 3.0;
  static constexpr int kLifetimeDays = 365;
  static constexpr float kTooFarMetres = 10.0f;
  static constexpr double kAuthRetrySeconds = 2.0;

  Engine::Template CloudAnchorPrefab;
  Engine::Template MapQualityIndicatorPrefab;

  // Set by the scene builder.
  Engine::WeakPtr<ARCalibrationManager> calibrationManager;
  Engine::WeakPtr<Location::ContentManager> contentManager;
  Engine::WeakPtr<Engine::Node> objectsOrigin;
  Engine::WeakPtr<General::IInfoOverlay> infoOverlay;
  Engine::WeakPtr<General::IPopupWindow> popup;
  Engine::WeakPtr<ICalibrationEditing> editing;
  // The cloud-service authorisation (Global.GetAndSetAuthToken); unset: granted at once.
  std::function<void(std::function<void(bool granted)>)> authorize;

  // A hosted anchor written into the station (its id), and an anchor found (its id).
  Engine::Event<const std::string&> OnAnchorSaved;
  Engine::Event<const std::string&> OnAnchorResolved;

  ApplicationMode Mode = ApplicationMode::Ready;
  std::set<std::string> ResolvingSet;

  // True when the current station has at least one additional anchor.
  bool IsAvailable() override;
  void BeginCalibration(Callback callback) override;
  void EndCalibration() override;

  bool IsCalibrating() const { return _isCalibrating; }
  bool IsWarmingUp() const { return _isWarmingUp; }
  const std::string& ToastTerm() const { return toastTerm_; }
  MapQualityIndicator* QualityIndicator() const { return _qualityIndicator.Get(); }

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void RequestAuthorization();
  void ChooseMode();
  void SetHosting();
  void SetResolving();
  void StartCalibrating(bool ignoreWarmUp);
  void Toast(const std::string& term);
  void Place();
  void ScanAndHost();
  Engine::Routine WaitForHosting(std::shared_ptr<Platform::AR::ARPromise<Platform::AR::HostCloudAnchorResult>> promise);
  void OnAnchorHosted(bool success, std::string id);
  Engine::Routine AfterHosting(std::string id);
  void Resolve();
  Engine::Routine WaitForResolve(std::string id,
                                 std::shared_ptr<Platform::AR::ARPromise<Platform::AR::ResolveCloudAnchorResult>> promise);
  void OnAnchorFound(bool success, const std::string& id, Engine::WeakPtr<Engine::Node> anchor);
  Engine::Routine AfterFound(std::string id, Engine::WeakPtr<Engine::Node> anchor);
  void SaveAnchorToDatabase(const std::string& id, const Engine::Node& anchor);
  void Calibrate(const std::string& id, Engine::WeakPtr<Engine::Node> anchor);
  void PlaceOriginFromAnchor(const std::string& id, const Engine::Node& anchor);
  void CleanUp();
  void Fail();
  void Report(const CalibrationData& data);

  std::shared_ptr<Data::StationRecord> Station() const;
  bool MayHost() const;
  bool AREnabled() const;
  Platform::AR::ARCloudAnchorManager* Cloud() const;
  Engine::Camera* ARCamera() const;

  double _timeSinceStart = 0.0;
  Engine::WeakPtr<MapQualityIndicator> _qualityIndicator;
  Engine::WeakPtr<Platform::AR::ARAnchor> _anchor;
  Callback _onCalibrationComplete;
  bool _isCalibrating = false;
  std::string _toastId;
  std::string toastTerm_;
  Engine::ScheduleHandle _hostRun;
  std::shared_ptr<Platform::AR::ARPromise<Platform::AR::HostCloudAnchorResult>> _hostPromise;
  std::shared_ptr<Platform::AR::HostCloudAnchorResult> _hostResult;
  std::vector<std::shared_ptr<Platform::AR::ARPromise<Platform::AR::ResolveCloudAnchorResult>>> _resolvePromises;
  std::vector<Engine::WeakPtr<Engine::Node>> _resolveResults;
  std::vector<Engine::ScheduleHandle> _resolveRuns;
  Engine::ScheduleHandle _run;
  Engine::ScheduleHandle loadingRun_;
  bool _isWarmingUp = false;
  // Each begin counts up, so results of an earlier run are told apart.
  std::uint64_t runNumber_ = 0;
  bool loggedEmptySet_ = false;
  // The first anchor found decides; later finds of the same run are ignored.
  bool anchorFound_ = false;
};

}  // namespace Mirvel::ARCalibration
