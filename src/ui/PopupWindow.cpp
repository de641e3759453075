#include "ui/PopupWindow.h"

#include <utility>

namespace Mirvel::UI {

using General::PromptButton;

void PopupWindow::Show(const std::string& promptTitle, const std::string& promptMessage,
                       std::function<void()> onClickCallback, General::Icon promptIcon, bool closeOnLostFocus) {
  PromptRequest request;
  request.title = promptTitle;
  request.message = promptMessage;
  request.onClickCallback = std::move(onClickCallback);
  request.icon = promptIcon;
  request.closeOnLostFocus = closeOnLostFocus;
  Request(std::move(request));
}

void PopupWindow::Show(const std::string& promptTitle, const std::string& promptMessage, PromptButton promptButton,
                       General::Icon promptIcon, bool closeOnLostFocus) {
  PromptRequest request;
  request.title = promptTitle;
  request.message = promptMessage;
  request.button = std::move(promptButton);
  request.icon = promptIcon;
  request.closeOnLostFocus = closeOnLostFocus;
  Request(std::move(request));
}

void PopupWindow::Show(const std::string& promptTitle, const std::string& promptMessage,
                       std::vector<PromptButton> promptButtons, General::Icon promptIcon, bool closeOnLostFocus) {
  PromptRequest request;
  request.title = promptTitle;
  request.message = promptMessage;
  request.buttons = std::move(promptButtons);
  request.icon = promptIcon;
  request.closeOnLostFocus = closeOnLostFocus;
  Request(std::move(request));
}

void PopupWindow::Show(const std::string& promptTitle, const std::string& promptMessage,
                       std::vector<PromptButton> promptButtons, General::Icon promptIcon,
                       std::shared_ptr<Engine::Texture2D> promptImage) {
  if (!promptQueue.empty() && !currentlyActive) promptQueue.clear();
  PromptRequest request;
  request.title = promptTitle;
  request.message = promptMessage;
  request.buttons = std::move(promptButtons);
  request.icon = promptIcon;
  request.picture = std::move(promptImage);
  Request(std::move(request));
}

void PopupWindow::Request(PromptRequest request) {
  ShowOrQueue([this, request = std::move(request)] {
    auto self = Weak<PopupWindow>();
    ShowRequest(request);
    if (!self) return;
    ++shownCount_;
    OnBecameVisible.Raise();
  });
}

}  // namespace Mirvel::UI
