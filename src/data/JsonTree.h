// JsonTree: a JSON text read into a small tree that keeps what the database
// reader needs and a general JSON library drops: the member order, every
// duplicate member, and the exact text of each number (so a float is read
// from its digits, not rounded twice through a double).
//
// Parse never throws: a malformed or truncated text, text that is not UTF-8,
// or nesting deeper than kMaxDepth gives an error message instead.
//
// Owner: the caller of Parse. Thread rules: any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Mirvel::Data::JsonTree {

struct Member;

struct Value {
  enum class Kind : std::uint8_t { Null, Bool, Integer, Unsigned, Float, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;     // Kind::Integer
  std::uint64_t unsignedInteger = 0;  // Kind::Unsigned
  std::string text;             // Kind::String: the decoded text; Kind::Float: the number as written
  std::vector<Value> items;     // Kind::Array
  std::vector<Member> members;  // Kind::Object, in text order
};

// A named member of an object (a struct rather than std::pair, whose members
// must be complete where Value is still being declared).
struct Member {
  std::string name;
  Value value;
};

// Deeper nesting is refused: it means no database, and it would cost stack.
inline constexpr int kMaxDepth = 200;

struct ParseResult {
  std::optional<Value> value;
  std::string error;  // set when value is empty
};

ParseResult Parse(std::string_view text);

// "an object", "a string", ... for messages.
const char* KindName(Value::Kind kind);

}  // namespace Mirvel::Data::JsonTree
