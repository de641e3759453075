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
//
// CloudAnchorPrefabBehaviour is the anchor visual shown to editors at the
// content origin while the edit toolbar is open.
// A scene component held by the calibration manager. Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>

#include "ar/calibration/CalibrationEditing.h"
#include "ar/calibration/CalibrationMethodBase.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "platform/ar/AREarthManager.h"

namespace Mirvel::Engine {
class Node;
}
namespace Mirvel::Location {
class ContentManager;
}
namespace Mirvel::UI {
class ModalPanelBehaviour;
}

namespace Mirvel::ARCalibration {

class ARCalibrationManager;
struct GeospatialPanels;

struct AccuracyMeasurement {
  float targetHorizontalAccuracy = 0.0f;  // metres
  float targetYawAccuracy = 0.0f;         // degrees
  float targetVerticalAccuracy = 0.0f;    // metres; the frame-polled variant's only
};

class CloudAnchorPrefabBehaviour : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::Node> earthIcon;
};

class GeospatialCalibrationAsync : public CalibrationMethodBase {
 public:
  static constexpr double kPrepareSeconds = 3.0;
  static constexpr double kMinimumLocalizeSeconds = 7.5;
  static constexpr double kTimeOutSeconds = 15.0;
  static constexpr double kInternalErrorGraceSeconds = 5.0;
  static constexpr double kAuthRetrySeconds = 2.0;
  static constexpr int kMaxAuthAttempts = 3;

  AccuracyMeasurement minimumAccuracyTargets{2.0f, 3.0f, 3.5f};
  AccuracyMeasurement desiredAccuracyTargets{1.0f, 2.0f, 3.0f};
  Engine::WeakPtr<UI::ModalPanelBehaviour> locateEcaStep;
  Engine::WeakPtr<UI::ModalPanelBehaviour> locateEcaStepFailed;
  Engine::WeakPtr<CloudAnchorPrefabBehaviour> anchorPrefabBehaviour;

  // Set by the scene builder.
  Engine::WeakPtr<ARCalibrationManager> calibrationManager;
  Engine::WeakPtr<Location::ContentManager> contentManager;
  Engine::WeakPtr<Engine::Node> objectsOrigin;
  Engine::WeakPtr<ICalibrationEditing> editing;
  bool runsInEditor = false;
  // The cloud-service authorisation (Global.GetAndSetAuthToken); unset: granted at once.
  std::function<void(std::function<void(bool granted)>)> authorize;

  // Raised before each Success is reported: true when the station had no
  // pose and the camera's was stored in it, false when the stored one was resolved.
  Engine::Event<bool> OnCalibrated;

  bool IsAvailable() override { return true; }
  void BeginCalibration(Callback callback) override;
  void EndCalibration() override;

  bool IsCalibrating() const { return _isCalibrating; }
  bool IsCalibrated() const { return _isCalibrated; }
  bool CalibrationTimeOutReached() const { return _calibrationTimeOutReached; }

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  Engine::Routine CalibrationRoutine();
  Engine::Routine SimulatedCalibration();
  void OnAuthorization(bool granted);
  GeospatialPanels Panels() const;
  void ShowAnchorVisual();
  bool TargetsMet(const AccuracyMeasurement& targets, const Platform::AR::GeospatialPose& pose) const;
  Platform::AR::AREarthManager* Earth() const;
  bool AREnabled() const;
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
