/*
 * Places the content origin from cloud anchors, or lets a permitted user host new ones.
 * BeginCalibration asks for authorization, picks resolving or hosting from the station's recorded
 * anchors and starts on the next frame. From then on Update drives the run, while routines wait
 * for the cloud's answers. A resolved anchor and a hosted one both go through OnAnchorFound to
 * Calibrate. Calibrate and Fail clear the running flags and clean up before they report. CleanUp
 * must come before a mode is set, because it resets the mode, and runNumber_ tells late answers of
 * an earlier run from current ones.
 */
#include "ar/calibration/CloudAnchorCalibration.h"

#include <algorithm>
#include <cmath>

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARCameraOcclusion.h"
#include "ar/calibration/ARSetupManager.h"
#include "data/Access.h"
#include "data/CloudAnchorRecord.h"
#include "data/Persona.h"
#include "data/PoseRecord.h"
#include "data/StationRecord.h"
#include "data/UserManager.h"
#include "engine/Camera.h"
#include "engine/EventSystem.h"
#include "engine/InputState.h"
#include "engine/Log.h"
#include "engine/MathUtil.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/IInfoOverlay.h"
#include "frame/ITermTranslator.h"
#include "frame/Logger.h"
#include "location/ContentManager.h"
#include "platform/ar/ARAnchorManager.h"
#include "platform/ar/ARPlaneManager.h"
#include "platform/ar/ARRaycastManager.h"
#include "platform/ar/ARSimulation.h"
#include "platform/ar/ARTrackable.h"
#include "ui/IPopupWindow.h"
#include "ui/PromptButton.h"

namespace Mirvel::ARCalibration {

namespace {

using Platform::AR::PromiseState;

void LogTracking(std::string_view text) {
  General::Logger::LogToUI(General::Logger::LogType::ARTracking, text);
}

float YawDegrees(const glm::quat& q) { return Engine::Math::WrapDegrees(Engine::Math::QuatToEuler(q).y); }

glm::quat YawRotation(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0)); }

// A tracked anchor's pose counts wherever it stands, also at the origin.
bool ValidPose(const Engine::Node& node) {
  if (const auto* trackable = node.GetComponent<Platform::AR::ARTrackable>();
      trackable && trackable->GetTrackingState() == Platform::AR::TrackingState::Tracking)
    return true;
  // Without tracking, the pose has to differ from the default in both place and turn: at least
  // 0.00001 from the origin (1e-10 is that distance squared) and a rotation that is not identity.
  // The absolute value is needed because q and -q are the same rotation.
  const glm::vec3 p = node.Position();
  return glm::dot(p, p) >= 1e-10f && std::abs(glm::dot(node.Rotation(), glm::quat(1, 0, 0, 0))) <= 0.999999f;
}

// With no active configuration the app counts as having a map, so the right to host then rests on
// the persona alone.
bool WithoutMap() {
  auto settings = General::ActiveProjectConfiguration::Current();
  return settings && settings->appFlow == General::AppFlow::SelfGuidedWithoutMap;
}

bool PersonaMayPlaceAnchors() {
  auto persona = Data::UserManager::CurrentPersona();
  return persona && persona->Can(Data::Access::CloudAnchorPlacement);
}

// An all-zero quaternion is not a rotation, so a receiver has to check results before it uses the
// pose.
CalibrationData FailureData() {
  CalibrationData data;
  data.results = CalibrationResults::Failure;
  data.rotation = glm::quat(0, 0, 0, 0);
  return data;
}

}  // namespace

// ---- offsets ----------------------------------------------------------------

AnchorOffsets ComputeAnchorOffsets(const glm::vec3& originPosition, const glm::quat& originRotation,
                                   const glm::vec3& anchorPosition, const glm::quat& anchorRotation) {
  // Each offset is expressed in the axes of the node it starts from. For an origin at (0,0,0)
  // without rotation and an anchor at (2,0,0) turned 90 degrees about Y, offsetFromMain is
  // (0,0,-2), offsetToMain is (2,0,0) and angleOffsetY is 0 - 90 = -90.
  AnchorOffsets offsets;
  offsets.offsetFromMain = glm::inverse(anchorRotation) * (originPosition - anchorPosition);
  offsets.offsetToMain = glm::inverse(originRotation) * (anchorPosition - originPosition);
  offsets.angleOffsetY = YawDegrees(originRotation) - YawDegrees(anchorRotation);
  return offsets;
}

CalibrationData OriginFromAdditionalAnchor(const glm::vec3& anchorPosition, const glm::quat& anchorRotation,
                                           const Data::PoseRecord& offsetFromMain) {
  CalibrationData data;
  data.results = CalibrationResults::Success;
  // Reverses offsetFromMain. With the anchor at (2,0,0) turned 90 degrees and a stored offset of
  // (0,0,-2), the turned offset is (-2,0,0) and the origin lands on (0,0,0).
  data.position = anchorPosition + anchorRotation * glm::vec3(offsetFromMain.x, offsetFromMain.y, offsetFromMain.z);
  // Only the heading is carried over, 90 + -90 = 0 in the same example, so an anchor that is
  // tilted does not tilt the content.
  data.rotation = YawRotation(YawDegrees(anchorRotation) + offsetFromMain.angleOffsetY);
  return data;
}

