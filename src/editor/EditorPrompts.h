// The editor's question popups: one answering button (a plain action, a text
// or number field, a date or a list, as the button is made) beside a Cancel
// that only closes. Thread rules: main thread only.
#pragma once

#include <functional>
#include <string>

#include "editor/EditorText.h"

#include "ui/Icon.h"
#include "ui/PromptButton.h"

namespace Mirvel::General {
class IPopupWindow;
}

namespace Mirvel::Editor {

void AskWithCancel(General::IPopupWindow& window, const std::string& title, General::PromptButton answer,
                   const std::string& message = "", General::Icon icon = General::Icon::None);

// The date question of the station and scene editors ("Popup.AssignDate");
// `assign` gets the picked day.
void AskForDate(General::IPopupWindow& window, std::function<void(const EditorDate&)> assign);

}  // namespace Mirvel::Editor
