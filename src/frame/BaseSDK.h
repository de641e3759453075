// BaseSDK: the core SDK scene component: the initialisation sequence
// (IInitialize step, then IAuthenticate), the root under which loaded content
// is placed, and the asset loads and calibrations in flight. A subclass adds
// roles by deriving from the interfaces in SdkRoles.h.
//
// One per main scene (the app's is MirvelSDK). Every operation it returns
// completes exactly once; initialisation fails if the SDK is destroyed first.
//
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Routine.h"
#include "engine/WeakPtr.h"
#include "frame/SdkOperations.h"
#include "frame/SdkRoles.h"

namespace Mirvel::Core {

// Asset loads and calibrations are finished by their loader or method, not by
// the SDK. Scene clearing runs on the world's scheduler, not on the component,
// so a clear in progress finishes even if the SDK goes away.
class BaseSDK : public Engine::Component {
 public:
  // A clone carries the settings, never the state or the operations in flight.
  BaseSDK(const BaseSDK& other);

  // Settings an editor would set.
  bool initializeOnAwake = true;
  // Parent of every object LoadObject brings into the scene.
  Engine::WeakPtr<Engine::Node> sceneRoot;

  Engine::Node* SceneRoot() const { return sceneRoot.Get(); }
  bool IsInitialized() const { return isInitialized_; }
  bool IsAuthenticated() const { return isAuthenticated_; }
  bool IsCalibrated() const { return isCalibrated_; }

  // Starts the initialisation sequence; its part up to the first wait runs
  // before this returns, so without roles the operation is already done.
  // While a sequence is running, returns that sequence's operation. On an
  // initialised SDK, de-initialises first.
  std::shared_ptr<InitializationOperation> Initialize();

  // Asks the loader (with the hash when it is also an ICachedAssetLoader) and
  // tracks the load; a successful load's object goes under sceneRoot, keeping
  // its local pose, on the layer "SceneObject". None when the loader gives none.
  virtual std::shared_ptr<AssetLoadOperation> LoadObject(IAssetLoader& loader, const std::string& path,
                                                         const std::string& hash = {});
  // Tracks the method's calibration; when it finishes, IsCalibrated becomes
  // whether it succeeded and a disposable method is disposed. The SDK keeps
  // the method alive until then, also after an abort, while the SDK exists.
  // None (and an error line) without a method.
  virtual std::shared_ptr<CalibrationOperation> Calibrate(std::shared_ptr<ICalibrationMethod> calibrationMethod);
  // Aborts the asset loads, then destroys sceneRoot's children one per frame.
  // Before initialisation: done at once with Failure, delivered next frame.
  virtual std::shared_ptr<ClearSceneOperation> ClearSceneAsync();
  // Destroys every child of sceneRoot (at the end of the frame).
  virtual void ClearScene();
  // Aborts every operation in flight; with IDeinitialize, tears down and, on
  // success, clears the flags and the scene and resets sceneRoot's pose.
  virtual void Deinitialize();

  const std::vector<std::shared_ptr<AssetLoadOperation>>& AssetLoadOperations() const { return assetLoads_; }
  const std::vector<std::shared_ptr<CalibrationOperation>>& CalibrationOperations() const { return calibrations_; }

 protected:
  BaseSDK() = default;

  void Awake() override;
  void OnDestroy() override;

  // Aborts every asset load and calibration and forgets them; the returned
  // operation completes with Success 0.2 s later.
  std::shared_ptr<Operation> CancelAllOperations();

 private:
  Engine::Routine RunInitialization(std::shared_ptr<InitializationOperation> operation);
  void AbortAssetLoads();
  void AbortCalibrations();
  void FinishDeinitialize(const ResultsData& result);
  std::string ShortTypeName() const;

  bool isInitialized_ = false;
  bool isAuthenticated_ = false;
  bool isCalibrated_ = false;
  std::vector<std::shared_ptr<AssetLoadOperation>> assetLoads_;
  std::vector<std::shared_ptr<CalibrationOperation>> calibrations_;
  // Methods whose calibration has not finished yet, aborted ones included.
  std::vector<std::shared_ptr<ICalibrationMethod>> methodsInFlight_;
  std::shared_ptr<InitializationOperation> initialization_;
  Engine::ScheduleHandle initializationRoutine_;
};

}  // namespace Mirvel::Core
