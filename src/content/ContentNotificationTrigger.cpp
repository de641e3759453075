/*
 * Turns AR state changes into showing or removing a toast. OnEnable subscribes, OnARState picks an
 * immediate show, a delayed show or a removal, and ShowInfoOverlay asks the registered toast
 * service, whose callback delivers the id used for later updates and removal. While visible_ is
 * set, further shows are ignored; how it is cleared depends on showOnlyOnce.
 */
#include "content/ContentNotificationTrigger.h"

#include "engine/World.h"
#include "frame/IInfoOverlay.h"
#include "frame/IToastService.h"

namespace Mirvel::Content {

// Copies the authored settings only: timers, subscription, toast id and visible_ start fresh, so a
// copy does not act on the source's toast.
ContentNotificationTrigger::ContentNotificationTrigger(const ContentNotificationTrigger& other)
    : Engine::Component(other),
      showOnStart(other.showOnStart),
      showOnlyOnce(other.showOnlyOnce),
      startWithDelay(other.startWithDelay),
      timeout(other.timeout),
      notificationTerm(other.notificationTerm) {}

void ContentNotificationTrigger::OnEnable() {
  auto self = Weak<ContentNotificationTrigger>();
  stateToken_ = General::AppStatus::Instance()->OnARStateUpdated.Subscribe(
      [self](General::AppStatus::ARState was, General::AppStatus::ARState now) {
        if (auto* me = self.Get()) me->OnARState(was, now);
      });
}

void ContentNotificationTrigger::OnARState(General::AppStatus::ARState, General::AppStatus::ARState now) {
  if (now == General::AppStatus::ARState::sceneVisible) {
    if (!showOnStart || notificationTerm.empty()) return;
    if (startWithDelay <= 0.0f)
      ShowInfoOverlay(notificationTerm);
    else
      ShowWithDelay(startWithDelay);
  } else if (!infoOverlayId_.empty()) {
    HideInfoOverlay();
  }
}

void ContentNotificationTrigger::ShowInfoOverlay(const std::string& term) {
  General::IToastService* toasts = General::IToastService::Registered();
  if (visible_ || !toasts || term.empty()) return;
  // With an id from an earlier show, the overlay is first asked to change that toast in place; a
  // new one is requested only if this does not succeed.
  if (auto* overlay = dynamic_cast<General::IInfoOverlay*>(toasts))
    if (!infoOverlayId_.empty() && overlay->UpdateToastIfExisting(infoOverlayId_, term, timeout)) return;
  General::ToastTermRequest request;
  request.term = term;
  request.timeoutSeconds = timeout > 0.0f ? timeout : 0.0f;
  auto self = Weak<ContentNotificationTrigger>();
  toasts->ShowTerm(request, [self](const std::string& id) {
    if (auto* me = self.Get()) me->infoOverlayId_ = id;
  });
  visible_ = true;
  // With a timeout of 5 and showOnlyOnce off, a new show is accepted again after 5 seconds. With
  // showOnlyOnce on, no timer is set and visible_ holds until OnDisable.
  if (timeout > 0.0f && !showOnlyOnce) {
    auto& scheduler = GetWorld().GetScheduler();
    scheduler.Abort(clearVisible_);
    clearVisible_ = scheduler.After(timeout, [self] {
      if (auto* me = self.Get()) me->visible_ = false;
    }, Anchor().Flag());
  }
}

void ContentNotificationTrigger::ShowWithDelay(float seconds) {
  auto& scheduler = GetWorld().GetScheduler();
  scheduler.Abort(delayed_);
  auto self = Weak<ContentNotificationTrigger>();
  // The term is read when the timer fires, so a change to notificationTerm during the wait still
  // takes effect.
  delayed_ = scheduler.After(std::max(0.0f, seconds), [self] {
    if (auto* me = self.Get()) me->ShowInfoOverlay();
  }, Anchor().Flag());
}

void ContentNotificationTrigger::HideInfoOverlay() {
  General::IToastService* toasts = General::IToastService::Registered();
  if (!toasts) return;
  toasts->RemoveToast(infoOverlayId_, false);
  if (!showOnlyOnce) visible_ = false;
}

void ContentNotificationTrigger::OnDisable() {
  auto& scheduler = GetWorld().GetScheduler();
  scheduler.Abort(delayed_);
  scheduler.Abort(clearVisible_);
  stateToken_.Remove();
  HideInfoOverlay();
  // Cleared even with showOnlyOnce, so "once" counts per enable and not per lifetime.
  visible_ = false;
}

}  // namespace Mirvel::Content
