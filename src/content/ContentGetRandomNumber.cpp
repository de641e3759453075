/*
 * Cleans and orders the two bounds, draws from a generator owned by the component and raises the
 * result.
 */
#include "content/ContentGetRandomNumber.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Mirvel::Content {

namespace {

int Truncated(float v) {
  if (!std::isfinite(v)) return 0;
  const float t = std::trunc(v);
  // Casting a float outside the int range is undefined; 2147483520 is the largest float below
  // 2^31.
  return static_cast<int>(std::clamp(t, -2147483520.0f, 2147483520.0f));
}

}  // namespace

void ContentGetRandomNumber::GetRandomInt() {
  int low = Truncated(randomRange.x);
  int high = Truncated(randomRange.y);
  if (low > high) std::swap(low, high);
  // The distribution includes both ends, hence high - 1: bounds 1 and 4 give 1, 2 or 3.
  const int value = low == high ? low : std::uniform_int_distribution<int>(low, high - 1)(random_);
  onRandomInt.Raise(value);
}

void ContentGetRandomNumber::GetRandomFloat() {
  float low = std::isfinite(randomRange.x) ? randomRange.x : 0.0f;
  float high = std::isfinite(randomRange.y) ? randomRange.y : 0.0f;
  if (low > high) std::swap(low, high);
  const float value = low == high ? low
                                  : std::uniform_real_distribution<float>(
                                        low, std::nextafter(high, std::numeric_limits<float>::max()))(random_);
  onRandomFloat.Raise(std::min(value, high));
}

}  // namespace Mirvel::Content
