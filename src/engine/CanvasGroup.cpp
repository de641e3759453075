#include "engine/CanvasGroup.h"

#include <algorithm>
#include <cmath>

namespace Mirvel::Engine {

void CanvasGroup::SetAlpha(float alpha) {
  // NaN would make every later comparison false; treat it as fully transparent.
  alpha_ = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
}

}  // namespace Mirvel::Engine
