// CalibrationMethodBase: one way of placing the content origin in the real
// world (image marker, geospatial, cloud anchors). ARCalibrationManager
// holds one instance of each and runs the current station's. A method
// reports each attempt's result once through the callback it was given;
// EndCalibration stops it and releases what it holds, and is safe when it is
// not running. CalibrationData is the result: whether it worked and the
// world pose the content origin should take.
// Owner: the scene (the methods are components). Thread rules: main thread.
#pragma once

#include <functional>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/Component.h"

namespace Mirvel::ARCalibration {

enum class CalibrationResults : int { Success = 0, Failure = 1, Canceled = 2 };

struct CalibrationData {
  CalibrationResults results = CalibrationResults::Failure;
  glm::vec3 position{0.0f};                       // world space
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};     // world space
};

class CalibrationMethodBase : public Engine::Component {
 public:
  using Callback = std::function<void(const CalibrationData&)>;

  // Whether the method can run on this device.
  virtual bool IsAvailable() = 0;
  virtual void BeginCalibration(Callback callback) = 0;
  virtual void EndCalibration() = 0;

 protected:
  CalibrationMethodBase() = default;
  CalibrationMethodBase(const CalibrationMethodBase&) = default;
};

}  // namespace Mirvel::ARCalibration