// ---- the quality ring -------------------------------------------------------

void MapQualityIndicator::DrawIndicator(Platform::AR::PlaneAlignment alignment, Engine::Camera& camera) {
  alignment_ = alignment;
  camera_ = camera.Weak<Engine::Camera>();
  // Bars and seen marks go together: a mark left from an earlier ring would count its bar in the
  // average.
  std::fill(std::begin(bars_), std::end(bars_), 0.0f);
  std::fill(std::begin(seen_), std::end(seen_), false);
}

void MapQualityIndicator::UpdateQualityState(int quality) {
  Engine::Camera* camera = camera_.Get();
  if (!camera) return;
  const glm::vec3 d = camera->GetNode().Position() - GetNode().Position();
  // The bearing is the camera's direction as seen from the ring, measured from +Z towards +X, so a
  // camera straight out along +X gives 90 degrees. The clamp on the next step keeps a bearing at
  // the edge of the range inside the array.
  const float bearing = Engine::Math::WrapDegrees(glm::degrees(std::atan2(d.x, d.z)));
  const int bar = std::clamp(static_cast<int>(bearing / (360.0f / kBarCount)), 0, kBarCount - 1);
  // Quality 0, 1 or 2 becomes 0, 0.5 or 1. The bar keeps its best value, so a poor look from the
  // same side later does not undo a good one.
  bars_[bar] = std::max(bars_[bar], std::clamp(quality, 0, 2) / 2.0f);
  seen_[bar] = true;
}

bool MapQualityIndicator::ReachTopviewAngle() const {
  Engine::Camera* camera = camera_.Get();
  if (!camera) return false;
  const glm::vec3 d = camera->GetNode().Position() - GetNode().Position();
  const float length = glm::length(d);
  // A camera practically on the ring has no direction, and dividing by its length would fail.
  if (length < 1e-4f) return false;
  // This is the angle away from straight above: 0 directly overhead, 45 for a camera one metre up
  // and one metre to the side. A small angle therefore means the user looks down too steeply.
  return glm::degrees(std::acos(std::clamp(d.y / length, -1.0f, 1.0f))) < kTopViewDegrees;
}

// The average runs over the sides the camera has looked from, not over the whole ring. Two seen
// bars of 1 and 0.5 give 0.75, however many others are unseen. With none seen the answer is false,
// which also avoids dividing by zero.
bool MapQualityIndicator::ReachQualityThreshold() const {
  float sum = 0.0f;
  int seen = 0;
  for (int i = 0; i < kBarCount; ++i)
    if (seen_[i]) {
      sum += bars_[i];
      ++seen;
    }
  return seen > 0 && sum / static_cast<float>(seen) >= kThreshold;
}

// ---- the method -------------------------------------------------------------

std::shared_ptr<Data::StationRecord> CloudAnchorCalibration::Station() const {
  Location::ContentManager* content = contentManager.Get();
  return content ? content->currentStation : nullptr;
}

bool CloudAnchorCalibration::MayHost() const { return !WithoutMap() && PersonaMayPlaceAnchors(); }

bool CloudAnchorCalibration::AREnabled() const {
  ARCalibrationManager* manager = calibrationManager.Get();
  return manager && manager->IsAREnabled();
}

Platform::AR::ARCloudAnchorManager* CloudAnchorCalibration::Cloud() const {
  ARCalibrationManager* manager = calibrationManager.Get();
  ARSetupManager* rig = manager ? manager->ARSetup() : nullptr;
  return rig ? rig->arCloudAnchorManager.Get() : nullptr;
}

Engine::Camera* CloudAnchorCalibration::ARCamera() const {
  ARCalibrationManager* manager = calibrationManager.Get();
  ARSetupManager* rig = manager ? manager->ARSetup() : nullptr;
  return rig ? rig->arCamera.Get() : nullptr;
}

bool CloudAnchorCalibration::IsAvailable() {
  auto station = Station();
  return station && !station->additionalCloudAnchors.empty();
}

void CloudAnchorCalibration::Start() {}

void CloudAnchorCalibration::OnDestroy() { GetWorld().GetScheduler().Abort(_run); }

// The callback is copied before the call, so it stays alive even if its receiver begins a new
// calibration that replaces _onCalibrationComplete while it is still running.
void CloudAnchorCalibration::Report(const CalibrationData& data) {
  if (Callback callback = _onCalibrationComplete) callback(data);
}

// Either flag being set means a run is active. A second call is then refused and the first
// caller's callback stays in place. Raising the run number makes toast ids, popup buttons and
// authorization answers that carry the old number be ignored.
void CloudAnchorCalibration::BeginCalibration(Callback callback) {
  if (_isCalibrating || _isWarmingUp) {
    LogTracking("Already calibrating. Aborting.");
    return;
  }
  _isWarmingUp = true;
  CleanUp();
  ++runNumber_;
  loggedEmptySet_ = false;
  anchorFound_ = false;
  _onCalibrationComplete = std::move(callback);
  RequestAuthorization();
}

