// OperationHandle<T>: the caller's view of one operation of the remote asset
// catalog (initialisation, update, location query, asset load, size query):
// whether it is done, its status, progress, error and result, and
// completion and progress subscriptions.
//
// Handles are cheap values; copies name the same operation. A handle stays
// valid until RemoteAssetCatalog::Release; a load's asset stays loaded
// while its handle is valid (see RemoteAssetCatalog). Releasing twice, or
// an unset handle, does nothing. A released handle reads as before, but its
// result is dropped and its subscriptions never run.
//
// Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Mirvel::Platform::Catalog {

enum class OperationStatus : int { None = 0, Succeeded = 1, Failed = 2 };

enum class CatalogErrorKind : int {
  None = 0,
  NotConfigured = 1,        // no catalog address is set
  InvalidKey = 2,           // no location has the address, or not of the asked kind
  RemoteProviderError = 3,  // a web request, or the cache it writes into, failed; see webRequestError
  InvalidDocument = 4,      // the index document is unreadable or of another format
  LoadFailed = 5,           // the file is there but is not what its location says
};

std::string CatalogErrorKindName(CatalogErrorKind kind);

struct CatalogError {
  // The text a cache folder that cannot be made gives in webRequestError.
  static constexpr const char* kCacheInitFailedText = "Failed to initialize cache";

  CatalogErrorKind kind = CatalogErrorKind::None;
  std::string message;          // for logs
  std::string webRequestError;  // RemoteProviderError: the failed request's (or cache's) error text
};

template <class T>
class OperationHandle;

namespace internal {

struct OperationStateBase {
  virtual ~OperationStateBase() = default;
  std::uint64_t id = 0;
  bool done = false;
  bool valid = true;
  OperationStatus status = OperationStatus::None;
  CatalogError error;
  float progress = 0.0f;
  std::vector<std::function<void(float)>> progressListeners;
  std::function<void()> onRelease;  // the catalog's part of a release

  // Raises progress (only upwards, below 1, before the end) for listeners.
  void ReportProgress(float value) {
    if (done || !valid || !(value > progress)) return;
    progress = value < 1.0f ? value : 0.999f;
    auto listeners = progressListeners;
    for (auto& listener : listeners) listener(progress);
  }
  virtual void DropResult() = 0;
};

template <class T>
struct OperationState final : OperationStateBase {
  T result{};
  std::vector<std::function<void(const OperationHandle<T>&)>> completionListeners;
  void DropResult() override {
    result = T{};
    completionListeners.clear();
    progressListeners.clear();
  }
};

}  // namespace internal

template <class T>
class OperationHandle {
 public:
  OperationHandle() = default;
  explicit OperationHandle(std::shared_ptr<internal::OperationState<T>> state) : state_(std::move(state)) {}

  bool IsSet() const { return state_ != nullptr; }
  std::uint64_t Id() const { return state_ ? state_->id : 0; }
  bool IsDone() const { return state_ && state_->done; }
  OperationStatus Status() const { return state_ ? state_->status : OperationStatus::None; }
  // 0..1; 1 once done.
  float PercentComplete() const { return state_ ? state_->progress : 0.0f; }
  const CatalogError& Error() const { return state_ ? state_->error : EmptyError(); }
  // Default-made until the operation succeeded, and again after Release.
  const T& Result() const { return state_ ? state_->result : EmptyResult(); }

  // Runs `fn` once when the operation ends, on the main thread; at once when
  // it has already ended. Never for a released handle.
  void OnCompleted(std::function<void(const OperationHandle&)> fn) const {
    if (!state_ || !state_->valid || !fn) return;
    if (state_->done) return fn(*this);
    state_->completionListeners.push_back(std::move(fn));
  }
  // Runs `fn` with each rise of PercentComplete before the end (at most
  // about once per frame); the end itself is reported by OnCompleted.
  void OnProgress(std::function<void(float)> fn) const {
    if (state_ && state_->valid && !state_->done && fn) state_->progressListeners.push_back(std::move(fn));
  }

  friend bool operator==(const OperationHandle& a, const OperationHandle& b) { return a.state_ == b.state_; }

  const std::shared_ptr<internal::OperationState<T>>& State() const { return state_; }

 private:
  static const CatalogError& EmptyError() {
    static const CatalogError empty;
    return empty;
  }
  static const T& EmptyResult() {
    static const T empty{};
    return empty;
  }
  std::shared_ptr<internal::OperationState<T>> state_;
};

namespace internal {

// Ends the operation once; listeners of a released one do not run.
template <class T>
void Finish(const std::shared_ptr<OperationState<T>>& state, CatalogError error, T result = T{}) {
  if (!state || state->done) return;
  state->done = true;
  state->progress = 1.0f;
  state->status = error.kind == CatalogErrorKind::None ? OperationStatus::Succeeded : OperationStatus::Failed;
  state->error = std::move(error);
  state->progressListeners.clear();
  if (!state->valid) return;
  if (state->status == OperationStatus::Succeeded) state->result = std::move(result);
  auto listeners = std::move(state->completionListeners);
  state->completionListeners.clear();
  const OperationHandle<T> handle(state);
  for (auto& listener : listeners) listener(handle);
}

}  // namespace internal

}  // namespace Mirvel::Platform::Catalog
