/*
 * Reads JSON in one forward pass: p_ only moves towards end_, and the first fault sets failed_,
 * after which Peek answers 0 and later reads fail too. A caller either walks containers with
 * BeginObject, BeginArray, NextMember and NextItem, which track their state in open_, or takes a
 * value whole with Read or passes over it with Skip. Both styles meet in the same string, number
 * and literal readers, so they accept the same texts. After NextMember or NextItem returns true,
 * the value must be read, skipped or entered before the next step. Finish closes what is still
 * open and checks the end.
 */
#include "data/JsonCursor.h"

#include <array>
#include <charconv>
#include <cstring>

#include "engine/TextMetric.h"

namespace Mirvel::Data::JsonTree {

namespace {

// Bytes a string's plain run stops at: the quote, the backslash, control
// characters and the start of anything beyond ASCII.
constexpr std::array<bool, 256> kStringStops = [] {
  // Indexed by the byte as unsigned char; a plain char may be negative and would index outside the
  // table.
  std::array<bool, 256> stops{};
  for (int c = 0; c < 0x20; ++c) stops[c] = true;
  for (int c = 0x80; c < 0x100; ++c) stops[c] = true;
  stops['"'] = true;
  stops['\\'] = true;
  return stops;
}();

constexpr bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Moves the entries from `first` to the top of the scratch stack into one block of storage and
// cuts the stack back to `first`, so the enclosing container's entries below stay as they were. An
// empty list allocates nothing and gives nullptr with count 0. The bytes are copied with memcpy,
// so T must stay trivially copyable.
template <class T>
const T* KeepList(Storage& storage, std::vector<T>& stack, std::size_t first, std::uint32_t& count) {
  const std::size_t n = stack.size() - first;
  count = static_cast<std::uint32_t>(n);
  if (n == 0) return nullptr;
  auto* out = static_cast<T*>(storage.Allocate(n * sizeof(T), alignof(T)));
  std::memcpy(static_cast<void*>(out), stack.data() + first, n * sizeof(T));
  stack.resize(first);
  return out;
}

}  // namespace

// The three bytes skipped are the UTF-8 byte-order mark; it is accepted only at the very start.
Cursor::Cursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {
  if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) p_ += 3;
}

void Cursor::SkipSpace() {
  // Indented text: the runs of spaces are taken eight at a time.
  constexpr std::uint64_t kEightSpaces = 0x2020202020202020u;
  // One white-space byte of any kind is taken first, then whole words of spaces. After a newline
  // and 11 spaces, the newline goes alone, 8 spaces go as one word and the last 3 go singly.
  while (p_ != end_ && IsSpace(*p_)) {
    ++p_;
    std::uint64_t word;
    while (end_ - p_ >= 8 && (std::memcpy(&word, p_, 8), word == kEightSpaces)) p_ += 8;
  }
}

// The 0 also stands for a failed cursor. No value starts with it, so the callers that switch on
// this byte end in Fail without a check of their own.
char Cursor::Peek() {
  SkipSpace();
  return failed_ || p_ == end_ ? '\0' : *p_;
}

bool Cursor::Enter(bool object) {
  if (Peek() != (object ? '{' : '[')) return Fail();
  // Containers entered by hand count towards the same depth limit as those ReadNested and
  // SkipNested recurse into, because both start from open_.size().
  if (open_.size() >= static_cast<std::size_t>(kMaxDepth)) return Fail();
  ++p_;
  open_.push_back(Open{object, true});
  return true;
}

bool Cursor::BeginObject() { return Enter(true); }
bool Cursor::BeginArray() { return Enter(false); }

