/*
 * Polls the earth tracking frame by frame until the camera pose is accurate enough, then turns a
 * geospatial anchor into a calibration result. BeginCalibration only resets the state; Update does
 * the work, passing through authorisation, Localize, PlaceAnchor and, in later frames,
 * FinishWithAnchor. The flags record the stage reached, so each frame resumes where the last one
 * stopped. Failures in these stages go through Fail, which ends the run before it calls back.
 */
#include "ar/calibration/GeospatialCalibration.h"

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/calibration/GeospatialPanels.h"
#include "data/Access.h"
#include "data/StationRecord.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/Logger.h"
#include "location/ContentManager.h"
#include "platform/ar/ARAnchor.h"
#include "platform/ar/ARSimulation.h"

namespace Mirvel::ARCalibration {

namespace {

using General::Logger;
using Platform::AR::EarthState;
using Platform::AR::FeatureSupported;
using Platform::AR::GeospatialMode;

void LogLogic(std::string_view text) { Logger::LogToUI(Logger::LogType::Logic, text); }

// A turn about the up axis of the east-up-north frame from a heading.
glm::quat FromHeading(double heading) {
  // Heading 0 gives a half turn, 90 a quarter turn, 180 none and 270 a quarter turn the other way.
  return glm::angleAxis(glm::radians(static_cast<float>(180.0 - heading)), glm::vec3(0, 1, 0));
}

}  // namespace

// Overwrites targets set before Awake, so a caller's own must be set later. Each desired value is
// below its minimum counterpart, so a pose that meets the desired set meets the other too.
void GeospatialCalibration::Awake() {
  minimumAccuracyTargets = {2.0f, 2.35f, 3.5f};
  desiredAccuracyTargets = {1.25f, 1.3f, 3.0f};
}

void GeospatialCalibration::OnDestroy() { GetWorld().GetScheduler().Abort(_run); }

bool GeospatialCalibration::IsAvailable() {
  const General::AppStatus* status = General::AppStatus::Instance();
  const auto settings = General::ActiveProjectConfiguration::Current();
  return status && status->appUIState() == General::AppStatus::AppUIState::AR && settings &&
         settings->cloudAnchorsMode != General::CloudAnchorsMode::Disable;
}

void GeospatialCalibration::BeginCalibration(Callback callback) {
  // Ends a run still in progress without a report, removing its anchor and pending retry before
  // the state is reset.
  EndCalibration();
  _onCalibrationDataReady = std::move(callback);
  _isLocalizing = true;
  _isLocalized = false;
  authorizationRequested_ = false;
  authorized_ = false;
  modeChecked_ = false;
  enabling_ = true;
  prepareLeft_ = kPrepareSeconds;
  // The time-out counts from here, so waiting for authorisation and for the mode to settle uses up
  // part of the 15 seconds.
  timeAtStart_ = GetWorld().GetClock().Time();
}

void GeospatialCalibration::EndCalibration() {
  // After a success this returns at once, so IsLocalized stays true and the geospatial mode stays
  // on.
  if (!_isLocalizing) return;
  _isLocalizing = false;
  _isLocalized = false;
  if (Platform::AR::AREarthManager* earth = Earth()) earth->geospatialMode = GeospatialMode::Disabled;
  GetWorld().GetScheduler().Abort(_run);
  if (Platform::AR::ARAnchor* anchor = anchor_.Get()) GetWorld().Destroy(&anchor->GetNode());
  anchor_.Reset();
  anchorPlaced_ = false;
}

void GeospatialCalibration::RestartCalibration() {
  Callback callback = _onCalibrationDataReady;
  EndCalibration();
  BeginCalibration(std::move(callback));
}

void GeospatialCalibration::RequestAuthorization() {
  // Set before asking, so that Update does not ask again in each frame while the answer is
  // pending.
  authorizationRequested_ = true;
  // Without an authorisation function the run counts as authorised.
  if (!authorize) return OnAuthorization(true);
  // The answer may come after this component is gone, hence the weak pointer.
  authorize([self = Weak<GeospatialCalibration>()](bool granted) {
    if (auto* me = self.Get()) me->OnAuthorization(granted);
  });
}

void GeospatialCalibration::OnAuthorization(bool granted) {
  if (!_isLocalizing) return;
  if (granted) {
    Logger::LogToConsole("Starting to check for Earth localization.");
    Panels().HideFailedThenShowLocate();
    authorized_ = true;
    return;
  }
  Engine::Log::Info("Failed to get auth token. Trying again in a few seconds.");
  GetWorld().GetScheduler().Abort(_run);
  // The retry comes from this timer alone, since authorizationRequested_ stays set. It checks the
  // run again because that may have ended in the meantime.
  _run = GetWorld().GetScheduler().After(
      kAuthRetrySeconds, [this] { if (_isLocalizing) RequestAuthorization(); }, Anchor().Flag());
}

void GeospatialCalibration::Fail() {
  // The run is ended before the callback is called, so a callback that begins a new run does not
  // have it torn down here.
  Callback callback = _onCalibrationDataReady;
  EndCalibration();
  CalibrationData canceled;
  canceled.results = CalibrationResults::Canceled;
  // An all-zero quaternion is not a rotation, so receivers must look at the result code before
  // using the pose.
  canceled.rotation = glm::quat(0, 0, 0, 0);
  if (callback) callback(canceled);
}

bool GeospatialCalibration::TargetsMet(const AccuracyMeasurement& targets,
                                       const Platform::AR::GeospatialPose& pose) const {
  return pose.horizontalAccuracy <= targets.targetHorizontalAccuracy &&
         pose.headingAccuracy <= targets.targetYawAccuracy && pose.verticalAccuracy <= targets.targetVerticalAccuracy;
}

void GeospatialCalibration::Update() {
  if (!_isLocalizing || !AREnabled()) return;
  using Platform::AR::ARSessionState;
  const ARSessionState session = Platform::AR::ARSimulation::Of(GetWorld()).SessionState();
  if (session != ARSessionState::Ready && session != ARSessionState::SessionInitializing &&
      session != ARSessionState::SessionTracking)
    return;
  if (!authorizationRequested_) RequestAuthorization();
  // The answer can arrive inside RequestAuthorization, so a grant lets this same frame go on.
  if (!authorized_ || !_isLocalizing) return;
  if (anchorPlaced_) {
    FinishWithAnchor();
    return;
  }
  Platform::AR::AREarthManager* earth = Earth();
  if (earth && Localize(*earth)) PlaceAnchor(*earth, earth->CameraGeospatialPose());
}

// True once the camera pose is accurate enough.
bool GeospatialCalibration::Localize(Platform::AR::AREarthManager& earth) {
  if (!modeChecked_) {
    switch (earth.IsGeospatialModeSupported(GeospatialMode::Enabled)) {
      // Support is not known yet; the question is put again next frame.
      case FeatureSupported::Unknown: return false;
      case FeatureSupported::Unsupported:
        LogLogic("Geospatial API is not supported by this device.");
        Fail();
        return false;
      case FeatureSupported::Supported:
        if (earth.geospatialMode == GeospatialMode::Disabled) {
          earth.geospatialMode = GeospatialMode::Enabled;
          prepareLeft_ = kPrepareSeconds;
          enabling_ = true;
        }
        modeChecked_ = true;
        break;
    }
  }
  if (enabling_) {
    prepareLeft_ -= GetWorld().GetClock().DeltaTime();
    // The frame that uses up the wait still returns false. With frames of 0.5 s the seventh goes
    // below zero, and the eighth is the first to read the earth state.
    if (prepareLeft_ < 0) enabling_ = false;
    return false;
  }
  const EarthState state = earth.GetEarthState();
  if (state == EarthState::ErrorInternal) return false;
  if (state != EarthState::Enabled) {
    const char* text = state == EarthState::ErrorNotAuthorized ? "Geospatial API is not authorized." : "Geospatial API is not enabled.";
    Panels().HideLocate(true);
    LogLogic(text);
    Engine::Log::Error(text);
    Fail();
    return false;
  }
  if (GetWorld().GetClock().Time() - timeAtStart_ > kTimeOutSeconds) timeOutReached_ = true;
  const Platform::AR::GeospatialPose pose = earth.CameraGeospatialPose();
  // A pose with 1.9 for all three accuracies fails the desired targets, but passes the minimum
  // ones set in Awake once the time-out is reached.
  return TargetsMet(desiredAccuracyTargets, pose) || (timeOutReached_ && TargetsMet(minimumAccuracyTargets, pose));
}

void GeospatialCalibration::PlaceAnchor(Platform::AR::AREarthManager& earth, const Platform::AR::GeospatialPose& pose) {
  Engine::Log::Info("Target accuracy reached. Starting calibration.");
  Location::ContentManager* content = contentManager.Get();
  std::shared_ptr<Data::StationRecord> station = content ? content->currentStation : nullptr;
  // Decided before anything is stored, because a first visit saves its pose further down.
  const bool stored = station && station->anchorPose.isValid;
  Platform::AR::ARAnchor* anchor = nullptr;
  if (stored) {
    const Data::AnchorPose& at = station->anchorPose;
    anchor = earth.AddGeospatialAnchor(at.latitude, at.longitude, at.altitude, FromHeading(at.heading));
  } else {
    anchor = earth.AddGeospatialAnchor(pose.latitude, pose.longitude, pose.altitude, FromHeading(pose.heading));
  }
  // Checked before the first-visit pose is stored, so a failed anchor leaves the station's record
  // as it was.
  if (!anchor) {
    Logger::LogToConsole(stored ? "Error: Unable to acquire Geospatial Anchor" : "Error: Unable to create Geospatial Anchor");
    Panels().HideLocate(true);
    Fail();
    return;
  }
  // Place and heading only: this method turns its anchor by the heading.
  if (!stored) StoreFirstVisitPose(station.get(), pose, false);
  anchor_ = anchor->Weak<Platform::AR::ARAnchor>();
  anchorPlaced_ = true;
  // FinishWithAnchor runs in a later frame and could no longer tell from the station whether its
  // pose was there beforehand.
  storedPose_ = stored;
}

void GeospatialCalibration::FinishWithAnchor() {
  Platform::AR::ARAnchor* anchor = anchor_.Get();
  // An anchor the framework dropped while its pose was awaited ends the run.
  if (!anchor) {
    Fail();
    return;
  }
  // The anchor is kept and tested again next frame.
  if (!AnchorPoseReady(*anchor)) return;
  CalibrationData success;
  success.results = CalibrationResults::Success;
  success.position = anchor->GetNode().Position();
  success.rotation = anchor->GetNode().Rotation();
  _localizedAnchorPose = success;
  const bool stored = storedPose_;
  // The state is settled and the pose copied before the node is destroyed and listeners are told,
  // so they see a finished run.
  _isLocalizing = false;
  _isLocalized = true;
  anchorPlaced_ = false;
  GetWorld().Destroy(&anchor->GetNode());
  anchor_.Reset();
  CloseLocateAfterSuccess();
  OnCalibrated.Raise(!stored);
  // Calls a copy, because a callback that begins another run replaces the member while it is still
  // executing.
  if (Callback callback = _onCalibrationDataReady) callback(success);
}

}  // namespace Mirvel::ARCalibration
