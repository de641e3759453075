/*
 * Checks how parsed JSON numbers are fitted into C++ number types, so that a value which would
 * change is refused instead. Fit parses a text with nlohmann's parser and hands the result to
 * FitJsonNumber, whose NumberFit answer is compared with a table. The tables sit on the edges of
 * each type, where one step more no longer fits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/JsonNumber.h"

namespace Mirvel::Engine {
namespace {

using nlohmann::json;

// The floating call takes no WholeFloats, so whole is ignored for such a T. With if constexpr just
// the call that suits T is compiled; a plain if would compile both.
template <class T>
NumberFit Fit(const char* text, T& out, WholeFloats whole = WholeFloats::Refuse) {
  if constexpr (std::is_integral_v<T>)
    return FitJsonNumber(json::parse(text), out, whole);
  else
    return FitJsonNumber(json::parse(text), out);
}

// The values that were silently changed before: wrapped into 32 bits, read
// as -1 from 2^64 - 1, turned into infinity.
TEST(JsonNumber, AnIntegerOutsideThirtyTwoBitsDoesNotFitInt32) {
  struct Case {
    const char* text;
    NumberFit fit;
  };
  // 4294967297 is 2^32 + 1 and would wrap to 1. 2^64 is too large for the parser's integers, so it
  // arrives as a float and is refused as NotWhole before its range matters.
  const Case cases[] = {
      {"0", NumberFit::Fits},
      {"2147483647", NumberFit::Fits},
      {"-2147483648", NumberFit::Fits},
      {"2147483648", NumberFit::OutOfRange},
      {"-2147483649", NumberFit::OutOfRange},
      {"4294967297", NumberFit::OutOfRange},
      {"18446744073709551615", NumberFit::OutOfRange},
      {"18446744073709551616", NumberFit::NotWhole},  // a float to the parser
      {"1.5", NumberFit::NotWhole},
      {"2.0", NumberFit::NotWhole},
      {"\"7\"", NumberFit::NotANumber},
      {"null", NumberFit::NotANumber},
      {"true", NumberFit::NotANumber},
  };
  for (const Case& c : cases) {
    // No fitting case holds 99, so a write on a refused value would show.
    std::int32_t out = 99;
    EXPECT_EQ(Fit(c.text, out), c.fit) << c.text;
    if (c.fit != NumberFit::Fits) EXPECT_EQ(out, 99) << c.text << ": the target is left alone";
  }
}

TEST(JsonNumber, WholeFloatsFitOnlyWhenAccepted) {
  struct Case {
    const char* text;
    NumberFit fit;
    std::int64_t value;
  };
  // Being whole is checked apart from the range: 2147483648.0 is whole but one past the largest
  // int32, and 0.5 is in range but not whole. The value column counts for the fitting cases alone.
  const Case cases[] = {
      {"2.0", NumberFit::Fits, 2},
      {"-1e3", NumberFit::Fits, -1000},
      {"2147483647.0", NumberFit::Fits, 2147483647},
      {"2147483648.0", NumberFit::OutOfRange, 0},
      {"-2147483649.0", NumberFit::OutOfRange, 0},
      {"0.5", NumberFit::NotWhole, 0},
      {"1e300", NumberFit::OutOfRange, 0},
  };
  for (const Case& c : cases) {
    std::int32_t out = 0;
    EXPECT_EQ(Fit(c.text, out, WholeFloats::Accept), c.fit) << c.text;
    if (c.fit == NumberFit::Fits) EXPECT_EQ(out, c.value) << c.text;
  }
  std::int64_t wide = 0;
  EXPECT_EQ(Fit("9223372036854775807", wide), NumberFit::Fits);
  // 2^63 still parses as an unsigned integer, so this must be caught by comparing an unsigned
  // value with a signed limit.
  EXPECT_EQ(Fit("9223372036854775808", wide), NumberFit::OutOfRange);
  EXPECT_EQ(Fit("9.3e18", wide, WholeFloats::Accept), NumberFit::OutOfRange);
  std::uint64_t unsignedWide = 0;
  EXPECT_EQ(Fit("18446744073709551615", unsignedWide), NumberFit::Fits);
  EXPECT_EQ(unsignedWide, std::numeric_limits<std::uint64_t>::max());
  // A cast would turn -1 into 2^64 - 1.
  EXPECT_EQ(Fit("-1", unsignedWide), NumberFit::OutOfRange);
}

TEST(JsonNumber, AFloatFitsWhenItRoundsToAFiniteFloat) {
  struct Case {
    const char* text;
    NumberFit fit;
  };
  // Read as a double, 3.4028235e38 lies slightly above the largest float, so a plain comparison
  // with that float would refuse it. The edge is the midpoint to the next step, about
  // 3.402823568e38: ...356e38 rounds down to the largest float, ...357e38 rounds up to infinity.
  const Case cases[] = {
      {"0.1", NumberFit::Fits},
      {"3.4028235e38", NumberFit::Fits},  // the largest float's shortest text, a little above it
      {"-3.4028235e38", NumberFit::Fits},
      {"3.40282356e38", NumberFit::Fits},  // still rounds to the largest float
      {"3.40282357e38", NumberFit::OutOfRange},  // half a step above: rounds to infinity
      {"1e39", NumberFit::OutOfRange},
      {"-1e39", NumberFit::OutOfRange},
      {"1e-50", NumberFit::Fits},  // too small: rounds towards zero, like any decimal
      {"18446744073709551615", NumberFit::Fits},
      {"\"Infinity\"", NumberFit::NotANumber},
  };
  for (const Case& c : cases) {
    float out = 0;
    EXPECT_EQ(Fit(c.text, out), c.fit) << c.text;
    if (c.fit == NumberFit::Fits) EXPECT_TRUE(std::isfinite(out)) << c.text;
  }
  float largest = 0;
  ASSERT_EQ(Fit("3.4028235e38", largest), NumberFit::Fits);
  EXPECT_EQ(largest, std::numeric_limits<float>::max());
  double d = 0;
  EXPECT_EQ(Fit("1e300", d), NumberFit::Fits);
  EXPECT_EQ(d, 1e300);
}

TEST(JsonNumber, TheTextNamesWhatIsWrong) {
  // The type's name appears in the OutOfRange wording alone, and a fit gives an empty text.
  EXPECT_EQ(NumberFitText(NumberFit::Fits, "a 32-bit integer"), "");
  EXPECT_EQ(NumberFitText(NumberFit::OutOfRange, "a 32-bit integer"), "is out of the range of a 32-bit integer");
  EXPECT_EQ(NumberFitText(NumberFit::NotWhole, "a 32-bit integer"), "is not a whole number");
  EXPECT_EQ(NumberFitText(NumberFit::NotANumber, "a 32-bit integer"), "is not a number");
}

}  // namespace
}  // namespace Mirvel::Engine
