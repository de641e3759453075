// AbstractSceneObjectBehaviour: the base of every component that stands for
// one scene object of an AR scene. The scene manager hands it its record with
// Initialize and learns from the single answer whether the object loaded; a
// failed first load keeps retrying every 10 s in the background (nobody is
// told of a later success) until the answer that follows a switch of AR on or
// off, or until the component goes. Scene visibility and the editor call the
// scene hooks and raise OnPickedUp / OnDropped.
//
// Guarantees: the caller's onComplete runs at most once per Initialize, also
// when DownloadContent answers inside the call or more than once; no retry
// starts after a success or when DownloadContent never answers; a destroyed
// component makes no further attempt. The retry runs on the world scheduler,
// not as a component routine, so it also runs under an inactive scene root.
// Owner: the component's node. Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"

namespace Mirvel::Data {
class SceneObjectRecord;
}

namespace Mirvel::ARScene {

class AbstractSceneObjectBehaviour : public Engine::Component {
 public:
  enum class Results : int { Success = 0, Failure = 1 };
  using OnComplete = std::function<void(Results result)>;
  using OnProgress = std::function<void(float progress)>;

  static constexpr double kRetrySeconds = 10.0;

  AbstractSceneObjectBehaviour() = default;
  // A clone (of a content template) starts fresh: no record, no retry, no
  // subscribers.
  AbstractSceneObjectBehaviour(const AbstractSceneObjectBehaviour& other) : Engine::Component(other) {}

  // The record given to Initialize; it stays owned by the tour database.
  std::shared_ptr<Data::SceneObjectRecord> ObjectRecord;
  // Raised by the editor when it picks the object up / drops it.
  Engine::Event<> OnPickedUp;
  Engine::Event<> OnDropped;

  // Stores the record and makes the first attempt. `onComplete` hears the
  // first attempt's answer only, possibly before this returns; either
  // callback may be empty. Meant to be called once per component.
  void Initialize(std::shared_ptr<Data::SceneObjectRecord> record, OnComplete onComplete, OnProgress onProgress);
  const std::shared_ptr<Data::SceneObjectRecord>& GetSceneObjectRecord() const { return ObjectRecord; }

  // Whether a background retry is pending; whether AR was switched since a
  // failed first attempt (never cleared).
  bool IsRetrying() const;
  bool IsDownloadAttemptCancelled() const { return _cancelDownloadAttempt; }

  // Loads what the component shows from ObjectRecord. Answers at most once
  // per call, now or later on the main thread, or never; may be called again
  // by the retry after a failed answer. Either callback may be empty.
  virtual void DownloadContent(OnComplete onComplete, OnProgress onProgress) = 0;
  // The editor has just placed the object as a new, unsaved one.
  virtual void OnAddedToScene() = 0;
  // The scene root was activated to be shown / starts to hide.
  virtual void OnSceneActivated() = 0;
  virtual void OnSceneDeactivated() = 0;

 protected:
  // Derived types that override this call the base too.
  void OnDestroy() override;

 private:
  void OnFirstAnswer(OnProgress onProgress);
  void SubscribeCancel();
  void UnsubscribeCancel();
  Engine::Routine RetryRoutine(OnProgress onProgress);

  Engine::ScheduleHandle _run;
  bool _cancelDownloadAttempt = false;
  Engine::EventToken cancelToken_;
  // Bumped by every Initialize so a late answer of an earlier one is dropped.
  unsigned attempt_ = 0;
};

}  // namespace Mirvel::ARScene
