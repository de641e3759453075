// INotificationWindow: the generic notification of the UI framework. A
// notification with a dismiss callback may be dismissed by a tap; one with
// buttons may not. Implemented by the UI framework (a stand-in until then).
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/PromptButton.h"

namespace Mirvel::General {

struct NotificationContent {
  std::string title;
  std::string message;
  std::string backgroundColor;  // theme colour name
  Icon icon = Icon::None;
  bool closeOnLostFocus = false;
};

class INotificationWindow {
 public:
  virtual ~INotificationWindow() = default;
  virtual void ShowDismissable(const NotificationContent& content, std::function<void()> onDismiss) = 0;
  virtual void ShowWithButtons(const NotificationContent& content, std::vector<PromptButton> buttons) = 0;
  // Forgets the stored dismiss callback.
  virtual void ClearNotificationCallback() = 0;
  // Dismisses the notification (with its animation).
  virtual void ResetPrompt() = 0;
};

}  // namespace Mirvel::General
