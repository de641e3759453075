/*
 * Turns JSON text into a tree of small values whose texts and child lists sit in shared memory
 * blocks. Parse runs the library's event parser over a Builder, which collects the children of
 * open containers on stacks and copies each finished list into a Storage. Containers close from
 * the inside out, so a child list is complete before its parent's is stored. Any event that
 * returns false ends the run, and the first message recorded becomes the result's error. On
 * success the Storage moves into the result with the root, since the values point into it.
 */
#include "data/JsonTree.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <type_traits>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace Mirvel::Data::JsonTree {

namespace {
// 1 MiB, the size of each block unless a single request needs more.
constexpr std::size_t kStorageBlock = std::size_t{1} << 20;
}

// Hands out the next aligned piece of the current block. With alignment 8 and next_ at an address
// that leaves 5 on division by 8, pad is (8 - 5) % 8 = 3; the outer modulo turns 8 into 0 when
// next_ is already aligned. Pieces are not freed one by one.
void* Storage::Allocate(std::size_t bytes, std::size_t alignment) {
  const std::size_t pad = left_ ? (alignment - reinterpret_cast<std::uintptr_t>(next_) % alignment) % alignment : 0;
  if (!next_ || bytes + pad > left_) {
    // A list larger than a block gets a block of its own.
    const std::size_t size = std::max(kStorageBlock, bytes + alignment);
    // The rest of the previous block is given up. Adding alignment to the request in size leaves
    // room for the lead skipped below, so bytes still fit after it.
    blocks_.push_back(std::make_unique<std::byte[]>(size));
    if (blocks_.size() == 1) firstSize_ = size;
    next_ = blocks_.back().get();
    left_ = size;
    const std::size_t lead = (alignment - reinterpret_cast<std::uintptr_t>(next_) % alignment) % alignment;
    next_ += lead;
    left_ -= lead;
  } else {
    next_ += pad;
    left_ -= pad;
  }
  void* out = next_;
  next_ += bytes;
  left_ -= bytes;
  return out;
}

// Invalidates every pointer handed out so far. An untouched first block needs no work; one of
// unusual size is dropped with the rest, so a single huge list does not stay in memory.
void Storage::Reset() {
  if (blocks_.empty() || (blocks_.size() == 1 && left_ == firstSize_)) return;
  if (firstSize_ != kStorageBlock) {
    blocks_.clear();
    next_ = nullptr;
    left_ = 0;
    return;
  }
  blocks_.resize(1);
  next_ = blocks_.front().get();
  left_ = firstSize_;
}

// The copy has no terminating NUL, so callers keep the length beside it. Empty text takes no
// storage but still gives a non-null pointer.
const char* Storage::Copy(std::string_view text) {
  if (text.empty()) return "";
  auto* out = static_cast<char*>(Allocate(text.size(), 1));
  std::memcpy(out, text.data(), text.size());
  return out;
}

namespace {

// Builds the tree from the library's event stream. The children of the open
// containers wait on two stacks (items, members), the innermost container's
// at the top; a closing container moves its own into the storage at once.
class Builder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit Builder(Storage& storage) : storage_(storage) {}

  Value root;
  std::string error;

  bool null() override { return Put(Value{}); }
  bool boolean(bool v) override {
    Value x;
    x.kind = Value::Kind::Bool;
    x.boolean = v;
    return Put(x);
  }
  // The library reports negative whole numbers here and the others as unsigned. Those that fit
  // neither 64-bit type arrive as floats, where the raw digits are kept.
  bool number_integer(number_integer_t v) override {
    Value x;
    x.kind = Value::Kind::Integer;
    x.integer = v;
    return Put(x);
  }
  bool number_unsigned(number_unsigned_t v) override {
    Value x;
    x.kind = Value::Kind::Unsigned;
    x.unsignedInteger = v;
    return Put(x);
  }
  bool number_float(number_float_t, const string_t& raw) override { return PutText(Value::Kind::Float, raw); }
  bool string(string_t& v) override { return PutText(Value::Kind::String, v); }
  bool binary(binary_t&) override { return Fail("binary values are not JSON text"); }
  bool start_object(std::size_t) override { return Open(Value::Kind::Object); }
  bool key(string_t& name) override {
    // Member names repeat in every record: each distinct one is kept once.
    auto it = names_.find(name);
    // The view points at the copy in storage, not at the map's key, so it stays valid after the
    // builder is gone.
    if (it == names_.end()) it = names_.emplace(name, std::string_view(storage_.Copy(name), name.size())).first;
    // The value is a placeholder until the next Put fills it. A repeated name adds another member,
    // so duplicates survive in text order.
    members_.push_back(Member{it->second, Value{}});
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(Value::Kind::Array); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    // The library's text starts with its own tag in brackets; the rest says
    // where and what ("parse error at line 3, column 7: ...").
    std::string what = ex.what();
    // Drops a leading tag such as "[json.exception.parse_error.101] "; a message without one is
    // kept whole.
    if (const auto close = what.find("] "); !what.empty() && what.front() == '[' && close != std::string::npos)
      what.erase(0, close + 2);
    // The text quoted after "last read" may hold the very bytes that are not
    // UTF-8; keep the message itself printable.
    for (char& c : what)
      if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    return Fail(what);
  }

