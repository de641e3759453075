// The scenario's expectations: how a step names one, and how the transcript describes it.
#include "host/ScenarioReader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include "engine/InputNesting.h"
#include "engine/JsonNumber.h"
#include "platform/ar/RoomClassifier.h"
#include "platform/permissions/IPermissionPlatform.h"
#include "platform/qr/QrCodeWriter.h"

namespace Mirvel::App {

namespace internal {

// Finds the one key that names the kind, then reads its value into a local check for that kind.
// `out` is assigned only after the value has passed its tests, so a refused expectation leaves it
// as it was.
bool StepReader::Expectation(const Json& e, ScenarioCheck& out) {
  if (!e.is_object()) return Fail("takes an object such as {\"uiState\": \"map\"}");
  std::string kind;
  for (const auto& [key, value] : e.items()) {
    if (std::find(kCheckKinds.begin(), kCheckKinds.end(), key) == kCheckKinds.end()) {
      // These three carry a preference's value and are judged further down, once the kind is
      // known. It can't be done here: nlohmann's default object walks its keys in sorted order, so
      // "float" and "int" come up before "preference", while `kind` is still empty.
      if (key == "int" || key == "float" || key == "string") continue;
      return Fail("unknown expectation " + Quoted(key) + "; one of: " + List(kCheckKinds));
    }
    if (!kind.empty())
      return Fail(Quoted(kind) + " and " + Quoted(key) + " in one expectation; give each its own step");
    kind = key;
  }
  // Reached by {} and also by {"int": 3}, which gives a value but no kind.
  if (kind.empty()) return Fail("the expectation is empty; one of: " + List(kCheckKinds));
  // Helpers such as Text and Permission are not told the kind, and errors take it from kind_, so
  // it has to be set before any of them runs.
  kind_ = "expect " + kind;
  const Json& v = e.at(kind);
  const bool typed = e.contains("int") || e.contains("float") || e.contains("string");
  if (typed && kind != "preference") return Fail("\"int\", \"float\" and \"string\" go with \"preference\" only");
  using S = AppStatus::AppUIState;
  using A = AppStatus::ARState;
  if (kind == "uiState") {
    Checks::UIStateIs check;
    // The name must match exactly: "AR" is taken, "ar" is not. A value that is no string matches
    // none of the names and gets the same refusal, which lists them.
    if (!StateName<S>(v, check.state,
                      {{"init", S::init}, {"onboarding", S::onboarding}, {"map", S::map}, {"AR", S::AR}}))
      return false;
    out = check;
  } else if (kind == "ar") {
    // get<bool>() throws on any other type, so the test comes first and turns a wrong value into
    // an ordinary refusal.
    if (!v.is_boolean()) return Fail("takes true (AR on) or false (AR off)");
    out = Checks::AROn{v.get<bool>()};
  } else if (kind == "arState") {
    Checks::ARStateIs check;
    if (!StateName<A>(v, check.state,
                      {{"init", A::init},
                       {"calibrated", A::calibrated},
                       {"directingToScene", A::directingToScene},
                       {"sceneVisible", A::sceneVisible}}))
      return false;
    out = check;
  } else if (kind == "toast") {
    Checks::ToastShown check;
    if (!Text(v, check.text, "a term or a shown text")) return false;
    out = check;
  } else if (kind == "popup") {
    Checks::PopupShown check;
    if (!Text(v, check.text, "a term or a shown text")) return false;
    out = check;
  } else if (kind == "transcript") {
    Checks::TranscriptHas check;
    if (!Text(v, check.part, "a part of a transcript line")) return false;
    out = check;
  } else if (kind == "internet") {
    if (!v.is_boolean()) return Fail("takes true (online) or false (offline)");
    out = Checks::InternetIs{v.get<bool>()};
  } else if (kind == "contentOriginNear") {
    Checks::ContentOriginNear check;
    const bool withDegrees = v.is_object() && v.contains("degrees");
    // The && order guards each at(), which throws on a missing key. The exact size catches stray
    // keys: with device, metres and a misspelt "degree", withDegrees is false, so two keys are
    // expected, three are found and the object is refused.
    const bool ok = v.is_object() && v.contains("device") && v.at("device").is_string() && v.contains("metres") &&
                    v.at("metres").is_number() && (!withDegrees || v.at("degrees").is_number()) &&
                    v.size() == (withDegrees ? 3u : 2u);
    if (!ok) return Fail("takes {\"device\": \"name\", \"metres\": 2} and, optionally, \"degrees\": 5");
    check.device = v.at("device").get<std::string>();
    check.metres = v.at("metres").get<double>();
    if (check.device.empty() || check.metres <= 0 || check.metres > 1000)
      return Fail("takes a device's name and metres above 0 and up to 1000");
    // check.degrees is written only when given; Describe tests it and leaves the turn out when it
    // is unset.
    if (withDegrees) {
      check.degrees = v.at("degrees").get<double>();
      if (!(*check.degrees > 0 && *check.degrees <= 180)) return Fail("takes degrees above 0 and up to 180");
    }
    out = check;
  } else if (kind == "visible") {
    Checks::Visible check;
    if (!Text(v, check.name, "a UI element's name, a shown text or a scene object's name")) return false;
    out = check;
  } else if (kind == "permissionDialog") {
    Checks::PermissionDialogShown check;
    if (!Permission(v, check.permission)) return false;
    out = check;
  } else {
    // Of kCheckKinds only "preference" is left here. A new kind added to that list without a
    // branch of its own would land here and be read as a preference.
    Checks::PreferenceIs check;
    if (!Text(v, check.key, "the preference's key")) return false;
    // Each bool counts as 0 or 1: no value gives 0, "int" beside "string" gives 2, and both are
    // refused.
    const int count = static_cast<int>(e.contains("int")) + e.contains("float") + e.contains("string");
    if (count != 1) return Fail("give the value as exactly one of \"int\", \"float\" or \"string\"");
    if (e.contains("int")) {
      const Json& n = e.at("int");
      std::int32_t value = 0;
      // get<int>() would quietly cut 2.5 down to 2, so the number goes through FitJsonNumber and
      // is refused unless it fits.
      if (Engine::FitJsonNumber(n, value) != Engine::NumberFit::Fits)
        return Fail("\"int\" takes a whole number from " + std::to_string(INT32_MIN) + " to " +
                    std::to_string(INT32_MAX) + ", not " + n.dump());
      check.value = static_cast<int>(value);
    } else if (e.contains("float")) {
      const Json& n = e.at("float");
      float value = 0;
      if (Engine::FitJsonNumber(n, value) != Engine::NumberFit::Fits)
        return Fail("\"float\" takes a number within the range of a 32-bit float, not " + n.dump());
      // The assigned type decides what the check holds: {"int": 1} and {"float": 1} are different
      // values, so `value` must stay a float here.
      check.value = value;
    } else {
      if (!e.at("string").is_string()) return Fail("\"string\" takes a text, not " + e.at("string").dump());
      check.value = e.at("string").get<std::string>();
    }
    out = check;
  }
  return true;
}

}  // namespace internal

using namespace internal;

namespace {
// A text is quoted, so a description tells the text "5" from the number 5.
std::string Value(const std::variant<int, float, std::string>& value) {
  if (const int* i = std::get_if<int>(&value)) return std::to_string(*i);
  if (const float* f = std::get_if<float>(&value)) return Number(*f);
  return Quoted(std::get<std::string>(value));
}


}  // namespace

// std::visit needs a lambda for each alternative of ScenarioCheck, so a new alternative without
// one here does not compile. The lambdas must also share one return type, which is why bare
// literals are wrapped in std::string.
std::string Describe(const ScenarioCheck& check) {
  return std::visit(Overloaded{
                        [](const Checks::UIStateIs& c) { return std::string("ui state ") + UIStateText(c.state); },
                        [](const Checks::AROn& c) { return std::string(c.on ? "AR on" : "AR off"); },
                        [](const Checks::ARStateIs& c) { return std::string("AR state ") + ARStateText(c.state); },
                        [](const Checks::ToastShown& c) { return "toast " + Quoted(c.text); },
                        [](const Checks::PopupShown& c) { return "popup " + Quoted(c.text); },
                        [](const Checks::PreferenceIs& c) { return "preference " + c.key + " = " + Value(c.value); },
                        [](const Checks::TranscriptHas& c) { return "transcript line " + Quoted(c.part); },
                        [](const Checks::PermissionDialogShown& c) {
                          return "the " + PermissionName(c.permission) + " permission dialog";
                        },
                        [](const Checks::InternetIs& c) {
                          return std::string(c.available ? "internet available" : "no internet");
                        },
                        [](const Checks::Visible& c) { return Quoted(c.name) + " visible on screen"; },
                        [](const Checks::ContentOriginNear& c) {
                          return "the content origin within " + Number(c.metres) + " m of " + c.device + "'s" +
                                 (c.degrees ? ", turned within " + Number(*c.degrees) + " degrees" : std::string());
                        },
                    },
                    check);
}

}  // namespace Mirvel::App
