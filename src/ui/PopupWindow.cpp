/*
 * Packs the arguments of several show forms into a PromptRequest and passes it to Request, which
 * shows or queues it. The forms differ only in what they add: a callback, one button, several
 * buttons, or buttons with a picture. Counting and the visibility event sit inside the queued
 * action, so they follow the actual showing.
 */
#include "ui/PopupWindow.h"

#include <utility>

namespace Mirvel::UI {

using General::PromptButton;

void PopupWindow::Show(const std::string& promptTitle, const std::string& promptMessage,
                       std::function<void()> onClickCallback, General::Icon promptIcon, bool closeOnLostFocus) {
  PromptRequest request = PromptRequest::Of(promptTitle, promptMessage, promptIcon, closeOnLostFocus);
  request.onClickCallback = std::move(onClickCallback);
  Request(std::move(request));
}

void PopupWindow::Show(const std::string& promptTitle, const std::string& promptMessage, PromptButton promptButton,
                       General::Icon promptIcon, bool closeOnLostFocus) {
  PromptRequest request = PromptRequest::Of(promptTitle, promptMessage, promptIcon, closeOnLostFocus);
  request.button = std::move(promptButton);
  Request(std::move(request));
}

void PopupWindow::Show(const std::string& promptTitle, const std::string& promptMessage,
                       std::vector<PromptButton> promptButtons, General::Icon promptIcon, bool closeOnLostFocus) {
  PromptRequest request = PromptRequest::Of(promptTitle, promptMessage, promptIcon, closeOnLostFocus);
  request.buttons = std::move(promptButtons);
  Request(std::move(request));
}

void PopupWindow::Show(const std::string& promptTitle, const std::string& promptMessage,
                       std::vector<PromptButton> promptButtons, General::Icon promptIcon,
                       std::shared_ptr<Engine::Texture2D> promptImage) {
  // Must run before Request, or the new request could be dropped along with the old ones.
  if (!promptQueue.empty() && !currentlyActive) promptQueue.clear();
  PromptRequest request = PromptRequest::Of(promptTitle, promptMessage, promptIcon);
  request.buttons = std::move(promptButtons);
  request.picture = std::move(promptImage);
  Request(std::move(request));
}

void PopupWindow::Request(PromptRequest request) {
  // The action owns its request, because it may run long after the caller's arguments are gone.
  ShowOrQueue([this, request = std::move(request)] {
    auto self = Weak<PopupWindow>();
    ShowRequest(request);
    // Showing may destroy this window, so the members below are touched only while the weak handle
    // still resolves.
    if (!self) return;
    // Counted before the event is raised, so a listener that reads ShownCount finds this request
    // included.
    ++shownCount_;
    OnBecameVisible.Raise();
  });
}

}  // namespace Mirvel::UI
