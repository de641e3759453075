// NotificationStandIn: the generic notification until the UI framework
// builds it: remembers the one shown and its dismiss callback and writes
// each to the transcript. Dismiss() is the visitor's tap.
// Owner: the main scene. Thread rules: main thread only.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/INotificationWindow.h"
#include "engine/Component.h"

namespace Mirvel::App {

class NotificationStandIn : public Engine::Component, public General::INotificationWindow {
 public:
  void ShowDismissable(const General::NotificationContent& content, std::function<void()> onDismiss) override;
  void ShowWithButtons(const General::NotificationContent& content, std::vector<General::PromptButton> buttons) override;
  void ClearNotificationCallback() override { onDismiss_ = {}; }
  void ResetPrompt() override;

  const std::optional<General::NotificationContent>& Current() const { return current_; }
  // A tap: only a dismissable notification goes; its callback runs once.
  bool Dismiss();

 private:
  void Write(const General::NotificationContent& content);
  std::optional<General::NotificationContent> current_;
  bool dismissable_ = false;
  std::function<void()> onDismiss_;
};

}  // namespace Mirvel::App
