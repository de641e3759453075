/*
 * Shows one banner request at a time, while the base prompt's queue holds the others. A request
 * gets its id, passes through ShowOrQueue and becomes `current_`, which describes the banner on
 * screen until its slide-out ends. Showing tweens the content from kHiddenY to 0. Closing marks
 * `current_` as dismissing, slides it back in a routine and then hands over to the base, which may
 * show the next request. `current_` can therefore change inside an event or a base call, so code
 * that follows one compares the request id before going on.
 */
#include "ui/Notification.h"

#include <algorithm>
#include <utility>

#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "ui/ApplyColorTheming.h"
#include "ui/PromptWindowReferenceHandler.h"
#include "ui/ThemeAssets.h"

namespace Mirvel::UI {

namespace {

void SetAnchoredY(const Engine::WeakPtr<Engine::RectTransform>& rect, float y) {
  if (Engine::RectTransform* rt = rect.Get()) rt->SetAnchoredPosition({rt->AnchoredPosition().x, y});
}

}  // namespace

void Notification::Awake() {
  if (!themeColor) themeColor = &ThemeAssets::CurrentColor;
  Prompt::Awake();
}

void Notification::OnDisable() {
  AbstractViewController::OnDisable();
  // The slide-out routine stops with the component; the close must not, or
  // every later request would wait behind it.
  if (!IsDismissing()) return;
  if (IsDestroying() || GetNode().IsDestroying() || GetWorld().IsQuitting()) {
    current_.reset();  // going away: no callbacks into a scene being torn down
    return;
  }
  // A plain disable finishes the close on the spot: the banner jumps to its hidden place instead
  // of sliding, and a callback still runs, inside this call.
  if (slide_.IsSet()) GetWorld().Tweens().Kill(slide_);
  if (PromptWindowReferenceHandler* h = ReferenceHandler()) SetAnchoredY(h->ContentRectTransform, kHiddenY);
  FinishClose();
}

// The slide-in's completion and the hide timer both call back into this object, so they are
// stopped before the base tears down.
void Notification::OnDestroy() {
  if (slide_.IsSet()) GetWorld().Tweens().Kill(slide_);
  if (current_) GetWorld().GetScheduler().Abort(current_->hideTimer);
  Prompt::OnDestroy();
}

glm::vec4 Notification::ColorByName(const std::string& name) const {
  if (themeColor)
    if (std::optional<glm::vec4> color = themeColor(name)) return *color;
  return kFallbackBackgroundColor;
}

// ---- the three forms ----

Notification::RequestId Notification::Show(const std::string& notificationTitle,
                                           const std::string& notificationMessage, glm::vec4 bgColor,
                                           bool dismissable, std::function<void()> onDismissCallback,
                                           General::Icon notificationIcon, bool closeOnLostFocus,
                                           float hideAfterSeconds) {
  Request r;
  r.form = Form::Dismissable;
  r.title = notificationTitle;
  r.message = notificationMessage;
  r.bgColor = bgColor;
  r.dismissable = dismissable;
  r.onDismiss = std::move(onDismissCallback);
  r.icon = notificationIcon;
  r.closeOnLostFocus = closeOnLostFocus;
  r.hideAfterSeconds = hideAfterSeconds;
  return Enqueue(std::move(r));
}

Notification::RequestId Notification::Show(const std::string& notificationTitle,
                                           const std::string& notificationMessage,
                                           General::PromptButton notificationButton, glm::vec4 bgColor,
                                           bool dismissable, General::Icon notificationIcon,
                                           bool closeOnLostFocus) {
  Request r;
  r.form = Form::OneButton;
  r.title = notificationTitle;
  r.message = notificationMessage;
  r.buttons.push_back(std::move(notificationButton));
  r.bgColor = bgColor;
  r.dismissable = dismissable;
  r.icon = notificationIcon;
  r.closeOnLostFocus = closeOnLostFocus;
  return Enqueue(std::move(r));
}

Notification::RequestId Notification::Show(const std::string& notificationTitle,
                                           const std::string& notificationMessage,
                                           std::vector<General::PromptButton> notificationButtons,
                                           glm::vec4 bgColor, bool dismissable, General::Icon notificationIcon,
                                           bool closeOnLostFocus) {
  Request r;
  r.form = Form::Buttons;
  r.title = notificationTitle;
  r.message = notificationMessage;
  r.buttons = std::move(notificationButtons);
  r.bgColor = bgColor;
  r.dismissable = dismissable;
  r.icon = notificationIcon;
  r.closeOnLostFocus = closeOnLostFocus;
  return Enqueue(std::move(r));
}

void Notification::ShowDismissable(const General::NotificationContent& content, std::function<void()> onDismiss) {
  Show(content.title, content.message, ColorByName(content.backgroundColor), true, std::move(onDismiss),
       content.icon, content.closeOnLostFocus, content.hideAfterSeconds);
}

void Notification::ShowWithButtons(const General::NotificationContent& content,
                                   std::vector<General::PromptButton> buttons) {
  // The vector argument picks the array form even for a single button, so all slots are tinted,
  // and `false` makes a touch on the panel do nothing.
  Show(content.title, content.message, std::move(buttons), ColorByName(content.backgroundColor), false,
       content.icon, content.closeOnLostFocus);
}

Notification::RequestId Notification::Enqueue(Request request) {
  // Ids start at 1, which leaves 0 free to mean that no request is on screen.
  request.id = ++nextId_;
  // Copied out before the move. The lambda may run inside ShowOrQueue, so listeners can hear of
  // the request before the caller has its id.
  const RequestId id = request.id;
  ShowOrQueue([this, request = std::move(request)] { Perform(request); });
  return id;
}

// ---- showing ----

void Notification::Perform(const Request& request) {
  if (Engine::Image* background = notificationBackground.Get()) background->SetColor(request.bgColor);
  canBeDismissedByClick_ = request.dismissable;
  // A request performed from the queue replaces one that has fully closed.
  current_.emplace();
  current_->id = request.id;
  current_->form = request.form;
  current_->bgColor = request.bgColor;
  if (request.form == Form::Dismissable) current_->callback = request.onDismiss;

  PromptRequest shown;
  shown.title = request.title;
  shown.message = request.message;
  if (request.form == Form::OneButton && !request.buttons.empty()) shown.button = request.buttons.front();
  if (request.form == Form::Buttons) shown.buttons = request.buttons;
  shown.icon = request.icon;
  shown.closeOnLostFocus = request.closeOnLostFocus;
  // Tells ShowRequest that this is a full show of `current_`; without it the call would be taken
  // for a text refresh, and the banner would not slide in.
  performing_ = true;
  ShowRequest(shown);
  performing_ = false;
  // The show may have been cut short (a destroyed window).
  if (!current_ || current_->id != request.id) return;

  if (request.hideAfterSeconds > 0) {
    // The timer carries the id, so a late run finds another request and does nothing. The delay
    // counts from the start of the slide-in: with 3 s the banner rests for about 2.5 s before it
    // leaves.
    const RequestId id = request.id;
    current_->hideTimer = GetWorld().GetScheduler().After(
        request.hideAfterSeconds, [this, id] { HideRequest(id); }, Anchor().Flag());
  }
  NotificationShownInfo info;
  info.id = request.id;
  info.title = ShownTitle();
  info.message = ShownMessage();
  info.buttons = ShownButtonLabels();
  info.dismissable = request.dismissable;
  OnNotificationShown.Raise(info);
}

// Serves three cases: a request from Perform gets the full slide, a repeat by the base refreshes
// texts and label colours in place, and a direct base show first makes up its own `current_` and
// then slides like the first case.
void Notification::ShowRequest(const PromptRequest& request) {
  if (!performing_) {
    // The base shows the request on screen again on a language change: new
    // texts only, and none for a banner already on its way out.
    if (current_ && current_->dismissing) return;
    if (current_) {
      Prompt::ShowRequest(request);
      TintLabels();
      return;
    }
    // A base show form called directly: shown at once, closable like any request.
    current_.emplace();
    current_->id = ++nextId_;
    current_->form = request.buttons ? Form::Buttons : request.button ? Form::OneButton : Form::Dismissable;
    if (Engine::Image* background = notificationBackground.Get()) current_->bgColor = background->Color();
  }
  PromptWindowReferenceHandler* h = ReferenceHandler();
  Engine::WeakPtr<Engine::RectTransform> content = h ? h->ContentRectTransform : Engine::WeakPtr<Engine::RectTransform>();
  SetAnchoredY(content, kHiddenY);
  // The previous close switched the slots off, and requests share them.
  SetSlotsInteractable(true);
  Prompt::ShowRequest(request);
  TintLabels();
  if (slide_.IsSet()) GetWorld().Tweens().Kill(slide_);
  Engine::RectTransform* rect = content.Get();
  if (!rect) {
    OnNotificationVisibilityChanged.Raise(true);
    return;
  }
  slide_ = GetWorld()
               .Tweens()
               .Float(kHiddenY, 0.0f, kSlideSeconds, [content](float y) { SetAnchoredY(content, y); })
               .SetEase(Engine::Ease::OutQuint)
               .SetTarget(rect->Anchor().Flag())
               .OnComplete([this] { OnNotificationVisibilityChanged.Raise(true); })
               .Handle();
}

// Labels take the banner's background colour; the dismissable form's default button is left as it
// is.
void Notification::TintLabels() {
  if (!current_ || current_->form == Form::Dismissable) return;
  PromptWindowReferenceHandler* h = ReferenceHandler();
  if (!h) return;
  // The one-button form tints its slot, the array form every slot.
  const std::size_t count =
      current_->form == Form::OneButton ? std::min<std::size_t>(1, h->buttons.size()) : h->buttons.size();
  for (std::size_t i = 0; i < count; ++i)
    if (Engine::Node* slot = h->buttons[i].Get())
      if (auto* label = slot->GetComponentInChildren<Engine::Text>(true)) label->SetColor(current_->bgColor);
}

void Notification::SetSlotsInteractable(bool interactable) {
  if (PromptWindowReferenceHandler* h = ReferenceHandler())
    for (const auto& slot : h->buttons)
      if (Engine::Node* node = slot.Get())
        if (auto* button = node->GetComponentInChildren<Engine::Button>(true)) button->SetInteractable(interactable);
}

// ---- closing ----

void Notification::TouchToDismiss() {
  if (canBeDismissedByClick_) Close(NotificationCloseReason::Touch);
}

void Notification::ResetPrompt() { Close(NotificationCloseReason::Hide); }

void Notification::ClearNotificationCallback() {
  // Works during the slide-out too, since the callback stays in `current_` until FinishClose takes
  // it.
  if (current_) current_->callback = {};
}

// The hide timer ends here as well, so a banner that times out does not run its dismiss callback.
void Notification::HideRequest(RequestId id) {
  // The dismissing test keeps a late call from dropping the callback of a banner that a touch has
  // already closed.
  if (!current_ || current_->id != id || current_->dismissing) return;
  current_->callback = {};
  Close(NotificationCloseReason::Hide);
}

void Notification::Close(NotificationCloseReason reason) {
  // A request closes once: a touch and then its timer, or a click during the
  // slide-out, do nothing more.
  if (!current_ || current_->dismissing) return;
  canBeDismissedByClick_ = false;
  // Set before the events go out, so a listener that asks for a close again finds it already under
  // way.
  current_->dismissing = true;
  GetWorld().GetScheduler().Abort(current_->hideTimer);
  SetSlotsInteractable(false);
  // Stops an unfinished slide-in, whose completion would otherwise report the banner visible after
  // it began to leave.
  if (slide_.IsSet()) GetWorld().Tweens().Kill(slide_);
  // Kept aside because a listener may end this request, for instance by disabling the window;
  // `current_` is then empty or another request and must not be closed here.
  const RequestId id = current_->id;
  OnNotificationClosing.Raise(id, reason);
  OnNotificationVisibilityChanged.Raise(false);
  if (!current_ || current_->id != id) return;
  if (!IsActiveAndEnabled()) {
    FinishClose();
    return;
  }
  dismissal_ = StartRoutine(Dismissal(id));
}

// Starts from where the banner is now: closed on its way in at y = 200, it goes from 200 to
// kHiddenY without a jump. With no content rectangle the close finishes at once.
Engine::Routine Notification::Dismissal(RequestId id) {
  PromptWindowReferenceHandler* h = ReferenceHandler();
  Engine::WeakPtr<Engine::RectTransform> content = h ? h->ContentRectTransform : Engine::WeakPtr<Engine::RectTransform>();
  if (Engine::RectTransform* rect = content.Get()) {
    slide_ = GetWorld()
                 .Tweens()
                 .Float(rect->AnchoredPosition().y, kHiddenY, kSlideSeconds,
                        [content](float y) { SetAnchoredY(content, y); })
                 .SetEase(Engine::Ease::OutQuint)
                 .SetTarget(rect->Anchor().Flag())
                 .Handle();
    // The wait follows its own copy of the handle, since `slide_` may be given to a later tween. A
    // killed tween ends the wait as well, and the id check then decides whether there is still
    // something to finish.
    const Engine::TweenHandle tween = slide_;
    co_await Engine::Wait::Until([this, tween] { return !GetWorld().Tweens().IsActive(tween); });
  }
  if (current_ && current_->id == id) FinishClose();
}

void Notification::FinishClose() {
  // This request's callback, taken before the base's reset shows a waiting
  // request, whose callback it must neither run nor clear.
  std::function<void()> callback = current_ ? std::move(current_->callback) : nullptr;
  current_.reset();
  // Called on the base by name: the override would go to Close, find `current_` empty and return
  // with the prompt still open.
  Prompt::ResetPrompt();
  // By now CurrentRequest() is 0 or the next request's id, so a callback that calls ResetPrompt
  // acts on that next request, not its own.
  if (callback) callback();
}

// ---- layout ----

Notification* Notification::BuildDefault(Engine::World& world, Engine::Node* parent, int buttonSlotCount) {
  Engine::Node* root = world.CreateNode("GenericNotification", parent);
  auto* rootRect = root->AddComponent<Engine::RectTransform>();
  rootRect->SetAnchorMin({0.0f, 0.0f});
  rootRect->SetAnchorMax({1.0f, 1.0f});
  rootRect->SetSizeDelta({0.0f, 0.0f});
  PromptWindowReferenceHandler* handler = PromptWindowReferenceHandler::Build(world, *root, buttonSlotCount, 0);
  // A banner lets the scene behind it be used.
  if (Engine::Node* mask = handler->blockingMask.Get()) {
    handler->blockingMask = {};
    world.DestroyImmediate(mask);
  }
  Engine::Node& content = handler->GetNode();
  if (Engine::RectTransform* rect = handler->ContentRectTransform.Get()) {
    // Pinned to the parent's top edge and hung from its own top centre. The size of -40 by 300
    // makes it 40 narrower than the parent, 20 on each side (1080 gives 1040), and 300 high. At
    // kHiddenY its lower edge is 500 - 300 = 200 above the parent's top; at 0 it sits flush with
    // that edge.
    rect->SetAnchorMin({0.0f, 1.0f});
    rect->SetAnchorMax({1.0f, 1.0f});
    rect->SetPivot({0.5f, 1.0f});
    rect->SetSizeDelta({-40.0f, 300.0f});
    rect->SetAnchoredPosition({0.0f, kHiddenY});
  }
  // The request's colour paints the panel, not the popup theme colour.
  if (auto* theming = content.GetComponent<ApplyColorTheming>()) theming->SetEnabled(false);
  auto* touchArea = content.AddComponent<Engine::Button>();

  auto* notification = root->AddComponent<Notification>();
  if (auto* panel = content.GetComponent<Engine::Image>())
    notification->notificationBackground = panel->Weak<Engine::Image>();
  auto weak = notification->Weak<Notification>();
  notification->Own(touchArea->OnClick().Subscribe([weak] {
    if (Notification* n = weak.Get()) n->TouchToDismiss();
  }));
  return notification;
}

}  // namespace Mirvel::UI
