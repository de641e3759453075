// FormatLogText: the "{0}"-style formatter of Logger::LogFormatToUI and of
// the log panel's rows; LogArg: one argument (text, number, bool, nullptr).
// Grammar: "{index[,alignment][:format]}", no blanks; "{{" and "}}" write one
// brace. It never throws: a brace that does not open a well-formed
// placeholder, and a placeholder whose index has no argument, are copied to
// the output unchanged ("{x}" stays "{x}", "{5}" with two arguments stays
// "{5}", a lone "{" or "}" stays as it is; so does a placeholder with an
// alignment beyond 1000). Positive alignments pad on the left, negative ones
// on the right. Thread rules: none; pure functions and values.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace Mirvel::General {

class LogArg {
 public:
  LogArg(std::nullptr_t) {}
  LogArg(const char* text) : value_(std::string(text ? text : "")) {}
  LogArg(std::string text) : value_(std::move(text)) {}
  LogArg(std::string_view text) : value_(std::string(text)) {}
  // "True" / "False", as the app's log texts have always shown them.
  LogArg(bool value) : value_(std::string(value ? "True" : "False")) {}
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
  LogArg(T value) {
    if constexpr (std::is_signed_v<T>)
      value_ = static_cast<std::int64_t>(value);
    else
      value_ = static_cast<std::uint64_t>(value);
  }
  LogArg(char c) : value_(std::string(1, c)) {}
  LogArg(double value) : value_(value) {}
  LogArg(float value) : value_(static_cast<double>(value)) {}

  // The default text: integers in decimal, floating-point numbers in their
  // shortest round-trip form ("0.1", "1e+20", "nan", "inf").
  std::string Text() const;
  // The text under a format code after ":". Numbers take "D<n>" / "d<n>" (at
  // least n digits), "F<n>" / "f<n>" (n decimals) and zero patterns such as
  // "000" or "0.00" (minimum integer digits, fixed decimals). Any other
  // code, and any code on text, gives the default text.
  std::string Text(std::string_view format) const;

 private:
  std::variant<std::string, std::int64_t, std::uint64_t, double> value_;
};

std::string FormatLogText(std::string_view format, std::span<const LogArg> args);
inline std::string FormatLogText(std::string_view format, std::initializer_list<LogArg> args) {
  return FormatLogText(format, std::span<const LogArg>(args.begin(), args.size()));
}

}  // namespace Mirvel::General
