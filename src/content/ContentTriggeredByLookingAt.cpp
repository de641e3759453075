/*
 * Compares the camera's forward direction with the direction to the node at intervals and raises
 * an event when the angle enters or leaves the trigger range. StartPrefab finds the camera,
 * follows the toolbar and starts Check, whose state is shared through running_, editMode_ and
 * selected_. Edit mode does not abort the routine: Check sees the flag on its next pass and winds
 * down, and UpdateEditState calls StartPrefab once the mode is left.
 */
#include "content/ContentTriggeredByLookingAt.h"

#include <algorithm>
#include <cmath>

#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::Content {

ContentTriggeredByLookingAt::ContentTriggeredByLookingAt(const ContentTriggeredByLookingAt& other)
    : Engine::Component(other),
      triggerAngle(other.triggerAngle),
      checkInterval(other.checkInterval),
      triggerOnlyOnce(other.triggerOnlyOnce) {}

float ContentTriggeredByLookingAt::AngleBetween(glm::vec3 forward, glm::vec3 toTarget) {
  // Dividing by both lengths means neither vector needs to be normalized: (0, 0, 1) and (1, 0, 1)
  // give 1 / 1.414, which is 45 degrees.
  const double root = std::sqrt(static_cast<double>(glm::dot(forward, forward)) * glm::dot(toTarget, toTarget));
  if (root < 1e-15) return 0.0f;
  // Rounding can push the quotient just past 1, for which acos gives NaN.
  const double cosine = std::clamp(static_cast<double>(glm::dot(forward, toTarget)) / root, -1.0, 1.0);
  return static_cast<float>(std::acos(cosine) * 57.29578);
}

void ContentTriggeredByLookingAt::PreparePrefab() {
  if (prepared_) return;
  if (Engine::Node* camera = Kit::ARCameraNode()) camera_ = camera->Weak();
  prepared_ = true;
}

void ContentTriggeredByLookingAt::StartPrefab() {
  if (!camera_.Get()) {
    prepared_ = false;
    PreparePrefab();
  }
  if (running_) return;
  editToken_.Remove();
  hideToken_.Remove();
  if (Engine::Event<>* shown = Kit::EditToolbarShown()) {
    auto self = Weak<ContentTriggeredByLookingAt>();
    editToken_ = shown->Subscribe([self] {
      if (auto* me = self.Get()) me->UpdateEditState();
    });
    if (Engine::Event<>* hidden = Kit::EditToolbarHidden())
      hideToken_ = hidden->Subscribe([self] {
        if (auto* me = self.Get()) me->UpdateEditState();
      });
    // Catches a toolbar that is already open. If editMode_ is left over from earlier editing, this
    // calls StartPrefab itself, and the abort below then leaves one routine.
    UpdateEditState();
  }
  if (editMode_) return;
  auto& scheduler = GetWorld().GetScheduler();
  scheduler.Abort(routine_);
  routine_ = scheduler.StartRoutine(Check(), Anchor().Flag());
}

void ContentTriggeredByLookingAt::UpdateEditState() {
  if (Kit::IsEditMode()) {
    editMode_ = true;
  } else if (editMode_) {
    editMode_ = false;
    // If editing was shorter than the check interval, running_ can still be set; StartPrefab then
    // returns and the old routine goes on.
    StartPrefab();
  }
}

Engine::Routine ContentTriggeredByLookingAt::Check() {
  auto self = Weak<ContentTriggeredByLookingAt>();
  co_await Kit::WaitForCalibration();
  ContentTriggeredByLookingAt* me = self.Get();
  if (!me) co_return;
  me->running_ = true;
  if (!me->camera_.Get()) {
    while (!Kit::IsAREnabled()) co_await Engine::Wait::NextFrame();
    if (!(me = self.Get())) co_return;
    if (Engine::Node* camera = Kit::ARCameraNode()) me->camera_ = camera->Weak();
    if (!me->camera_.Get()) co_return;
  }
  while (true) {
    if (!(me = self.Get())) co_return;
    Engine::Node* camera = me->camera_.Get();
    if (!me->running_ || !me->IsActiveAndEnabled() || !Kit::IsAREnabled() || !camera) {
      me->running_ = false;
      co_await Engine::Wait::NextFrame();
      co_return;
    }
    // The pass is still judged; the routine ends at the next one.
    if (me->editMode_) me->running_ = false;
    const float angle = AngleBetween(camera->Forward(), me->GetNode().Position() - camera->Position());
    if (angle <= me->triggerAngle) {
      if (!me->selected_) {
        me->selected_ = true;
        me->onLookAtPrefab.Raise(&me->GetNode());
        if (!(me = self.Get())) co_return;
      }
      // selected_ stays set, so starting again without StopPrefab does not announce the same look
      // twice.
      if (me->triggerOnlyOnce) {
        me->running_ = false;
        co_await Engine::Wait::NextFrame();
        co_return;
      }
    } else if (me->selected_) {
      me->selected_ = false;
      me->onLookAway.Raise(&me->GetNode());
      if (!(me = self.Get())) co_return;
    }
    co_await Engine::Wait::Seconds(std::max(0.0f, me->checkInterval));
  }
}

// Clears selected_ without raising onLookAway, so a node still in view is announced afresh after
// the next start.
void ContentTriggeredByLookingAt::StopPrefab() {
  GetWorld().GetScheduler().Abort(routine_);
  running_ = false;
  selected_ = false;
}

void ContentTriggeredByLookingAt::ResetPrefab() {
  StopPrefab();
  StartPrefab();
}

void ContentTriggeredByLookingAt::OnDisable() {
  editToken_.Remove();
  hideToken_.Remove();
  StopPrefab();
}

void ContentTriggeredByLookingAt::OnDestroy() {
  onLookAtPrefab.Clear();
  onLookAway.Clear();
}

}  // namespace Mirvel::Content
