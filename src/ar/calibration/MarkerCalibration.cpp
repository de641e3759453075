/*
 * Turns a seen marker into one calibration result, along one of two paths chosen by runsInEditor.
 * On a device BeginCalibration subscribes to the tracked-image manager, OnTrackedImagesChanged
 * filters out unusable poses and HandleTrackedImage levels the pose and reports it. In the editor
 * a routine polls the simulated markers once per frame and reports after a random delay. Both
 * paths share _isCalibrating, which is cleared before a result goes out and decides whether
 * EndCalibration has anything to cancel.
 */
#include "ar/calibration/MarkerCalibration.h"

#include <cstdio>
#include <string>
#include <vector>

#include <glm/gtx/quaternion.hpp>

#include "ar/calibration/MarkerCollaborators.h"
#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "frame/Logger.h"
#include "platform/ar/ARSessionOrigin.h"
#include "platform/ar/ARTrackedImage.h"

namespace Mirvel::ARCalibration {

namespace {

using Platform::AR::ARTrackedImage;

std::string Text(const glm::vec3& v) {
  char buffer[96];
  // Very large coordinates are cut off at the buffer's end rather than written past it.
  std::snprintf(buffer, sizeof buffer, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
  return buffer;
}

std::string Text(const glm::quat& q) {
  char buffer[112];
  // Printed as x, y, z, w, whereas the glm::quat constructor used in this file takes w first.
  std::snprintf(buffer, sizeof buffer, "(%.5f, %.5f, %.5f, %.5f)", q.x, q.y, q.z, q.w);
  return buffer;
}

bool IsZero(const glm::vec3& v) { return glm::dot(v, v) < 1e-10f; }
// The dot product equals q.w, the cosine of half the angle, so rotations below about 0.16 degrees
// count as identity.
bool IsIdentity(const glm::quat& q) { return glm::dot(q, glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) > 0.999999f; }

// Forward +Z, up +Y, right +X.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
  // Forward must be neither zero nor parallel to up, or the cross product has no direction. The
  // simulated search passes a flattened forward with world up, which are perpendicular.
  const glm::vec3 z = glm::normalize(forward);
  const glm::vec3 x = glm::normalize(glm::cross(up, z));
  const glm::vec3 y = glm::cross(z, x);
  return glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
}

bool IsCalibrated() {
  // With no state registered the answer is false, so EndCalibration then reports Canceled.
  const IMarkerCalibrationState* state = IMarkerCalibrationState::Registered();
  return state && state->IsCalibrated();
}

}  // namespace

bool MarkerCalibration::IsAvailable() {
  if (!General::AppStatus::isInstantiated()) return false;
  const General::AppStatus* status = General::AppStatus::Instance();
  return status && status->appUIState() == General::AppStatus::AppUIState::AR;
}

void MarkerCalibration::BeginCalibration(Callback callback) {
  onCalibrationComplete = std::move(callback);
  Engine::Log::Info("Start scanning for image markers");
  if (runsInEditor) {
    // Must be set before the search starts, because SimulatedSearch ends as soon as it finds the
    // flag false.
    _isCalibrating = true;
    FakeCalibration(onCalibrationComplete);
    return;
  }
  StopListening();
  if (IMarkerARRig* rig = IMarkerARRig::Registered()) {
    if (Platform::AR::ARTrackedImageManager* images = rig->TrackedImageManager()) {
      trackedImageManager_ = images->Weak<Platform::AR::ARTrackedImageManager>();
      // The subscription holds only a weak handle, so an event arriving after this component is
      // gone does nothing.
      Engine::WeakPtr<MarkerCalibration> self = Weak<MarkerCalibration>();
      imagesToken_ = images->OnTrackedImagesChanged.Subscribe([self](const Platform::AR::ARTrackedImagesChangedEventArgs& a) {
        if (MarkerCalibration* method = self.Get()) method->OnTrackedImagesChanged(a);
      });
      images->SetEnabled(true);
    }
  }
  // Set even when no rig or image manager was found: nothing will be heard then, but
  // EndCalibration can still report Canceled.
  _isCalibrating = true;
}

void MarkerCalibration::EndCalibration() {
  if (!_isCalibrating) return;
  StopListening();
  if (Platform::AR::ARTrackedImageManager* images = trackedImageManager_.Get()) images->SetEnabled(false);
  StopRoutine(_routineRun);
  // Idle before reporting: the callback may begin a new attempt.
  _isCalibrating = false;
  if (!IsCalibrated() && onCalibrationComplete) {
    // Called through a copy, because a callback that begins a new attempt replaces
    // onCalibrationComplete while it is still running.
    Callback report = onCalibrationComplete;
    report(CalibrationData{CalibrationResults::Canceled, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f)});
  }
}

