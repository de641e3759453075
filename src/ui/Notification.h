// Notification: the scene's coloured banner that slides in from the top
// (0.5 s), shows a title, a message, an optional icon and buttons, and
// slides out again when it is reset. Three forms: dismissable by a touch
// with a dismiss callback, or with one or several buttons.
//
// Requests queue like every prompt: one that arrives while a notification
// shows or closes waits, and is shown as soon as the one before it has slid
// out. Each request owns its callback and its automatic hide
// (hideAfterSeconds, counted from the moment it is shown): closing a request
// runs only its own callback, once, after the slide-out, and an expired
// timer closes only the request that started it, never a later one.
// Closing runs the slide-out, then hides the parts and keeps the window
// active 0.25 s longer (OnPromptClosed then), unless a waiting request
// shows at once. AR switched on or off, and a focus loss when the request
// asked for it, drop the waiting requests and close the one on screen.
//
// Texts follow the prompt's rules (a term shows its translation, else the
// text itself; a language change sets them again, without a new slide).
// Without buttons the banner shows the prompt's default button, which
// closes it like a touch would, callback included. OnNotificationShown
// and OnNotificationClosing report the resolved texts for transcripts.
//
// Owner: its node (the main scene's popup canvas). Its tweens, timers and
// routines die with it. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"
#include "ui/INotificationWindow.h"
#include "ui/Prompt.h"

namespace Mirvel::Engine {
class Image;
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

enum class NotificationCloseReason {
  Touch,  // the visitor touched a dismissable banner
  Hide,   // anything else: a button, its timer, a caller, an AR change, a focus loss
};

struct NotificationShownInfo {
  std::uint64_t id = 0;
  std::string title;                 // as shown
  std::string message;               // as shown
  std::vector<std::string> buttons;  // labels as shown
  bool dismissable = false;
};

namespace internal {
enum class NotificationForm { Dismissable, OneButton, Buttons };
struct NotificationRequest {
  std::uint64_t id = 0;
  NotificationForm form = NotificationForm::Dismissable;
  std::string title;
  std::string message;
  std::vector<General::PromptButton> buttons;
  glm::vec4 bgColor{1.0f};
  bool dismissable = false;
  std::function<void()> onDismiss;
  General::Icon icon = General::Icon::None;
  bool closeOnLostFocus = false;
  float hideAfterSeconds = 0.0f;
};
struct ShownNotification {
  std::uint64_t id = 0;
  NotificationForm form = NotificationForm::Dismissable;
  glm::vec4 bgColor{1.0f};
  std::function<void()> callback;
  bool dismissing = false;
  Engine::ScheduleHandle hideTimer;
};
}  // namespace internal

class Notification : public Prompt, public General::INotificationWindow {
 public:
  using RequestId = std::uint64_t;

  static constexpr float kHiddenY = 500.0f;
  static constexpr double kSlideSeconds = 0.5;
  static constexpr glm::vec4 kFallbackBackgroundColor{0.2f, 0.2f, 0.2f, 1.0f};

  // Set in the scene (BuildDefault sets both): the banner's background, and
  // theme colours by name for INotificationWindow requests (none, or no such
  // colour, gives kFallbackBackgroundColor).
  Engine::WeakPtr<Engine::Image> notificationBackground;
  std::function<std::optional<glm::vec4>(std::string_view colorName)> themeColor;

  // True when the banner has slid in, false when its closing starts.
  Engine::Event<bool> OnNotificationVisibilityChanged;
  // For transcripts: a request shown, and a request starting to close.
  Engine::Event<const NotificationShownInfo&> OnNotificationShown;
  Engine::Event<RequestId, NotificationCloseReason> OnNotificationClosing;

  bool canBeDismissedByClick() const { return canBeDismissedByClick_; }
  // The request on screen (sliding in, shown or sliding out); 0 when none.
  RequestId CurrentRequest() const { return current_ ? current_->id : 0; }
  bool IsDismissing() const { return current_ && current_->dismissing; }

  // The three forms; each queues like every prompt and returns its request's id.
  using Prompt::Show;
  RequestId Show(const std::string& notificationTitle, const std::string& notificationMessage, glm::vec4 bgColor,
                 bool canBeDismissedByClick, std::function<void()> onDismissCallback, General::Icon notificationIcon,
                 bool closeOnLostFocus, float hideAfterSeconds = 0.0f);
  RequestId Show(const std::string& notificationTitle, const std::string& notificationMessage,
                 General::PromptButton notificationButton, glm::vec4 bgColor, bool canBeDismissedByClick,
                 General::Icon notificationIcon, bool closeOnLostFocus);
  RequestId Show(const std::string& notificationTitle, const std::string& notificationMessage,
                 std::vector<General::PromptButton> notificationButtons, glm::vec4 bgColor,
                 bool canBeDismissedByClick, General::Icon notificationIcon, bool closeOnLostFocus);

  // The banner's touch area: closes a dismissable notification; its
  // callback runs after the slide-out. Nothing otherwise.
  void TouchToDismiss();
  // Closes request `id` without its callback when it is the one on screen;
  // any other request is left alone.
  void HideRequest(RequestId id);

  // INotificationWindow.
  void ShowDismissable(const General::NotificationContent& content, std::function<void()> onDismiss) override;
  void ShowWithButtons(const General::NotificationContent& content,
                       std::vector<General::PromptButton> buttons) override;
  // Forgets the dismiss callback of the request on screen.
  void ClearNotificationCallback() override;
  // Slides the request on screen out, then closes the prompt and runs that
  // request's callback. Nothing when none shows or it is already closing.
  void ResetPrompt() override;

  // The full show of a notification: slid up out of sight, filled, slid in.
  void ShowRequest(const PromptRequest& request) override;

  // A banner under `parent`: the built-in prompt window with its content
  // anchored to the top, `buttonSlotCount` slots, its panel as the
  // background and the whole panel as the touch area.
  static Notification* BuildDefault(Engine::World& world, Engine::Node* parent, int buttonSlotCount = 2);

 protected:
  void Awake() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  using Form = internal::NotificationForm;
  using Request = internal::NotificationRequest;

  RequestId Enqueue(Request request);
  void Perform(const Request& request);
  void TintLabels();
  void SetSlotsInteractable(bool interactable);
  void Close(NotificationCloseReason reason);
  Engine::Routine Dismissal(RequestId id);
  void FinishClose();
  glm::vec4 ColorByName(const std::string& name) const;

  bool canBeDismissedByClick_ = false;
  std::optional<internal::ShownNotification> current_;
  // Set while this class performs a request, so a show by the base (a
  // language change) only refreshes the texts.
  bool performing_ = false;
  RequestId nextId_ = 0;
  Engine::ScheduleHandle dismissal_;
  Engine::TweenHandle slide_;
};

}  // namespace Mirvel::UI
