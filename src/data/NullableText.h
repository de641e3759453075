// NullableText: a text member of the tour records. The database text keeps
// a null apart from the empty text, so the member does too: it is null (read
// from an explicit null, or set with `= std::nullopt`) or a text, possibly
// empty. Wherever a text is expected it reads as its text, a null reading as
// the empty text, so code that only shows, passes or tests for emptiness
// needs no change; code for which null matters asks IsNull().
//
// Equality: two values are equal when both are null or both hold the same
// text. A null equals no plain text, not even the empty one; `empty()` is
// true for both.
//
// Owner: a value. Thread rules: none of its own.
#pragma once

#include <concepts>
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Mirvel::Data {

class NullableText {
 public:
  // A plain text argument: anything that reads as a string_view.
  template <class T>
  static constexpr bool kPlainText =
      std::convertible_to<const T&, std::string_view> && !std::same_as<std::remove_cvref_t<T>, NullableText>;

  NullableText() = default;  // the empty text, not null
  NullableText(std::string text) noexcept : text_(std::move(text)) {}
  NullableText(std::string_view text) : text_(text) {}
  NullableText(const char* text) : text_(text ? text : ""), null_(!text) {}  // a null pointer is null
  NullableText(std::nullopt_t) noexcept : null_(true) {}

  static NullableText Null() { return NullableText(std::nullopt); }

  bool IsNull() const noexcept { return null_; }
  // The text; empty when null.
  const std::string& Text() const noexcept { return text_; }
  operator const std::string&() const noexcept { return text_; }
  operator std::string_view() const noexcept { return text_; }

  bool empty() const noexcept { return text_.empty(); }
  std::size_t size() const noexcept { return text_.size(); }

  friend bool operator==(const NullableText& a, const NullableText& b) {
    return a.null_ == b.null_ && a.text_ == b.text_;
  }
  template <class T>
    requires kPlainText<T>
  friend bool operator==(const NullableText& a, const T& b) {
    return !a.null_ && std::string_view(a.text_) == std::string_view(b);
  }

  // Joining reads a null as the empty text, as every other read does.
  friend std::string operator+(const NullableText& a, const NullableText& b) { return a.text_ + b.text_; }
  template <class T>
    requires kPlainText<T>
  friend std::string operator+(const NullableText& a, const T& b) {
    std::string joined = a.text_;
    joined += std::string_view(b);
    return joined;
  }
  template <class T>
    requires kPlainText<T>
  friend std::string operator+(const T& a, const NullableText& b) {
    std::string joined(std::string_view{a});
    joined += b.text_;
    return joined;
  }

  // The text (empty when null), as in any other text output.
  friend std::ostream& operator<<(std::ostream& out, const NullableText& text);
  // Test output: null as null, a text in quotes.
  friend void PrintTo(const NullableText& text, std::ostream* out);

 private:
  std::string text_;  // empty while null
  bool null_ = false;
};

}  // namespace Mirvel::Data
