/*
 * Builds the button list for a question popup, the answering button first and Cancel second, and
 * hands it to the window; the date question takes the same path with a button whose action turns
 * the picked day into an EditorDate.
 */
#include "editor/EditorPrompts.h"

#include <chrono>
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

void AskForDate(General::IPopupWindow& window, std::function<void(const EditorDate&)> assign) {
  AskWithCancel(window, "Popup.AssignDate",
                General::PromptButton("Button.OK", [assign = std::move(assign)](std::chrono::year_month_day picked) {
                  // std::chrono's month and day convert explicitly to unsigned but not to int,
                  // hence the two casts.
                  assign(EditorDate{static_cast<int>(picked.year()),
                                    static_cast<int>(static_cast<unsigned>(picked.month())),
                                    static_cast<int>(static_cast<unsigned>(picked.day()))});
                }));
}

}  // namespace Mirvel::Editor
