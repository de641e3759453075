/*
 * Keeps requested popups in a first-in, first-out queue and shows one at a time. Show adds to the
 * queue, ShowNext moves the front entry into current_, and Press empties current_ and brings up
 * the next.
 */
#include "app/PopupWindowStandIn.h"

#include "app/Transcript.h"
#include "engine/World.h"

namespace Mirvel::App {

void PopupWindowStandIn::Show(const std::string& title, const std::string& message,
                              std::vector<General::PromptButton> buttons, General::Icon icon) {
  waiting_.push_back(Popup{title, message, std::move(buttons), icon});
  if (!current_) ShowNext();
}

void PopupWindowStandIn::ShowNext() {
  if (waiting_.empty()) return;
  current_ = std::move(waiting_.front());
  waiting_.pop_front();
  ++shown_;
  std::string line = "popup: " + current_->title + " - " + current_->message;
  for (const auto& b : current_->buttons) line += " [" + b.buttonText + "]";
  Transcript::Of(GetWorld()).Write(line);
}

// If B waits and the callback of A requests C, Show queues C behind B and displays B at once; the
// check after the callback then finds a popup and leaves C waiting.
bool PopupWindowStandIn::Press(std::size_t buttonIndex) {
  if (!current_ || buttonIndex >= current_->buttons.size()) return false;
  // Moved out first: the callback may show another popup.
  std::function<void()> callback = std::move(current_->buttons[buttonIndex].onClickCallback);
  current_.reset();
  if (callback) callback();
  if (!current_) ShowNext();
  return true;
}

}  // namespace Mirvel::App
