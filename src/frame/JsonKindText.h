// JsonKindText: what a JSON value holds, by kind only (", got a number"), for
// readers of our settings files that report a wrongly typed member. Values
// themselves are never repeated, so a secret in a file cannot reach a log.
// Thread rules: a plain function.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace Mirvel::General {

template <class J = nlohmann::ordered_json>
std::string JsonKindText(const J& j) {
  using Kind = nlohmann::json::value_t;
  switch (j.type()) {
    case Kind::null: return ", got null";
    case Kind::boolean: return ", got true or false";
    case Kind::string: return ", got a text";
    case Kind::number_integer:
    case Kind::number_unsigned:
    case Kind::number_float: return ", got a number";
    case Kind::object: return ", got an object";
    case Kind::array: return ", got a list";
    default: return "";
  }
}

}  // namespace Mirvel::General
