// PopupWindowStandIn: the generic popup until the UI framework builds it:
// one popup at a time, later requests wait in order; each popup shown is
// written to the transcript. Press(i) is the visitor tapping a button: its
// callback runs, then the popup closes and the next one shows.
// Owner: the main scene. Thread rules: main thread only.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/IPopupWindow.h"
#include "engine/Component.h"

namespace Mirvel::App {

class PopupWindowStandIn : public Engine::Component, public General::IPopupWindow {
 public:
  struct Popup {
    std::string title, message;
    std::vector<General::PromptButton> buttons;
    General::Icon icon = General::Icon::None;
  };

  void Show(const std::string& title, const std::string& message, std::vector<General::PromptButton> buttons,
            General::Icon icon) override;

  const std::optional<Popup>& Current() const { return current_; }
  std::size_t Waiting() const { return waiting_.size(); }
  std::size_t ShownCount() const { return shown_; }
  // False when no popup shows or there is no such button.
  bool Press(std::size_t buttonIndex);

 private:
  void ShowNext();
  std::optional<Popup> current_;
  std::deque<Popup> waiting_;
  std::size_t shown_ = 0;
};

}  // namespace Mirvel::App
