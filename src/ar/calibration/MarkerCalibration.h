// MarkerCalibration: the image-marker method. While listening it watches the
// rig's tracked-image manager; the first picture of the reference library
// that is tracked with a real pose reports Success with the picture's world
// position and its rotation with the tilt removed (its up turned onto the
// session origin's up, its heading kept). The calibration manager then moves
// the session origin so the content origin lands on that pose, full rotation
// (ARSessionOrigin::MakeContentAppearAt). Every picture calibrates; its name
// is only logged.
//
// Results: Success (pose) or Canceled (zero, identity); never Failure. Each
// attempt reports at most once: the method is idle again before the callback
// runs, so EndCalibration from inside the callback reports nothing. There is
// no timeout. After a success the tracked-image manager stays enabled; only
// EndCalibration while listening disables it.
//
// Inside the editor (runsInEditor) there is no image tracking: a simulated
// search looks for the developer tools' markers in front of the AR camera
// instead, and reports nothing without such an environment.
//
// A scene component held by the calibration manager. Thread rules: main thread only.
#pragma once

#include <random>

#include "ar/calibration/CalibrationMethodBase.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "platform/ar/ARTrackedImageManager.h"

namespace Mirvel::ARCalibration {

class MarkerCalibration : public CalibrationMethodBase {
 public:
  static constexpr double kSimulatedMinWaitSeconds = 0.15;
  static constexpr double kSimulatedMaxWaitSeconds = 1.5;
  // The part of the view a simulated marker must be in (exclusive bounds).
  static constexpr float kViewportMargin = 0.15f;

  // The app runs in the editor.
  bool runsInEditor = false;
  // Metres; the project's setting, read by the simulated search. Set by the scene builder.
  float maxMarkerScanDistance = 0.75f;

  // True while the app's UI state is AR.
  bool IsAvailable() override;
  // Replaces a stored callback and listens (once, also when called again).
  void BeginCalibration(Callback callback) override;
  // Stops listening; reports Canceled when the station is not calibrated.
  // Nothing when idle.
  void EndCalibration() override;

  bool IsCalibrating() const { return _isCalibrating; }

  // The change handler and the evaluation of one picture.
  void OnTrackedImagesChanged(const Platform::AR::ARTrackedImagesChangedEventArgs& args);
  void HandleTrackedImage(Platform::AR::ARTrackedImage& image);
  // The editor's search; the callback gets the result.
  void FakeCalibration(Callback callback);

 protected:
  void OnDestroy() override;

 private:
  void StopListening();
  Engine::Routine SimulatedSearch(Callback callback);

  Callback onCalibrationComplete;
  bool _isCalibrating = false;
  Engine::ScheduleHandle _routineRun;
  Engine::EventToken imagesToken_;
  Engine::WeakPtr<Platform::AR::ARTrackedImageManager> trackedImageManager_;
  std::minstd_rand random_{20240517u};
};

}  // namespace Mirvel::ARCalibration
