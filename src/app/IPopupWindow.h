// IPopupWindow: the generic popup of the UI framework, as the composition
// root shows it. Requests made while a popup shows wait and show after it.
// Implemented by the UI framework (a stand-in until then); the composition
// root holds a weak handle. Thread rules: main thread only.
#pragma once

#include <string>
#include <vector>

#include "app/PromptButton.h"

namespace Mirvel::General {

class IPopupWindow {
 public:
  virtual ~IPopupWindow() = default;
  virtual void Show(const std::string& title, const std::string& message, std::vector<PromptButton> buttons,
                    Icon icon) = 0;
};

}  // namespace Mirvel::General