// Steps over the comma, the name and the colon, and leaves p_ in front of the value. Asking while
// an array is innermost, or with nothing open, is a fault and fails the cursor. At the closing
// brace the object is popped, so the next call concerns the container around it.
bool Cursor::NextMember(std::string_view& name) {
  if (failed_ || open_.empty() || !open_.back().object) return Fail();
  SkipSpace();
  if (p_ == end_) return Fail();
  if (*p_ == '}') {
    ++p_;
    open_.pop_back();
    return false;
  }
  if (!open_.back().first) {
    if (*p_ != ',') return Fail();
    ++p_;
    SkipSpace();
    if (p_ == end_) return Fail();
  }
  // A comma must be followed by a name, so {"a":1,} fails here at the brace.
  if (*p_ != '"') return Fail();
  ++p_;
  // An escaped name is decoded into names_ and not into a shared buffer, so names given earlier
  // stay readable.
  if (!ReadString(&names_, name)) return false;
  SkipSpace();
  if (p_ == end_ || *p_ != ':') return Fail();
  ++p_;
  open_.back().first = false;
  return true;
}

// Takes the comma but does not look at what follows it. For [1,] it returns true at the bracket,
// and the read of the item then fails, since no value starts with a closing bracket.
bool Cursor::NextItem() {
  if (failed_ || open_.empty() || open_.back().object) return Fail();
  SkipSpace();
  if (p_ == end_) return Fail();
  if (*p_ == ']') {
    ++p_;
    open_.pop_back();
    return false;
  }
  if (!open_.back().first) {
    if (*p_ != ',') return Fail();
    ++p_;
  }
  open_.back().first = false;
  return true;
}

bool Cursor::ReadUtf8Sequence() {
  // The well-formed sequences of Unicode's table 3-7: no overlong forms, no
  // surrogates, nothing beyond U+10FFFF.
  const auto* b = reinterpret_cast<const unsigned char*>(p_);
  const std::size_t left = static_cast<std::size_t>(end_ - p_);
  const unsigned lead = b[0];
  // Checks that byte i exists before it looks at its range, so a sequence cut off by the end of
  // the text gives length 0.
  auto tail = [&](std::size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return i < left && b[i] >= lo && b[i] <= hi;
  };
  std::size_t length = 0;
  // Leads C0 and C1 could only start overlong forms and match no branch. E2 82 AC passes with
  // length 3, while E0 80 80 fails because E0 needs A0 or more as its second byte.
  if (lead >= 0xC2 && lead <= 0xDF)
    length = tail(1) ? 2 : 0;
  else if (lead == 0xE0)
    length = tail(1, 0xA0) && tail(2) ? 3 : 0;
  else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
    length = tail(1) && tail(2) ? 3 : 0;
  else if (lead == 0xED)
    length = tail(1, 0x80, 0x9F) && tail(2) ? 3 : 0;
  else if (lead == 0xF0)
    length = tail(1, 0x90) && tail(2) && tail(3) ? 4 : 0;
  else if (lead >= 0xF1 && lead <= 0xF3)
    length = tail(1) && tail(2) && tail(3) ? 4 : 0;
  else if (lead == 0xF4)
    length = tail(1, 0x80, 0x8F) && tail(2) && tail(3) ? 4 : 0;
  if (length == 0) return Fail();
  p_ += length;
  return true;
}

// Checks one escape and appends its character to `decoded`; with null it only checks, which is how
// Skip uses it.
bool Cursor::ReadEscape(std::string* decoded) {
  // p_ is past the backslash.
  if (p_ == end_) return Fail();
  const char c = *p_++;
  char plain = 0;
  switch (c) {
    case '"': plain = '"'; break;
    case '\\': plain = '\\'; break;
    case '/': plain = '/'; break;
    case 'b': plain = '\b'; break;
    case 'f': plain = '\f'; break;
    case 'n': plain = '\n'; break;
    case 'r': plain = '\r'; break;
    case 't': plain = '\t'; break;
    case 'u': break;
    default: return Fail();
  }
  if (c != 'u') {
    if (decoded) decoded->push_back(plain);
    return true;
  }
  // Moves p_ only after all four digits have proved valid.
  auto hex4 = [&](std::uint32_t& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = HexValue(p_[i]);
      if (h < 0) return false;
      out = out << 4 | static_cast<std::uint32_t>(h);
    }
    p_ += 4;
    return true;
  };
  std::uint32_t cp = 0;
  if (!hex4(cp)) return Fail();
  // A low surrogate can only follow a high one, so one met first is refused.
  if (cp >= 0xDC00 && cp <= 0xDFFF) return Fail();
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    std::uint32_t low = 0;
    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return Fail();
    p_ += 2;
    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return Fail();
    // Joins the pair into one code point: D83D and DE00 give 10000 + F400 + 200 = 1F600 (hex).
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  if (decoded) *decoded += Engine::TextMetric::Encode(std::u32string(1, static_cast<char32_t>(cp)));
  return true;
}

