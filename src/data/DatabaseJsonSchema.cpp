/*
 * Maps the database's records to and from JSON through one table per record type, whose entries
 * pair a member's name with the functions that write and read it. Writing walks the tables from
 * the root down. Reading takes two routes with the same rules: from a finished value tree, or
 * straight from the text, where lists of records are taken one record at a time and other members
 * go through a small tree and the same table entry. A ReadContext follows the current path, and
 * the first value that does not fit ends the read with a message naming its place.
 */
#include "data/DatabaseJsonSchema.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>

#include "data/DatabaseJson.h"
#include "data/EulerAngles.h"
#include "data/JsonCursor.h"

namespace Mirvel::Data::internal {

using JsonTree::Value;
using Kind = JsonTree::Value::Kind;

// ---- ReadContext ------------------------------------------------------------

std::string ReadContext::PathText() const {
  // The steps "stations", index 1 and "active" give "stations[1].active": an index attaches
  // directly, a name gets a dot unless it comes first. With no steps the answer is "the top
  // level".
  std::string text;
  for (const Step& step : path_) {
    if (step.isIndex) {
      text += "[" + std::to_string(step.index) + "]";
      continue;
    }
    // A name that starts like an index is joined as one, as it always was.
    if (!text.empty() && (step.member.empty() || step.member.front() != '[')) text.push_back('.');
    text += step.member;
  }
  return text.empty() ? "the top level" : text;
}

bool ReadContext::FailWith(std::string_view problem) {
  // Keeps the first problem and makes its text at once, while the path still points at the value.
  // The answer is false in any case, so a reader can fail and leave in one return statement.
  if (error_.empty()) error_ = PathText() + ": " + std::string(problem);
  return false;
}

bool ReadContext::Fail(std::string_view expected, const Value& found) {
  return FailWith("expected " + std::string(expected) + ", found " + JsonTree::KindName(found.kind));
}

namespace {

// What an explicit null does to a member that holds a record: Keep makes it
// null (the member may be null); Reset gives it a new default record (the
// member is never null, so nothing downstream has to check).
enum class Nulls { Reset, Keep };

// Passed by reference through one whole write, so that the vector overload can see which vectors
// enclose the one it is writing.
struct WriteContext {
  JsonTextWriter& w;
  // The 3-vectors being written on the current path, innermost last.
  std::vector<glm::vec3> vectors;
};

struct StreamReader;

// A member's read from a tree value, and for the lists of records also
// straight from the text, one record at a time (null otherwise).
template <class R>
struct Field {
  // The name as declared, which need not be the spelling in the file: WriteName lowers a leading
  // capital and FindField ignores ASCII case.
  std::string_view name;
  void (*write)(WriteContext&, const R&);
  bool (*read)(ReadContext&, const Value&, R&);
  bool (*stream)(ReadContext&, StreamReader&, R&);
};

// Declared without a general body: a record type that has no table of its own fails to build
// instead of being written as an empty object.
template <class R>
std::span<const Field<R>> FieldsOf();

// Every text: a NullableText, or an optional text where the member is null by
// default. Both follow one rule: a string, or null, never one for the other.
template <class T>
concept TextMember = std::is_same_v<T, NullableText> || std::is_same_v<T, std::optional<std::string>>;

// Records held by value. The list keeps the by-value overloads from matching unrelated types, so a
// new record of this sort has to be named here.
template <class R>
concept ValueRecord = std::is_same_v<R, AnchorPose> || std::is_same_v<R, LocalizedAssets> ||
                      std::is_same_v<R, CameraAdjustment> || std::is_same_v<R, CameraAdjustmentProperty>;

// ---- declarations, so the member tables below see every overload ------------

void WriteValue(WriteContext& c, bool v);
void WriteValue(WriteContext& c, std::int32_t v);
void WriteValue(WriteContext& c, float v);
void WriteValue(WriteContext& c, double v);
void WriteValue(WriteContext& c, const NullableText& v);
void WriteValue(WriteContext& c, const std::optional<std::string>& v);
template <class E>
  requires std::is_enum_v<E>
void WriteValue(WriteContext& c, E v);
template <class E>
  requires std::is_enum_v<E>
void WriteValue(WriteContext& c, const std::vector<E>& v);
void WriteValue(WriteContext& c, const glm::vec3& v);
void WriteValue(WriteContext& c, const glm::quat& v);
void WriteValue(WriteContext& c, const OrderedTextMap& v);
void WriteValue(WriteContext& c, const SceneObjectCollection& v);
void WriteValue(WriteContext& c, const std::optional<std::vector<CameraAdjustmentProperty>>& v);
template <class R>
void WriteRecord(WriteContext& c, const R& r);
template <ValueRecord R>
void WriteValue(WriteContext& c, const R& v);
template <class R>
void WriteValue(WriteContext& c, const std::shared_ptr<R>& v);
template <class R>
void WriteValue(WriteContext& c, const std::vector<std::shared_ptr<R>>& v);

// The member's type picks the overload. As out is a non-const reference nothing converts, so a
// member of a type that has no overload is a compile error, not a silent narrowing.
bool ReadValue(ReadContext& c, const Value& v, bool& out, Nulls);
bool ReadValue(ReadContext& c, const Value& v, std::int32_t& out, Nulls);
bool ReadValue(ReadContext& c, const Value& v, float& out, Nulls);
bool ReadValue(ReadContext& c, const Value& v, double& out, Nulls);
template <TextMember T>
bool ReadValue(ReadContext& c, const Value& v, T& out, Nulls);
template <class E>
  requires std::is_enum_v<E>
bool ReadValue(ReadContext& c, const Value& v, E& out, Nulls);
template <class E>
  requires std::is_enum_v<E>
bool ReadValue(ReadContext& c, const Value& v, std::vector<E>& out, Nulls);
bool ReadValue(ReadContext& c, const Value& v, glm::vec3& out, Nulls);
bool ReadValue(ReadContext& c, const Value& v, glm::quat& out, Nulls);
bool ReadValue(ReadContext& c, const Value& v, OrderedTextMap& out, Nulls);
bool ReadValue(ReadContext& c, const Value& v, SceneObjectCollection& out, Nulls);
bool ReadValue(ReadContext& c, const Value& v, std::optional<std::vector<CameraAdjustmentProperty>>& out, Nulls);
template <class R>
bool ReadRecord(ReadContext& c, const Value& v, R& r);
template <ValueRecord R>
bool ReadValue(ReadContext& c, const Value& v, R& out, Nulls);
template <class R>
bool ReadValue(ReadContext& c, const Value& v, std::shared_ptr<R>& out, Nulls nulls);
template <class R>
bool ReadValue(ReadContext& c, const Value& v, std::vector<std::shared_ptr<R>>& out, Nulls);

template <class R>
bool StreamRecord(ReadContext& c, StreamReader& s, R& r);
// The lists whose records are copies of the root's, replaced by them when the
// database is linked (DataRoot::LinkByIds): once read, only the id is kept.
template <auto M>
struct NestedCopies {
  static constexpr bool kAre = false;
};
template <>
struct NestedCopies<&TourRecord::stations> {
  static constexpr bool kAre = true;
  static std::shared_ptr<StationRecord> IdOnly(StationRecord& copy) {
    // A fresh record with the id moved into it; the rest of the copy goes away with the record
    // just read. LinkByIds looks at nothing but this id, so the linked result is the same as with
    // full copies.
    auto kept = std::make_shared<StationRecord>();
    kept->stationID = std::move(copy.stationID);
    return kept;
  }
};
template <>
struct NestedCopies<&StationRecord::scenes> {
  static constexpr bool kAre = true;
  static std::shared_ptr<SceneRecord> IdOnly(SceneRecord& copy) {
    auto kept = std::make_shared<SceneRecord>();
    kept->sceneID = std::move(copy.sceneID);
    return kept;
  }
};

template <class R, class Copies>
bool StreamValue(ReadContext& c, StreamReader& s, std::vector<std::shared_ptr<R>>& out, Copies);
template <class Copies>
bool StreamValue(ReadContext& c, StreamReader& s, SceneObjectCollection& out, Copies);
// Tells F which member types get a stream function. The lists of records do; everything else is
// read from a tree of its value.
template <class T>
inline constexpr bool kStreamed = false;
template <class R>
inline constexpr bool kStreamed<std::vector<std::shared_ptr<R>>> = true;
template <>
inline constexpr bool kStreamed<SceneObjectCollection> = true;

// One table entry: the member's name (as declared; written in camel case)
// and its read and write through the overloads above.
template <class T>
struct MemberOf;
// Takes the record type out of a member pointer's type, so a table line names the member once and
// F finds its owner from it.
template <class R, class T>
struct MemberOf<T R::*> {
  using Owner = R;
};

// The member pointer is a template argument, not a function argument, so the lambdas below capture
// nothing and can turn into the plain function pointers that Field holds. N is handed to the tree
// reading alone, where it matters for a record held by pointer.
template <auto M, Nulls N = Nulls::Reset>
constexpr Field<typename MemberOf<decltype(M)>::Owner> F(std::string_view name) {
  using R = typename MemberOf<decltype(M)>::Owner;
  using T = std::remove_cvref_t<decltype(std::declval<R&>().*M)>;
  constexpr auto write = [](WriteContext& c, const R& r) { WriteValue(c, r.*M); };
  constexpr auto read = [](ReadContext& c, const Value& v, R& r) { return ReadValue(c, v, r.*M, N); };
  if constexpr (kStreamed<T>)
    return Field<R>{name, write, read, [](ReadContext& c, StreamReader& s, R& r) {
                      return StreamValue(c, s, r.*M, NestedCopies<M>{});
                    }};
  else
    return Field<R>{name, write, read, nullptr};
}

// These have to stand before the first use of FieldsOf for the type. A new record type needs a
// declaration here, a table below and, to be listed by name, a case in RecordMemberNames.
template <>
std::span<const Field<DataRoot>> FieldsOf<DataRoot>();
template <>
std::span<const Field<TourRecord>> FieldsOf<TourRecord>();
template <>
std::span<const Field<StationRecord>> FieldsOf<StationRecord>();
template <>
std::span<const Field<SceneRecord>> FieldsOf<SceneRecord>();
template <>
std::span<const Field<SceneObjectRecord>> FieldsOf<SceneObjectRecord>();
template <>
std::span<const Field<CloudAnchorRecord>> FieldsOf<CloudAnchorRecord>();
template <>
std::span<const Field<PoseRecord>> FieldsOf<PoseRecord>();
template <>
std::span<const Field<AnchorPose>> FieldsOf<AnchorPose>();
template <>
std::span<const Field<LocalizedAssets>> FieldsOf<LocalizedAssets>();
template <>
std::span<const Field<CameraAdjustment>> FieldsOf<CameraAdjustment>();
template <>
std::span<const Field<CameraAdjustmentProperty>> FieldsOf<CameraAdjustmentProperty>();

// ---- helpers ------------------------------------------------------------------

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  // Folds A to Z and compares other bytes as they are: "SceneID" equals "sceneid", but the two
  // cases of an accented letter stay different.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

void WriteName(WriteContext& c, std::string_view name) {
  // ToCamelCase changes nothing unless a capital leads, so other names skip its copy. Of the names
  // in the tables just the scene's "Version" takes this branch and is written "version".
  if (!name.empty() && name.front() >= 'A' && name.front() <= 'Z')
    c.w.Name(DatabaseJson::ToCamelCase(name));
  else
    c.w.Name(name);
}

// Members usually come in table order, so the entry after the last match is
// tried first.
template <class R>
const Field<R>* FindField(std::span<const Field<R>> fields, std::string_view name, std::size_t& cursor) {
  // A record in table order finds each member here without a search, as reading starts each record
  // with the cursor at 0.
  if (cursor < fields.size() && (fields[cursor].name == name || EqualsIgnoreAsciiCase(fields[cursor].name, name)))
    return &fields[cursor++];
  // Searches the whole table, so members may come in any order, and goes on after the match. A
  // name that is not found leaves the cursor alone: after "version", an unknown "foo" does not
  // cost "angleOffset" its quick match.
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (EqualsIgnoreAsciiCase(fields[i].name, name)) {
      cursor = i + 1;
      return &fields[i];
    }
  return nullptr;
}

// Decimal exponent of the first significant digit of a JSON number text
// ("0.001" -> -3, "12e5" -> 6); tells an underflow from an overflow.
std::int64_t LeadingExponent(std::string_view raw) {
  std::size_t i = raw.empty() || raw.front() != '-' ? 0 : 1;
  std::int64_t position = 0;  // exponent of the digit at i
  std::size_t intDigits = 0;
  for (std::size_t k = i; k < raw.size() && raw[k] >= '0' && raw[k] <= '9'; ++k) ++intDigits;
  // The first of n integer digits has exponent n - 1: 1 for "12e5", 0 for "0.001". Each zero
  // passed below lowers it by one, so "0.001" goes from 0 through -1 and -2 to -3 at the digit 1.
  position = static_cast<std::int64_t>(intDigits) - 1;
  std::int64_t lead = std::numeric_limits<std::int64_t>::min();
  for (std::size_t k = i; k < raw.size() && raw[k] != 'e' && raw[k] != 'E'; ++k) {
    if (raw[k] == '.') continue;
    if (raw[k] != '0') {
      lead = position;
      break;
    }
    --position;
  }
  const std::size_t e = raw.find_first_of("eE");
  std::int64_t exponent = 0;
  if (e != std::string_view::npos) {
    std::size_t start = e + 1;
    // from_chars takes a minus sign but no plus sign.
    if (start < raw.size() && raw[start] == '+') ++start;
    const auto [p, ec] = std::from_chars(raw.data() + start, raw.data() + raw.size(), exponent);
    // An exponent too long for 64 bits keeps its direction through a 32-bit bound, which leaves
    // room for the addition at the end. The sign of the sum is what the caller needs.
    if (ec == std::errc::result_out_of_range)
      exponent = raw[start] == '-' ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
  }
  return lead + exponent;
}

template <class T>
bool ReadNumber(ReadContext& c, const Value& v, T& out, std::string_view what) {
  switch (v.kind) {
    // Whole numbers are converted and may be rounded: 16777217 becomes 16777216 as a float.
    case Kind::Integer: out = static_cast<T>(v.integer); return true;
    case Kind::Unsigned: out = static_cast<T>(v.unsignedInteger); return true;
    case Kind::Float: {
      const std::string_view raw = v.Text();
      // Parsed directly as T, not as a double first, so the range is that of the member: "1e39" is
      // refused for a float and fits a double.
      T value{};
      const auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
      if (ec == std::errc() && end == raw.data() + raw.size()) {
        out = value;
        return true;
      }
      // from_chars gives the same error for too large and too small. "1e-50" into a float has the
      // leading exponent -50 and becomes 0; "1e39" has 39 and falls through to the failure.
      if (ec == std::errc::result_out_of_range && LeadingExponent(raw) < 0) {
        // Too small for the type: rounds to zero, keeping the sign.
        out = raw.front() == '-' ? -T(0) : T(0);
        return true;
      }
      return c.FailWith("the number " + std::string(raw) + " does not fit " + std::string(what));
    }
    case Kind::String:
      // The writer's form of the values JSON has no number for.
      if (v.Text() == "NaN") {
        out = std::numeric_limits<T>::quiet_NaN();
        return true;
      }
      if (v.Text() == "Infinity" || v.Text() == "-Infinity") {
        out = v.Text().front() == '-' ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
        return true;
      }
      // The three spellings have to match exactly; any other string is refused even if it holds
      // digits, such as "1.5".
      return c.Fail("a number", v);
    default: return c.Fail("a number", v);
  }
}

bool ReadInt32(ReadContext& c, const Value& v, std::int32_t& out) {
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  switch (v.kind) {
    case Kind::Integer:
      if (v.integer < lo || v.integer > hi) return c.FailWith("the number does not fit a 32-bit integer");
      out = static_cast<std::int32_t>(v.integer);
      return true;
    case Kind::Unsigned:
      if (v.unsignedInteger > static_cast<std::uint64_t>(hi)) return c.FailWith("the number does not fit a 32-bit integer");
      out = static_cast<std::int32_t>(v.unsignedInteger);
      return true;
    case Kind::Float: {
      // A whole number written with a fraction or exponent ("2.0", "1e3").
      double d = 0;
      const auto [end, ec] = std::from_chars(v.Text().data(), v.Text().data() + v.Text().size(), d);
      // "1e3" gives 1000; "2.5" fails the floor test and "3e9" the range test. Both tests come
      // before the cast, as casting a double that is out of range is undefined.
      if (ec != std::errc() || d != std::floor(d) || d < static_cast<double>(lo) || d > static_cast<double>(hi))
        return c.FailWith("expected a 32-bit integer, found " + std::string(v.Text()));
      out = static_cast<std::int32_t>(d);
      return true;
    }
    default: return c.Fail("an integer", v);
  }
}

// ---- writing --------------------------------------------------------------------

void WriteValue(WriteContext& c, bool v) { c.w.Bool(v); }
void WriteValue(WriteContext& c, std::int32_t v) { c.w.Int(v); }
void WriteValue(WriteContext& c, float v) { c.w.Float(v); }
void WriteValue(WriteContext& c, double v) { c.w.Double(v); }
void WriteText(WriteContext& c, const std::string* textOrNull) {
  if (textOrNull)
    c.w.String(*textOrNull);
  else
    c.w.Null();
}
// Null and the empty text are written differently, as null and "", so that reading gives back the
// one that was there.
void WriteValue(WriteContext& c, const NullableText& v) { WriteText(c, v.IsNull() ? nullptr : &v.Text()); }
void WriteValue(WriteContext& c, const std::optional<std::string>& v) { WriteText(c, v ? &*v : nullptr); }

template <class E>
  requires std::is_enum_v<E>
void WriteValue(WriteContext& c, E v) {
  c.w.Int(static_cast<std::int64_t>(static_cast<std::underlying_type_t<E>>(v)));
}

template <class E>
  requires std::is_enum_v<E>
void WriteValue(WriteContext& c, const std::vector<E>& v) {
  c.w.BeginArray();
  for (E e : v) WriteValue(c, e);
  c.w.EndArray();
}

// A cycle of ever-new unit vectors cannot happen with real floats; the bound
// only makes that certain.
constexpr std::size_t kMaxVectorNesting = 16;

// Writes (0, 2, 0) with normalized (0, 1, 0), magnitude 2 and sqrMagnitude 4. The inner vector is
// its own unit vector, so it gets no normalized of its own and the nesting ends there. For the
// zero vector this already happens at the first level.
void WriteValue(WriteContext& c, const glm::vec3& v) {
  c.w.BeginObject();
  c.w.Name("x");
  c.w.Float(v.x);
  c.w.Name("y");
  c.w.Float(v.y);
  c.w.Name("z");
  c.w.Float(v.z);
  // Pushed before the test below, so that a vector equal to its own unit counts as a repeat.
  c.vectors.push_back(v);
  const float sqrMagnitude = v.x * v.x + v.y * v.y + v.z * v.z;
  const float magnitude = std::sqrt(sqrMagnitude);
  // A length of 0.00001 or less gives the zero vector, which avoids dividing by zero or by a tiny
  // length. A NaN length fails the comparison and ends here too.
  const glm::vec3 unit = magnitude > 0.00001f ? glm::vec3(v.x / magnitude, v.y / magnitude, v.z / magnitude)
                                              : glm::vec3(0.0f);
  const bool repeats = std::any_of(c.vectors.begin(), c.vectors.end(), [&](const glm::vec3& outer) {
    return outer.x == unit.x && outer.y == unit.y && outer.z == unit.z;
  });
  // The size already counts this vector, so the sixteenth on a path is written without normalized.
  if (!repeats && c.vectors.size() < kMaxVectorNesting) {
    c.w.Name("normalized");
    WriteValue(c, unit);
  }
  c.w.Name("magnitude");
  c.w.Float(magnitude);
  c.w.Name("sqrMagnitude");
  c.w.Float(sqrMagnitude);
  // Taken off again, so that a vector written later on is compared with its own enclosing vectors
  // only.
  c.vectors.pop_back();
  c.w.EndObject();
}

void WriteValue(WriteContext& c, const glm::quat& q) {
  c.w.BeginObject();
  c.w.Name("x");
  c.w.Float(q.x);
  c.w.Name("y");
  c.w.Float(q.y);
  c.w.Name("z");
  c.w.Float(q.z);
  c.w.Name("w");
  c.w.Float(q.w);
  c.w.Name("eulerAngles");
  WriteValue(c, EulerAngles::FromRotation(q));
  c.w.EndObject();
}

void WriteValue(WriteContext& c, const OrderedTextMap& map) {
  c.w.BeginObject();
  for (const auto& [key, value] : map) {
    // Reading takes a key as it stands in the text, so a key set as "PodcastURL" is "podcastURL"
    // after a save and a load.
    c.w.Name(DatabaseJson::ToCamelCase(key));
    WriteValue(c, value);
  }
  c.w.EndObject();
}

void WriteValue(WriteContext& c, const SceneObjectCollection& objects) {
  c.w.BeginArray();
  // Each entry is dereferenced, so the collection must hold no null pointer; the reading code adds
  // none.
  for (const auto& object : objects) WriteRecord(c, *object);
  c.w.EndArray();
}

void WriteValue(WriteContext& c, const std::optional<std::vector<CameraAdjustmentProperty>>& v) {
  // No list and an empty list stay apart: null for the first, [] for the second.
  if (!v) {
    c.w.Null();
    return;
  }
  c.w.BeginArray();
  for (const auto& property : *v) WriteRecord(c, property);
  c.w.EndArray();
}

template <class R>
void WriteRecord(WriteContext& c, const R& r) {
  c.w.BeginObject();
  // The table alone decides what is written and in which order; its order is the order of the
  // names in the file.
  for (const Field<R>& field : FieldsOf<R>()) {
    WriteName(c, field.name);
    field.write(c, r);
  }
  c.w.EndObject();
}

template <ValueRecord R>
void WriteValue(WriteContext& c, const R& v) {
  WriteRecord(c, v);
}

template <class R>
void WriteValue(WriteContext& c, const std::shared_ptr<R>& v) {
  if (v)
    WriteRecord(c, *v);
  else
    c.w.Null();
}

template <class R>
void WriteValue(WriteContext& c, const std::vector<std::shared_ptr<R>>& v) {
  c.w.BeginArray();
  // A null pointer in the list is written as null, and reading skips it, so it is gone after a
  // save and a load.
  for (const auto& item : v) WriteValue(c, item);
  c.w.EndArray();
}

// ---- reading --------------------------------------------------------------------

bool ReadValue(ReadContext& c, const Value& v, bool& out, Nulls) {
  // No conversion: 0, 1, "true" and null are refused alike.
  if (v.kind != Kind::Bool) return c.Fail("true or false", v);
  out = v.boolean;
  return true;
}

// A null number is an error here and in the two overloads below, unlike a null text, list or
// record.
bool ReadValue(ReadContext& c, const Value& v, std::int32_t& out, Nulls) { return ReadInt32(c, v, out); }
bool ReadValue(ReadContext& c, const Value& v, float& out, Nulls) {
  return ReadNumber(c, v, out, "a single-precision float");
}
bool ReadValue(ReadContext& c, const Value& v, double& out, Nulls) {
  return ReadNumber(c, v, out, "a double-precision float");
}

template <TextMember T>
bool ReadValue(ReadContext& c, const Value& v, T& out, Nulls) {
  if (v.kind == Kind::Null) {
    out = std::nullopt;
    return true;
  }
  if (v.kind != Kind::String) return c.Fail("a string or null", v);
  out = v.Text();
  return true;
}

template <class E>
  requires std::is_enum_v<E>
bool ReadValue(ReadContext& c, const Value& v, E& out, Nulls) {
  std::int32_t number = 0;
  // Tested here so that the message speaks of an enumeration number; ReadInt32 then checks the
  // range. The value is not compared with the enumerators, so code that uses it may meet a number
  // without a name.
  if (v.kind != Kind::Integer && v.kind != Kind::Unsigned && v.kind != Kind::Float)
    return c.Fail("an enumeration number", v);
  if (!ReadInt32(c, v, number)) return false;
  out = static_cast<E>(number);
  return true;
}

template <class E>
  requires std::is_enum_v<E>
bool ReadValue(ReadContext& c, const Value& v, std::vector<E>& out, Nulls nulls) {
  if (v.kind == Kind::Null) {
    out.clear();
    return true;
  }
  if (v.kind != Kind::Array) return c.Fail("an array", v);
  // Elements are added to what out already holds. A null element is an error here, since it has no
  // enumeration number; the lists of records skip one.
  for (std::size_t i = 0; i < v.Items().size(); ++i) {
    E e{};
    c.EnterIndex(i);
    if (!ReadValue(c, v.Items()[i], e, nulls)) return false;
    c.Leave();
    out.push_back(e);
  }
  return true;
}

bool ReadValue(ReadContext& c, const Value& v, glm::vec3& out, Nulls nulls) {
  if (v.kind != Kind::Object) return c.Fail("an object with x, y and z", v);
  // The derived members (normalized, magnitude, sqrMagnitude) are not read.
  for (const auto& [name, member] : v.Members()) {
    float* slot = EqualsIgnoreAsciiCase(name, "x")   ? &out.x
                  : EqualsIgnoreAsciiCase(name, "y") ? &out.y
                  : EqualsIgnoreAsciiCase(name, "z") ? &out.z
                                                     : nullptr;
    // Components that the text leaves out keep the value out came with, and other names are passed
    // over without a check of their value.
    if (!slot) continue;
    c.Enter(name);
    if (!ReadValue(c, member, *slot, nulls)) return false;
    c.Leave();
  }
  return true;
}

bool ReadValue(ReadContext& c, const Value& v, glm::quat& out, Nulls nulls) {
  if (v.kind != Kind::Object) return c.Fail("an object with x, y, z and w", v);
  unsigned componentsRead = 0;  // one bit per component
  std::optional<glm::vec3> euler;
  for (const auto& [name, member] : v.Members()) {
    float* const slots[] = {&out.x, &out.y, &out.z, &out.w};
    int index = -1;
    // Bit 0 stands for x, 1 for y, 2 for z and 3 for w. With x, y and z but no w the mask is 1 + 2
    // + 4 = 7, not 0xF, so eulerAngles decide if they are there.
    for (int i = 0; i < 4; ++i)
      if (EqualsIgnoreAsciiCase(name, std::string_view("xyzw").substr(i, 1))) index = i;
    c.Enter(name);
    if (index >= 0) {
      if (!ReadValue(c, member, *slots[index], nulls)) return false;
      componentsRead |= 1u << index;
    } else if (EqualsIgnoreAsciiCase(name, "eulerAngles")) {
      // An angle missing from eulerAngles counts as 0. The result waits in euler until the end of
      // the loop, because components may still follow it.
      glm::vec3 angles(0.0f);
      if (!ReadValue(c, member, angles, nulls)) return false;
      euler = angles;
    }
    c.Leave();
  }
  // The four components are the rotation itself; the angles are derived and
  // rounded, so they only count when the components are not all there.
  if (euler && componentsRead != 0xFu) out = EulerAngles::ToRotation(*euler);
  return true;
}

bool ReadValue(ReadContext& c, const Value& v, OrderedTextMap& out, Nulls) {
  if (v.kind == Kind::Null) {
    out.Clear();
    return true;
  }
  if (v.kind != Kind::Object) return c.Fail("an object", v);
  for (const auto& [key, member] : v.Members()) {
    NullableText value;
    c.Enter(key);
    // Values are text or null; a number or an object here fails the whole read instead of being
    // turned into text.
    if (!ReadValue(c, member, value, Nulls::Keep)) return false;
    c.Leave();
    out.Set(key, std::move(value));
  }
  return true;
}

bool ReadValue(ReadContext& c, const Value& v, SceneObjectCollection& out, Nulls) {
  if (v.kind == Kind::Null) {
    if (!out.empty()) out.Clear();
    return true;
  }
  if (v.kind != Kind::Array) return c.Fail("an array", v);
  for (std::size_t i = 0; i < v.Items().size(); ++i) {
    if (v.Items()[i].kind == Kind::Null) continue;  // no object there; a null element would only trip its users
    auto object = std::make_shared<SceneObjectRecord>();
    // The index counts skipped nulls too: in [null, 5] the error names element 1, its place in the
    // text.
    c.EnterIndex(i);
    if (!ReadRecord(c, v.Items()[i], *object)) return false;
    c.Leave();
    // Added after its members are read, so whoever hears of the addition finds the object filled
    // in, and an object that fails is not added.
    out.Add(std::move(object));
  }
  return true;
}

bool ReadValue(ReadContext& c, const Value& v, std::optional<std::vector<CameraAdjustmentProperty>>& out, Nulls) {
  if (v.kind == Kind::Null) {
    out.reset();
    return true;
  }
  if (v.kind != Kind::Array) return c.Fail("an array or null", v);
  // An empty array has to give an empty list, not a missing one.
  if (!out) out.emplace();
  for (std::size_t i = 0; i < v.Items().size(); ++i) {
    if (v.Items()[i].kind == Kind::Null) continue;
    CameraAdjustmentProperty property;
    c.EnterIndex(i);
    if (!ReadRecord(c, v.Items()[i], property)) return false;
    c.Leave();
    out->push_back(std::move(property));
  }
  return true;
}

template <class R>
bool ReadRecord(ReadContext& c, const Value& v, R& r) {
  if (v.kind != Kind::Object) return c.Fail("an object", v);
  const std::span<const Field<R>> fields = FieldsOf<R>();
  std::size_t cursor = 0;
  for (const auto& [name, member] : v.Members()) {
    // Members are applied in text order, and those not named keep what r already held. A name that
    // comes twice is read twice: a number takes the later value, a list gets the elements of both.
    const Field<R>* field = FindField(fields, name, cursor);
    if (!field) continue;  // unknown members are ignored
    c.Enter(name);
    // The early return leaves the path as it is. The message is already made by then, and no
    // further value is read with this context.
    if (!field->read(c, member, r)) return false;
    c.Leave();
  }
  return true;
}

template <ValueRecord R>
bool ReadValue(ReadContext& c, const Value& v, R& out, Nulls) {
  if (v.kind == Kind::Null) {
    // Null gives a fresh default, whereas an object is read over what out already holds.
    out = R{};
    return true;
  }
  return ReadRecord(c, v, out);
}

template <class R>
bool ReadValue(ReadContext& c, const Value& v, std::shared_ptr<R>& out, Nulls nulls) {
  if (v.kind == Kind::Null) {
    out = nulls == Nulls::Keep ? nullptr : std::make_shared<R>();
    return true;
  }
  // Read into a new record first; out keeps its old record if that fails.
  auto record = std::make_shared<R>();
  if (!ReadRecord(c, v, *record)) return false;
  out = std::move(record);
  return true;
}

template <class R>
bool ReadValue(ReadContext& c, const Value& v, std::vector<std::shared_ptr<R>>& out, Nulls) {
  if (v.kind == Kind::Null) {
    out.clear();
    return true;
  }
  if (v.kind != Kind::Array) return c.Fail("an array", v);
  for (std::size_t i = 0; i < v.Items().size(); ++i) {
    if (v.Items()[i].kind == Kind::Null) continue;  // no record there; a null element would only trip its users
    auto record = std::make_shared<R>();
    c.EnterIndex(i);
    if (!ReadRecord(c, v.Items()[i], *record)) return false;
    c.Leave();
    out.push_back(std::move(record));
  }
  return true;
}

// ---- reading straight from the text ------------------------------------------------
// The same rules as above, the lists of records taken one record at a time and
// every other member through its tree reading, from a small tree of its value.

struct StreamReader {
  explicit StreamReader(std::string_view text) : cursor(text) {}

