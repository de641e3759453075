/*
 * Converts colour names between enum and text through one table in which a name's position is its
 * enum value, so the table and the enum must change together.
 */
#include "ui/ColorName.h"

namespace Mirvel::UI {

namespace {
// Order matters: entry 3 must name value 3. A surplus entry fails to compile, but a missing one
// leaves an empty string at the end.
constexpr std::array<std::string_view, kColorNameCount> kNames = {
    "ViewForegroundColor",
    "ViewBackgroundColor",
    "PrimaryButtonForegroundColor",
    "PrimaryButtonBackgroundColor",
    "PrimaryButtonInactiveBGColor",
    "SecondaryButtonForegroundColor",
    "SecondaryButtonBackgroundColor",
    "SecondaryButtonInactiveBGColor",
    "ToolButtonForegroundColor",
    "ToolButtonBackgroundColor",
    "NotificationInfoColor",
    "NotificationWarningColor",
    "NotificationDarkColor",
    "OnboardingForegroundColor",
    "OnboardingBackgroundColor",
    "DirectionIndicatorColor",
    "GlimoButtonForegroundColor",
    "GlimoButtonBackgroundColor",
    "InfoOverlayHighlightColorForeground",
    "InfoOverlayHighlightColorBackground",
    "SlidingToggleEnabledBackgroundColor",
    "SlidingToggleDisabledBackgroundColor",
    "SlidingToggleHandleColor",
    "NavigationTargetForegroundColor",
    "NavigationTargetBackgroundColor",
    "VideoPlayerProgressColor",
    "PopupBackgroundColor",
};
}  // namespace

const std::array<ColorName, kColorNameCount>& AllColorNames() {
  static const auto all = [] {
    std::array<ColorName, kColorNameCount> a{};
    // The cast relies on the enum running from 0 to 26 without gaps.
    for (std::size_t i = 0; i < kColorNameCount; ++i) a[i] = static_cast<ColorName>(i);
    return a;
  }();
  return all;
}

std::string_view ToText(ColorName name) {
  // A negative value becomes a huge index here, so the single upper-bound check rejects it too.
  const auto i = static_cast<std::size_t>(name);
  return i < kColorNameCount ? kNames[i] : std::string_view{};
}

std::optional<ColorName> ColorNameFromText(std::string_view text) {
  for (std::size_t i = 0; i < kColorNameCount; ++i)
    if (kNames[i] == text) return static_cast<ColorName>(i);
  return std::nullopt;
}

}  // namespace Mirvel::UI
