// GeospatialCalibrationAsync: the geospatial method. It places the content
// origin from the device's global localisation: once the camera's
// geographic pose is accurate enough, a terrain anchor is resolved at the
// station's stored geographic pose and its world pose is the result. At a
// station without a stored pose the camera's own pose is taken, stored in
// the station record (the editor is told to save it when the persona may
// place anchors) and used, so later visits, on any device, resolve it.
//
// One routine carries a run: session wait, authorisation, mode support, a
// 3 s preparation, the earth state, at least 7.5 s of localisation, the
// accuracy test (desired targets, or the minimum ones once 15 s have passed
// in any run), the terrain anchor, its valid pose, the report. Results:
// Success with the anchor's world pose; every error ends the run with
// Canceled; never Failure. There is no timeout while accuracy is poor.
// A scene component held by the calibration manager. Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>

#include "ar/calibration/GeospatialMethodBase.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "platform/ar/AREarthManager.h"

namespace Mirvel::ARCalibration {

class GeospatialCalibrationAsync : public GeospatialMethodBase {
 public:
  static constexpr double kPrepareSeconds = 3.0;
  static constexpr double kMinimumLocalizeSeconds = 7.5;
  static constexpr double kTimeOutSeconds = 15.0;
  static constexpr double kInternalErrorGraceSeconds = 5.0;
  // How long a resolved anchor may take to be tracked.
  static constexpr double kPoseWaitSeconds = 5.0;
  static constexpr double kAuthRetrySeconds = 2.0;
  static constexpr int kMaxAuthAttempts = 3;

  AccuracyMeasurement minimumAccuracyTargets{2.0f, 3.0f, 3.5f};
  AccuracyMeasurement desiredAccuracyTargets{1.0f, 2.0f, 3.0f};
  bool runsInEditor = false;

  bool IsAvailable() override { return true; }
  void BeginCalibration(Callback callback) override;
  void EndCalibration() override;

  bool IsCalibrating() const { return _isCalibrating; }
  bool IsCalibrated() const { return _isCalibrated; }
  bool CalibrationTimeOutReached() const { return _calibrationTimeOutReached; }

 protected:
  void OnDestroy() override;
  bool HasPlacedContent() const override { return _isCalibrated; }

 private:
  Engine::Routine CalibrationRoutine();
  Engine::Routine SimulatedCalibration();
  void OnAuthorization(bool granted);
  bool TargetsMet(const AccuracyMeasurement& targets, const Platform::AR::GeospatialPose& pose) const;
  void Report(const CalibrationData& data);

  bool _isCalibrating = false;
  bool _isCalibrated = false;
  Callback _callback;
  double _configurePrepareTime = kPrepareSeconds;
  bool _enablingGeospatial = false;
  // Set once 15 s have passed in some run and never cleared: a device that
  // could not reach the desired accuracy once will not reach it on the next
  // run either, so later runs accept the minimum targets from the start
  // rather than making the visitor wait the 15 s again.
  bool _calibrationTimeOutReached = false;
  double _timeAtStart = 0.0;
  bool _targetAccuracyReached = false;
  Engine::ScheduleHandle _calibrationRoutine;
  int _calibrationAttempts = 0;
  bool authorizationReceived_ = false;
  Engine::ScheduleHandle retry_;
};

}  // namespace Mirvel::ARCalibration
