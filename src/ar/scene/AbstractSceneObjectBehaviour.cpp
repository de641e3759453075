#include "ar/scene/AbstractSceneObjectBehaviour.h"

#include <optional>
#include <utility>

#include "data/SceneObjectRecord.h"
#include "engine/World.h"
#include "frame/IARSwitch.h"

namespace Mirvel::ARScene {

namespace {
// What one Initialize keeps until its first attempt has answered.
struct FirstAttempt {
  bool answered = false;
  AbstractSceneObjectBehaviour::OnComplete onComplete;
};
}  // namespace

void AbstractSceneObjectBehaviour::Initialize(std::shared_ptr<Data::SceneObjectRecord> record,
                                              OnComplete onComplete, OnProgress onProgress) {
  ObjectRecord = std::move(record);
  const unsigned attempt = ++attempt_;
  auto state = std::make_shared<FirstAttempt>();
  state->onComplete = std::move(onComplete);
  auto self = Weak<AbstractSceneObjectBehaviour>();
  DownloadContent(
      [self, state, attempt, onProgress](Results result) {
        if (state->answered) return;
        state->answered = true;
        // Moved out first: the caller may destroy the holder of this handler.
        OnComplete done = std::move(state->onComplete);
        if (done) done(result);
        AbstractSceneObjectBehaviour* me = self.Get();
        if (!me || me->attempt_ != attempt) return;
        if (result == Results::Success) {
          me->GetWorld().GetScheduler().Abort(me->_run);
          me->UnsubscribeCancel();
          return;
        }
        me->OnFirstAnswer(onProgress);
      },
      onProgress);
}

bool AbstractSceneObjectBehaviour::IsRetrying() const {
  return _run.IsSet() && GetWorld().GetScheduler().IsActive(_run);
}

void AbstractSceneObjectBehaviour::OnFirstAnswer(OnProgress onProgress) {
  if (IsDestroying()) return;
  SubscribeCancel();
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  scheduler.Abort(_run);
  // On the world's scheduler rather than as our routine: the object usually
  // sits under an inactive scene root, where component routines cannot run.
  _run = scheduler.StartRoutine(RetryRoutine(std::move(onProgress)), Anchor().Flag());
}

void AbstractSceneObjectBehaviour::SubscribeCancel() {
  if (cancelToken_.IsSet()) return;
  General::IARSwitch* ar = General::IARSwitch::Registered();
  if (!ar) return;
  auto self = Weak<AbstractSceneObjectBehaviour>();
  cancelToken_ = ar->OnARChanged().Subscribe([self](bool) {
    AbstractSceneObjectBehaviour* me = self.Get();
    if (!me) return;
    me->_cancelDownloadAttempt = true;
    me->UnsubscribeCancel();
  });
  // A copy, so the subscription also goes with a component destroyed before
  // it ever woke (no OnDestroy then).
  Own(cancelToken_);
}

void AbstractSceneObjectBehaviour::UnsubscribeCancel() { cancelToken_.Remove(); }

Engine::Routine AbstractSceneObjectBehaviour::RetryRoutine(OnProgress onProgress) {
  // The scheduler drops this routine with the component (owner flag), so
  // `this` is valid whenever it resumes.
  for (;;) {
    co_await Engine::Wait::Seconds(kRetrySeconds);
    auto answer = std::make_shared<std::optional<Results>>();
    DownloadContent(
        [answer](Results result) {
          if (!answer->has_value()) *answer = result;
        },
        onProgress);
    if (!answer->has_value()) co_await Engine::Wait::Until([answer] { return answer->has_value(); });
    if (**answer == Results::Success || _cancelDownloadAttempt) {
      UnsubscribeCancel();
      co_return;
    }
  }
}

void AbstractSceneObjectBehaviour::OnDestroy() {
  GetWorld().GetScheduler().Abort(_run);
  UnsubscribeCancel();
}

}  // namespace Mirvel::ARScene