// Runs in two stages: a scan that copies nothing, and from the first backslash on a second loop
// that builds the text in decoded_. On success p_ stands past the closing quote. With null storage
// an escaped text is checked in full but comes out empty, so callers that pass null must not use
// `out`.
bool Cursor::ReadString(Storage* storage, std::string_view& out) {
  // p_ is past the opening quote. A text without escapes is left where it is.
  const char* const start = p_;
  bool escaped = false;
  for (;;) {
    while (p_ != end_ && !kStringStops[static_cast<unsigned char>(*p_)]) ++p_;
    if (p_ == end_) return Fail();
    const unsigned char c = static_cast<unsigned char>(*p_);
    if (c == '"') break;
    if (c == '\\') {
      escaped = true;
      break;
    }
    if (c < 0x20) return Fail();
    if (!ReadUtf8Sequence()) return false;
  }
  if (!escaped) {
    out = std::string_view(start, static_cast<std::size_t>(p_ - start));
    ++p_;
    return true;
  }
  // Decoded from the first escape on.
  std::string* decoded = storage ? &decoded_ : nullptr;
  // The part before the first escape was already checked by the first loop and is taken over as it
  // stands.
  if (decoded) decoded->assign(start, static_cast<std::size_t>(p_ - start));
  for (;;) {
    const char* run = p_;
    while (p_ != end_ && !kStringStops[static_cast<unsigned char>(*p_)]) ++p_;
    if (decoded) decoded->append(run, static_cast<std::size_t>(p_ - run));
    if (p_ == end_) return Fail();
    const unsigned char c = static_cast<unsigned char>(*p_);
    if (c == '"') break;
    if (c == '\\') {
      ++p_;
      if (!ReadEscape(decoded)) return false;
      continue;
    }
    if (c < 0x20) return Fail();
    const char* sequence = p_;
    if (!ReadUtf8Sequence()) return false;
    if (decoded) decoded->append(sequence, static_cast<std::size_t>(p_ - sequence));
  }
  ++p_;
  if (!decoded) {
    out = {};
    return true;
  }
  if (decoded->size() > UINT32_MAX) return Fail();
  // decoded_ is overwritten by the next escaped string, so the result must point to a copy in
  // storage.
  out = std::string_view(storage->Copy(*decoded), decoded->size());
  return true;
}

