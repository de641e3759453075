#include "engine/JsonNumber.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace Mirvel::Engine {

namespace {

// Whole-number checks in the widest type, then the target's own range.
template <class T>
NumberFit FitInteger(const JsonNumber& n, T& out, WholeFloats whole) {
  constexpr auto lo = std::numeric_limits<T>::min();
  constexpr auto hi = std::numeric_limits<T>::max();
  switch (n.kind) {
    case JsonNumber::Kind::Signed:
      if constexpr (std::is_signed_v<T>) {
        if (n.signedValue < static_cast<std::int64_t>(lo) || n.signedValue > static_cast<std::int64_t>(hi))
          return NumberFit::OutOfRange;
      } else {
        if (n.signedValue < 0) return NumberFit::OutOfRange;
      }
      out = static_cast<T>(n.signedValue);
      return NumberFit::Fits;
    case JsonNumber::Kind::Unsigned:
      if (n.unsignedValue > static_cast<std::uint64_t>(hi)) return NumberFit::OutOfRange;
      out = static_cast<T>(n.unsignedValue);
      return NumberFit::Fits;
    case JsonNumber::Kind::Float: {
      const double d = n.floatValue;
      if (!std::isfinite(d)) return NumberFit::OutOfRange;
      if (d != std::trunc(d) || whole == WholeFloats::Refuse) return NumberFit::NotWhole;
      // lo and hi + 1 are powers of two, so both bounds are exact doubles.
      const double below = static_cast<double>(lo);
      const double above = 2.0 * (static_cast<double>(hi / 2 + 1));
      if (d < below || d >= above) return NumberFit::OutOfRange;
      out = static_cast<T>(d);
      return NumberFit::Fits;
    }
    case JsonNumber::Kind::None: break;
  }
  return NumberFit::NotANumber;
}

// Doubles below this magnitude round to a finite float; from it on they round
// to infinity. It lies half a step above the largest float, so the shortest
// text of that float (3.4028235e+38, a little above it) still reads back.
const double kFloatRoundingLimit = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);

template <class T>
NumberFit FitFloating(const JsonNumber& n, T& out) {
  switch (n.kind) {
    case JsonNumber::Kind::Signed: out = static_cast<T>(n.signedValue); return NumberFit::Fits;
    case JsonNumber::Kind::Unsigned: out = static_cast<T>(n.unsignedValue); return NumberFit::Fits;
    case JsonNumber::Kind::Float:
      if (!std::isfinite(n.floatValue)) return NumberFit::OutOfRange;
      if constexpr (std::is_same_v<T, float>)
        if (std::fabs(n.floatValue) >= kFloatRoundingLimit) return NumberFit::OutOfRange;
      out = static_cast<T>(n.floatValue);
      return NumberFit::Fits;
    case JsonNumber::Kind::None: break;
  }
  return NumberFit::NotANumber;
}

}  // namespace

NumberFit FitNumber(const JsonNumber& n, std::int32_t& out, WholeFloats whole) { return FitInteger(n, out, whole); }
NumberFit FitNumber(const JsonNumber& n, std::int64_t& out, WholeFloats whole) { return FitInteger(n, out, whole); }
NumberFit FitNumber(const JsonNumber& n, std::uint64_t& out, WholeFloats whole) { return FitInteger(n, out, whole); }
NumberFit FitNumber(const JsonNumber& n, float& out) { return FitFloating(n, out); }
NumberFit FitNumber(const JsonNumber& n, double& out) { return FitFloating(n, out); }

std::string NumberFitText(NumberFit fit, std::string_view typeName) {
  switch (fit) {
    case NumberFit::Fits: return {};
    case NumberFit::NotANumber: return "is not a number";
    case NumberFit::NotWhole: return "is not a whole number";
    case NumberFit::OutOfRange: return "is out of the range of " + std::string(typeName);
  }
  return {};
}

}  // namespace Mirvel::Engine
