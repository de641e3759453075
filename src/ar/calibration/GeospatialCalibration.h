// GeospatialCalibration: the frame-polled geospatial method beside
// GeospatialCalibrationAsync. Each frame while it localises with AR on it
// checks the session, asks once for the cloud-service authorisation
// (retried every 2 s without limit), enables the geospatial mode, waits 3 s
// for it to settle, waits out an internal earth error, and tests the
// camera pose's horizontal, heading and vertical accuracy against the
// desired targets (the minimum ones once 15 s have passed in some run).
// Then a geospatial anchor (not a terrain anchor) is placed at the
// station's stored place and altitude, turned by its heading; at a station
// without a stored pose the camera's place, altitude and heading are stored
// first. The anchor's world pose, once valid, is the result.
//
// The calibration manager does not start it: a deployment that wants the
// altitude-exact anchor starts it itself. A failed run reports Canceled
// (so a caller is never left waiting); an ended run reports nothing.
// A scene component. Thread rules: main thread only.
#pragma once

#include <functional>
#include <optional>

#include "ar/calibration/GeospatialMethodBase.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "platform/ar/AREarthManager.h"

namespace Mirvel::Platform::AR {
class ARAnchor;
}

namespace Mirvel::ARCalibration {

class GeospatialCalibration : public GeospatialMethodBase {
 public:
  static constexpr double kPrepareSeconds = 3.0;
  static constexpr double kTimeOutSeconds = 15.0;
  static constexpr double kAuthRetrySeconds = 2.0;

  // Construction defaults; Awake puts this method's own targets in place.
  AccuracyMeasurement minimumAccuracyTargets{2.5f, 2.5f, 3.5f};
  AccuracyMeasurement desiredAccuracyTargets{1.0f, 1.3f, 3.0f};

  // In the AR UI state, when the project uses cloud anchors at all.
  bool IsAvailable() override;
  void BeginCalibration(Callback callback) override;
  void EndCalibration() override;
  void RestartCalibration();

  bool IsLocalizing() const { return _isLocalizing; }
  bool IsLocalized() const { return _isLocalized; }
  const std::optional<CalibrationData>& LocalizedAnchorPose() const { return _localizedAnchorPose; }

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  bool HasPlacedContent() const override { return _isLocalized; }

 private:
  void RequestAuthorization();
  void OnAuthorization(bool granted);
  bool Localize(Platform::AR::AREarthManager& earth);
  void PlaceAnchor(Platform::AR::AREarthManager& earth, const Platform::AR::GeospatialPose& pose);
  void FinishWithAnchor();
  void Fail();
  bool TargetsMet(const AccuracyMeasurement& targets, const Platform::AR::GeospatialPose& pose) const;

  bool _isLocalizing = false;
  bool _isLocalized = false;
  Callback _onCalibrationDataReady;
  std::optional<CalibrationData> _localizedAnchorPose;
  Engine::ScheduleHandle _run;

  bool authorizationRequested_ = false;
  bool authorized_ = false;
  bool modeChecked_ = false;
  bool enabling_ = false;
  double prepareLeft_ = kPrepareSeconds;
  double timeAtStart_ = 0.0;
  // As in the other method: once 15 s passed, later runs accept the minimum at once.
  bool timeOutReached_ = false;
  bool anchorPlaced_ = false;
  bool storedPose_ = false;
  Engine::WeakPtr<Platform::AR::ARAnchor> anchor_;
};

}  // namespace Mirvel::ARCalibration
