// PromptButton: how a caller describes one button of a prompt: its label (a
// localization term or plain text) and what a click does. Besides a plain
// click action, a button can bring up the prompt's text field, number field,
// date picker or dropdown and receive its value when clicked. After the
// callbacks the prompt closes; a button with none only closes it.
//
// A plain value, created by callers and copied into the prompt's request.
// Callbacks run on the main thread, inside the click. Number and date
// buttons run nothing while their field holds no whole number / no real
// date, and the prompt stays open.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Dropdown.h"
#include "ui/Icon.h"

namespace Mirvel::General {

struct PromptButton {
  PromptButton() = default;
  // Label and click action; without an action the click only closes.
  explicit PromptButton(std::string label, std::function<void()> onClickAction = {})
      : buttonText(std::move(label)), onClickCallback(std::move(onClickAction)) {}
  // Shows the text field preset with existingTextValue; the click passes its text.
  PromptButton(std::string label, std::function<void(const std::string&)> inputFieldAction,
               std::string existingTextValue, float inputFieldHeight)
      : buttonText(std::move(label)),
        inputFieldCallback(std::move(inputFieldAction)),
        existingText(std::move(existingTextValue)),
        height(inputFieldHeight) {}
  // Shows the field as a number field; the click passes its whole number.
  PromptButton(std::string label, std::function<void(int)> inputFieldAction, float inputFieldHeight)
      : buttonText(std::move(label)), intCallback(std::move(inputFieldAction)), height(inputFieldHeight) {}
  // Shows the date picker; the click passes the picked date.
  PromptButton(std::string label, std::function<void(std::chrono::year_month_day)> dateFieldAction)
      : buttonText(std::move(label)), dateCallback(std::move(dateFieldAction)) {}
  // Shows the dropdown with these options; the click passes the chosen index.
  PromptButton(std::string label, std::function<void(int)> dropdownAction,
               std::vector<Engine::DropdownOption> options)
      : buttonText(std::move(label)), dropdownCallback(std::move(dropdownAction)), optionData(std::move(options)) {}

  std::string buttonText;
  std::function<void()> onClickCallback;
  std::function<void(const std::string&)> inputFieldCallback;
  std::string existingText;
  std::function<void(std::chrono::year_month_day)> dateCallback;
  std::function<void(int)> dropdownCallback;
  std::function<void(int)> intCallback;
  std::vector<Engine::DropdownOption> optionData;
  float height = 0.0f;  // minimum height of the text or number field
};

}  // namespace Mirvel::General
