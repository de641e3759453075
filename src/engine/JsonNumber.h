// JsonNumber: a number of a parsed JSON value (nlohmann's json or
// ordered_json), put into the C++ type a reader fills only when the value
// fits that type. Nothing is wrapped, clamped or turned into infinity: a
// value out of the type's range, a fraction for an integer or a non-number is
// refused, and the reader reports it with the member's name.
//
// Rules: integers must be JSON integers (a whole number written as 4.0 fits
// only with WholeFloats::Accept); floats take any finite JSON number whose
// magnitude fits the type (a value too small for it rounds towards zero, as
// any decimal text does); 64-bit integers convert to floats with rounding.
//
// Example: std::int32_t v; if (FitJsonNumber(j, v) != NumberFit::Fits) ...
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Mirvel::Engine {

enum class NumberFit {
  Fits,
  NotANumber,  // a text, a list, ... or nothing
  NotWhole,    // a fraction (or a float form) where a whole number belongs
  OutOfRange,  // a number the type cannot hold
};

enum class WholeFloats { Refuse, Accept };

// The number as the parser kept it.
struct JsonNumber {
  enum class Kind { None, Signed, Unsigned, Float };
  Kind kind = Kind::None;
  std::int64_t signedValue = 0;
  std::uint64_t unsignedValue = 0;
  double floatValue = 0;

  template <class J>
  static JsonNumber Of(const J& j) {
    JsonNumber n;
    if (j.is_number_unsigned()) {
      n.kind = Kind::Unsigned;
      n.unsignedValue = j.template get<std::uint64_t>();
    } else if (j.is_number_integer()) {
      n.kind = Kind::Signed;
      n.signedValue = j.template get<std::int64_t>();
    } else if (j.is_number_float()) {
      n.kind = Kind::Float;
      n.floatValue = j.template get<double>();
    }
    return n;
  }
};

NumberFit FitNumber(const JsonNumber& n, std::int32_t& out, WholeFloats whole = WholeFloats::Refuse);
NumberFit FitNumber(const JsonNumber& n, std::int64_t& out, WholeFloats whole = WholeFloats::Refuse);
NumberFit FitNumber(const JsonNumber& n, std::uint64_t& out, WholeFloats whole = WholeFloats::Refuse);
NumberFit FitNumber(const JsonNumber& n, float& out);
NumberFit FitNumber(const JsonNumber& n, double& out);

template <class J, class T>
NumberFit FitJsonNumber(const J& j, T& out) {
  return FitNumber(JsonNumber::Of(j), out);
}
template <class J, class T>
NumberFit FitJsonNumber(const J& j, T& out, WholeFloats whole) {
  return FitNumber(JsonNumber::Of(j), out, whole);
}

// What was wrong, for a message after the member's name: "is out of the range
// of a 32-bit integer", "is not a number", ... Empty for Fits.
std::string NumberFitText(NumberFit fit, std::string_view typeName);

}  // namespace Mirvel::Engine