// A refusal does not fail the run. It is asked again after kAuthRetrySeconds, until access is
// granted, AR is found disabled or the run ends. An answer counts only while its own run is still
// warming up. With no authorize function set, access is taken as granted at once.
void CloudAnchorCalibration::RequestAuthorization() {
  auto answer = [self = Weak<CloudAnchorCalibration>(), run = runNumber_](bool granted) {
    CloudAnchorCalibration* me = self.Get();
    if (!me || run != me->runNumber_ || !me->_isWarmingUp) return;
    if (granted) return me->ChooseMode();
    LogTracking("Failed to get auth token. Trying again in a few seconds.");
    // The retry is kept in _run so that EndCalibration and OnDestroy can abort it; its lambda
    // works on a bare pointer to this component.
    me->GetWorld().GetScheduler().Abort(me->_run);
    me->_run = me->GetWorld().GetScheduler().After(
        kAuthRetrySeconds,
        [me] {
          if (me->AREnabled()) return me->RequestAuthorization();
          LogTracking("AR is disabled. Aborting calibration.");
          // Nothing has been placed or asked of the cloud at this point, so clearing the flags is
          // enough. They go down before the report, so the receiver can begin again from inside
          // its callback.
          me->_isWarmingUp = false;
          me->_isCalibrating = false;
          me->Report(FailureData());
        },
        me->Anchor().Flag());
  };
  if (authorize)
    authorize(answer);
  else
    answer(true);
}

void CloudAnchorCalibration::ChooseMode() {
  ResolvingSet.clear();
  auto station = Station();
  bool hasMain = false;
  if (station) {
    if (station->mainCloudAnchor && !station->mainCloudAnchor->cloudAnchorID.empty()) {
      hasMain = true;
      ResolvingSet.insert(station->mainCloudAnchor->cloudAnchorID.Text());
      Engine::Log::Info("Resolving main anchor: " + station->mainCloudAnchor->cloudAnchorID.Text());
    }
    for (const auto& additional : station->additionalCloudAnchors)
      if (additional && !additional->cloudAnchorID.empty()) {
        ResolvingSet.insert(additional->cloudAnchorID.Text());
        Engine::Log::Info("Resolving additional anchor: " + additional->cloudAnchorID.Text());
      }
  }
  // Hosting is chosen only for a user who may host, at a station with neither a main anchor id nor
  // additional records. A user without that right goes to resolving even when there are no
  // anchors; Resolve then finds an empty set and waits.
  const bool hasAny = hasMain || (station && !station->additionalCloudAnchors.empty());
  if (MayHost() && !hasAny)
    SetHosting();
  else
    SetResolving();
  // _isWarmingUp is still set when the next frame comes, unless EndCalibration ran in between;
  // StartCalibrating sees that and gives up.
  Own(GetWorld().GetScheduler().NextFrame([this] { StartCalibrating(false); }, Anchor().Flag()));
}

// Place puts the anchor where a touch ray meets a detected plane, so hosting needs both plane
// detection and raycasts. CleanUp switches both off, which is why it has to run before this and
// not after.
void CloudAnchorCalibration::SetHosting() {
  Mode = ApplicationMode::Hosting;
  if (Platform::AR::ARCloudAnchorManager* cloud = Cloud()) cloud->cloudAnchorMode = true;
  ARCalibrationManager* manager = calibrationManager.Get();
  if (manager) manager->EnablePlaneDetection();
  ARSetupManager* rig = manager ? manager->ARSetup() : nullptr;
  if (ARCameraOcclusion* occlusion = rig ? rig->arCameraOcclusion.Get() : nullptr)
    occlusion->DisableEnvironmentOcclusion();
  if (Platform::AR::ARRaycastManager* raycasts = rig ? rig->arRaycastManager.Get() : nullptr) raycasts->SetEnabled(true);
  Toast("CloudAnchors.Host.InitialToast");
}

// Resolving finds anchors by id and casts no rays, so plane detection and raycasts are off.
// CleanUp leaves the rig in this same state.
void CloudAnchorCalibration::SetResolving() {
  Mode = ApplicationMode::Resolving;
  if (Platform::AR::ARCloudAnchorManager* cloud = Cloud()) cloud->cloudAnchorMode = true;
  ARCalibrationManager* manager = calibrationManager.Get();
  if (manager) manager->DisablePlaneDetection(false);
  ARSetupManager* rig = manager ? manager->ARSetup() : nullptr;
  if (ARCameraOcclusion* occlusion = rig ? rig->arCameraOcclusion.Get() : nullptr)
    occlusion->EnableEnvironmentOcclusion(false);
  if (Platform::AR::ARRaycastManager* raycasts = rig ? rig->arRaycastManager.Get() : nullptr)
    raycasts->SetEnabled(false);
  Toast("CloudAnchors.Resolve.InitialToast");
}

