// IPopupWindow: the general popup as the composition root shows it
// (CreatePopup). Requests made while a popup shows, or while it is closing,
// wait and show after it in arrival order. Implemented by PopupWindow; the
// composition root holds a weak handle. Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/Icon.h"
#include "ui/PromptButton.h"

namespace Mirvel::Engine {
class Texture2D;
}

namespace Mirvel::General {

class IPopupWindow {
 public:
  virtual ~IPopupWindow() = default;
  // Title and message are terms or plain texts; picture may be none.
  virtual void Show(const std::string& title, const std::string& message, std::vector<PromptButton> buttons,
                    Icon icon, std::shared_ptr<Engine::Texture2D> picture) = 0;
  void Show(const std::string& title, const std::string& message, std::vector<PromptButton> buttons, Icon icon) {
    Show(title, message, std::move(buttons), icon, nullptr);
  }
};

}  // namespace Mirvel::General
