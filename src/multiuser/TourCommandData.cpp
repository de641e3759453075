/*
 * Turns a tour command into compact JSON text and back. ToJson writes a fixed set of members in a
 * fixed order; FromJson checks the raw text, parses it and walks the members, converting them
 * through ReadInteger, ReadFloat, ReadText and ReadParam. The first member that does not convert
 * ends the read, and the result then carries the error and the member's name but no command.
 */
#include "multiuser/TourCommandData.h"

#include <cmath>
#include <limits>

#include "data/JsonTextWriter.h"
#include "engine/InputNesting.h"
#include "engine/JsonNumber.h"

namespace Mirvel::Multiuser {

namespace {

using Json = nlohmann::ordered_json;

// Integers, and floats with an integral value in range (other writers
// may emit 4.0 for 4).
bool ReadInteger(const Json& v, std::int64_t min, std::int64_t max, std::int64_t& out) {
  // is_number_integer is also true for unsigned values, so they are left to the next branch, which
  // checks their upper end.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<std::int64_t>();
  } else if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // Must come before the cast: 9223372036854775808 fits uint64 but not int64.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(u);
  } else if (v.is_number_float()) {
    // 4.0 is taken as 4, while 4.5 is refused because truncation changes it. The tests come before
    // the cast, which is undefined for NaN or a value outside int64.
    const double d = v.get<double>();
    // 2^63 is the first double above the int64 range.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
      return false;
    out = static_cast<std::int64_t>(d);
  } else {
    return false;
  }
  // The caller's range applies to all number forms. With the int32 limits 2147483648 sets out but
  // returns false, so out counts only when the result is true.
  return out >= min && out <= max;
}

bool ReadFloat(const Json& v, float& out) {
  // A number beyond a float's range is refused, never read as infinity.
  if (v.is_number()) return Engine::FitJsonNumber(v, out) == Engine::NumberFit::Fits;
  // JSON numbers cannot express these three values, so they come as exact strings; other text,
  // even "1.5", is refused.
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (s == "NaN")
      out = std::numeric_limits<float>::quiet_NaN();
    else if (s == "Infinity")
      out = std::numeric_limits<float>::infinity();
    else if (s == "-Infinity")
      out = -std::numeric_limits<float>::infinity();
    else
      return false;
    return true;
  }
  return false;
}

bool ReadText(const Json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// False names the member that was of the wrong kind.
bool ReadParam(const Json& object, TourCommandParam& param, std::string& bad) {
  for (const auto& [name, v] : object.items()) {
    if (v.is_null()) continue;
    bool ok = true;
    if (name == "stringParam") {
      std::string text;
      ok = ReadText(v, text);
      if (ok) param.stringParam = std::move(text);
    } else if (name == "floatParam") {
      ok = ReadFloat(v, param.floatParam);
    } else if (name == "numParam") {
      ok = ReadInteger(v, kInt64Min, kInt64Max, param.numParam);
    } else if (name == "undoActionParam") {
      // An object whose kind has no step leaves the command without an action.
      ok = v.is_object();
      if (ok) param.undoActionParam = UndoActionConverter::Read(v);
    }
    if (!ok) {
      // Gives the full place of the member, for example param.numParam.
      bad = "param." + name;
      return false;
    }
  }
  return true;
}

}  // namespace

std::string TourCommandData::ToJson() const {
  Data::JsonTextWriter w(/*indented=*/false);
  w.BeginObject();
  w.Name("command");
  // The number is the wire format, so renumbering an enumerator changes what other devices read.
  w.Int(static_cast<std::int32_t>(command));
  w.Name("param");
  w.BeginObject();
  w.Name("stringParam");
  if (param.stringParam)
    w.String(*param.stringParam);
  else
    w.Null();
  w.Name("floatParam");
  w.Float(param.floatParam);
  w.Name("numParam");
  w.Int(param.numParam);
  w.Name("undoActionParam");
  // get() only lends the action to the writer; the command still holds it.
  UndoActionConverter::Write(w, param.undoActionParam.get());
  w.EndObject();
  w.Name("schedule");
  w.Int(static_cast<std::int32_t>(schedule));
  w.Name("fromPeer");
  w.String(fromPeer);
  w.Name("toPeer");
  w.String(toPeer);
  w.Name("scheduleEpochTime");
  w.Int(scheduleEpochTime);
  w.EndObject();
  return w.Take();
}

TourCommandReadResult TourCommandData::FromJson(std::string_view text) {
  TourCommandReadResult result;
  const auto fail = [&](TourCommandReadError error, std::string member = {}) {
    result.error = error;
    result.member = std::move(member);
    result.command.reset();
    return result;
  };
  // Text of whitespace alone is reported as Empty, not as broken JSON.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return fail(TourCommandReadError::Empty);
  if (text.size() > kMaxCommandTextBytes) return fail(TourCommandReadError::TooLarge);
  if (!Engine::JsonNestingWithin(text, kMaxCommandNesting)) return fail(TourCommandReadError::TooDeep);

  // With exceptions off, bad text gives a discarded value, which the next line turns into NotJson.
  Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return fail(TourCommandReadError::NotJson);
  if (!doc.is_object()) return fail(TourCommandReadError::NotAnObject);

  TourCommandData data;
  for (const auto& [name, v] : doc.items()) {
    if (v.is_null()) continue;
    bool ok = true;
    std::int64_t n = 0;
    if (name == "command") {
      ok = ReadInteger(v, kInt32Min, kInt32Max, n);
      // Any int32 is accepted, even one that names no command. The cast also runs when the read
      // failed, but the check at the end of the loop body then drops data, so a cut-off number
      // never gets out.
      data.command = static_cast<TourCommandType>(n);
    } else if (name == "schedule") {
      ok = ReadInteger(v, kInt32Min, kInt32Max, n);
      data.schedule = static_cast<TourCommandSchedule>(n);
    } else if (name == "scheduleEpochTime") {
      ok = ReadInteger(v, kInt64Min, kInt64Max, data.scheduleEpochTime);
    } else if (name == "fromPeer") {
      ok = ReadText(v, data.fromPeer);
    } else if (name == "toPeer") {
      ok = ReadText(v, data.toPeer);
    } else if (name == "param") {
      if (!v.is_object()) return fail(TourCommandReadError::BadMember, name);
      std::string bad;
      // bad already holds the nested name, so the error points at the member inside param and not
      // at param itself.
      if (!ReadParam(v, data.param, bad)) return fail(TourCommandReadError::BadMember, bad);
    }
    if (!ok) return fail(TourCommandReadError::BadMember, name);
  }
  result.command = std::move(data);
  return result;
}

std::string_view TourCommandReadErrorText(TourCommandReadError error) {
  switch (error) {
    case TourCommandReadError::None:
      return "none";
    case TourCommandReadError::Empty:
      return "empty text";
    case TourCommandReadError::TooLarge:
      return "text too large";
    case TourCommandReadError::TooDeep:
      return "nested too deeply";
    case TourCommandReadError::NotJson:
      return "not JSON";
    case TourCommandReadError::NotAnObject:
      return "not a JSON object";
    case TourCommandReadError::BadMember:
      return "member of the wrong kind";
  }
  // Reached only by a value outside the enumerators; without a default branch a compiler can warn
  // when one is added.
  return "unknown";
}

}  // namespace Mirvel::Multiuser