// Chooses the kind: whole numbers without a sign become Unsigned, negative ones Integer, and those
// with a fraction or exponent, or too large for these, Float. The caller must have seen a digit or
// a minus at p_, as the first byte is read without an end check.
bool Cursor::ReadNumber(Value& out) {
  const char* const start = p_;
  const bool negative = *p_ == '-';
  if (negative) ++p_;
  if (p_ == end_ || !IsDigit(*p_)) return Fail();
  // Whole numbers are gathered as they are scanned; one that overflows is
  // kept as a float, as the library does.
  std::uint64_t magnitude = 0;
  bool overflow = false;
  std::size_t intDigits = 0;  // significant ones, for the overflow check
  // Nothing may follow a leading zero but a fraction or exponent. In 01 the number ends after the
  // 0, and the 1 then fails where a separator or the end is expected.
  if (*p_ == '0') {
    ++p_;
  } else {
    while (p_ != end_ && IsDigit(*p_)) {
      const std::uint64_t digit = static_cast<std::uint64_t>(*p_ - '0');
      // Tests before multiplying. With 1844674407370955161 gathered, a next digit 5 still fits, as
      // it gives UINT64_MAX, and a 6 sets overflow. The wrapped magnitude is not used after that.
      if (magnitude > (UINT64_MAX - digit) / 10) overflow = true;
      magnitude = magnitude * 10 + digit;
      ++intDigits;
      ++p_;
    }
  }
  bool isFloat = false;
  if (p_ != end_ && *p_ == '.') {
    isFloat = true;
    ++p_;
    if (p_ == end_ || !IsDigit(*p_)) return Fail();
    while (p_ != end_ && IsDigit(*p_)) ++p_;
  }
  std::int64_t exponent = 0;
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    isFloat = true;
    ++p_;
    bool negativeExponent = false;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) negativeExponent = *p_++ == '-';
    if (p_ == end_ || !IsDigit(*p_)) return Fail();
    while (p_ != end_ && IsDigit(*p_)) {
      // Stops growing at seven digits, so a very long exponent cannot overflow the integer; it is
      // far beyond a double's range by then.
      if (exponent < 1000000) exponent = exponent * 10 + (*p_ - '0');
      ++p_;
    }
    if (negativeExponent) exponent = -exponent;
  }
  const std::size_t length = static_cast<std::size_t>(p_ - start);
  if (!isFloat && !overflow) {
    if (!negative) {
      // The library gives every whole number without a sign as unsigned.
      out.kind = Value::Kind::Unsigned;
      out.unsignedInteger = magnitude;
      return true;
    }
    if (magnitude <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
      out.kind = Value::Kind::Integer;
      // 2^63 has no positive int64 form, so INT64_MIN is written directly and not by negation.
      out.integer = magnitude == static_cast<std::uint64_t>(INT64_MAX) + 1 ? INT64_MIN
                                                                           : -static_cast<std::int64_t>(magnitude);
      return true;
    }
  }
  // A float (or a whole number too large for 64 bits) is kept as written; one
  // beyond any double is refused, as the library refuses it. Only a number
  // whose first digit stands at 10^308 or above can be.
  if (static_cast<std::int64_t>(intDigits) + exponent >= 308) {
    double value = 0;
    const auto [end, ec] = std::from_chars(start, p_, value);
    if (ec == std::errc::result_out_of_range || end != p_) return Fail();
  }
  out.kind = Value::Kind::Float;
  out.count = static_cast<std::uint32_t>(length);
  out.chars = start;
  return true;
}

// Does not look at the byte after the word: truex passes here and fails at the next check for a
// separator or the end.
bool Cursor::ReadLiteral(std::string_view word) {
  if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
    return Fail();
  p_ += word.size();
  return true;
}

bool Cursor::Read(Storage& storage, Value& out) {
  return ReadNested(storage, out, static_cast<int>(open_.size()));
}

