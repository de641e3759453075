/*
 * Runs one geospatial calibration as a coroutine that polls its way from the session wait to a
 * terrain anchor, whose world pose goes to the stored callback. BeginCalibration resets the run's
 * state and starts the routine; EndCalibration stops it and reports Canceled if a run was on. The
 * routine parks after asking for authorisation until OnAuthorization raises
 * authorizationReceived_. _isCalibrating is shared by all of them: once it is cleared, a waiting
 * routine leaves without reporting. AR objects are fetched again after waits, since they may have
 * gone in the meantime.
 */
#include "ar/calibration/GeospatialCalibrationAsync.h"

#include <cmath>
#include <random>

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/calibration/GeospatialPanels.h"
#include "data/Access.h"
#include "data/Persona.h"
#include "data/StationRecord.h"
#include "data/UserManager.h"
#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/MathUtil.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/Logger.h"
#include "location/ContentManager.h"
#include "platform/ar/ARSimulation.h"
#include "ui/ModalPanelBehaviour.h"

namespace Mirvel::ARCalibration {

namespace {

using General::Logger;
using Platform::AR::EarthState;
using Platform::AR::FeatureSupported;
using Platform::AR::GeospatialMode;
using Platform::AR::PromiseState;
using Platform::AR::TerrainAnchorState;

void LogLogic(std::string_view text) { Logger::LogToUI(Logger::LogType::Logic, text); }

// The rotation has four zero components, which is not even the identity (1, 0, 0, 0), so a
// receiver must look at the results field before it uses the pose.
CalibrationData Canceled() {
  CalibrationData data;
  data.results = CalibrationResults::Canceled;
  data.rotation = glm::quat(0, 0, 0, 0);
  return data;
}

}  // namespace

// The pending retry captures a raw this, so it must not outlive the component.
void GeospatialCalibrationAsync::OnDestroy() { GetWorld().GetScheduler().Abort(retry_); }

// A run still going is ended first, so its caller hears Canceled through the old callback before
// the new one replaces it. The parameter is taken by value, which lets the retry pass _callback
// itself.
void GeospatialCalibrationAsync::BeginCalibration(Callback callback) {
  if (_isCalibrating) EndCalibration();
  _isCalibrated = false;
  _callback = std::move(callback);
  StopRoutine(_calibrationRoutine);
  _configurePrepareTime = kPrepareSeconds;
  _enablingGeospatial = true;
  _targetAccuracyReached = false;
  _timeAtStart = GetWorld().GetClock().Time();
  _isCalibrating = true;
  // _calibrationTimeOutReached and _calibrationAttempts outlive the run on purpose.
  _calibrationRoutine = StartRoutine(CalibrationRoutine());
}

// The flag is cleared before the callback runs, so a receiver that calls EndCalibration again from
// inside it finds no run and gets no second report.
void GeospatialCalibrationAsync::EndCalibration() {
  const bool wasRunning = _isCalibrating;
  _isCalibrating = false;
  StopRoutine(_calibrationRoutine);
  // The callback stays stored: a retry begins again with it.
  if (wasRunning && _callback) _callback(Canceled());
}

// Runs a copy, so the function being executed stays alive even if the receiver begins a new run
// and _callback is replaced.
void GeospatialCalibrationAsync::Report(const CalibrationData& data) {
  if (Callback callback = _callback) callback(data);
}

void GeospatialCalibrationAsync::OnAuthorization(bool granted) {
  if (!AREnabled()) return;
  // authorizationReceived_ stays false here, so CalibrationRoutine keeps waiting until
  // SimulatedCalibration clears _isCalibrating and then leaves quietly.
  if (runsInEditor) {
    StartRoutine(SimulatedCalibration());
    return;
  }
  if (granted) {
    if (!calibrationManager.Get() || !calibrationManager.Get()->ARSetup()) {
      Logger::LogToConsole("ARSetupManager is null. Cannot check for Earth localization.");
      EndCalibration();
      return;
    }
    Logger::LogToConsole("Starting to check for Earth localization.");
    Panels().HideFailedThenShowLocate();
    authorizationReceived_ = true;
    return;
  }
  Engine::Log::Info("Failed to get auth token. Trying again in a few seconds.");
  ++_calibrationAttempts;
  // Dropping the earlier handle keeps at most one retry pending.
  GetWorld().GetScheduler().Abort(retry_);
  retry_ = GetWorld().GetScheduler().After(
      kAuthRetrySeconds,
      [this] {
        if (AREnabled())
          BeginCalibration(_callback);
        else
          Engine::Log::Info("AR is disabled. Aborting calibration.");
      },
      Anchor().Flag());
  // The routine would wait on for a flag this path never raises; the retry starts a fresh one
  // through BeginCalibration.
  StopRoutine(_calibrationRoutine);
  if (_calibrationAttempts >= kMaxAuthAttempts) {
    LogLogic("Failed to get auth token after 3 attempts.");
    EndCalibration();
  }
}

// Accuracies are error sizes, so smaller is better and the limits are inclusive. With the default
// targets, a pose good to 1.5 m and 2.5 degrees misses the desired pair (1 m, 2 degrees) but meets
// the minimum pair (2 m, 3 degrees).
bool GeospatialCalibrationAsync::TargetsMet(const AccuracyMeasurement& targets,
                                            const Platform::AR::GeospatialPose& pose) const {
  // The vertical target is not tested: content is put on the ground plane anyway.
  return pose.horizontalAccuracy <= targets.targetHorizontalAccuracy &&
         pose.orientationYawAccuracy <= targets.targetYawAccuracy;
}

// Failures leave through EndCalibration, which reports Canceled, and then co_return. Where
// _isCalibrating is already false the routine just returns, because whoever cleared it has dealt
// with the report.
Engine::Routine GeospatialCalibrationAsync::CalibrationRoutine() {
  using Platform::AR::ARSessionState;
  auto sessionReady = [this] {
    const ARSessionState s = Platform::AR::ARSimulation::Of(GetWorld()).SessionState();
    return s == ARSessionState::Ready || s == ARSessionState::SessionInitializing ||
           s == ARSessionState::SessionTracking;
  };
  while (!sessionReady() && _isCalibrating) co_await Engine::Wait::NextFrame();

  // Cleared before asking, because the answer can arrive inside the call: without an authorize
  // function OnAuthorization(true) runs right here and the wait below is skipped.
  authorizationReceived_ = false;
  if (authorize)
    authorize([self = Weak<GeospatialCalibrationAsync>()](bool granted) {
      if (auto* me = self.Get()) me->OnAuthorization(granted);
    });
  else
    OnAuthorization(true);
  while (!authorizationReceived_) {
    if (!_isCalibrating) co_return;
    co_await Engine::Wait::NextFrame();
  }
  if (!_isCalibrating) co_return;

  Platform::AR::AREarthManager* earth = Earth();
  if (!earth) {
    EndCalibration();
    co_return;
  }
  switch (earth->IsGeospatialModeSupported(GeospatialMode::Enabled)) {
    case FeatureSupported::Supported:
      // Switching the mode on restarts the preparation time, so the session gets the full 3 s
      // after the change. A mode that was on already still goes through the wait armed by
      // BeginCalibration.
      if (earth->geospatialMode == GeospatialMode::Disabled) {
        earth->geospatialMode = GeospatialMode::Enabled;
        _configurePrepareTime = kPrepareSeconds;
        _enablingGeospatial = true;
      }
      break;
    case FeatureSupported::Unsupported:
      LogLogic("Geospatial API is not supported by this device.");
      EndCalibration();
      co_return;
    case FeatureSupported::Unknown:
      LogLogic("Geospatial API encountered an unknown error.");
      EndCalibration();
      co_return;
  }

  while (_enablingGeospatial) {
    _configurePrepareTime -= GetWorld().GetClock().DeltaTime();
    if (_configurePrepareTime < 0) _enablingGeospatial = false;
    co_await Engine::Wait::NextFrame();
  }

  if (!(earth = Earth())) {
    EndCalibration();
    co_return;
  }
  EarthState state = earth->GetEarthState();
  // An internal error gets 5 s to pass. The run fails only if the error is still there once the
  // time is used up; any other state leaves the loop and is judged by the tests below.
  if (state == EarthState::ErrorInternal) {
    double grace = kInternalErrorGraceSeconds;
    while (state == EarthState::ErrorInternal) {
      co_await Engine::Wait::NextFrame();
      if (!(earth = Earth())) {
        EndCalibration();
        co_return;
      }
      state = earth->GetEarthState();
      grace -= GetWorld().GetClock().DeltaTime();
      if (state == EarthState::ErrorInternal && grace < 0) {
        Panels().HideLocate(true);
        LogLogic("Geospatial API is not enabled.");
        Engine::Log::Error("Geospatial API is not enabled.");
        EndCalibration();
        co_return;
      }
    }
  }
  if (state == EarthState::ErrorNotAuthorized) {
    Panels().HideLocate(true);
    LogLogic("Geospatial API is not authorized.");
    Engine::Log::Error("Geospatial API is not authorized.");
    EndCalibration();
    co_return;
  }
  if (state != EarthState::Enabled) {
    Panels().HideLocate(true);
    LogLogic("Geospatial API is not enabled.");
    Engine::Log::Error("Geospatial API is not enabled.");
    EndCalibration();
    co_return;
  }

  // Counted from BeginCalibration, so the session, authorisation and preparation waits are
  // included: after 5 s of those, 2.5 s are left to wait.
  const double elapsed = GetWorld().GetClock().Time() - _timeAtStart;
  if (elapsed < kMinimumLocalizeSeconds) co_await Engine::Wait::Seconds(kMinimumLocalizeSeconds - elapsed);

  while (!_targetAccuracyReached) {
    if (!(earth = Earth())) {
      EndCalibration();
      co_return;
    }
    const Platform::AR::GeospatialPose pose = earth->CameraGeospatialPose();
    if (TargetsMet(desiredAccuracyTargets, pose) ||
        (_calibrationTimeOutReached && TargetsMet(minimumAccuracyTargets, pose)))
      _targetAccuracyReached = true;
    // Passing 15 s does not end the loop. It only lets the minimum targets count too, from the
    // next frame on.
    if (GetWorld().GetClock().Time() - _timeAtStart > kTimeOutSeconds) _calibrationTimeOutReached = true;
    co_await Engine::Wait::NextFrame();
  }

  Engine::Log::Info("Target accuracy reached. Starting calibration.");
  Location::ContentManager* content = contentManager.Get();
  std::shared_ptr<Data::StationRecord> station = content ? content->currentStation : nullptr;
  // Decided once, before anything is stored: the later store and the OnCalibrated argument both
  // depend on how the station stood at this point. The shared pointer keeps the record alive
  // through the waits.
  const bool storedPose = station && station->anchorPose.isValid;
  Platform::AR::GeospatialPose cameraPose;
  std::shared_ptr<Platform::AR::ARPromise<Platform::AR::TerrainAnchorResult>> promise;
  if (storedPose) {
    const Data::AnchorPose& stored = station->anchorPose;
    // A pose stored with its heading only turns by that heading.
    const glm::quat rotation =
        IsIdentityRotation(stored.eunRotation)
            ? glm::angleAxis(glm::radians(static_cast<float>(180.0 - stored.heading)), glm::vec3(0, 1, 0))
            : stored.eunRotation;
    // A heading of 30 degrees gives a turn of 150 degrees about the up axis. The 0.0 is the height
    // above the terrain, so the stored altitude plays no part in placing the anchor.
    promise = earth->ResolveAnchorOnTerrainAsync(stored.latitude, stored.longitude, 0.0, rotation);
    Engine::Log::Info("Waiting for resolve promise to finish.");
  } else {
    // Kept in a variable because the same reading is stored in the station if the anchor succeeds.
    cameraPose = earth->CameraGeospatialPose();
    promise = earth->ResolveAnchorOnTerrainAsync(cameraPose.latitude, cameraPose.longitude, 0.0, cameraPose.eunRotation);
  }

  while (promise->State() == PromiseState::Pending) co_await Engine::Wait::NextFrame();
  if (promise->State() == PromiseState::Cancelled) {
    LogLogic("Geospatial API resolve anchor on terrain cancelled.");
    EndCalibration();
    co_return;
  }
  Engine::WeakPtr<Platform::AR::ARAnchor> anchor = promise->Result().anchor;
  if (promise->Result().state != TerrainAnchorState::Success || !anchor) {
    LogLogic("Geospatial API resolve anchor on terrain failed.");
    EndCalibration();
    co_return;
  }

  // Bounded: an anchor the framework never tracks ends the run instead of
  // holding the calibration for ever.
  const double poseWaitUntil = GetWorld().GetClock().UnscaledTime() + kPoseWaitSeconds;
  while (anchor && !AnchorPoseReady(*anchor.Get()) && GetWorld().GetClock().UnscaledTime() < poseWaitUntil)
    co_await Engine::Wait::NextFrame();
  // Tested again because the wait can end in three ways: a usable pose, the time limit or an
  // anchor that has gone. One that still exists is destroyed, so a failed run leaves nothing in
  // the scene.
  if (!anchor || !AnchorPoseReady(*anchor.Get())) {
    if (Platform::AR::ARAnchor* stale = anchor.Get()) stale->GetWorld().Destroy(&stale->GetNode());
    LogLogic("Geospatial API resolve anchor on terrain failed.");
    EndCalibration();
    co_return;
  }

  CalibrationData success;
  success.results = CalibrationResults::Success;
  success.position = anchor->GetNode().Position();
  success.rotation = anchor->GetNode().Rotation();
  // Stored only after the anchor has a pose, so a failed first visit leaves the station without
  // one and the next run tries again.
  if (!storedPose) StoreFirstVisitPose(station.get(), cameraPose, true);
  // Both flags must be set before the steps below: CloseLocateAfterSuccess shows the visual only
  // when _isCalibrated is set, and an EndCalibration from inside the report must find no run to
  // cancel.
  _isCalibrating = false;
  _isCalibrated = true;

  // Clean-up before the report: the manager ends this method from inside it.
  anchor->GetWorld().Destroy(&anchor->GetNode());
  CloseLocateAfterSuccess();
  OnCalibrated.Raise(!storedPose);
  Report(success);
}

Engine::Routine GeospatialCalibrationAsync::SimulatedCalibration() {
  co_await Engine::Wait::Seconds(2.0);
  if (AREnabled()) Panels().ShowLocate();
  std::minstd_rand random(static_cast<unsigned>(GetWorld().GetClock().FrameCount()));
  // Waits 2, 3 or 4 seconds, to imitate a localisation of varying length.
  co_await Engine::Wait::Seconds(static_cast<double>(2 + random() % 3));
  if (!AREnabled()) co_return;
  ARCalibrationManager* manager = calibrationManager.Get();
  ARSetupManager* rig = manager ? manager->ARSetup() : nullptr;
  Engine::Camera* camera = rig ? rig->arCamera.Get() : nullptr;
  CalibrationData data;
  data.results = CalibrationResults::Success;
  if (camera) {
    // Only the ground position and the yaw of the camera are used, so the simulated origin lies
    // level at height 0. Without a camera the default pose is reported, still as Success.
    const glm::vec3 p = camera->GetNode().Position();
    data.position = glm::vec3(p.x, 0.0f, p.z);
    const float yaw = Engine::Math::QuatToEuler(camera->GetNode().Rotation()).y;
    data.rotation = glm::angleAxis(glm::radians(yaw), glm::vec3(0, 1, 0));
  }
  Panels().HideLocate(false);
  _isCalibrating = false;
  _isCalibrated = true;
  Report(data);
}

}  // namespace Mirvel::ARCalibration
