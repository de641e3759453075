// INotificationWindow: the scene's notification banner as the composition
// root shows it (CreateNotification). A notification with a dismiss
// callback may be dismissed by a tap; one with buttons may not. Requests
// made while a notification shows, or while it is closing, wait and show
// after it in arrival order.
//
// Each request owns its automatic hide: hideAfterSeconds counts from the
// moment that request is shown and, when it runs out, closes that request
// only (without its callback); a later notification is never closed or
// stripped of its callback by an earlier one's timer.
// Implemented by UI::Notification; the composition root holds a weak
// handle. Thread rules: main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/Icon.h"
#include "ui/PromptButton.h"

namespace Mirvel::General {

struct NotificationContent {
  std::string title;            // term or plain text
  std::string message;          // term or plain text
  std::string backgroundColor;  // theme colour name
  Icon icon = Icon::None;
  bool closeOnLostFocus = false;
  // Dismissable form only; 0 keeps it until it is dismissed.
  float hideAfterSeconds = 0.0f;
};

class INotificationWindow {
 public:
  virtual ~INotificationWindow() = default;
  virtual void ShowDismissable(const NotificationContent& content, std::function<void()> onDismiss) = 0;
  virtual void ShowWithButtons(const NotificationContent& content, std::vector<PromptButton> buttons) = 0;
  // Forgets the dismiss callback of the notification on screen.
  virtual void ClearNotificationCallback() = 0;
  // Closes the notification on screen (with its animation).
  virtual void ResetPrompt() = 0;
};

}  // namespace Mirvel::General