bool Cursor::ReadNested(Storage& storage, Value& out, int depth) {
  // The reset matters: null sets no kind and false sets no boolean below, so both rest on the
  // defaults.
  out = Value{};
  switch (Peek()) {
    case '{': {
      if (depth >= kMaxDepth) return Fail();
      ++p_;
      // Nested objects share members_, and `first` marks where this one's entries begin. A fault
      // returns without trimming the stack, but no later Read gets far enough to use the
      // leftovers.
      const std::size_t first = members_.size();
      SkipSpace();
      if (p_ != end_ && *p_ == '}') {
        ++p_;
      } else {
        for (;;) {
          SkipSpace();
          if (p_ == end_ || *p_ != '"') return Fail();
          ++p_;
          std::string_view name;
          if (!ReadString(&names_, name)) return false;
          SkipSpace();
          if (p_ == end_ || *p_ != ':') return Fail();
          ++p_;
          Value v;
          if (!ReadNested(storage, v, depth + 1)) return false;
          // Pushed only after the nested read has taken its own entries off, which keeps siblings
          // adjacent. For {"a":{"b":1},"c":2}, b is pushed and moved out, then a and c lie side by
          // side.
          members_.push_back(Member{name, v});
          SkipSpace();
          if (p_ == end_) return Fail();
          if (*p_ == ',') {
            ++p_;
            continue;
          }
          if (*p_ != '}') return Fail();
          ++p_;
          break;
        }
      }
      out.kind = Value::Kind::Object;
      // The count field holds 32 bits, so a longer list is refused before KeepList narrows its
      // size.
      if (members_.size() - first > UINT32_MAX) return Fail();
      out.memberData = KeepList(storage, members_, first, out.count);
      return true;
    }
    case '[': {
      if (depth >= kMaxDepth) return Fail();
      ++p_;
      const std::size_t first = items_.size();
      SkipSpace();
      if (p_ != end_ && *p_ == ']') {
        ++p_;
      } else {
        for (;;) {
          Value v;
          if (!ReadNested(storage, v, depth + 1)) return false;
          items_.push_back(v);
          SkipSpace();
          if (p_ == end_) return Fail();
          if (*p_ == ',') {
            ++p_;
            continue;
          }
          if (*p_ != ']') return Fail();
          ++p_;
          break;
        }
      }
      out.kind = Value::Kind::Array;
      if (items_.size() - first > UINT32_MAX) return Fail();
      out.itemData = KeepList(storage, items_, first, out.count);
      return true;
    }
    case '"': {
      ++p_;
      std::string_view text;
      if (!ReadString(&storage, text)) return false;
      if (text.size() > UINT32_MAX) return Fail();
      out.kind = Value::Kind::String;
      out.count = static_cast<std::uint32_t>(text.size());
      // Gives an empty text a pointer that is never null.
      out.chars = text.empty() ? "" : text.data();
      return true;
    }
    case 't':
      out.kind = Value::Kind::Bool;
      out.boolean = true;
      return ReadLiteral("true");
    case 'f':
      out.kind = Value::Kind::Bool;
      return ReadLiteral("false");
    case 'n': return ReadLiteral("null");
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': return ReadNumber(out);
    default: return Fail();
  }
}

bool Cursor::Skip() { return SkipNested(static_cast<int>(open_.size())); }

// Follows the same grammar and depth limit as ReadNested without keeping anything. A change to the
// grammar must be made in both, or Accepts and Read would disagree.
bool Cursor::SkipNested(int depth) {
  switch (Peek()) {
    case '{':
    case '[': {
      const bool object = *p_ == '{';
      if (depth >= kMaxDepth) return Fail();
      ++p_;
      const char close = object ? '}' : ']';
      SkipSpace();
      if (p_ != end_ && *p_ == close) {
        ++p_;
        return true;
      }
      for (;;) {
        if (object) {
          SkipSpace();
          if (p_ == end_ || *p_ != '"') return Fail();
          ++p_;
          std::string_view name;
          if (!ReadString(nullptr, name)) return false;
          SkipSpace();
          if (p_ == end_ || *p_ != ':') return Fail();
          ++p_;
        }
        if (!SkipNested(depth + 1)) return false;
        SkipSpace();
        if (p_ == end_) return Fail();
        if (*p_ == ',') {
          ++p_;
          continue;
        }
        if (*p_ != close) return Fail();
        ++p_;
        return true;
      }
    }
    case '"': {
      ++p_;
      std::string_view text;
      return ReadString(nullptr, text);
    }
    // Objects, arrays and strings were handled above, so ReadNested meets only numbers, literals
    // or a fault here, and the local storage stays unfilled.
    default: {
      Value scalar;
      Storage unused;
      return ReadNested(unused, scalar, depth);
    }
  }
}

// Works from the innermost container outwards; NextMember and NextItem pop each one at its end. A
// fault ends their loops too, so failed_ is checked again afterwards.
bool Cursor::Finish() {
  while (!failed_ && !open_.empty()) {
    if (open_.back().object) {
      std::string_view name;
      while (NextMember(name))
        if (!Skip()) return false;
    } else {
      while (NextItem())
        if (!Skip()) return false;
    }
  }
  if (failed_) return false;
  SkipSpace();
  return p_ == end_ || Fail();
}

// Skip takes exactly one value and Finish refuses anything after it, so "1 2" fails, as does a
// blank text.
bool Cursor::Accepts(std::string_view text) {
  Cursor cursor(text);
  return cursor.Skip() && cursor.Finish();
}

}  // namespace Mirvel::Data::JsonTree
