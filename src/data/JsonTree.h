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

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Mirvel::Data::JsonTree {

struct Member;

// Small and trivially copied: texts and children live in the tree's Storage
// (ParseResult::storage), which must outlive every value taken from it.
struct Value {
  enum class Kind : std::uint8_t { Null, Bool, Integer, Unsigned, Float, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint32_t count = 0;  // bytes of text, items or members
  union {
    std::int64_t integer = 0;       // Kind::Integer
    std::uint64_t unsignedInteger;  // Kind::Unsigned
    const char* chars;              // Kind::String: the decoded text; Kind::Float: the number as written
    const Value* itemData;          // Kind::Array
    const Member* memberData;       // Kind::Object, in text order
  };

  std::string_view Text() const;
  std::span<const Value> Items() const;
  std::span<const Member> Members() const;
};

// A named member of an object (a struct rather than std::pair, whose members
// must be complete where Value is still being declared).
struct Member {
  std::string_view name;
  Value value;
};

inline std::string_view Value::Text() const {
  return kind == Kind::String || kind == Kind::Float ? std::string_view(chars, count) : std::string_view();
}
inline std::span<const Value> Value::Items() const {
  return kind == Kind::Array ? std::span<const Value>(itemData, count) : std::span<const Value>();
}
inline std::span<const Member> Value::Members() const {
  return kind == Kind::Object ? std::span<const Member>(memberData, count) : std::span<const Member>();
}

// Where a tree's texts and child lists are kept: large blocks, so a tree of
// millions of values costs few allocations and little beyond its bytes.
class Storage {
 public:
  void* Allocate(std::size_t bytes, std::size_t alignment);
  const char* Copy(std::string_view text);
  // Forgets everything allocated, keeping a first block of the usual size for
  // what comes next.
  void Reset();

 private:
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::size_t firstSize_ = 0;
  std::byte* next_ = nullptr;
  std::size_t left_ = 0;
};

// Deeper nesting is refused: it means no database, and it would cost stack.
inline constexpr int kMaxDepth = 200;

struct ParseResult {
  std::optional<Value> value;
  std::string error;  // set when value is empty
  std::unique_ptr<Storage> storage;
};

ParseResult Parse(std::string_view text);

// "an object", "a string", ... for messages.
const char* KindName(Value::Kind kind);

}  // namespace Mirvel::Data::JsonTree