  // A member's value in whole; valid until the next one is read.
  bool ReadLeaf(Value& v) {
    // One storage serves the leaves in turn, so no tree of the whole text is built. A reader must
    // be done with one value before it asks for the next.
    leaf.Reset();
    return cursor.Read(leaf, v);
  }

  JsonTree::Cursor cursor;
  JsonTree::Storage leaf;
};

template <class R>
bool StreamRecord(ReadContext& c, StreamReader& s, R& r) {
  // Fail answers false, so this returns false either way; the difference is the message, which is
  // set when the value itself is readable JSON. Without a message the text is at fault, which
  // StreamDatabase finds out through Finish.
  if (s.cursor.Peek() != '{') {
    Value v;
    return s.ReadLeaf(v) && c.Fail("an object", v);
  }
  if (!s.cursor.BeginObject()) return false;
  const std::span<const Field<R>> fields = FieldsOf<R>();
  std::size_t cursor = 0;
  std::string_view name;
  while (s.cursor.NextMember(name)) {
    const Field<R>* field = FindField(fields, name, cursor);
    if (!field) {  // unknown members are ignored
      // The value has to be passed over before the cursor can give the next name.
      if (!s.cursor.Skip()) return false;
      continue;
    }
    c.Enter(name);
    // Lists of records go on reading from the cursor itself; any other member is first made into a
    // tree, so both routes share its reading rules.
    if (field->stream) {
      if (!field->stream(c, s, r)) return false;
    } else {
      Value v;
      if (!s.ReadLeaf(v) || !field->read(c, v, r)) return false;
    }
    c.Leave();
  }
  // NextMember answers false at the closing brace and on broken text alike, and Failed tells the
  // two apart.
  return !s.cursor.Failed();
}

// Calls read(i) for each element that is not null; false as soon as one fails.
template <class ReadOne>
bool StreamItems(ReadContext& c, StreamReader& s, ReadOne readOne) {
  if (!s.cursor.BeginArray()) return false;
  for (std::size_t i = 0; s.cursor.NextItem(); ++i) {
    // In JSON null is the only value that begins with n, so one character decides.
    if (s.cursor.Peek() == 'n') {  // no record there; a null element would only trip its users
      if (!s.cursor.Skip()) return false;
      continue;
    }
    c.EnterIndex(i);
    if (!readOne()) return false;
    c.Leave();
  }
  return !s.cursor.Failed();
}

template <class R, class Copies>
bool StreamValue(ReadContext& c, StreamReader& s, std::vector<std::shared_ptr<R>>& out, Copies) {
  if (s.cursor.Peek() != '[') {
    Value v;
    if (!s.ReadLeaf(v)) return false;
    if (v.kind != Kind::Null) return c.Fail("an array", v);
    out.clear();
    return true;
  }
  return StreamItems(c, s, [&] {
    auto record = std::make_shared<R>();
    if (!StreamRecord(c, s, *record)) return false;
    // Read in full all the same: its values are checked and its objects announced.
    if constexpr (Copies::kAre)
      out.push_back(Copies::IdOnly(*record));
    else
      out.push_back(std::move(record));
    return true;
  });
}

template <class Copies>
bool StreamValue(ReadContext& c, StreamReader& s, SceneObjectCollection& out, Copies) {
  if (s.cursor.Peek() != '[') {
    Value v;
    if (!s.ReadLeaf(v)) return false;
    if (v.kind != Kind::Null) return c.Fail("an array", v);
    if (!out.empty()) out.Clear();
    return true;
  }
  return StreamItems(c, s, [&] {
    auto object = std::make_shared<SceneObjectRecord>();
    if (!StreamRecord(c, s, *object)) return false;
    out.Add(std::move(object));
    return true;
  });
}

// ---- member tables, in declaration order ---------------------------------------

template <>
std::span<const Field<DataRoot>> FieldsOf<DataRoot>() {
  // Static, so the span handed out stays valid and the table is built once. A new member of a
  // record has to be added to its table, or it is neither written nor read and its value is lost
  // in a save and a load.
  static const Field<DataRoot> fields[] = {
      F<&DataRoot::version>("version"),
      F<&DataRoot::angleOffset>("angleOffset"),
      F<&DataRoot::scenes>("scenes"),
      F<&DataRoot::tours>("tours"),
      F<&DataRoot::stations>("stations"),
      F<&DataRoot::projectSpecificFields>("projectSpecificFields"),
      F<&DataRoot::timestamp>("timestamp"),
      F<&DataRoot::login>("login"),
  };
  return fields;
}

template <>
std::span<const Field<TourRecord>> FieldsOf<TourRecord>() {
  static const Field<TourRecord> fields[] = {
      F<&TourRecord::tourID>("tourID"),
      F<&TourRecord::active>("active"),
      F<&TourRecord::stations>("stations"),
  };
  return fields;
}

template <>
std::span<const Field<StationRecord>> FieldsOf<StationRecord>() {
  using S = StationRecord;
  // mainCloudAnchor may be null and stays so when the text says null. A null thumbnailObject
  // instead becomes a new object with default members. scenes and additionalCloudAnchors are read
  // one record at a time; of the scenes only the ids remain.
  static const Field<S> fields[] = {
      F<&S::stationID>("stationID"),
      F<&S::stationIDInt>("stationIDInt"),
      F<&S::active>("active"),
      F<&S::isHomeStation>("isHomeStation"),
      F<&S::isARStation>("isARStation"),
      F<&S::titleTerm>("titleTerm"),
      F<&S::calibrationMode>("calibrationMode"),
      F<&S::worldmapFilename>("worldmapFilename"),
      F<&S::worldmapExtent>("worldmapExtent"),
      F<&S::angleZtoNorth>("angleZtoNorth"),
      F<&S::useMultiUser>("useMultiUser"),
      F<&S::latitude>("latitude"),
      F<&S::longitude>("longitude"),
      F<&S::anchorPose>("anchorPose"),
      F<&S::fromDateTime>("fromDateTime"),
      F<&S::toDateTime>("toDateTime"),
      F<&S::dateTime>("dateTime"),
      F<&S::useCloudAnchors>("useCloudAnchors"),
      F<&S::mainCloudAnchor, Nulls::Keep>("mainCloudAnchor"),
      F<&S::additionalCloudAnchors>("additionalCloudAnchors"),
      F<&S::scenes>("scenes"),
      F<&S::isPinned>("isPinned"),
      F<&S::numberOfStationsToUnlock>("numberOfStationsToUnlock"),
      F<&S::introAudio>("introAudio"),
      F<&S::playFirstVideoInFullscreenAutomatically>("playFirstVideoInFullscreenAutomatically"),
      F<&S::introVideoLocalized>("introVideoLocalized"),
      F<&S::noARTextTerm>("noARTextTerm"),
      F<&S::noARObjects>("noARObjects"),
      F<&S::thumbnailObject>("thumbnailObject"),
      F<&S::tags>("tags"),
  };
  return fields;
}

template <>
std::span<const Field<SceneRecord>> FieldsOf<SceneRecord>() {
  using S = SceneRecord;
  // The objects are the scene's own records, so unlike the nested scenes and stations they are
  // kept in full.
  static const Field<S> fields[] = {
      F<&S::Version>("Version"),
      F<&S::sceneID>("sceneID"),
      F<&S::active>("active"),
      F<&S::latitude>("latitude"),
      F<&S::longitude>("longitude"),
      F<&S::locationTerm>("locationTerm"),
      F<&S::useDirectionIndicator>("useDirectionIndicator"),
      F<&S::originRelX>("originRelX"),
      F<&S::originRelY>("originRelY"),
      F<&S::originRelZ>("originRelZ"),
      F<&S::orientationX>("orientationX"),
      F<&S::orientationY>("orientationY"),
      F<&S::orientationZ>("orientationZ"),
      F<&S::navigationTargetX>("navigationTargetX"),
      F<&S::navigationTargetY>("navigationTargetY"),
      F<&S::navigationTargetZ>("navigationTargetZ"),
      F<&S::locationWasSetManually>("locationWasSetManually"),
      F<&S::keepVisible>("keepVisible"),
      F<&S::showSceneDistance>("showSceneDistance"),
      F<&S::objects>("objects"),
      F<&S::cameraAdjustment>("cameraAdjustment"),
      F<&S::titleTerm>("titleTerm"),
      F<&S::descriptionTerm>("descriptionTerm"),
      F<&S::datetime>("datetime"),
      F<&S::audioFiles>("audioFiles"),
      F<&S::homeModeThumbnail>("homeModeThumbnail"),
      F<&S::useHumanSegmentation>("useHumanSegmentation"),
      F<&S::useGlimoMode>("useGlimoMode"),
      F<&S::indoorShadows>("indoorShadows"),
      F<&S::shadowsEnabled>("shadowsEnabled"),
      F<&S::hasPossibleDangers>("hasPossibleDangers"),
      F<&S::autoPlayAudio>("autoPlayAudio"),
      F<&S::memoryUsageWhenPlacing>("memoryUsageWhenPlacing"),
  };
  return fields;
}

template <>
std::span<const Field<SceneObjectRecord>> FieldsOf<SceneObjectRecord>() {
  using O = SceneObjectRecord;
  static const Field<O> fields[] = {
      F<&O::objectID>("objectID"),
      F<&O::titleTerm>("titleTerm"),
      F<&O::sceneRelX>("sceneRelX"),
      F<&O::sceneRelY>("sceneRelY"),
      F<&O::sceneRelZ>("sceneRelZ"),
      F<&O::orientationX>("orientationX"),
      F<&O::orientationY>("orientationY"),
      F<&O::orientationZ>("orientationZ"),
      F<&O::scale>("scale"),
      F<&O::imagePath>("imagePath"),
      F<&O::needsTriggerWarning>("needsTriggerWarning"),
      F<&O::showBackside>("showBackside"),
      F<&O::cutoutTransparency>("cutoutTransparency"),
      F<&O::allowFullscreenPlayback>("allowFullscreenPlayback"),
      F<&O::isLooping>("isLooping"),
      F<&O::autoPlay>("autoPlay"),
      F<&O::isAlphaPackedVideo>("isAlphaPackedVideo"),
      F<&O::videoPath>("videoPath"),
      F<&O::audioPath>("audioPath"),
      F<&O::prefabPath>("prefabPath"),
      F<&O::arTitle>("arTitle"),
      F<&O::gltfPath>("gltfPath"),
  };
  return fields;
}

template <>
std::span<const Field<CloudAnchorRecord>> FieldsOf<CloudAnchorRecord>() {
  using A = CloudAnchorRecord;
  // Both offsets may be null: an explicit null stays null, so code that uses an anchor must expect
  // it.
  static const Field<A> fields[] = {
      F<&A::cloudAnchorID>("cloudAnchorID"),
      F<&A::cloudAnchorExpiryDate>("cloudAnchorExpiryDate"),
      F<&A::cloudAnchorType>("cloudAnchorType"),
      F<&A::offsetFromMain, Nulls::Keep>("offsetFromMain"),
      F<&A::offsetToMain, Nulls::Keep>("offsetToMain"),
  };
  return fields;
}

template <>
std::span<const Field<PoseRecord>> FieldsOf<PoseRecord>() {
  // x, y and z are separate members here, not a vector, so no normalized or magnitude is written
  // with them.
  static const Field<PoseRecord> fields[] = {
      F<&PoseRecord::x>("x"),
      F<&PoseRecord::y>("y"),
      F<&PoseRecord::z>("z"),
      F<&PoseRecord::angleOffsetY>("angleOffsetY"),
  };
  return fields;
}

template <>
std::span<const Field<AnchorPose>> FieldsOf<AnchorPose>() {
  static const Field<AnchorPose> fields[] = {
      F<&AnchorPose::isValid>("isValid"),
      F<&AnchorPose::latitude>("latitude"),
      F<&AnchorPose::longitude>("longitude"),
      F<&AnchorPose::altitude>("altitude"),
      F<&AnchorPose::heading>("heading"),
      F<&AnchorPose::eunRotation>("eunRotation"),
  };
  return fields;
}

template <>
std::span<const Field<LocalizedAssets>> FieldsOf<LocalizedAssets>() {
  // With one entry the record is still an object in the text, so the assets sit one level down,
  // under "assets".
  static const Field<LocalizedAssets> fields[] = {F<&LocalizedAssets::assets>("assets")};
  return fields;
}

template <>
std::span<const Field<CameraAdjustment>> FieldsOf<CameraAdjustment>() {
  static const Field<CameraAdjustment> fields[] = {
      F<&CameraAdjustment::name>("name"),
      F<&CameraAdjustment::color>("color"),
      F<&CameraAdjustment::properties>("properties"),
      F<&CameraAdjustment::canBeDeleted>("canBeDeleted"),
  };
  return fields;
}

template <>
std::span<const Field<CameraAdjustmentProperty>> FieldsOf<CameraAdjustmentProperty>() {
  using P = CameraAdjustmentProperty;
  static const Field<P> fields[] = {
      F<&P::shaderProperty>("shaderProperty"),
      F<&P::componentType>("componentType"),
      F<&P::value1>("value1"),
      F<&P::value2>("value2"),
      F<&P::value3>("value3"),
      F<&P::value4>("value4"),
      F<&P::numberOfPropertiesInPreset>("numberOfPropertiesInPreset"),
  };
  return fields;
}

}  // namespace

void WriteDatabase(JsonTextWriter& writer, const DataRoot& root) {
  WriteContext context{writer, {}};
  WriteRecord(context, root);
}

bool ReadDatabase(ReadContext& ctx, const JsonTree::Value& value, DataRoot& root) {
  // Tested here although ReadRecord tests it too, so that the message says "the top level:
  // expected the database object".
  if (value.kind != Kind::Object) return ctx.Fail("the database object", value);
  return ReadRecord(ctx, value, root);
}

StreamStatus StreamDatabase(ReadContext& ctx, std::string_view text, DataRoot& root) {
  StreamReader s(text);
  // Stays false both for a value that does not fit and for broken text; Finish separates the two.
  // A wrong "version" in a text that is cut off later is therefore NotJson, not WrongValue.
  bool read = false;
  if (s.cursor.Peek() != '{') {
    Value v;
    read = s.ReadLeaf(v) && ctx.Fail("the database object", v);
  } else {
    read = StreamRecord(ctx, s, root);
  }
  // A value that does not fit only counts once the rest of the text is JSON.
  if (!s.cursor.Finish()) return StreamStatus::NotJson;
  return read ? StreamStatus::Read : StreamStatus::WrongValue;
}

template <class R>
std::vector<std::string_view> NamesOf() {
  std::vector<std::string_view> names;
  // The names as declared, in table order. They are views of string literals, so they outlive the
  // call.
  for (const Field<R>& field : FieldsOf<R>()) names.push_back(field.name);
  return names;
}

std::vector<std::string_view> RecordMemberNames(RecordKind kind) {
  switch (kind) {
    case RecordKind::DataRoot: return NamesOf<DataRoot>();
    case RecordKind::Tour: return NamesOf<TourRecord>();
    case RecordKind::Station: return NamesOf<StationRecord>();
    case RecordKind::Scene: return NamesOf<SceneRecord>();
    case RecordKind::SceneObject: return NamesOf<SceneObjectRecord>();
    case RecordKind::CloudAnchor: return NamesOf<CloudAnchorRecord>();
    case RecordKind::Pose: return NamesOf<PoseRecord>();
    case RecordKind::AnchorPose: return NamesOf<AnchorPose>();
    case RecordKind::LocalizedAssets: return NamesOf<LocalizedAssets>();
    case RecordKind::CameraAdjustment: return NamesOf<CameraAdjustment>();
    case RecordKind::CameraAdjustmentProperty: return NamesOf<CameraAdjustmentProperty>();
  }
  // Reached for a number outside the enumeration; the answer is then an empty list.
  return {};
}

}  // namespace Mirvel::Data::internal