// ScanAndHost calls this while the user scans, so a toast that is already up gets the new term
// instead of a second one being stacked on it. The overlay hands back the id through a callback,
// and the run number stops an id that arrives after a new run began from being taken over.
void CloudAnchorCalibration::Toast(const std::string& term) {
  toastTerm_ = term;
  General::IInfoOverlay* overlay = infoOverlay.Get();
  if (!overlay) return;
  if (!_toastId.empty() && overlay->UpdateToastIfExisting(_toastId, term, 0.0f)) return;
  General::ToastTermRequest request;
  request.term = term;
  overlay->ShowTerm(request, [self = Weak<CloudAnchorCalibration>(), run = runNumber_](const std::string& id) {
    if (CloudAnchorCalibration* me = self.Get(); me && me->runNumber_ == run) me->_toastId = id;
  });
}

// ignoreWarmUp is for switching to hosting in the middle of a run, when the warm-up flag is
// already down. Without it, that switch would look like an aborted start. Setting the time to zero
// makes Update wait out the warm-up again.
void CloudAnchorCalibration::StartCalibrating(bool ignoreWarmUp) {
  if (!_isWarmingUp && !ignoreWarmUp) {
    LogTracking("Calibration was aborted. Aborting.");
    CleanUp();
    return;
  }
  _timeSinceStart = 0.0;
  _qualityIndicator.Reset();
  _anchor.Reset();
  _resolvePromises.clear();
  _resolveResults.clear();
  _resolveRuns.clear();
  _isWarmingUp = false;
  _isCalibrating = true;
}

// Ends the run without reporting anything; Fail adds the report. The early return makes a second
// call harmless, for example when the manager ends this method after Calibrate has already cleared
// both flags.
void CloudAnchorCalibration::EndCalibration() {
  if (!_isCalibrating && !_isWarmingUp) return;
  _isCalibrating = false;
  _isWarmingUp = false;
  Engine::Log::Info("Ending calibration");
  LogTracking("Ending calibration");
  CleanUp();
  GetWorld().GetScheduler().Abort(_run);
}

void CloudAnchorCalibration::Fail() {
  EndCalibration();
  Report(FailureData());
}

void CloudAnchorCalibration::Update() {
  if (!_isCalibrating || Mode == ApplicationMode::Ready || !AREnabled()) return;
  // Time is gathered only in frames where a mode is set and AR is on. Until kWarmUpSeconds is
  // reached, the session state is not judged and nothing is placed or resolved.
  if (_timeSinceStart < kWarmUpSeconds) {
    _timeSinceStart += GetWorld().GetClock().DeltaTime();
    return;
  }
  using Platform::AR::ARSessionState;
  const ARSessionState state = Platform::AR::ARSimulation::Of(GetWorld()).SessionState();
  if (state != ARSessionState::Ready && state != ARSessionState::SessionInitializing &&
      state != ARSessionState::SessionTracking)
    return Fail();
  if (Mode == ApplicationMode::Hosting) {
    // The weak reference picks the step: it is empty until a touch has placed an anchor, and
    // scanning starts on a later frame.
    if (!_anchor)
      Place();
    else
      ScanAndHost();
    return;
  }
  Resolve();
}

void CloudAnchorCalibration::Place() {
  const Engine::InputState& input = GetWorld().Service<Engine::InputState>();
  if (input.TouchCount() == 0) return;
  // Only the first finger is read, on the frame it goes down and when it is not over the UI, so
  // pressing a button does not also place an anchor. Every early return below leaves _anchor
  // empty, and the user can simply tap again.
  const Engine::Touch touch = input.GetTouch(0);
  if (touch.phase != Engine::TouchPhase::Began || Engine::EventSystem::Of(GetWorld()).IsPointerOverUI(touch.fingerId))
    return;
  ARCalibrationManager* manager = calibrationManager.Get();
  ARSetupManager* rig = manager ? manager->ARSetup() : nullptr;
  Platform::AR::ARRaycastManager* raycasts = rig ? rig->arRaycastManager.Get() : nullptr;
  Platform::AR::ARPlaneManager* planes = rig ? rig->arPlaneManager.Get() : nullptr;
  Platform::AR::ARAnchorManager* anchors = rig ? rig->arAnchorManager.Get() : nullptr;
  Engine::Camera* camera = ARCamera();
  if (!raycasts || !planes || !anchors || !camera) return;
  std::vector<Platform::AR::ARRaycastHit> hits;
  if (!raycasts->Raycast(touch.position, hits, Platform::AR::TrackableType::PlaneWithinBounds)) return;

  Platform::AR::ARPlane* plane = planes->GetPlane(hits.front().trackableId);
  if (!plane) return;
  const Platform::AR::PlaneAlignment alignment = plane->Alignment();
  Platform::AR::ARAnchor* anchor = anchors->AttachAnchor(*plane, hits.front().pose);
  if (!anchor) return;
  _anchor = anchor->Weak<Platform::AR::ARAnchor>();
  // The marker and the quality ring are created under the anchor's node, so they move with it as
  // tracking refines its pose.
  GetWorld().Instantiate(CloudAnchorPrefab, &anchor->GetNode());
  Engine::Node* ring = GetWorld().Instantiate(MapQualityIndicatorPrefab, &anchor->GetNode());
  MapQualityIndicator* indicator = ring ? ring->GetComponentInChildren<MapQualityIndicator>(true) : nullptr;
  if (!indicator && ring) indicator = ring->AddComponent<MapQualityIndicator>();
  if (indicator) {
    _qualityIndicator = indicator->Weak<MapQualityIndicator>();
    indicator->DrawIndicator(alignment, *camera);
  }
  Toast("CloudAnchors.Hosting.Instructions");
  // Only the planes' looks go: their nodes carry the trackables the anchor hangs on.
  for (Platform::AR::ARPlane* p : planes->Trackables())
    for (Engine::Renderer* r : p->GetNode().GetComponentsInChildren<Engine::Renderer>(true)) r->SetEnabled(false);
}

