/*
 * Converts between record numbers and their zero-padded id texts. The two directions differ in
 * range: formatting takes any 64-bit number, parsing refuses what exceeds 32 bits, so a very large
 * id does not read back.
 */
#include "data/RecordIds.h"

#include <charconv>
#include <cstdlib>

namespace Mirvel::Data {

std::string FormatRecordId(std::int64_t number) {
  const bool negative = number < 0;
  // Work in unsigned so the smallest 64-bit value has a magnitude too.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
  std::string digits = std::to_string(magnitude);
  // Pads the digits before the sign is added: -12 becomes "012", then "-012".
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

std::optional<std::int32_t> ParseRecordNumber(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // from_chars takes "-" but not "+".
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // With the plus removed, from_chars would accept the minus and read "+-5" as -5.
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first non-digit without an error, so the end check is what refuses
  // "12a".
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace Mirvel::Data