void MarkerCalibration::OnDestroy() {
  // Ends both paths without a report; a callback still waiting is not called.
  StopListening();
  StopRoutine(_routineRun);
}

void MarkerCalibration::StopListening() { imagesToken_.Remove(); }

void MarkerCalibration::OnTrackedImagesChanged(const Platform::AR::ARTrackedImagesChangedEventArgs& args) {
  // A success may switch AR off and take the rig (and these pictures) with it.
  std::vector<Engine::WeakPtr<ARTrackedImage>> images;
  images.reserve(args.added.size() + args.updated.size());
  for (ARTrackedImage* image : args.added)
    if (image) images.push_back(image->Weak<ARTrackedImage>());
  for (ARTrackedImage* image : args.updated)
    if (image) images.push_back(image->Weak<ARTrackedImage>());

  Engine::WeakPtr<MarkerCalibration> self = Weak<MarkerCalibration>();
  for (const Engine::WeakPtr<ARTrackedImage>& weak : images) {
    ARTrackedImage* image = weak.Get();
    if (!image) continue;
    // Set before the filter below, so pictures that are skipped get it too.
    image->destroyOnRemoval = true;
    const Platform::AR::Pose pose = image->WorldPose();
    // A position within 0.00001 of the origin or an identity rotation is treated as a pose not
    // filled in yet; the picture is looked at again when a later change lists it.
    if (IsZero(pose.position) || IsIdentity(pose.rotation) || image->Pending()) continue;
    HandleTrackedImage(*image);
    // The callback may have destroyed this component. Otherwise the loop goes on, and further
    // pictures are logged but not reported, unless the callback began a new attempt.
    if (!self.Get()) return;
  }
}

void MarkerCalibration::HandleTrackedImage(ARTrackedImage& image) {
  // The editor skips both checks, so a picture passed in there is evaluated whatever its tracking
  // state.
  if (!runsInEditor && (image.Pending() || image.GetTrackingState() != Platform::AR::TrackingState::Tracking)) return;

  const Platform::AR::Pose world = image.WorldPose();
  const glm::quat local = image.GetNode().LocalRotation();
  glm::vec3 originUp(0.0f, 1.0f, 0.0f);
  if (IMarkerARRig* rig = IMarkerARRig::Registered())
    if (const Platform::AR::ARSessionOrigin* origin = rig->SessionOrigin()) originUp = origin->GetNode().Up();
  // The shortest turn from the picture's up to the origin's up. For a picture with heading 30
  // degrees, then tilted 10 degrees about world x, it is -10 degrees about x, and multiplying from
  // the left leaves the plain 30 degree heading.
  const glm::quat correction = glm::rotation(glm::normalize(world.Up()), glm::normalize(originUp));
  // Corrected in world space: the rotation goes to the manager as a world
  // rotation, and a session origin turned by an earlier calibration must not
  // shift the heading.
  const glm::quat corrected = glm::normalize(correction * world.rotation);

  General::Logger::LogFormatToUI(General::Logger::LogType::ARTracking,
                                 "Found marker {0} at {1} with rotation {2}. Corrected rotation: {3}",
                                 {image.ReferenceImage().name, Text(world.position), Text(local), Text(corrected)});

  // Idle before reporting, so the callback can end, restart or destroy this method.
  Callback report = std::move(onCalibrationComplete);
  // A move need not leave the source empty, so it is cleared explicitly; this is what prevents a
  // second report.
  onCalibrationComplete = nullptr;
  StopListening();
  _isCalibrating = false;
  if (report) report(CalibrationData{CalibrationResults::Success, world.position, corrected});
}

