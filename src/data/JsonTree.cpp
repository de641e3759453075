#include "data/JsonTree.h"

#include <exception>

#include <nlohmann/json.hpp>

namespace Mirvel::Data::JsonTree {

namespace {

// Builds the tree from the library's event stream. Parents are kept as
// pointers: a container only grows while it is the innermost one, so the
// pointers to the enclosing ones stay valid.
class Builder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  Value root;
  std::string error;

  bool null() override { return Put(Value{}); }
  bool boolean(bool v) override {
    Value x;
    x.kind = Value::Kind::Bool;
    x.boolean = v;
    return Put(std::move(x));
  }
  bool number_integer(number_integer_t v) override {
    Value x;
    x.kind = Value::Kind::Integer;
    x.integer = v;
    return Put(std::move(x));
  }
  bool number_unsigned(number_unsigned_t v) override {
    Value x;
    x.kind = Value::Kind::Unsigned;
    x.unsignedInteger = v;
    return Put(std::move(x));
  }
  bool number_float(number_float_t, const string_t& raw) override {
    Value x;
    x.kind = Value::Kind::Float;
    x.text = raw;
    return Put(std::move(x));
  }
  bool string(string_t& v) override {
    Value x;
    x.kind = Value::Kind::String;
    x.text = std::move(v);
    return Put(std::move(x));
  }
  bool binary(binary_t&) override { return Fail("binary values are not JSON text"); }
  bool start_object(std::size_t) override { return Open(Value::Kind::Object); }
  bool key(string_t& name) override {
    stack_.back()->members.push_back(Member{std::move(name), Value{}});
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return Open(Value::Kind::Array); }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    // The library's text starts with its own tag in brackets; the rest says
    // where and what ("parse error at line 3, column 7: ...").
    std::string what = ex.what();
    if (const auto close = what.find("] "); !what.empty() && what.front() == '[' && close != std::string::npos)
      what.erase(0, close + 2);
    // The text quoted after "last read" may hold the very bytes that are not
    // UTF-8; keep the message itself printable.
    for (char& c : what)
      if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    return Fail(what);
  }

 private:
  Value* Slot() {
    if (stack_.empty()) return &root;
    Value* parent = stack_.back();
    if (parent->kind == Value::Kind::Array) {
      parent->items.emplace_back();
      return &parent->items.back();
    }
    return &parent->members.back().value;
  }
  bool Put(Value v) {
    *Slot() = std::move(v);
    return true;
  }
  bool Open(Value::Kind kind) {
    if (static_cast<int>(stack_.size()) >= kMaxDepth)
      return Fail("nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    Value* slot = Slot();
    slot->kind = kind;
    stack_.push_back(slot);
    return true;
  }
  bool Fail(std::string message) {
    if (error.empty()) error = std::move(message);
    return false;
  }

  std::vector<Value*> stack_;
};

}  // namespace

ParseResult Parse(std::string_view text) {
  ParseResult result;
  // The library takes a NUL byte for the end of the text and would ignore
  // whatever follows it; JSON allows none anywhere.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    result.error = "the text contains a NUL byte at offset " + std::to_string(nul);
    return result;
  }
  try {
    Builder builder;
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                              /*strict=*/true, /*ignore_comments=*/false);
    if (!ok) {
      result.error = builder.error.empty() ? "the text is not JSON" : builder.error;
      return result;
    }
    result.value = std::move(builder.root);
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
