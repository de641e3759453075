// PromptButton and Icon: the button model and the icons of popups,
// notifications and toasts, as the composition root passes them to the UI
// framework. Plain values; the click callback runs on the main thread, then
// the popup closes. A button without a callback only closes the popup.
#pragma once

#include <functional>
#include <string>

namespace Mirvel::General {

enum class Icon : int {
  Checkmark = 0, Mirvel = 1, Moon = 2, Camera = 3, Question = 4, Videocamera = 5, ArStation = 6,
  NoARStation = 7, Headphones = 8, NoInternet = 9, Warning = 10, CameraViewfinder = 11, NoLocation = 12,
  GoBack = 13, WalkingFeet = 14, Trashcan = 15, None = 16,
};

struct PromptButton {
  PromptButton() = default;
  explicit PromptButton(std::string text, std::function<void()> onClick = {})
      : buttonText(std::move(text)), onClickCallback(std::move(onClick)) {}
  std::string buttonText;  // a localization term or plain text
  std::function<void()> onClickCallback;
};

}  // namespace Mirvel::General