void MarkerCalibration::FakeCalibration(Callback callback) {
  // Without an environment no routine starts, yet the attempt stays open until EndCalibration.
  if (!ISimulatedMarkerEnvironment::Registered()) return;
  // An earlier search, even one already in its final wait, is stopped so that only the newest can
  // report.
  StopRoutine(_routineRun);
  _routineRun = StartRoutine(SimulatedSearch(std::move(callback)));
}

Engine::Routine MarkerCalibration::SimulatedSearch(Callback callback) {
  for (;;) {
    if (!_isCalibrating) co_return;
    // Environment, rig and camera are looked up again on every pass because they can change
    // between frames. A missing camera means trying again next frame; a missing environment ends
    // the search.
    const ISimulatedMarkerEnvironment* environment = ISimulatedMarkerEnvironment::Registered();
    IMarkerARRig* rig = IMarkerARRig::Registered();
    const Engine::Camera* camera = rig ? rig->ARCamera() : nullptr;
    if (!environment) co_return;
    Engine::WeakPtr<Engine::Node> found;
    glm::quat rotation(1.0f, 0.0f, 0.0f, 0.0f);
    if (camera) {
      const glm::vec3 cameraPosition = camera->GetNode().Position();
      for (const Engine::WeakPtr<Engine::Node>& weak : environment->ARMarkers()) {
        const Engine::Node* marker = weak.Get();
        if (!marker) continue;
        const glm::vec3 position = marker->Position();
        const glm::vec3 viewport = camera->WorldToViewportPoint(position);
        // With the 0.15 margin a marker must lie between 0.15 and 0.85 on both axes and in front
        // of the camera: (0.5, 0.9) is rejected.
        const bool inView = viewport.x > kViewportMargin && viewport.x < 1.0f - kViewportMargin &&
                            viewport.y > kViewportMargin && viewport.y < 1.0f - kViewportMargin && viewport.z > 0.0f;
        if (!inView || glm::distance(position, cameraPosition) >= maxMarkerScanDistance) continue;
        glm::vec3 flat = marker->Forward();
        flat.y = 0.0f;
        // A unit forward flattened to less than 0.5 points more than 60 degrees off the
        // horizontal, too steep for a steady heading. For forward (0, 1, 0) and up (0, 0, -1), the
        // heading becomes (0, 0, 1).
        if (glm::length(flat) < 0.5f) {
          flat = -marker->Up();
          flat.y = 0.0f;
        }
        if (glm::length(flat) > 1e-6f) rotation = LookRotation(flat, glm::vec3(0.0f, 1.0f, 0.0f));
        found = weak;
        // The first match in list order wins, not the nearest.
        break;
      }
    }
    if (found.Get()) {
      // From here EndCalibration returns early and does not stop the wait; a new BeginCalibration
      // or OnDestroy does.
      _isCalibrating = false;
      std::uniform_real_distribution<double> wait(kSimulatedMinWaitSeconds, kSimulatedMaxWaitSeconds);
      co_await Engine::Wait::Seconds(wait(random_));
      // The marker may have gone during the wait, and then nothing is reported. Its position is
      // read now, while the rotation dates from when it was found.
      const Engine::Node* marker = found.Get();
      if (marker && callback) callback(CalibrationData{CalibrationResults::Success, marker->Position(), rotation});
      co_return;
    }
    co_await Engine::Wait::NextFrame{};
  }
}

}  // namespace Mirvel::ARCalibration