void CloudAnchorCalibration::ScanAndHost() {
  // One hosting at a time: the promise blocks while the cloud works, and the stored result goes on
  // blocking until CleanUp drops it. Without this a new request would start each frame once the
  // quality is reached.
  if (_hostPromise || _hostResult) return;
  Platform::AR::ARCloudAnchorManager* cloud = Cloud();
  Engine::Camera* camera = ARCamera();
  MapQualityIndicator* indicator = _qualityIndicator.Get();
  Platform::AR::ARAnchor* anchor = _anchor.Get();
  // An anchor the framework has not confirmed yet cannot be hosted.
  if (!cloud || !camera || !indicator || !anchor || anchor->Pending()) return;

  const Platform::AR::Pose cameraPose{camera->GetNode().Position(), camera->GetNode().Rotation()};
  const auto quality = cloud->EstimateFeatureMapQualityForHosting(cameraPose);
  indicator->UpdateQualityState(static_cast<int>(quality));
  // Distance and angle only choose the hint, in this order of priority. With a ring radius of 0.2,
  // a camera nearer than 0.3 is told it is too close. Whether hosting starts is decided by the
  // ring's average below.
  const float d = glm::length(indicator->GetNode().Position() - cameraPose.position);
  if (d < indicator->radius * 1.5f)
    Toast("CloudAnchors.HostingAdd.TooClose");
  else if (d > kTooFarMetres)
    Toast("CloudAnchors.HostingAdd.TooFar");
  else if (indicator->ReachTopviewAngle())
    Toast("CloudAnchors.HostingAdd.TooHigh");
  else if (!indicator->ReachQualityThreshold())
    Toast("CloudAnchors.HostingScan.TutorialMessage");
  if (!indicator->ReachQualityThreshold()) return;

  Toast("CloudAnchors.Hosting.Processing");
  LogTracking("Mapping quality has reached sufficient threshold, creating Cloud Anchor.");
  LogTracking("FeatureMapQuality has reached " + std::to_string(static_cast<int>(quality)));
  StopRoutine(_hostRun);
  auto promise = cloud->HostCloudAnchorAsync(*anchor, kLifetimeDays);
  // A promise that is already done right after the request is treated as a refusal, because
  // hosting takes time to answer.
  if (promise->State() == PromiseState::Done) {
    LogTracking("Failed to host a Cloud Anchor.");
    return OnAnchorHosted(false, {});
  }
  LogTracking("Hosted a Cloud Anchor.");
  // Stored before the routine starts, because WaitForHosting compares its own promise with this
  // member.
  _hostPromise = promise;
  _hostRun = StartRoutine(WaitForHosting(promise));
}

Engine::Routine CloudAnchorCalibration::WaitForHosting(
    std::shared_ptr<Platform::AR::ARPromise<Platform::AR::HostCloudAnchorResult>> promise) {
  while (promise->State() == PromiseState::Pending) co_await Engine::Wait::NextFrame();
  // CleanUp drops _hostPromise, so a promise that no longer matches belongs to hosting that was
  // given up, and its answer is ignored.
  if (promise != _hostPromise) co_return;
  _hostResult = std::make_shared<Platform::AR::HostCloudAnchorResult>(promise->Result());
  _hostPromise.reset();
  const bool success = promise->State() == PromiseState::Done &&
                       _hostResult->state == Platform::AR::CloudAnchorState::Success;
  OnAnchorHosted(success, _hostResult->cloudAnchorId);
}

void CloudAnchorCalibration::OnAnchorHosted(bool success, std::string id) {
  if (!success) {
    LogTracking("Failed to host a Cloud Anchor. OnAnchorHostedFinished called with results False.");
    return Fail();
  }
  StartRoutine(AfterHosting(std::move(id)));
}

