/*
 * Keeps a scroller's value inside its range, whichever way round the two ends are, and reports
 * only real changes.
 */
#include "engine/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace Mirvel::Engine {

void Scroller::SetValue(float value) {
  if (std::isnan(value)) return;
  const float lo = std::min(lowValue, highValue);
  const float hi = std::max(lowValue, highValue);
  value = std::clamp(value, lo, hi);
  if (value == value_) return;
  value_ = value;
  valueChanged.Raise(value_);
}

}  // namespace Mirvel::Engine
