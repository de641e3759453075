#include "frame/BaseSDK.h"

#include <algorithm>
#include <utility>

#include "engine/Log.h"
#include "engine/Scheduler.h"
#include "engine/World.h"

namespace Mirvel::Core {

using Engine::Log::Error;
using Engine::Log::Info;
using Engine::Log::Warning;

namespace {

constexpr const char* kSceneObjectLayer = "SceneObject";

// The answer of one role step; the first call counts, later ones are ignored
// so a role that calls back twice cannot finish a step twice.
struct StepAnswer {
  bool answered = false;
  ResultsData result;
};

ResultsCallback AnswerInto(std::shared_ptr<StepAnswer> answer) {
  return [answer = std::move(answer)](ResultsData result) {
    if (answer->answered) return;
    answer->answered = true;
    answer->result = std::move(result);
  };
}

// Made by a function, not inside the co_await: GCC 12 destroys a lambda
// written inside a co_await operand twice.
Engine::Wait::Until UntilAnswered(std::shared_ptr<StepAnswer> answer) {
  return Engine::Wait::Until([answer = std::move(answer)] { return answer->answered; });
}

Engine::Node* FirstChildStillAlive(Engine::Node& root) {
  for (std::size_t i = 0; i < root.ChildCount(); ++i)
    if (Engine::Node* child = root.Child(i); !child->IsDestroying()) return child;
  return nullptr;
}

// Runs on the scheduler, not the component: it holds only weak handles.
Engine::Routine ClearChildren(Engine::WeakPtr<Engine::Node> root, std::shared_ptr<ClearSceneOperation> operation) {
  const std::size_t count = root ? root->ChildCount() : 0;
  for (std::size_t i = 0; i < count; ++i) {
    Engine::Node* r = root.Get();
    if (!r) break;
    // A child destroyed earlier in this frame is still listed until the end
    // of the frame; skipping it keeps the count of destroyed children right
    // when the clear starts between frames.
    Engine::Node* child = FirstChildStillAlive(*r);
    if (!child) break;
    r->GetWorld().Destroy(child);
    co_await Engine::Wait::NextFrame();
  }
  operation->Complete(ResultsData::Success("Scene cleared"));
}

template <class T>
void Forget(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item) {
  std::erase(list, item);
}

}  // namespace

BaseSDK::BaseSDK(const BaseSDK& other)
    : Component(other), initializeOnAwake(other.initializeOnAwake), sceneRoot(other.sceneRoot) {}

void BaseSDK::Awake() {
  GetWorld().backgroundLoadingPriority = Engine::ThreadPriority::High;
  if (initializeOnAwake) (void)Initialize();
}

void BaseSDK::OnDestroy() {
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  scheduler.Abort(initializationRoutine_);
  if (auto operation = std::exchange(initialization_, nullptr); operation && !operation->IsDone())
    operation->Complete(ResultsData::Failure("Initialization stopped: the SDK component was destroyed"));
}

std::shared_ptr<InitializationOperation> BaseSDK::Initialize() {
  Engine::World& world = GetWorld();
  world.backgroundLoadingPriority = Engine::ThreadPriority::Low;
  // Two sequences at once would race on the same flags.
  if (initialization_ && !initialization_->IsDone()) return initialization_;
  auto operation = std::make_shared<InitializationOperation>();
  if (isInitialized_) {
    Info("SDK already initialized. Deinitializing before continuing.");
    Deinitialize();
  }
  initialization_ = operation;
  // On the scheduler with this component as owner: Awake runs before the
  // component is enabled, when it cannot own routines yet.
  initializationRoutine_ = world.GetScheduler().StartRoutine(RunInitialization(operation), Anchor().Flag());
  return operation;
}

Engine::Routine BaseSDK::RunInitialization(std::shared_ptr<InitializationOperation> operation) {
  if (auto* role = dynamic_cast<IInitialize*>(this)) {
    auto answer = std::make_shared<StepAnswer>();
    role->OnInitialize(AnswerInto(answer));
    if (!answer->answered) co_await UntilAnswered(answer);
    if (!answer->result.Succeeded()) {
      initialization_.reset();
      operation->Complete(answer->result);
      co_return;
    }
  }
  if (auto* role = dynamic_cast<IAuthenticate*>(this)) {
    auto answer = std::make_shared<StepAnswer>();
    role->Authenticate(AnswerInto(answer));
    if (!answer->answered) co_await UntilAnswered(answer);
    isAuthenticated_ = answer->result.Succeeded();
    if (!isAuthenticated_) {
      initialization_.reset();
      operation->Complete(answer->result);
      co_return;
    }
  } else {
    isAuthenticated_ = true;
  }
  isInitialized_ = true;
  initialization_.reset();
  // Taken before the handlers run: one of them may destroy this component.
  const std::string line = "BaseSDK (<color=green>" + ShortTypeName() +
                           "</color>) initialization completed with results: <color=green>Success</color>";
  operation->Complete(ResultsData::Success("Initialization successful"));
  Info(line);
}

std::shared_ptr<AssetLoadOperation> BaseSDK::LoadObject(IAssetLoader& loader, const std::string& path,
                                                        const std::string& hash) {
  std::shared_ptr<AssetLoadOperation> operation;
  if (auto* cached = dynamic_cast<ICachedAssetLoader*>(&loader))
    operation = cached->LoadObject(path, hash);
  else
    operation = loader.LoadObject(path);
  if (!operation) return nullptr;
  assetLoads_.push_back(operation);
  // Weak on both sides: the record must not keep itself or the SDK alive.
  operation->OnComplete([self = Weak<BaseSDK>(), weakOperation = std::weak_ptr<AssetLoadOperation>(operation)] {
    BaseSDK* sdk = self.Get();
    std::shared_ptr<AssetLoadOperation> op = weakOperation.lock();
    if (!sdk || !op) return;
    Forget(sdk->assetLoads_, op);
    if (!op->resultsData.Succeeded()) return;
    Engine::Node* object = op->loadedObject.Get();
    Engine::Node* root = sdk->SceneRoot();
    if (!object || !root) return;
    object->SetParent(root, false);
    const int layer = sdk->GetWorld().NameToLayer(kSceneObjectLayer);
    if (layer >= 0)
      object->SetLayer(layer);
    else
      Warning(std::string("Loaded object \"") + object->Name() + "\" keeps its layer: no layer is named \"" +
              kSceneObjectLayer + "\"; register it with World::SetLayerName.");
  });
  return operation;
}

std::shared_ptr<CalibrationOperation> BaseSDK::Calibrate(std::shared_ptr<ICalibrationMethod> calibrationMethod) {
  if (!calibrationMethod) {
    Error("Calibration method cannot be null");
    return nullptr;
  }
  std::shared_ptr<CalibrationOperation> operation = calibrationMethod->Calibrate();
  if (!operation) return nullptr;
  calibrations_.push_back(operation);
  // Held here, not by the handler: a method usually holds its record, so the
  // handler holding the method would keep both alive for ever if the method
  // never finished. Kept also after an abort, so the method can still finish.
  methodsInFlight_.push_back(calibrationMethod);
  operation->OnComplete([self = Weak<BaseSDK>(), weakOperation = std::weak_ptr<CalibrationOperation>(operation),
                         weakMethod = std::weak_ptr<ICalibrationMethod>(calibrationMethod)] {
    std::shared_ptr<ICalibrationMethod> method = weakMethod.lock();
    BaseSDK* sdk = self.Get();
    std::shared_ptr<CalibrationOperation> op = weakOperation.lock();
    if (sdk && op) {
      Forget(sdk->calibrations_, op);
      sdk->isCalibrated_ = op->resultsData.Succeeded();
    }
    if (sdk && method) Forget(sdk->methodsInFlight_, method);
    if (auto* disposable = dynamic_cast<IDisposable*>(method.get())) disposable->Dispose();
  });
  return operation;
}

std::shared_ptr<ClearSceneOperation> BaseSDK::ClearSceneAsync() {
  auto operation = std::make_shared<ClearSceneOperation>();
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  if (!isInitialized_) {
    constexpr const char* kNotInitialized = "Cannot clear scene before initialized";
    Error(kNotInitialized);
    operation->CompleteNextFrame(ResultsData::Failure(kNotInitialized), scheduler);
    return operation;
  }
  AbortAssetLoads();
  (void)scheduler.StartRoutine(ClearChildren(sceneRoot, operation));
  return operation;
}

void BaseSDK::ClearScene() {
  Engine::Node* root = SceneRoot();
  if (!root) return;
  for (Engine::Node* child : root->Children()) GetWorld().Destroy(child);
}

void BaseSDK::Deinitialize() {
  GetWorld().backgroundLoadingPriority = Engine::ThreadPriority::High;
  AbortAssetLoads();
  AbortCalibrations();
  auto* role = dynamic_cast<IDeinitialize*>(this);
  if (!role) return;
  auto answered = std::make_shared<bool>(false);
  role->OnDeinitialize([self = Weak<BaseSDK>(), answered](ResultsData result) {
    if (*answered) return;
    *answered = true;
    if (BaseSDK* sdk = self.Get()) sdk->FinishDeinitialize(result);
  });
}

void BaseSDK::FinishDeinitialize(const ResultsData& result) {
  if (!result.Succeeded()) {
    Error("Failed to deinitialize");
    return;
  }
  isInitialized_ = false;
  isAuthenticated_ = false;
  isCalibrated_ = false;
  ClearScene();
  if (Engine::Node* root = SceneRoot()) {
    root->SetPosition(glm::vec3(0.0f));
    root->SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  }
}

std::shared_ptr<Operation> BaseSDK::CancelAllOperations() {
  AbortAssetLoads();
  AbortCalibrations();
  auto done = std::make_shared<Operation>();
  (void)GetWorld().GetScheduler().After(0.2, [done] { done->Complete(ResultsData::Success()); });
  return done;
}

void BaseSDK::AbortAssetLoads() {
  auto loads = std::exchange(assetLoads_, {});
  for (auto& load : loads) load->Abort();
}

void BaseSDK::AbortCalibrations() {
  auto calibrations = std::exchange(calibrations_, {});
  for (auto& calibration : calibrations) calibration->Abort();
}

std::string BaseSDK::ShortTypeName() const {
  std::string name = TypeName();
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

}  // namespace Mirvel::Core