Engine::Routine CloudAnchorCalibration::AfterHosting(std::string id) {
  LogTracking("Waiting for anchor with valid pose...");
  // A local weak copy is watched, because CleanUp and StartCalibrating reset the member. If the
  // anchor is destroyed the copy becomes empty, which ends the wait and fails the run.
  Engine::WeakPtr<Platform::AR::ARAnchor> anchor = _anchor;
  while (anchor && !ValidPose(anchor->GetNode())) co_await Engine::Wait::NextFrame();
  if (!anchor) {
    Fail();
    co_return;
  }
  LogTracking("Saving anchor to database...");
  SaveAnchorToDatabase(id, anchor->GetNode());
  auto station = Station();
  // Only a newly saved main anchor moves the origin. Additional anchors store their offsets
  // relative to the origin, so it has to stand on the main anchor before the next one is hosted,
  // and it has to stay put when an additional one is saved.
  if (station && station->mainCloudAnchor && station->mainCloudAnchor->cloudAnchorID == id)
    if (Engine::Node* origin = objectsOrigin.Get()) {
      origin->SetPosition(anchor->GetNode().Position());
      origin->SetRotation(anchor->GetNode().Rotation());
    }
  Engine::WeakPtr<Engine::Node> node = anchor->GetNode().Weak();
  General::IPopupWindow* prompt = popup.Get();
  // With no way to ask about further anchors, the hosted anchor goes straight on as the found one.
  if (WithoutMap() || !prompt) {
    OnAnchorFound(true, id, node);
    co_return;
  }
  const auto run = runNumber_;
  std::vector<General::PromptButton> buttons;
  buttons.emplace_back(General::ITermTranslator::Translate("Button.Yes"), [this, run] {
    if (run != runNumber_) return;
    // The anchor is already saved, so its node can go. CleanUp also drops the host result, which
    // would otherwise keep ScanAndHost from hosting the next anchor.
    CleanUp();
    SetHosting();
    StartCalibrating(true);
  });
  buttons.emplace_back(General::ITermTranslator::Translate("Button.No"), [this, run, id, node] {
    if (run == runNumber_) OnAnchorFound(true, id, node);
  });
  prompt->Show("Cloud Anchor", General::ITermTranslator::Translate("CloudAnchors.Hosting.AddMoreMessage"),
               std::move(buttons), General::Icon::None);
}

void CloudAnchorCalibration::Resolve() {
  if (ResolvingSet.empty()) {
    // Once per run: the set cannot fill without a new run, so repeating the
    // line every frame only buries every other line of the log.
    if (!loggedEmptySet_) {
      Engine::Log::Info("No Cloud Anchor in ResolvingSet for resolving.");
      LogTracking("No Cloud Anchor in ResolvingSet for resolving.");
      loggedEmptySet_ = true;
    }
    return;
  }
  // The whole set is requested once as a batch. Promises under way, nodes already found or an
  // accepted anchor each stop Update from requesting it again on the next frame.
  if (!_resolvePromises.empty() || !_resolveResults.empty() || anchorFound_) return;
  Platform::AR::ARCloudAnchorManager* cloud = Cloud();
  if (!cloud || !Platform::AR::ARSimulation::Of(GetWorld()).IsTracking()) {
    LogTracking("AR session is not ready for resolving.");
    return;
  }
  for (const std::string& id : ResolvingSet) {
    auto promise = cloud->ResolveCloudAnchorAsync(id);
    if (promise->State() == PromiseState::Done) {
      LogTracking("Failed to resolve a Cloud Anchor.");
      // Leaving the loop here is required: the failure may end the run, and CleanUp then clears
      // ResolvingSet while this loop is iterating over it.
      return OnAnchorFound(false, id, {});
    }
    _resolvePromises.push_back(promise);
    _resolveRuns.push_back(StartRoutine(WaitForResolve(id, promise)));
  }
}

// The id is taken by value because the routine goes on after the loop that started it, when the
// string in ResolvingSet may be gone. Success needs three things: a promise that is done, a
// successful state and an anchor that still exists.
Engine::Routine CloudAnchorCalibration::WaitForResolve(
    std::string id, std::shared_ptr<Platform::AR::ARPromise<Platform::AR::ResolveCloudAnchorResult>> promise) {
  while (promise->State() == PromiseState::Pending) co_await Engine::Wait::NextFrame();
  std::erase(_resolvePromises, promise);
  Engine::WeakPtr<Engine::Node> node;
  if (promise->State() == PromiseState::Done && promise->Result().state == Platform::AR::CloudAnchorState::Success)
    if (Platform::AR::ARAnchor* anchor = promise->Result().anchor.Get()) node = anchor->GetNode().Weak();
  // Remembered so that CleanUp destroys the node, also when another anchor was accepted first.
  if (node) _resolveResults.push_back(node);
  OnAnchorFound(static_cast<bool>(node), id, node);
}

