#include "frame/ProjectConfigurationWriter.h"

#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "frame/ProjectConfigurationFields.h"

namespace Mirvel::General {

namespace {

using Json = nlohmann::ordered_json;

// The shortest text that reads back as the same float, as a double, so the
// file shows 12.8 rather than the float's full double expansion.
double ShortestDouble(float value) {
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  double result = value;
  std::from_chars(buffer, written.ptr, result);
  return result;
}

Json ToJson(const std::string& v) { return v; }
Json ToJson(bool v) { return v; }
Json ToJson(std::int32_t v) { return v; }
Json ToJson(float v) { return ShortestDouble(v); }
Json ToJson(const AssetReference& v) { return v.IsSet() ? Json(v.name) : Json(nullptr); }
Json ToJson(const std::vector<AssetReference>& v) {
  Json list = Json::array();
  for (const auto& ref : v) list.push_back(ToJson(ref));
  return list;
}
template <class E>
  requires std::is_enum_v<E>
Json ToJson(E v) {
  return static_cast<std::int32_t>(v);
}
Json ToJson(const std::vector<OnboardingState>& v) {
  Json list = Json::array();
  for (OnboardingState s : v) list.push_back(static_cast<std::int32_t>(s));
  return list;
}

}  // namespace

std::string ProjectConfigurationWriter::ToJsonText(const ProjectConfiguration& configuration,
                                                   SecretHandling secrets) {
  Json root = Json::object();
  for (const ProjectConfigurationField& field : ProjectConfigurationFields()) {
    Json value = std::visit([&](auto member) { return ToJson(configuration.*member); }, field.member);
    if (field.secret && secrets == SecretHandling::Redact && value.is_string() &&
        !value.get_ref<const std::string&>().empty())
      value = redactedText;
    root[std::string(field.name)] = std::move(value);
  }
  // Text set in code may hold broken UTF-8; replace it rather than throw.
  return root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace Mirvel::General
