// PopupWindow: the general popup, the one window every subsystem reaches
// through the composition root's CreatePopup. Its show forms queue: a
// request made while a popup shows or closes waits, and shows when the
// popup before it is clicked away (or its close ends). OnBecameVisible is
// raised right after a request has been shown, whether at once or from the
// queue, never when it is queued.
//
// The picture form (IPopupWindow's) first drops waiting requests that were
// left behind by a window that is no longer active.
//
// Owner: its node on the popup canvas; the composition root holds a weak
// IPopupWindow handle. Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "ui/IPopupWindow.h"
#include "ui/Prompt.h"

namespace Mirvel::UI {

class PopupWindow : public Prompt, public General::IPopupWindow {
 public:
  using General::IPopupWindow::Show;
  using Prompt::Show;

  void Show(const std::string& promptTitle, const std::string& promptMessage, std::function<void()> onClickCallback,
            General::Icon promptIcon, bool closeOnLostFocus) override;
  void Show(const std::string& promptTitle, const std::string& promptMessage, General::PromptButton promptButton,
            General::Icon promptIcon, bool closeOnLostFocus) override;
  void Show(const std::string& promptTitle, const std::string& promptMessage,
            std::vector<General::PromptButton> promptButtons, General::Icon promptIcon,
            bool closeOnLostFocus) override;
  void Show(const std::string& promptTitle, const std::string& promptMessage,
            std::vector<General::PromptButton> promptButtons, General::Icon promptIcon,
            std::shared_ptr<Engine::Texture2D> promptImage) override;

  Engine::Event<> OnBecameVisible;

  // Requests shown so far (at once or from the queue).
  std::size_t ShownCount() const { return shownCount_; }

 private:
  void Request(PromptRequest request);
  std::size_t shownCount_ = 0;
};

}  // namespace Mirvel::UI