 private:
  struct Open_ {
    Value::Kind kind;
    std::size_t first;  // where its children start on their stack
  };

  // Sends a finished value to the innermost open container, or to root when none is open. For an
  // object that is the last member key() pushed: nested members have left the stack by then.
  bool Put(const Value& v) {
    if (open_.empty())
      root = v;
    else if (open_.back().kind == Value::Kind::Array)
      items_.push_back(v);
    else
      members_.back().value = v;
    return true;
  }
  bool PutText(Value::Kind kind, const std::string& text) {
    if (text.size() > UINT32_MAX) return Fail("a text longer than 4 GiB");
    Value x;
    x.kind = kind;
    x.count = static_cast<std::uint32_t>(text.size());
    x.chars = storage_.Copy(text);
    return Put(x);
  }
  // Remembers where the container's children will start. With kMaxDepth at 200, the 200th level
  // opens and the 201st is refused.
  bool Open(Value::Kind kind) {
    if (static_cast<int>(open_.size()) >= kMaxDepth)
      return Fail("nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    open_.push_back(Open_{kind, kind == Value::Kind::Array ? items_.size() : members_.size()});
    return true;
  }
  // Moves the entries from first upwards into storage and cuts the stack back, which uncovers the
  // parent's own entries.
  template <class T>
  const T* Keep(std::vector<T>& stack, std::size_t first, std::uint32_t& count) {
    const std::size_t n = stack.size() - first;
    if (n > UINT32_MAX) return nullptr;
    count = static_cast<std::uint32_t>(n);
    if (n == 0) return nullptr;
    auto* out = static_cast<T*>(storage_.Allocate(n * sizeof(T), alignof(T)));
    std::memcpy(static_cast<void*>(out), stack.data() + first, n * sizeof(T));
    stack.resize(first);
    return out;
  }
  bool Close() {
    // Popped before Put, so the container lands in its parent and not in itself. In {"a":[1,2]}
    // the array starts at item 0, takes two items and becomes the value of "a".
    const Open_ done = open_.back();
    open_.pop_back();
    Value x;
    x.kind = done.kind;
    if (done.kind == Value::Kind::Array) {
      if (items_.size() - done.first > UINT32_MAX) return Fail("a list longer than 4294967295 entries");
      x.itemData = Keep(items_, done.first, x.count);
    } else {
      if (members_.size() - done.first > UINT32_MAX) return Fail("an object with more than 4294967295 members");
      x.memberData = Keep(members_, done.first, x.count);
    }
    return Put(x);
  }
  bool Fail(std::string message) {
    if (error.empty()) error = std::move(message);
    return false;
  }

  Storage& storage_;
  std::vector<Open_> open_;
  std::vector<Value> items_;
  std::vector<Member> members_;
  std::unordered_map<std::string, std::string_view> names_;
};

// Keep copies these types with memcpy, and Storage frees its blocks without running destructors.
static_assert(std::is_trivially_copyable_v<Value> && std::is_trivially_copyable_v<Member>);

}  // namespace

ParseResult Parse(std::string_view text) {
  ParseResult result;
  // The library takes a NUL byte for the end of the text and would ignore
  // whatever follows it; JSON allows none anywhere.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    result.error = "the text contains a NUL byte at offset " + std::to_string(nul);
    return result;
  }
  // Covers exceptions such as a failed allocation, so they too end as an error message.
  try {
    auto storage = std::make_unique<Storage>();
    Builder builder(*storage);
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                              /*strict=*/true, /*ignore_comments=*/false);
    if (!ok) {
      result.error = builder.error.empty() ? "the text is not JSON" : builder.error;
      return result;
    }
    result.value = builder.root;
    // Moving the pointer leaves the blocks where they are, so the pointers inside root stay valid.
    // On failure the storage is freed here instead.
    result.storage = std::move(storage);
  } catch (const std::exception& e) {
    result.value.reset();
    result.error = std::string("the text could not be read: ") + e.what();
  }
  return result;
}

const char* KindName(Value::Kind kind) {
  switch (kind) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return "a boolean";
    case Value::Kind::Integer:
    case Value::Kind::Unsigned: return "an integer";
    case Value::Kind::Float: return "a number";
    case Value::Kind::String: return "a string";
    case Value::Kind::Array: return "an array";
    case Value::Kind::Object: return "an object";
  }
  return "a value";
}

}  // namespace Mirvel::Data::JsonTree