void CloudAnchorCalibration::OnAnchorFound(bool success, const std::string& id, Engine::WeakPtr<Engine::Node> anchor) {
  // The first success wins and later answers are ignored. With three anchors, if the first fails
  // while two are pending the run goes on; if the second is then found, the third's answer changes
  // nothing.
  if (anchorFound_) return;
  if (!success) {
    LogTracking("Failed to resolve the Cloud Anchor: " + id + ".");
    // One anchor that is gone (expired, removed) must not keep the others
    // from placing the origin: the run fails only once none is left to find.
    const bool othersPending =
        std::any_of(_resolvePromises.begin(), _resolvePromises.end(),
                    [](const auto& p) { return p->State() == Platform::AR::PromiseState::Pending; });
    if (othersPending) return;
    return Fail();
  }
  anchorFound_ = true;
  OnAnchorResolved.Raise(id);
  Toast("CloudAnchors.Resolve.SuccessToast");
  // The handle is kept so that CleanUp can stop the wait for a valid pose when the run ends.
  loadingRun_ = StartRoutine(AfterFound(id, std::move(anchor)));
}

Engine::Routine CloudAnchorCalibration::AfterFound(std::string id, Engine::WeakPtr<Engine::Node> anchor) {
  while (anchor && !ValidPose(*anchor.Get())) co_await Engine::Wait::NextFrame();
  if (!anchor) {
    Fail();
    co_return;
  }
  LogTracking("Succeed to resolve the Cloud Anchor: " + id + ".");
  General::IPopupWindow* prompt = popup.Get();
  // A user who may not host has nothing to choose, so calibration follows at once. The others are
  // asked whether to calibrate now or host another anchor first.
  if (!MayHost() || !prompt) {
    Calibrate(id, anchor);
    co_return;
  }
  const auto run = runNumber_;
  std::vector<General::PromptButton> buttons;
  buttons.emplace_back(General::ITermTranslator::Translate("CloudAnchors.Resolve.Calibrate"), [this, run, id, anchor] {
    if (run == runNumber_) Calibrate(id, anchor);
  });
  buttons.emplace_back(General::ITermTranslator::Translate("CloudAnchors.Hosting.AddMore"), [this, run, id, anchor] {
    if (run != runNumber_) return;
    // The origin is placed before CleanUp, which destroys the resolved node. The offset of the
    // next hosted anchor is measured from this origin.
    if (Engine::Node* node = anchor.Get()) PlaceOriginFromAnchor(id, *node);
    CleanUp();
    // CleanUp does not reset this flag. Left set, it would make OnAnchorFound ignore the anchor
    // that is hosted next.
    anchorFound_ = false;
    SetHosting();
    StartCalibrating(true);
  });
  prompt->Show("Cloud Anchor", General::ITermTranslator::Translate("CloudAnchors.Resolve.SuccessMsgAddMore"),
               std::move(buttons), General::Icon::None);
}

void CloudAnchorCalibration::PlaceOriginFromAnchor(const std::string& id, const Engine::Node& anchor) {
  Engine::Node* origin = objectsOrigin.Get();
  auto station = Station();
  if (!origin || !station) return;
  if (station->mainCloudAnchor && station->mainCloudAnchor->cloudAnchorID == id) {
    origin->SetPosition(anchor.Position());
    origin->SetLocalRotation(anchor.Rotation());
    return;
  }
  // An additional record without an offset, or an id the station does not know, leaves the origin
  // where it is.
  for (const auto& record : station->additionalCloudAnchors)
    if (record && record->cloudAnchorID == id && record->offsetFromMain) {
      const CalibrationData pose = OriginFromAdditionalAnchor(anchor.Position(), anchor.Rotation(), *record->offsetFromMain);
      origin->SetPosition(pose.position);
      origin->SetRotation(pose.rotation);
      return;
    }
}

void CloudAnchorCalibration::Calibrate(const std::string& id, Engine::WeakPtr<Engine::Node> anchor) {
  Engine::Node* node = anchor.Get();
  auto station = Station();
  if (!node || !station) return Fail();
  std::optional<CalibrationData> result;
  // The main anchor gives its full pose to the origin; an additional one goes through its stored
  // offset and passes on heading only. The pose is read here because the node is destroyed further
  // down.
  if (station->mainCloudAnchor && !station->mainCloudAnchor->cloudAnchorID.empty() &&
      station->mainCloudAnchor->cloudAnchorID == id) {
    CalibrationData data;
    data.results = CalibrationResults::Success;
    data.position = node->Position();
    data.rotation = node->Rotation();
    result = data;
  } else {
    for (const auto& record : station->additionalCloudAnchors)
      if (record && record->cloudAnchorID == id) {
        // A record without its offset sits on the main anchor itself.
        const Data::PoseRecord none;
        result = OriginFromAdditionalAnchor(node->Position(), node->Rotation(),
                                            record->offsetFromMain ? *record->offsetFromMain : none);
        break;
      }
    if (!result) LogTracking("Error while calibrating: Can't find " + id + " in database.");
  }
  // The manager ends this method when it takes the result; nothing of this
  // run may still be waiting by then.
  _isCalibrating = false;
  _isWarmingUp = false;
  CleanUp();
  // Looked up again because CleanUp may already have destroyed this node, as the hosted anchor or
  // as one of the resolve results.
  if (Engine::Node* found = anchor.Get()) GetWorld().Destroy(found);
  // An anchor the station no longer records places nothing: the run failed,
  // and the manager must hear so rather than wait.
  Report(result ? *result : FailureData());
}

