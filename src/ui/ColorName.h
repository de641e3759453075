// ColorName: the colours a theme names. Theme entries are matched by these
// names as text (see NamedColor), so the text form is part of the stored
// theme format: renaming a value breaks every theme file that uses it.
// Thread rules: none (constants and pure functions).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Mirvel::UI {

enum class ColorName : std::int32_t {
  ViewForegroundColor = 0,
  ViewBackgroundColor = 1,
  PrimaryButtonForegroundColor = 2,
  PrimaryButtonBackgroundColor = 3,
  PrimaryButtonInactiveBGColor = 4,
  SecondaryButtonForegroundColor = 5,
  SecondaryButtonBackgroundColor = 6,
  SecondaryButtonInactiveBGColor = 7,
  ToolButtonForegroundColor = 8,
  ToolButtonBackgroundColor = 9,
  NotificationInfoColor = 10,
  NotificationWarningColor = 11,
  NotificationDarkColor = 12,
  OnboardingForegroundColor = 13,
  OnboardingBackgroundColor = 14,
  DirectionIndicatorColor = 15,
  GlimoButtonForegroundColor = 16,
  GlimoButtonBackgroundColor = 17,
  InfoOverlayHighlightColorForeground = 18,
  InfoOverlayHighlightColorBackground = 19,
  SlidingToggleEnabledBackgroundColor = 20,
  SlidingToggleDisabledBackgroundColor = 21,
  SlidingToggleHandleColor = 22,
  NavigationTargetForegroundColor = 23,
  NavigationTargetBackgroundColor = 24,
  VideoPlayerProgressColor = 25,
  PopupBackgroundColor = 26,
};

inline constexpr std::size_t kColorNameCount = 27;

// Every value in enum order.
const std::array<ColorName, kColorNameCount>& AllColorNames();
// The value's name ("ViewForegroundColor"); "" for a value outside the enum.
std::string_view ToText(ColorName name);
// The value with exactly this name (case matters), or none.
std::optional<ColorName> ColorNameFromText(std::string_view text);

}  // namespace Mirvel::UI
