// The optional roles of the core SDK. A BaseSDK subclass takes a role by
// deriving from its interface; BaseSDK tests for each at run time. Asset
// loaders and calibration methods come from the AR subsystems, which
// implement these interfaces.
//
// Contract of every role callback: called exactly once, on the main thread,
// synchronously or in a later frame. A callback called again is ignored.
//
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "frame/CoreResults.h"
#include "frame/SdkOperations.h"

namespace Mirvel::Core {

using ResultsCallback = std::function<void(ResultsData)>;

// The SDK's own initialisation step, run first by Initialize.
class IInitialize {
 public:
  virtual ~IInitialize() = default;
  virtual void OnInitialize(ResultsCallback callback) = 0;
};

// Authentication, run by Initialize after the initialisation step.
class IAuthenticate {
 public:
  virtual ~IAuthenticate() = default;
  virtual void Authenticate(ResultsCallback callback) = 0;
};

// Tear-down, run by Deinitialize. The callback may be empty (nobody waits).
class IDeinitialize {
 public:
  virtual ~IDeinitialize() = default;
  virtual void OnDeinitialize(ResultsCallback callback) = 0;
};

// Brings an asset into the scene. Returns the record it finishes later, or
// none when it cannot start.
class IAssetLoader {
 public:
  virtual ~IAssetLoader() = default;
  virtual std::shared_ptr<AssetLoadOperation> LoadObject(const std::string& path) = 0;
};

// A loader that can also use a content hash to find a cached copy.
class ICachedAssetLoader {
 public:
  virtual ~ICachedAssetLoader() = default;
  virtual std::shared_ptr<AssetLoadOperation> LoadObject(const std::string& path, const std::string& hash) = 0;
};

// One way of calibrating the AR view. Returns the record it finishes later,
// or none when it cannot start.
class ICalibrationMethod {
 public:
  virtual ~ICalibrationMethod() = default;
  virtual std::shared_ptr<CalibrationOperation> Calibrate() = 0;
};

// A calibration method holding resources it must release once its
// calibration has finished.
class IDisposable {
 public:
  virtual ~IDisposable() = default;
  virtual void Dispose() = 0;
};

}  // namespace Mirvel::Core
