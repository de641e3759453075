#include "editor/EditorPrompts.h"

#include <utility>
#include <vector>

#include "ui/IPopupWindow.h"

namespace Mirvel::Editor {

void AskWithCancel(General::IPopupWindow& window, const std::string& title, General::PromptButton answer,
                   const std::string& message, General::Icon icon) {
  std::vector<General::PromptButton> buttons;
  buttons.push_back(std::move(answer));
  buttons.emplace_back("Button.Cancel", [] {});
  window.Show(title, message, std::move(buttons), icon);
}

}  // namespace Mirvel::Editor
