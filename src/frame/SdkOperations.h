// The operation records of the core SDK (initialisation, scene clearing,
// asset loads, calibrations) and the geospatial anchor pose a calibration may
// produce. Callers wait on them through IsDone, OnComplete or UntilDone.
//
// Loaders and calibration methods create the records they return and finish
// them with Complete. Abort gives a record its failure result but neither
// sets IsDone nor delivers: the loader or method still finishes it.
//
// Owned through std::shared_ptr. Thread rules: main thread only.
#pragma once

#include <any>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/Node.h"
#include "engine/WeakPtr.h"
#include "frame/CoreOperation.h"

namespace Mirvel::Core {

// A geospatial pose; distinct from the tour records' anchor pose.
struct AnchorPose {
  bool isValid = false;
  double latitude = 0;
  double longitude = 0;
  double altitude = 0;
  // Rotation in the east-up-north frame.
  glm::quat eunRotation{0.0f, 0.0f, 0.0f, 0.0f};
};

// A position and rotation in the scene.
struct Pose {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

class InitializationOperation : public Operation {};

class ClearSceneOperation : public Operation {};

// Aborted loads and calibrations keep their aborted result when their loader
// or method finishes them later, whatever that finish reports.
class AssetLoadOperation : public Operation {
 public:
  // The object the loader brought into the scene; none when it failed.
  Engine::WeakPtr<Engine::Node> loadedObject;
  // From 0 to 1, written by the loader.
  float Progress = 0;

  bool WasAborted() const { return wasAborted_; }
  // Marks the load aborted with the result Failure "Asset load aborted".
  void Abort();

 protected:
  ResultsData Settle(ResultsData proposed) override;

 private:
  bool wasAborted_ = false;
};

class CalibrationOperation : public Operation {
 public:
  AnchorPose anchorPose;
  Pose pose;
  // Free slot for the method's own progress value.
  std::any Current;

  bool WasAborted() const { return wasAborted_; }
  // Marks the calibration aborted with the result Failure "Calibration aborted".
  void Abort();

 protected:
  ResultsData Settle(ResultsData proposed) override;

 private:
  bool wasAborted_ = false;
};

}  // namespace Mirvel::Core
