/*
 * Holds at most one notification and writes its showing and hiding to the transcript; a new one
 * replaces the old without running the old callback.
 */
#include "app/NotificationStandIn.h"

#include "app/Transcript.h"
#include "engine/World.h"

namespace Mirvel::App {

void NotificationStandIn::ShowDismissable(const General::NotificationContent& content, std::function<void()> onDismiss) {
  current_ = content;
  dismissable_ = true;
  onDismiss_ = std::move(onDismiss);
  Write(content);
}

void NotificationStandIn::ShowWithButtons(const General::NotificationContent& content,
                                          std::vector<General::PromptButton>) {
  current_ = content;
  dismissable_ = false;
  onDismiss_ = {};
  Write(content);
}

// A reset is not a dismissal: the callback is not run, and with nothing shown no line is written.
void NotificationStandIn::ResetPrompt() {
  if (!current_) return;
  current_.reset();
  dismissable_ = false;
  Transcript::Of(GetWorld()).Write("notification: hidden");
}

bool NotificationStandIn::Dismiss() {
  if (!current_ || !dismissable_) return false;
  // State is cleared before the callback runs, so a notification that the callback shows is not
  // wiped, and a repeated Dismiss cannot run the same callback twice.
  std::function<void()> callback = std::move(onDismiss_);
  onDismiss_ = {};
  current_.reset();
  Transcript::Of(GetWorld()).Write("notification: dismissed");
  if (callback) callback();
  return true;
}

void NotificationStandIn::Write(const General::NotificationContent& content) {
  Transcript::Of(GetWorld()).Write("notification: " + content.title + " - " + content.message);
}

}  // namespace Mirvel::App
