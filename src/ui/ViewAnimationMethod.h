// ViewAnimationMethod: how a view shows and hides (see AbstractViewController).
// Values are stored in scenes and configurations, so they are fixed.
#pragma once

namespace Mirvel::UI {

enum class ViewAnimationMethod { Fade = 0, Instant = 1, SlideFromBottom = 2 };

}  // namespace Mirvel::UI