void CloudAnchorCalibration::SaveAnchorToDatabase(const std::string& id, const Engine::Node& anchor) {
  auto station = Station();
  if (!station) return;
  Platform::AR::ARCloudAnchorManager* cloud = Cloud();
  const std::string expiry = cloud ? cloud->ExpiryFor(kLifetimeDays) : std::string();
  auto& main = station->mainCloudAnchor;
  // An anchor becomes additional only when the station has a main anchor with a different id. A
  // missing main record, one with an empty id or one with this same id is filled in as the main
  // anchor instead.
  if (main && !main->cloudAnchorID.empty() && main->cloudAnchorID != id) {
    auto record = std::make_shared<Data::CloudAnchorRecord>();
    record->cloudAnchorID = id;
    record->cloudAnchorExpiryDate = expiry;
    record->cloudAnchorType = Data::CloudAnchorType::Local;
    // Without an origin node there is nothing to measure from, and the record is stored without
    // offsets.
    if (Engine::Node* origin = objectsOrigin.Get()) {
      const AnchorOffsets offsets =
          ComputeAnchorOffsets(origin->Position(), origin->Rotation(), anchor.Position(), anchor.Rotation());
      record->offsetFromMain = std::make_shared<Data::PoseRecord>(Data::PoseRecord{
          offsets.offsetFromMain.x, offsets.offsetFromMain.y, offsets.offsetFromMain.z, offsets.angleOffsetY});
      record->offsetToMain = std::make_shared<Data::PoseRecord>(
          Data::PoseRecord{offsets.offsetToMain.x, offsets.offsetToMain.y, offsets.offsetToMain.z, offsets.angleOffsetY});
    }
    station->additionalCloudAnchors.push_back(record);
  } else {
    if (!main) main = std::make_shared<Data::CloudAnchorRecord>();
    main->cloudAnchorID = id;
    main->cloudAnchorExpiryDate = expiry;
    main->cloudAnchorType = Data::CloudAnchorType::Local;
    // The additional anchors' offsets were measured against the previous main anchor and mean
    // nothing for the new one.
    station->additionalCloudAnchors.clear();
  }
  // Marked after the record is complete, so that what the editor saves includes the new anchor.
  if (ICalibrationEditing* edit = editing.Get()) edit->MarkContentDataChanged();
  OnAnchorSaved.Raise(id);
}

// Drops what a run holds but leaves the running flags, the callback, runNumber_ and anchorFound_
// to the caller. That lets it serve both the end of a run and a switch to hosting within one, and
// it can be called when nothing is held.
void CloudAnchorCalibration::CleanUp() {
  Mode = ApplicationMode::Ready;
  _timeSinceStart = 0.0;
  if (MapQualityIndicator* indicator = _qualityIndicator.Get()) GetWorld().Destroy(&indicator->GetNode());
  if (Platform::AR::ARAnchor* anchor = _anchor.Get()) GetWorld().Destroy(&anchor->GetNode());
  _qualityIndicator.Reset();
  _anchor.Reset();
  // The waiting routines are stopped before their promises are cancelled. Otherwise a routine
  // could take the cancelled promise for a failed anchor and fail the run.
  for (auto& run : _resolveRuns) StopRoutine(run);
  for (auto& promise : _resolvePromises) promise->Cancel();
  for (auto& found : _resolveResults)
    if (Engine::Node* node = found.Get()) GetWorld().Destroy(node);
  _resolveRuns.clear();
  _resolvePromises.clear();
  _resolveResults.clear();
  StopRoutine(_hostRun);
  StopRoutine(loadingRun_);
  _hostPromise.reset();
  _hostResult.reset();
  ResolvingSet.clear();
  // The toast is removed while its id is still known; the id is cleared afterwards so that the
  // next Toast opens a new one.
  if (!_toastId.empty())
    if (General::IInfoOverlay* overlay = infoOverlay.Get()) overlay->RemoveToast(_toastId, false);
  _toastId.clear();
  toastTerm_.clear();
  ARCalibrationManager* manager = calibrationManager.Get();
  // Without a manager there is no rig to restore, but what the run itself held has been released
  // by now.
  if (!manager) return;
  manager->DisablePlaneDetection(false);
  ARSetupManager* rig = manager->ARSetup();
  if (ARCameraOcclusion* occlusion = rig ? rig->arCameraOcclusion.Get() : nullptr)
    occlusion->EnableEnvironmentOcclusion(false);
  if (Platform::AR::ARRaycastManager* raycasts = rig ? rig->arRaycastManager.Get() : nullptr)
    raycasts->SetEnabled(false);
}

}  // namespace Mirvel::ARCalibration
