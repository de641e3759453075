/*
 * Turns a scenario's JSON text into typed steps and checks, and puts those into words.
 * LoadScenarioFile reads the text and passes it to ParseScenarioOf, which walks the top-level
 * keys, sends step lists through ReadSteps to one StepReader per step, and then matches the
 * devices named by steps against the scenario's list. The first problem ends the parse with a
 * message, and the caller's Scenario is filled on success only. Announcement and Describe go the
 * other way and rely on the verbs and non-empty lists the reader has admitted.
 */
#include "app/Scenario.h"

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
#include "app/ScenarioIncludes.h"

namespace Mirvel::App {

namespace {

using Json = nlohmann::json;
using General::AppStatus;
namespace Acts = ScenarioActs;
namespace Checks = ScenarioChecks;

// One day, the upper limit in StepReader::Seconds. The message there spells out 86400 as text, so
// the two have to change together.
constexpr double kMaxSeconds = 86400;
// The key that makes a JSON object a step. StepReader::Read needs a branch for each name, because
// its last branch reads whatever is left as "expect"; the array size has to grow with the list.
constexpr std::array<std::string_view, 44> kStepKinds = {
    "wait",       "moveTo",    "walk",         "turn",        "tapStation",        "press",
    "answerPopup", "answerPermission", "permissionAnswers", "setPermission", "showMarker",
    "hideMarker", "showQrCode", "showFloor",   "followGuidingLine", "closeAR",     "network", "leaveApp",
    "outOfRange", "takePhoto", "walkInScene", "lookAround", "receiveTourFrom", "aimAtFloor", "login", "logout", "saveEdits", "editor",
    "jumpToStation", "fakeMarkerScan", "openLink", "capture",
    "webMenu", "webMessage", "tapInScene", "dragUI", "pinch", "twist", "editInAR", "language", "tapUI", "expect",
    "classifyRoom", "gesture"};
// The same arrangement for checks: Expectation treats a listed name without a branch of its own as
// "preference".
constexpr std::array<std::string_view, 10> kCheckKinds = {
    "uiState", "ar", "arState", "toast", "popup", "preference", "transcript", "permissionDialog", "internet",
    "contentOriginNear"};

// Joins the names with ", " for messages; the separator is left out before the first name.
template <std::size_t N>
std::string List(const std::array<std::string_view, N>& names) {
  std::string out;
  for (std::string_view n : names) out += (out.empty() ? "" : ", ") + std::string(n);
  return out;
}

// Adds quotes without escaping, so a text that holds quotes itself is shown as it stands.
std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Relies on ReadEditorAct having admitted one of six verbs: after the five tests the remaining one
// is "moveMap". std::to_string prints six decimals, so 48.2085 appears as 48.208500.
std::string DescribeEditorAct(const ScenarioActs::EditorAct& a) {
  if (a.verb == "open") return "opens the content screen";
  if (a.verb == "pick") return "picks " + Quoted(a.title) + " in the content screen";
  if (a.verb == "type") return "types " + Quoted(a.text) + " into the editor's " + a.field;
  if (a.verb == "press") return "presses the editor's " + a.button;
  if (a.verb == "toggle") return "flips the editor's " + a.control + " switch";
  return "moves the map to " + std::to_string(a.latitude) + ", " + std::to_string(a.longitude);
}

// Declared ahead because DescribeGesture uses it before its definition.
std::string Number(double value);

// Needs a verb that ReadGestureAct admitted. The screen position is given as fractions and is
// named for just those gestures that start at a point.
std::string DescribeGesture(const ScenarioActs::Gesture& a) {
  const std::string at = " at " + Number(a.atX) + ", " + Number(a.atY) + " of the screen";
  if (a.verb == "dragMap") return "drags the map by " + Number(a.byX) + ", " + Number(a.byY) + " px" + at;
  if (a.verb == "doubleTap") return "double-taps" + at;
  if (a.verb == "wheel") return "turns the mouse wheel by " + Number(a.byY) + at;
  if (a.verb == "pinch")
    return "pinches two fingers " + Number(a.apart) + " px apart to " + Number(a.factor) + " times their distance" + at;
  if (a.verb == "turnScreen") return "turns the phone to " + a.to;
  if (a.verb == "edgeSwipe") return "swipes in from the screen's " + a.to + " edge";
  // "dragSheet" and "flingSheet" are what is left here; they act on the handle, so no screen
  // position is named.
  return std::string(a.verb == "dragSheet" ? "drags" : "flings") + " the sheet's handle by " + Number(a.byY) + " px";
}

// Uses the stream's default format, six significant digits without trailing zeros: 2.0 becomes
// "2", 0.05 stays "0.05" and 1234567 becomes "1.23457e+06".
std::string Number(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// Where a parse error stands, from the parser's byte position.
std::string LineAndColumn(std::string_view text, std::size_t byte) {
  const std::size_t end = std::min(byte > 0 ? byte - 1 : 0, text.size());
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Keeps the middle of the library's message. The front holds its own error code and position,
// which LineAndColumn already supplies, and the tail from "; last read" repeats the input. A
// message without "syntax error" is replaced by a general one.
std::string ParserReason(const Json::parse_error& e) {
  std::string reason = e.what();
  const auto start = reason.find("syntax error");
  if (start == std::string::npos) return "not valid JSON";
  reason = reason.substr(start);
  if (const auto lastRead = reason.find("; last read"); lastRead != std::string::npos) reason.resize(lastRead);
  return reason;
}

// One step's parse: errors name the step and its kind.
class StepReader {
 public:
  // The reader keeps references to the step and the error text, so both must outlive it. It is
  // meant for one step, since kind_ and device stay set after Read.
  StepReader(const Json& step, std::string where, std::string& error)
      : j_(step), where_(std::move(where)), error_(error) {}

  // Finds the one key that names the act, then reads its value and the keys beside it. `out` is
  // assigned after a branch's checks have passed, so a failed step leaves it as it was. The error
  // text is set whenever this returns false.
  bool Read(ScenarioAction& out) {
    if (!j_.is_object()) return Fail("a step is a JSON object such as {\"wait\": 2}");
    std::string kind;
    for (const auto& [key, value] : j_.items()) {
      // Other keys are passed over here; Extras judges them later, when the act is known and with
      // it the keys it allows.
      if (std::find(kStepKinds.begin(), kStepKinds.end(), key) == kStepKinds.end()) continue;
      if (!kind.empty()) return Fail(Quoted(kind) + " and " + Quoted(key) + " in one step; give each its own step");
      kind = key;
    }
    if (kind.empty()) {
      for (const auto& [key, value] : j_.items()) {
        // These keys may stand beside an act, so they are not taken for a misspelt one. For
        // {"wiat": 2} the reply suggests "wait".
        if (key == "note" || key == "device" || key == "within") continue;
        const std::string near = NearestName(key, {kStepKinds.begin(), kStepKinds.end()});
        if (!near.empty()) return Fail("unknown act " + Quoted(key) + "; did you mean " + Quoted(near) + "?");
      }
      return Fail("no act or \"expect\" in the step; a step has one of: " + List(kStepKinds));
    }
    // From here on Fail names the act in its messages, and Extras accepts this key.
    kind_ = kind;
    // Just the form is checked here. Whether the name belongs to one of the scenario's devices is
    // settled in ParseScenarioOf, once the whole object has been read.
    if (j_.contains("device")) {
      const Json& d = j_.at("device");
      if (!d.is_string() || d.get<std::string>().empty()) return Fail("\"device\" is the name of one of the scenario's devices");
      device = d.get<std::string>();
    }
    // The value beside the act's key. The acts below with a reader of their own return at once;
    // the others share the return at the end of the chain.
    const Json& v = j_.at(kind);
    if (kind == "login" || kind == "logout" || kind == "saveEdits")
      return ReadAccountAct(kind, v, out);
    if (kind == "editor") return ReadEditorAct(v, out);
    if (kind == "editInAR") return ReadEditInARAct(v, out);
    if (kind == "openLink") return ReadOpenLink(v, out);
    if (kind == "capture") return ReadCaptureAct(v, out);
    if (kind == "gesture") return ReadGestureAct(v, out);
    if (kind == "webMenu" || kind == "webMessage") return ReadWebMenuAct(kind, v, out);
    if (kind == "wait") {
      double seconds = 0;
      if (!Extras({}) || !Seconds(v, seconds)) return false;
      out = Acts::Wait{seconds};
    } else if (kind == "moveTo") {
      Acts::MoveTo act;
      if (!Extras({}) || !Point(v, act.to, "moveTo")) return false;
      out = act;
    } else if (kind == "walk") {
      Acts::Walk act;
      if (!Extras({"speed"})) return false;
      if (!v.is_array() || v.empty()) return Fail("takes a list of points [{\"lat\": ..., \"lon\": ...}, ...]");
      for (const Json& p : v) {
        // The point is read straight into the list. If one is wrong the whole act is dropped, so a
        // half-filled path does not get out.
        act.path.emplace_back();
        if (!Point(p, act.path.back(), "walk")) return false;
      }
      if (!Speed(act.metresPerSecond)) return false;
      out = act;
    } else if (kind == "turn") {
      if (!Extras({})) return false;
      if (!v.is_number() || v.get<double>() < 0 || v.get<double>() > 360)
        return Fail("takes a compass heading in degrees from 0 to 360");
      out = Acts::Turn{v.get<float>()};
    } else if (kind == "tapStation") {
      Acts::TapStation act;
      if (!Extras({}) || !Text(v, act.stationID, "a station id such as \"001\"")) return false;
      out = act;
    } else if (kind == "press") {
      Acts::Press act;
      if (!Extras({}) || !Text(v, act.button, "a button's label or node name")) return false;
      out = act;
    } else if (kind == "answerPopup") {
      Acts::AnswerPopup act;
      if (!Extras({}) || !Text(v, act.button, "the label of the popup's button")) return false;
      out = act;
    } else if (kind == "answerPermission") {
      Acts::AnswerPermission act;
      if (!Extras({"permission"}) || !Choice(v, act.choice)) return false;
      if (j_.contains("permission") && !Permission(j_.at("permission"), act.permission)) return false;
      out = act;
    } else if (kind == "permissionAnswers") {
      Acts::PermissionAnswers act;
      if (!Extras({"delay"})) return false;
      // "wait" stands for no answer: the empty choice leaves permission dialogs open. Choice does
      // not know the word, so it has to be caught first.
      if (v == "wait") {
        act.choice.reset();
      } else {
        Acts::PermissionChoice choice{};
        if (!Choice(v, choice, true)) return false;
        act.choice = choice;
      }
      if (j_.contains("delay")) {
        // Renames the context so that a bad delay is reported as ("delay"). This has to come after
        // Extras, which compares the step's keys with kind_.
        kind_ = "delay";
        if (!Seconds(j_.at("delay"), act.delaySeconds)) return false;
      }
      out = act;
    } else if (kind == "setPermission") {
      // "to" is looked for by hand after Extras, because Extras refuses unknown keys but does not
      // ask for missing ones.
      Acts::SetPermission act;
      if (!Extras({"to"}) || !Permission(v, act.permission)) return false;
      if (!j_.contains("to")) return Fail("needs \"to\": \"granted\", \"denied\", \"never\" or \"notAsked\"");
      const Json& to = j_.at("to");
      if (to == "granted")
        act.state = Acts::PermissionState::Granted;
      else if (to == "denied")
        act.state = Acts::PermissionState::Denied;
      else if (to == "never")
        act.state = Acts::PermissionState::DeniedDontAskAgain;
      else if (to == "notAsked")
        act.state = Acts::PermissionState::NotAsked;
      else
        return Fail("\"to\" is \"granted\", \"denied\", \"never\" or \"notAsked\", not " + to.dump());
      out = act;
    } else if (kind == "showMarker") {
      Acts::ShowMarker act;
      if (!Extras({"distance"}) || !Text(v, act.image, "the marker's reference image name")) return false;
      // Without "distance" the act keeps its default. Zero is refused, 100 is accepted.
      if (j_.contains("distance")) {
        const Json& d = j_.at("distance");
        if (!d.is_number() || d.get<double>() <= 0 || d.get<double>() > 100)
          return Fail("\"distance\" is metres in front of the camera, above 0 and up to 100");
        act.metres = d.get<float>();
      }
      out = act;
    } else if (kind == "classifyRoom") {
      Acts::ClassifyRoom act;
      if (!Extras({"confidence"}) || !Text(v, act.label, "the room's label, or \"No match\"")) return false;
      // The limit counts bytes, so letters that take two bytes in UTF-8 use it up sooner.
      if (act.label.size() > 64 || act.label.find_first_of(",;") != std::string::npos)
        return Fail("the label is a room's name of up to 64 characters without \",\" or \";\"");
      if (j_.contains("confidence")) {
        const Json& c = j_.at("confidence");
        if (!c.is_number() || c.get<double>() < 0 || c.get<double>() > 1)
          return Fail("\"confidence\" is a number from 0 to 1");
        act.confidence = c.get<float>();
      }
      out = act;
    } else if (kind == "hideMarker") {
      Acts::HideMarker act;
      if (!Extras({}) || !Text(v, act.image, "the marker's reference image name")) return false;
      out = act;
    } else if (kind == "showQrCode") {
      Acts::ShowQrCode act;
      if (!Extras({}) || !Text(v, act.text, "the code's text")) return false;
      // The encoding is tried here and its result dropped, so a text too long for a code fails
      // while the scenario loads and not in the middle of a run.
      if (!Platform::Qr::EncodeQrPicture(act.text)) return Fail("the text does not fit in a QR code");
      out = act;
    } else if (kind == "network") {
      using N = Platform::Net::SimulatedNetworkState;
      Acts::SetNetwork act;
      if (!Extras({}) || !StateName<N>(v, act.state, {{"offline", N::Offline}, {"online", N::Online}, {"failing", N::Failing}}))
        return false;
      out = act;
    } else if (kind == "leaveApp") {
      Acts::LeaveApp act;
      if (!Extras({}) || !Seconds(v, act.seconds)) return false;
      out = act;
    } else if (kind == "outOfRange") {
      Acts::OutOfRange act;
      if (!Extras({}) || !Seconds(v, act.seconds)) return false;
      out = act;
    } else if (kind == "showFloor") {
      if (!Extras({})) return false;
      if (!v.is_number() || v.get<double>() <= 0 || v.get<double>() > 10)
        return Fail("takes the metres from the camera down to the floor, above 0 and up to 10");
      out = Acts::ShowFloor{v.get<float>()};
    } else if (kind == "followGuidingLine") {
      Acts::FollowGuidingLine act;
      if (!Extras({"speed"}) || !True(v) || !Speed(act.metresPerSecond)) return false;
      out = act;
    } else if (kind == "walkInScene") {
      Acts::WalkInScene act;
      // The checks run from left to right and stop at the first failure, so the error text is the
      // first one's.
      if (!Extras({"speed", "facing"}) || !WalkInScenePoint(v, act) || !Speed(act.metresPerSecond) || !Facing(act.facing))
        return false;
      out = act;
    } else if (kind == "closeAR") {
      if (!Extras({}) || !True(v)) return false;
      out = Acts::CloseAR{};
    } else if (kind == "takePhoto") {
      if (!Extras({}) || !True(v)) return false;
      out = Acts::TakePhoto{};
    } else if (kind == "lookAround" || kind == "receiveTourFrom" || kind == "aimAtFloor") {
      if (!CalibrationAct(kind, v, out)) return false;
    } else if (kind == "pinch") {
      if (!PinchAct(v, out)) return false;
    } else if (kind == "twist") {
      if (!TwistAct(v, out)) return false;
    } else if (kind == "language") {
      if (!LanguageAct(v, out)) return false;
    } else if (kind == "jumpToStation" || kind == "fakeMarkerScan") {
      if (!DeveloperToolAct(kind, v, out)) return false;
    } else if (kind == "tapInScene" || kind == "dragUI" || kind == "tapUI") {
      if (!ContentAct(kind, v, out)) return false;
    } else {
      // The remaining kind is "expect".
      ScenarioExpectation expectation;
      if (!Extras({"within"})) return false;
      // {"not": {...}} turns one check round. The size test keeps other keys from standing beside
      // "not", and a second "not" inside is refused by Expectation as an unknown check.
      if (v.is_object() && v.contains("not")) {
        if (v.size() != 1) return Fail("\"not\" stands alone: {\"not\": {\"toast\": ...}}");
        expectation.negated = true;
        if (!Expectation(v.at("not"), expectation.check)) return false;
      } else if (!Expectation(v, expectation.check)) {
        return false;
      }
      // As with "delay", the context is renamed for the message, after Extras has used the old
      // one. "within" belongs to the step and not to the expectation object: {"expect": {"toast":
      // "x"}, "within": 5}.
      if (j_.contains("within")) {
        kind_ = "within";
        if (!Seconds(j_.at("within"), expectation.withinSeconds)) return false;
      }
      out = expectation;
    }
    return true;
  }

 private:
  // The visitor's hands on interactive content: a tap on a scene node, a UI drag.
  bool ContentAct(const std::string& kind, const Json& v, ScenarioAction& out) {
    // No extra keys for these three acts; what follows the two tests is "dragUI".
    if (!Extras({})) return false;
    if (kind == "tapUI") {
      Acts::TapUI act;
      if (!Text(v, act.node, "the name of a shown UI element")) return false;
      out = act;
      return true;
    }
    if (kind == "tapInScene") {
      Acts::TapInScene act;
      if (!Text(v, act.node, "the name of a node of the current scene")) return false;
      out = act;
      return true;
    }
    Acts::DragUI act;
    // The size test refuses further keys inside the object, and empty names fail like missing
    // ones.
    const bool ok = v.is_object() && v.size() == 2 && v.contains("from") && v.contains("to") &&
                    v.at("from").is_string() && v.at("to").is_string() && !v.at("from").get<std::string>().empty() &&
                    !v.at("to").get<std::string>().empty();
    if (!ok) return Fail("takes {\"from\": \"<UI element>\", \"to\": \"<UI element>\"}, not " + v.dump());
    act.from = v.at("from").get<std::string>();
    act.to = v.at("to").get<std::string>();
    out = act;
    return true;
  }
  // The developer tools of debug builds.
  bool DeveloperToolAct(const std::string& kind, const Json& v, ScenarioAction& out) {
    if (!Extras({})) return false;
    // One act type serves both tools. `kind` is kept as the tool's name, and the station is filled
    // for "jumpToStation" alone.
    Acts::DeveloperTool act{kind, {}};
    if (kind == "jumpToStation") {
      // A value that is not text becomes an empty id, which fails the length test. "002" passes;
      // "2" and the number 2 do not.
      const std::string id = v.is_string() ? v.get<std::string>() : std::string();
      const bool digits =
          id.size() == 3 && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (!digits) return Fail("takes a three-digit station id such as \"002\"");
      act.station = id;
    } else if (!True(v)) {
      return false;
    }
    out = act;
    return true;
  }
  // The acts of calibrating anywhere: looking around, a tour from another device.
  bool LanguageAct(const Json& v, ScenarioAction& out) {
    Acts::SetLanguage act;
    if (!Extras({}) || !Text(v, act.language, "the language's code or name")) return false;
    out = act;
    return true;
  }
  // Handles "lookAround" and "aimAtFloor" by name and treats the rest as "receiveTourFrom", so a
  // new kind sent here needs its own test above the end.
  bool CalibrationAct(const std::string& kind, const Json& v, ScenarioAction& out) {
    if (!Extras({})) return false;
    if (kind == "lookAround") {
      Acts::LookAround act;
      if (!Seconds(v, act.seconds)) return false;
      // Seconds lets 0 through, which suits "wait" but not an act that has to last.
      if (act.seconds <= 0) return Fail("takes the seconds the look around lasts, above 0");
      out = act;
      return true;
    }
    if (kind == "aimAtFloor") {
      // 0 is level and accepted; 90, straight down, is refused.
      if (!v.is_number() || v.get<double>() < 0 || v.get<double>() >= 90)
        return Fail("takes the degrees the phone tilts down, from 0 (level) to below 90");
      out = Acts::AimAtFloor{v.get<float>()};
      return true;
    }
    Acts::ReceiveTourFrom act;
    if (!Text(v, act.device, "the name of the device the tour comes from")) return false;
    out = act;
    return true;
  }
  // Two-finger gestures on the placed scene.
  bool PinchAct(const Json& v, ScenarioAction& out) {
    if (!Extras({})) return false;
    // The type test comes first because get<double>() throws on a value that is not a number. Both
    // ends, 0.1 and 10, are accepted.
    if (!v.is_number() || !(v.get<double>() >= 0.1 && v.get<double>() <= 10))
      return Fail("takes the factor the fingers' distance changes by, from 0.1 to 10");
    out = Acts::Pinch{v.get<float>()};
    return true;
  }
  bool TwistAct(const Json& v, ScenarioAction& out) {
    if (!Extras({})) return false;
    if (!v.is_number() || !(std::abs(v.get<double>()) <= 170))
      return Fail("takes the degrees the fingers turn, from -170 to 170 (positive: counter-clockwise)");
    out = Acts::Twist{v.get<float>()};
    return true;
  }
  // Returns false in each case, so callers can write `return Fail(...)`. With where_ "step 3" and
  // kind_ "wait" the message starts with: step 3 ("wait"): and then the text. A later call
  // replaces the text of an earlier one.
  bool Fail(const std::string& text) {
    error_ = where_ + (kind_.empty() ? "" : " (" + Quoted(kind_) + ")") + ": " + text;
    return false;
  }
  // Every key but the kind must be "note" or one of `allowed`.
  bool Extras(std::initializer_list<std::string_view> allowed) {
    // Must run while kind_ still holds the act's key, or that key itself would be reported as
    // unknown. For {"walk": [...], "sped": 2} the known names are note, device and speed, and the
    // message suggests "speed".
    for (const auto& [key, value] : j_.items()) {
      if (key == kind_ || key == "note" || key == "device") continue;
      if (std::find(allowed.begin(), allowed.end(), key) != allowed.end()) continue;
      std::vector<std::string_view> known{"note", "device"};
      known.insert(known.end(), allowed.begin(), allowed.end());
      std::string others;
      for (std::string_view a : known) others += (others.empty() ? "" : ", ") + std::string(a);
      const std::string near = NearestName(key, known);
      return Fail("unknown key " + Quoted(key) + (near.empty() ? "" : " (did you mean " + Quoted(near) + "?)") +
                  " (allowed beside it: " + others + ")");
    }
    return true;
  }
  bool Seconds(const Json& v, double& out) {
    // Zero and the limit itself are accepted.
    if (!v.is_number() || v.get<double>() < 0 || v.get<double>() > kMaxSeconds)
      return Fail("takes a number of seconds from 0 to 86400, not " + v.dump());
    out = v.get<double>();
    return true;
  }
  // [x, z]: metres in the scene root's frame, each within 1000.
  bool WalkInScenePoint(const Json& v, Acts::WalkInScene& out) {
    // The length test comes before v[0] and v[1], which must not be read from a shorter array.
    const bool ok = v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number() &&
                    std::abs(v[0].get<double>()) <= 1000 && std::abs(v[1].get<double>()) <= 1000;
    if (!ok) return Fail("takes a point of the scene's ground plan as [x, z] in metres (each within 1000), not " + v.dump());
    out.x = v[0].get<float>();
    out.z = v[1].get<float>();
    return true;
  }
  bool Facing(bool& out) {
    // An absent key is fine and leaves the act's default in `out`.
    if (!j_.contains("facing")) return true;
    if (!j_.at("facing").is_boolean()) return Fail("\"facing\" is true or false");
    out = j_.at("facing").get<bool>();
    return true;
  }
  bool Speed(double& out) {
    // Same rule as Facing: without the key the default stays. Zero is refused, since a walk at
    // that speed would not end.
    if (!j_.contains("speed")) return true;
    const Json& v = j_.at("speed");
    if (!v.is_number() || v.get<double>() <= 0 || v.get<double>() > 50)
      return Fail("\"speed\" is metres per second, above 0 and up to 50, not " + v.dump());
    out = v.get<double>();
    return true;
  }
  bool Point(const Json& v, Platform::Device::PathPoint& out, std::string_view what) {
    // The size test refuses a misspelt or additional key beside "lat" and "lon". The ranges are
    // tested after the form, so the two mistakes get different messages.
    const bool ok = v.is_object() && v.size() == 2 && v.contains("lat") && v.contains("lon") &&
                    v.at("lat").is_number() && v.at("lon").is_number();
    if (!ok) return Fail(std::string(what) + " takes points as {\"lat\": 48.2085, \"lon\": 16.3725}, not " + v.dump());
    out.latitude = v.at("lat").get<double>();
    out.longitude = v.at("lon").get<double>();
    if (std::abs(out.latitude) > 90 || std::abs(out.longitude) > 180)
      return Fail("latitude goes from -90 to 90 and longitude from -180 to 180, not " + v.dump());
    return true;
  }
  // An empty text is refused, so an act read through here has a name to work with. `what`
  // completes the sentence "takes ... as text".
  bool Text(const Json& v, std::string& out, std::string_view what) {
    if (!v.is_string() || v.get<std::string>().empty()) return Fail("takes " + std::string(what) + " as text");
    out = v.get<std::string>();
    return true;
  }
  // For acts that need no value. A JSON value equals true when it is that boolean, so 1 and "true"
  // are refused.
  bool True(const Json& v) {
    if (v != true) return Fail("takes true");
    return true;
  }
  // `orWait` changes the message alone: it mentions "wait" for the act that accepts it, and that
  // act deals with the word before calling this.
  bool Choice(const Json& v, Acts::PermissionChoice& out, bool orWait = false) {
    if (v == "allow")
      out = Acts::PermissionChoice::Allow;
    else if (v == "deny")
      out = Acts::PermissionChoice::Deny;
    else if (v == "never")
      out = Acts::PermissionChoice::DenyDontAskAgain;
    else
      return Fail(std::string("takes \"allow\", \"deny\"") + (orWait ? ", \"never\" or \"wait\"" : " or \"never\"") +
                  ", not " + v.dump());
    return true;
  }
  // Stores the key PermissionKey gives and not the word in the scenario, so "camera" and the
  // matching android string end up the same.
  bool Permission(const Json& v, std::string& out) {
    std::optional<std::string> key = v.is_string() ? PermissionKey(v.get<std::string>()) : std::nullopt;
    if (!key)
      return Fail(
          "names a permission: \"camera\", \"location\", \"microphone\", \"gallery.read\", "
          "\"gallery.write\" or an \"android.permission.\" string, not " +
          v.dump());
    out = *key;
    return true;
  }
  template <typename State>
  bool StateName(const Json& v, State& out, std::initializer_list<std::pair<std::string_view, State>> names) {
    // The list for the message grows while the names are tried; it is complete when the loop ends
    // without a match.
    std::string all;
    for (const auto& [name, state] : names) {
      if (v.is_string() && v.get<std::string>() == name) {
        out = state;
        return true;
      }
      all += (all.empty() ? "" : ", ") + Quoted(name);
    }
    return Fail("takes one of " + all + ", not " + v.dump());
  }
  // Works like Read one level down: one key names the check, and the value's type keys may stand
  // beside it. `out` is assigned at the end of the matching branch.
  bool Expectation(const Json& e, ScenarioCheck& out) {
    if (!e.is_object()) return Fail("takes an object such as {\"uiState\": \"map\"}");
    std::string kind;
    for (const auto& [key, value] : e.items()) {
      if (std::find(kCheckKinds.begin(), kCheckKinds.end(), key) == kCheckKinds.end()) {
        // These keys carry the value for "preference"; whether they fit the check is tested once
        // its kind is known.
        if (key == "int" || key == "float" || key == "string") continue;
        return Fail("unknown expectation " + Quoted(key) + "; one of: " + List(kCheckKinds));
      }
      if (!kind.empty())
        return Fail(Quoted(kind) + " and " + Quoted(key) + " in one expectation; give each its own step");
      kind = key;
    }
    if (kind.empty()) return Fail("the expectation is empty; one of: " + List(kCheckKinds));
    // The context becomes, for example, "expect toast". Read has called Extras by now, so kind_ is
    // free to change.
    kind_ = "expect " + kind;
    const Json& v = e.at(kind);
    const bool typed = e.contains("int") || e.contains("float") || e.contains("string");
    // Without this a stray type key beside another check would pass unnoticed, since the loop
    // above lets it through.
    if (typed && kind != "preference") return Fail("\"int\", \"float\" and \"string\" go with \"preference\" only");
    using S = AppStatus::AppUIState;
    using A = AppStatus::ARState;
    if (kind == "uiState") {
      Checks::UIStateIs check;
      if (!StateName<S>(v, check.state,
                        {{"init", S::init}, {"onboarding", S::onboarding}, {"map", S::map}, {"AR", S::AR}}))
        return false;
      out = check;
    } else if (kind == "ar") {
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
      // "degrees" may be left out, and the expected size follows from that: two keys without it,
      // three with it. A misspelt "degrees" therefore fails on the size.
      const bool withDegrees = v.is_object() && v.contains("degrees");
      const bool ok = v.is_object() && v.contains("device") && v.at("device").is_string() && v.contains("metres") &&
                      v.at("metres").is_number() && (!withDegrees || v.at("degrees").is_number()) &&
                      v.size() == (withDegrees ? 3u : 2u);
      if (!ok) return Fail("takes {\"device\": \"name\", \"metres\": 2} and, optionally, \"degrees\": 5");
      check.device = v.at("device").get<std::string>();
      check.metres = v.at("metres").get<double>();
      if (check.device.empty() || check.metres <= 0 || check.metres > 1000)
        return Fail("takes a device's name and metres above 0 and up to 1000");
      if (withDegrees) {
        check.degrees = v.at("degrees").get<double>();
        // Tested here apart from the form, as the optional value is set just above. Without
        // "degrees" it stays empty and Describe leaves the turn out.
        if (!(*check.degrees > 0 && *check.degrees <= 180)) return Fail("takes degrees above 0 and up to 180");
      }
      out = check;
    } else if (kind == "permissionDialog") {
      Checks::PermissionDialogShown check;
      if (!Permission(v, check.permission)) return false;
      out = check;
    } else {
      // The remaining kind is "preference", with its value in one of the three type keys.
      Checks::PreferenceIs check;
      if (!Text(v, check.key, "the preference's key")) return false;
      // Adds up the three answers as 0 or 1. No type key gives 0 and "int" with "string" gives 2;
      // both are refused.
      const int count = static_cast<int>(e.contains("int")) + e.contains("float") + e.contains("string");
      if (count != 1) return Fail("give the value as exactly one of \"int\", \"float\" or \"string\"");
      if (e.contains("int")) {
        const Json& n = e.at("int");
        std::int32_t value = 0;
        // A number that does not fit is refused with the allowed range, instead of being stored
        // changed.
        if (Engine::FitJsonNumber(n, value) != Engine::NumberFit::Fits)
          return Fail("\"int\" takes a whole number from " + std::to_string(INT32_MIN) + " to " +
                      std::to_string(INT32_MAX) + ", not " + n.dump());
        check.value = static_cast<int>(value);
      } else if (e.contains("float")) {
        const Json& n = e.at("float");
        float value = 0;
        // The type is the one the key names, so {"float": 1} is stored as a float and not as an
        // int.
        if (Engine::FitJsonNumber(n, value) != Engine::NumberFit::Fits)
          return Fail("\"float\" takes a number within the range of a 32-bit float, not " + n.dump());
        check.value = value;
      } else {
        // Here an empty text is allowed, since it can be the value a preference is expected to
        // have.
        if (!e.at("string").is_string()) return Fail("\"string\" takes a text, not " + e.at("string").dump());
        check.value = e.at("string").get<std::string>();
      }
      out = check;
    }
    return true;
  }

  // Reads two forms: a plain text is the link itself, an object asks for another device's share
  // link, with an optional station.
  bool ReadOpenLink(const Json& v, ScenarioAction& out) {
    Acts::OpenLink act;
    if (!Extras({})) return false;
    if (v.is_object()) {
      // This loop has shown the values to be texts, so the get<std::string>() calls further down
      // cannot throw.
      for (const auto& [key, value] : v.items())
        if ((key != "shareLinkOf" && key != "station") || !value.is_string())
          return Fail("takes a link's text or {\"shareLinkOf\": a device, \"station\": a station id}");
      // {"station": "001"} alone passes the loop but names no device, so it fails here.
      if (!v.contains("shareLinkOf") || v.at("shareLinkOf").get<std::string>().empty())
        return Fail("{\"shareLinkOf\": ...} names the device whose share link is opened");
      act.shareLinkOf = v.at("shareLinkOf").get<std::string>();
      if (v.contains("station")) act.station = v.at("station").get<std::string>();
    } else if (!Text(v, act.url, "the link's text")) {
      return false;
    }
    out = act;
    return true;
  }

  // {"gesture": "pinch", "factor": 2, "at": [0.5, 0.5], "apart": 30} and the
  // other hands on the screen (see ScenarioActs::Gesture).
  bool ReadGestureAct(const Json& v, ScenarioAction& out) {
    // DescribeGesture must know each of these verbs, because it takes one that it does not test
    // for as the sheet gesture.
    static const std::vector<std::string> kVerbs{"dragMap", "doubleTap", "wheel", "pinch",
                                                 "turnScreen", "edgeSwipe", "dragSheet", "flingSheet"};
    Acts::Gesture act;
    // Extras allows the keys of the whole family here; the tests below then refuse those the given
    // verb has no use for.
    if (!Extras({"at", "by", "factor", "apart", "to"}) || !Text(v, act.verb, "what the hands do")) return false;
    // One act taps a UI element: "tapUI".
    if (act.verb == "tap") return Fail("a tap on a UI element is {\"tapUI\": its node name}");
    if (std::find(kVerbs.begin(), kVerbs.end(), act.verb) == kVerbs.end()) {
      std::string all;
      for (const std::string& verb : kVerbs) all += (all.empty() ? "" : ", ") + verb;
      return Fail("is one of " + all + ", not " + Quoted(act.verb));
    }
    // Expects the key to be present, because at() throws without it. The callers make sure: "at"
    // is tested right before the call, "by" through needsBy. Both numbers share one range, ends
    // included.
    auto pair = [&](const char* key, float& x, float& y, float low, float high) {
      const Json& p = j_.at(key);
      const bool ok = p.is_array() && p.size() == 2 && p[0].is_number() && p[1].is_number() &&
                      p[0].get<double>() >= low && p[0].get<double>() <= high && p[1].get<double>() >= low &&
                      p[1].get<double>() <= high;
      if (!ok) return Fail(Quoted(key) + " is two numbers from " + Number(low) + " to " + Number(high));
      x = p[0].get<float>();
      y = p[1].get<float>();
      return true;
    };
    const bool needsBy = act.verb == "dragMap" || act.verb == "wheel" || act.verb == "dragSheet" || act.verb == "flingSheet";
    if (j_.contains("at") && !pair("at", act.atX, act.atY, 0.0f, 1.0f)) return false;
    // One comparison covers both mistakes: "dragMap" without "by" needs it, "doubleTap" with "by"
    // must not have it. After this line needsBy also means that the key is there.
    if (needsBy != j_.contains("by")) return Fail(needsBy ? "needs \"by\"" : "takes no \"by\"");
    if (act.verb == "dragMap") {
      if (!pair("by", act.byX, act.byY, -5000.0f, 5000.0f)) return false;
    } else if (needsBy) {
      // For the wheel and the sheet "by" is a single number and becomes the vertical movement;
      // just "dragMap" takes a pair.
      const Json& b = j_.at("by");
      if (!b.is_number() || std::abs(b.get<double>()) > 5000 || b.get<double>() == 0)
        return Fail("\"by\" is a number of pixels (the wheel: of its units), not 0, up to 5000 either way");
      act.byY = b.get<float>();
    }
    if (act.verb == "pinch") {
      // "factor" is required and "apart" is optional, keeping its default when absent. The type
      // test stands before get<double>(), which throws on other types.
      if (!j_.contains("factor") || !j_.at("factor").is_number() || !(j_.at("factor").get<double>() >= 0.1) ||
          !(j_.at("factor").get<double>() <= 10))
        return Fail("a pinch needs \"factor\", from 0.1 to 10");
      act.factor = j_.at("factor").get<float>();
      if (j_.contains("apart")) {
        const Json& a = j_.at("apart");
        if (!a.is_number() || a.get<double>() < 2 || a.get<double>() > 2000)
          return Fail("\"apart\" is the fingers' distance in pixels, from 2 to 2000");
        act.apart = a.get<float>();
      }
    } else if (j_.contains("factor") || j_.contains("apart")) {
      return Fail("only a pinch takes \"factor\" and \"apart\"");
    }
    if (act.verb == "turnScreen" || act.verb == "edgeSwipe") {
      if (!j_.contains("to") || !j_.at("to").is_string()) return Fail("needs \"to\"");
      act.to = j_.at("to").get<std::string>();
      // The same key means an orientation for "turnScreen" and a side for "edgeSwipe", so the
      // accepted words depend on the verb. They are compared exactly: "portrait" is refused.
      const std::vector<std::string> allowed =
          act.verb == "turnScreen"
              ? std::vector<std::string>{"Portrait", "PortraitUpsideDown", "LandscapeLeft", "LandscapeRight"}
              : std::vector<std::string>{"left", "right"};
      if (std::find(allowed.begin(), allowed.end(), act.to) == allowed.end())
        return Fail("\"to\" is " + std::string(act.verb == "turnScreen" ? "Portrait, PortraitUpsideDown, LandscapeLeft or LandscapeRight"
                                                                           : "left or right"));
    } else if (j_.contains("to")) {
      return Fail("only turnScreen and edgeSwipe take \"to\"");
    }
    out = act;
    return true;
  }
  // {"capture": "photo"} or {"capture": "video", "seconds": 3}: through the
  // capture view; {"capture": "record"}: a video left running; {"capture": "share"} and {"capture": "back"}: its buttons;
  // {"capture": "gallery", "item": "AR Glimos/x.jpg"}: its thumbnail strip.
  bool ReadCaptureAct(const Json& v, ScenarioAction& out) {
    // One act type holds the six forms as flags. The flags are set first and then decide which
    // extra keys are allowed.
    Acts::Capture act;
    const std::string what = v.is_string() ? v.get<std::string>() : std::string();
    if (what != "photo" && what != "video" && what != "record" && what != "share" && what != "back" &&
        what != "gallery")
      return Fail("takes \"photo\", \"video\", \"record\", \"share\", \"back\" or \"gallery\"");
    // "record" also counts as a video, so code that tells the two apart has to look at `record`
    // too.
    act.record = what == "record";
    act.video = what == "video" || act.record;
    if (act.record) {
      if (!Extras({})) return false;
      // A recording left running takes no "seconds" from the scenario; it gets 60, the same as the
      // longest "video" below.
      act.seconds = 60;
      out = act;
      return true;
    }
    act.share = what == "share";
    act.back = what == "back";
    act.gallery = what == "gallery";
    if (act.gallery) return ReadGalleryPick(act, out);
    // "photo", "share" and "back" end here, without keys of their own.
    if (!act.video) {
      if (!Extras({})) return false;
      out = act;
      return true;
    }
    if (!Extras({"seconds", "lowMemoryAfter"})) return false;
    // "seconds" is required for a video, unlike most lengths in this reader, which fall back to a
    // default.
    if (!j_.contains("seconds") || !j_.at("seconds").is_number() || j_.at("seconds").get<double>() <= 0 ||
        j_.at("seconds").get<double>() > 60)
      return Fail("a video takes \"seconds\", above 0 and up to 60");
    act.seconds = j_.at("seconds").get<double>();
    if (j_.contains("lowMemoryAfter")) {
      const Json& after = j_.at("lowMemoryAfter");
      // Must lie inside the recording: with "seconds" 3, a value of 2.5 passes and 3 is refused.
      if (!after.is_number() || after.get<double>() <= 0 || after.get<double>() >= act.seconds)
        return Fail("\"lowMemoryAfter\" is the seconds into the video, above 0 and below its \"seconds\"");
      act.lowMemoryAfter = after.get<double>();
    }
    out = act;
    return true;
  }

  // The optional "item": a path inside the device gallery.
  bool ReadGalleryPick(Acts::Capture& act, ScenarioAction& out) {
    // Without "item" the field keeps its default; Announcement words an empty one as the gallery's
    // newest item.
    if (!Extras({"item"})) return false;
    if (j_.contains("item")) {
      if (!j_.at("item").is_string() || j_.at("item").get<std::string>().empty())
        return Fail("\"item\" names a file of the gallery, such as \"AR Glimos/Glimo_010126120000.jpg\"");
      act.item = j_.at("item").get<std::string>();
    }
    out = act;
    return true;
  }

  // {"webMenu": base address, "project": ...} opens the menu page;
  // {"webMessage": {"path": ..., name: text, ...}, "origin": ..., "tap": true}
  // is a message of the page (of its own origin unless "origin" says).
  bool ReadWebMenuAct(const std::string& kind, const Json& v, ScenarioAction& out) {
    if (kind == "webMenu") {
      Acts::OpenWebMenu act;
      if (!Extras({"project"}) || !Text(v, act.baseURL, "the menu page's base address")) return false;
      // The project has to be given, but unlike the base address it may be an empty text.
      if (!j_.contains("project") || !j_.at("project").is_string()) return Fail("takes \"project\": the project's path segment");
      act.project = j_.at("project").get<std::string>();
      out = act;
      return true;
    }
    Acts::WebMessage act;
    if (!Extras({"origin", "tap"})) return false;
    if (!v.is_object() || !v.contains("path") || !v.at("path").is_string())
      return Fail("takes {\"path\": ..., and text arguments}");
    // "path" becomes the message's path and the other keys its arguments. The JSON library keeps
    // object keys sorted, so the arguments come in alphabetical order and not as written in the
    // scenario.
    for (const auto& [name, value] : v.items()) {
      if (!value.is_string()) return Fail("every argument of a page message is a text");
      if (name == "path") act.path = value.get<std::string>();
      else act.args.emplace_back(name, value.get<std::string>());
    }
    // Without "origin" the field keeps its default, and Announcement then mentions no origin.
    if (j_.contains("origin")) {
      if (!j_.at("origin").is_string()) return Fail("\"origin\" is a text such as \"https://example.org\"");
      act.origin = j_.at("origin").get<std::string>();
    }
    if (j_.contains("tap")) {
      if (!j_.at("tap").is_boolean()) return Fail("\"tap\" is true or false");
      act.tap = j_.at("tap").get<bool>();
    }
    out = act;
    return true;
  }

  // "login" takes an object of exactly two texts; the other two kinds take true and carry no data.
  bool ReadAccountAct(const std::string& kind, const Json& v, ScenarioAction& out) {
    if (kind == "login") {
      Acts::Login act;
      if (!Extras({})) return false;
      if (!v.is_object() || !v.contains("email") || !v.contains("password") || !v.at("email").is_string() ||
          !v.at("password").is_string() || v.size() != 2)
        return Fail("takes {\"email\": ..., \"password\": ...}");
      act.email = v.at("email").get<std::string>();
      act.password = v.at("password").get<std::string>();
      out = act;
    } else {
      if (!Extras({})) return false;
      if (!v.is_boolean() || !v.get<bool>()) return Fail("takes true");
      if (kind == "logout") out = Acts::Logout{};
      else out = Acts::SaveEdits{};
    }
    return true;
  }

  // The verb is the step's value, and its details are keys beside it, as in {"editor": "pick",
  // "title": "..."}. Extras is called per verb, so a key that belongs to another verb is refused.
  bool ReadEditorAct(const Json& v, ScenarioAction& out) {
    Acts::EditorAct act;
    if (!v.is_string()) return Fail("takes \"open\", \"pick\", \"type\", \"press\", \"moveMap\" or \"toggle\"");
    act.verb = v.get<std::string>();
    if (act.verb == "open") {
      if (!Extras({})) return false;
    } else if (act.verb == "pick") {
      if (!Extras({"title"}) || !j_.contains("title") || !Text(j_.at("title"), act.title, "\"title\"")) return false;
    } else if (act.verb == "type") {
      // `text` is tested just for its type, so it may be empty, while the field's name may not. A
      // failure in this chain ends with the general message, which replaces the one set by Extras
      // or Text.
      if (!Extras({"field", "text"}) || !j_.contains("field") || !j_.contains("text") ||
          !Text(j_.at("field"), act.field, "\"field\"") || !j_.at("text").is_string())
        return Fail("\"type\" takes \"field\" and \"text\"");
      act.text = j_.at("text").get<std::string>();
    } else if (act.verb == "press") {
      if (!Extras({"button"}) || !j_.contains("button") || !Text(j_.at("button"), act.button, "\"button\""))
        return false;
    } else if (act.verb == "moveMap") {
      // Point's message names "moveMap" and shows the expected form, so no further text is needed
      // here.
      Platform::Device::PathPoint to;
      if (!Extras({"to"}) || !j_.contains("to") || !Point(j_.at("to"), to, "moveMap")) return false;
      act.latitude = to.latitude;
      act.longitude = to.longitude;
    } else if (act.verb == "toggle") {
      if (!ReadEditorToggle(act)) return false;
    } else {
      return Fail("takes \"open\", \"pick\", \"type\", \"press\", \"moveMap\" or \"toggle\", not " +
                  Quoted(act.verb));
    }
    out = act;
    return true;
  }

  // The JSON key is "switch", which is a reserved word in C++; the act keeps it as `control`.
  bool ReadEditorToggle(Acts::EditorAct& act) {
    if (!Extras({"switch"})) return false;
    if (!j_.contains("switch") || !Text(j_.at("switch"), act.control, "\"switch\""))
      return Fail("\"toggle\" takes \"switch\", the name of a scene editor switch such as \"keepVisible\"");
    return true;
  }

  // A finger on one of the in-AR editor's controls: a tap, or a drag along it.
  bool ReadEditControl(Acts::EditInARAct& act) {
    // Whatever is not "dragControl" is treated as "tapControl", so the caller must send just these
    // two verbs.
    const bool drag = act.verb == "dragControl";
    if (!drag) {
      if (!Extras({"control"}) || !j_.contains("control") || !Text(j_.at("control"), act.control, "\"control\""))
        return Fail("\"tapControl\" takes \"control\", a node name");
      return true;
    }
    if (!Extras({"control", "from", "to"}) || !j_.contains("control") || !j_.contains("from") || !j_.contains("to") ||
        !Text(j_.at("control"), act.control, "\"control\""))
      return Fail("\"dragControl\" takes \"control\", \"from\" and \"to\"");
    // Pairs each key with the field it fills, so both ends of the drag pass the same test. 0 and
    // 1, the control's two edges, are accepted, and "from" may be larger than "to" for a drag
    // backwards.
    for (const auto& [key, into] : {std::pair{"from", &act.from}, std::pair{"to", &act.to}}) {
      const Json& f = j_.at(key);
      if (!f.is_number() || f.get<double>() < 0 || f.get<double>() > 1)
        return Fail("\"" + std::string(key) + "\" is a fraction of the control's width, 0 to 1");
      *into = f.get<double>();
    }
    return true;
  }

  bool ReadEditInARAct(const Json& v, ScenarioAction& out) {
    // Used alone when the value is no text, and with ", not ..." added when the verb is unknown.
    // New verbs have to be added here and to the chain below.
    static const char* kVerbs =
        "takes \"showToolbar\", \"moveObject\", \"camera\", \"undo\", \"redo\", \"done\", \"checkRecord\", "
        "\"tapControl\" or \"dragControl\"";
    Acts::EditInARAct act;
    if (!v.is_string()) return Fail(kVerbs);
    act.verb = v.get<std::string>();
    if (act.verb == "moveObject") {
      if (!Extras({"by", "object"}) || !j_.contains("by")) return Fail("\"moveObject\" takes \"by\" [x, y, z] and an optional \"object\"");
      const Json& by = j_.at("by");
      // The size is tested before the elements are read. The numbers have no range and may be
      // negative, since this is a movement.
      if (!by.is_array() || by.size() != 3 || !by[0].is_number() || !by[1].is_number() || !by[2].is_number())
        return Fail("\"by\" is [x, y, z] in metres");
      act.x = by[0].get<double>();
      act.y = by[1].get<double>();
      act.z = by[2].get<double>();
      // "object" is optional, but when given it must be a name. Announcement words an empty one as
      // the scene's first object.
      if (j_.contains("object") && !Text(j_.at("object"), act.object, "\"object\"")) return false;
    } else if (act.verb == "checkRecord") {
      if (!Extras({"object", "at"}) || !j_.contains("object") || !j_.contains("at") ||
          !Text(j_.at("object"), act.object, "\"object\""))
        return Fail("\"checkRecord\" takes \"object\" and \"at\" [x, y, z]");
      const Json& at = j_.at("at");
      if (!at.is_array() || at.size() != 3 || !at[0].is_number() || !at[1].is_number() || !at[2].is_number())
        return Fail("\"at\" is [x, y, z] in metres");
      // The fields that hold a movement for "moveObject" hold a position here, so `verb` decides
      // how x, y and z are to be read.
      act.x = at[0].get<double>();
      act.y = at[1].get<double>();
      act.z = at[2].get<double>();
    } else if (act.verb == "camera") {
      if (!Extras({"property", "value"}) || !j_.contains("property") || !j_.contains("value") ||
          !Text(j_.at("property"), act.property, "\"property\"") || !j_.at("value").is_number())
        return Fail("\"camera\" takes \"property\" and a number \"value\"");
      act.value = j_.at("value").get<double>();
    } else if (act.verb == "tapControl" || act.verb == "dragControl") {
      if (!ReadEditControl(act)) return false;
    } else if (act.verb == "showToolbar" || act.verb == "undo" || act.verb == "redo" || act.verb == "done") {
      // These verbs say everything themselves and take no further keys.
      if (!Extras({})) return false;
    } else {
      return Fail(std::string(kVerbs) + ", not " + Quoted(act.verb));
    }
    out = act;
    return true;
  }

  // Refers to the element in ReadSteps' expanded list and must not outlive it.
  const Json& j_;
  // The step's name for messages, given by ReadSteps.
  std::string where_;
  // The caller's error text; Fail writes it.
  std::string& error_;
  // The act being read, empty until Read has found it. It serves Fail as context and Extras as the
  // accepted key, which is why it changes after Extras has run.
  std::string kind_;

 public:
  std::string device;  // the step's "device", when given
};

// Expands includes and then reads the steps one by one, stopping at the first bad one. `key` names
// the list in the message about its type, `label` names the single steps. On failure `out` may
// hold the steps before the bad one; ParseScenarioOf drops them with its local scenario.
bool ReadSteps(const Json& given, const char* key, const char* label, std::vector<ScenarioStep>& out,
               std::string& error, const std::filesystem::path& file) {
  if (!given.is_array()) {
    error = Quoted(key) + " is a list of steps, not " + std::string(given.type_name());
    return false;
  }
  // Include steps stand for their blocks' steps, each named by its block.
  Json list;
  // Runs parallel to `list`: entry i names step i, so the two must have the same length.
  std::vector<std::string> wheres;
  if (!ExpandScenarioIncludes(given, label, file, list, wheres, error)) return false;
  out.clear();
  for (std::size_t i = 0; i < list.size(); ++i) {
    ScenarioStep step;
    step.where = wheres[i];
    // A fresh reader per step, because the device and the context of one step must not carry over
    // into the next.
    StepReader reader(list[i], step.where, error);
    if (!reader.Read(step.action)) return false;
    step.device = reader.device;
    out.push_back(std::move(step));
  }
  return true;
}

}  // namespace

// Five fixed decimals, about a metre of latitude: 48.2085 becomes "48.20850". It stands outside
// the unnamed namespace, so other files can print positions the same way.
std::string DegreesText(double value) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(5) << value;
  return out.str();
}

namespace {
// A shorter name for the sentences in Announcement.
std::string Degrees(double value) { return DegreesText(value); }

// The switch has no default, so a compiler that warns about unhandled enum values points here when
// a choice is added. The "?" is for a value outside the enum.
std::string ChoiceVerb(Acts::PermissionChoice choice) {
  switch (choice) {
    case Acts::PermissionChoice::Allow:
      return "allows";
    case Acts::PermissionChoice::Deny:
      return "denies";
    case Acts::PermissionChoice::DenyDontAskAgain:
      return "denies for good";
  }
  return "?";
}

// The words are meant for reading; a scenario writes "never" and "notAsked" where this says
// "denied for good" and "not asked".
std::string StateWord(Acts::PermissionState state) {
  switch (state) {
    case Acts::PermissionState::Granted:
      return "granted";
    case Acts::PermissionState::Denied:
      return "denied";
    case Acts::PermissionState::DeniedDontAskAgain:
      return "denied for good";
    case Acts::PermissionState::NotAsked:
      return "not asked";
  }
  return "?";
}

// Texts get quotes, so the string "1" can be told from the number 1. Floats go through Number,
// whose six digits show 0.1f as 0.1 and not as the longer value it is stored as.
std::string Value(const std::variant<int, float, std::string>& value) {
  if (const int* i = std::get_if<int>(&value)) return std::to_string(*i);
  if (const float* f = std::get_if<float>(&value)) return Number(*f);
  return Quoted(std::get<std::string>(value));
}

// Joins several lambdas into one object whose call operators overload each other, so std::visit
// picks the one for the type held. An alternative without a matching lambda does not compile.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
// Lets the compiler work out the lambda types from the braces; before C++20 this guide is
// required.
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

// The words match those Expectation reads for "uiState", so a described check reads like the
// scenario that asked for it.
const char* UIStateText(AppStatus::AppUIState state) {
  switch (state) {
    case AppStatus::AppUIState::init:
      return "init";
    case AppStatus::AppUIState::onboarding:
      return "onboarding";
    case AppStatus::AppUIState::map:
      return "map";
    case AppStatus::AppUIState::AR:
      return "AR";
  }
  return "?";
}

// The same pairing for "arState": a new state needs its word here and in Expectation.
const char* ARStateText(AppStatus::ARState state) {
  switch (state) {
    case AppStatus::ARState::init:
      return "init";
    case AppStatus::ARState::calibrated:
      return "calibrated";
    case AppStatus::ARState::directingToScene:
      return "directingToScene";
    case AppStatus::ARState::sceneVisible:
      return "sceneVisible";
  }
  return "?";
}

// Turns a scenario's word into the key the permission code uses. The three short words are
// translated, the two gallery names and full android strings pass through, and anything else gives
// nullopt, which the step reader reports.
std::optional<std::string> PermissionKey(std::string_view name) {
  using namespace Platform::Permissions;
  if (name == "camera") return std::string(kCamera);
  if (name == "location") return std::string(kFineLocation);
  if (name == "microphone") return std::string(kRecordAudio);
  if (name == SimulatedPermissions::kGalleryRead || name == SimulatedPermissions::kGalleryWrite)
    return std::string(name);
  constexpr std::string_view kPrefix = "android.permission.";
  // Something has to follow the prefix: "android.permission." alone is refused. The rest of the
  // name is not compared with a list.
  if (name.size() > kPrefix.size() && name.substr(0, kPrefix.size()) == kPrefix) return std::string(name);
  return std::nullopt;
}

// The way back for sentences: the three translated keys regain their short word, others are shown
// as they are. Full android strings for these three come out short as well.
std::string PermissionName(std::string_view key) {
  using namespace Platform::Permissions;
  if (key == kCamera) return "camera";
  if (key == kFineLocation) return "location";
  if (key == kRecordAudio) return "microphone";
  return std::string(key);
}

namespace {

// "cloudAccounts": [{"email": ..., "password": ...}, ...]
bool ReadCloudAccounts(const Json& list, std::vector<std::pair<std::string, std::string>>& out, std::string& error) {
  // Set first and cleared at the end, so that each early return already carries the message. An
  // empty list is accepted.
  error = "\"cloudAccounts\" is a list of accounts such as {\"email\": \"guide@example.org\", \"password\": \"...\"}";
  if (!list.is_array()) return false;
  for (const Json& a : list) {
    // The size test refuses keys beyond the two, and the type tests keep get<std::string>() from
    // throwing.
    if (!a.is_object() || a.size() != 2 || !a.contains("email") || !a.contains("password") || !a.at("email").is_string() ||
        !a.at("password").is_string())
      return false;
    out.emplace_back(a.at("email").get<std::string>(), a.at("password").get<std::string>());
  }
  error.clear();
  return true;
}

// "devices": [{"name": "guide", "persona": "Guide", "project": "...",
// "position": {"lat": .., "lon": ..}, "newDevice": true, "data": "..."}, ...]
bool ReadDevices(const Json& list, std::vector<ScenarioDevice>& out, std::string& error) {
  // The accepted keys, also used for suggestions; "note" is accepted and then ignored. A key added
  // here needs its branch below.
  static const std::vector<std::string_view> kKeys = {"name", "persona", "project", "position", "newDevice", "data", "note"};
  static const std::vector<std::string_view> kPersonas = {"Traveller", "Guest", "Guide", "Creator"};
  // Zero devices and more than eight are refused. A scenario for a single phone leaves "devices"
  // out altogether.
  if (!list.is_array() || list.empty() || list.size() > 8) {
    error = "\"devices\" is a list of one to eight devices such as {\"name\": \"guide\", \"persona\": \"Guide\"}";
    return false;
  }
  out.clear();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Json& d = list[i];
    // Counts from 1, as a reader of the file would.
    const std::string where = "device " + std::to_string(i + 1);
    if (!d.is_object()) {
      error = where + ": a device is a JSON object with a \"name\"";
      return false;
    }
    ScenarioDevice device;
    for (const auto& [key, value] : d.items()) {
      // An unknown key ends the parse, so a misspelt "postion" is reported with a suggestion and
      // does not silently leave the device without its position.
      if (std::find(kKeys.begin(), kKeys.end(), key) == kKeys.end()) {
        const std::string near = NearestName(key, kKeys);
        error = where + ": unknown key " + Quoted(key) + (near.empty() ? "" : " (did you mean " + Quoted(near) + "?)");
        return false;
      }
      const bool text = value.is_string() && !value.get<std::string>().empty();
      if (key == "name" || key == "persona" || key == "project" || key == "data") {
        if (!text) {
          error = where + ": " + Quoted(key) + " is a text";
          return false;
        }
        const std::string v = value.get<std::string>();
        if (key == "name") {
          // isalnum gets an unsigned char because negative values are undefined for it. With at
          // most 32 plain characters, "guide-2" passes and "guide 2" does not.
          const bool plain = v.size() <= 32 && std::all_of(v.begin(), v.end(), [](unsigned char c) {
                               return std::isalnum(c) || c == '-' || c == '_';
                             });
          if (!plain) {
            error = where + ": a device's name is up to 32 letters, digits, '-' or '_', not " + Quoted(v);
            return false;
          }
          device.name = v;
        } else if (key == "persona") {
          if (std::find(kPersonas.begin(), kPersonas.end(), v) == kPersonas.end()) {
            error = where + ": no persona " + Quoted(v) + "; one of \"Traveller\", \"Guest\", \"Guide\", \"Creator\"";
            return false;
          }
          device.persona = v;
        } else if (key == "project") {
          device.project = v;
        } else {
          device.data = v;
          // Data from an earlier run means the device is not new. The JSON library hands out
          // object keys in sorted order, "data" before "newDevice", so an explicit "newDevice"
          // read later still decides.
          device.newDevice = false;
        }
      } else if (key == "newDevice") {
        if (!value.is_boolean()) {
          error = where + ": \"newDevice\" is true or false";
          return false;
        }
        device.newDevice = value.get<bool>();
      } else if (key == "position") {
        const bool ok = value.is_object() && value.size() == 2 && value.contains("lat") && value.contains("lon") &&
                        value.at("lat").is_number() && value.at("lon").is_number() &&
                        std::abs(value.at("lat").get<double>()) <= 90 && std::abs(value.at("lon").get<double>()) <= 180;
        if (!ok) {
          error = where + ": \"position\" is {\"lat\": -90..90, \"lon\": -180..180}";
          return false;
        }
        device.position = Platform::Device::PathPoint{value.at("lat").get<double>(), value.at("lon").get<double>()};
      }
    }
    // Asked after the loop, because the keys come one at a time and a missing one shows itself
    // just at the end.
    if (device.name.empty()) {
      error = where + ": a device needs a \"name\"";
      return false;
    }
    // Steps choose a device by its name, so two with the same name could not be told apart. The
    // comparison is exact: "Guide" and "guide" are two devices.
    for (const ScenarioDevice& other : out)
      if (other.name == device.name) {
        error = where + ": the name " + Quoted(device.name) + " is taken by another device";
        return false;
      }
    // Concerns an explicit "newDevice": false without "data", where there would be no earlier
    // state to start from. With "data" alone the flag is already false and the device passes.
    if (device.data.empty() && d.contains("newDevice") && !device.newDevice) {
      error = where + ": a device that is not new needs its \"data\" folder";
      return false;
    }
    out.push_back(std::move(device));
  }
  return true;
}

}  // namespace

// Finds the known name with the smallest edit distance, without regard to case, and returns it in
// its own spelling; an empty text means that nothing is close enough. Of equally near names the
// first wins: "wiat" is two edits from both "wait" and "twist", and "wait" stands earlier among
// the step kinds.
std::string NearestName(std::string_view given, const std::vector<std::string_view>& known) {
  auto lower = [](std::string_view t) {
    std::string out(t);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
  };
  const std::string a = lower(given);
  std::string best;
  // The largest possible value, so the first known name replaces it. With an empty list it stays
  // and the result is empty.
  std::size_t bestDistance = std::string::npos;
  for (std::string_view k : known) {
    const std::string b = lower(k);
    // Edit distance, one row at a time.
    std::vector<std::size_t> row(b.size() + 1);
    // Row 0: turning an empty text into the first j letters takes j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
      // `diagonal` holds the value up and to the left. The row is overwritten in place, so that
      // value must be saved before it is lost.
      std::size_t diagonal = row[0];
      row[0] = i;
      for (std::size_t j = 1; j <= b.size(); ++j) {
        const std::size_t up = row[j];
        // The cheapest of dropping a letter of `a`, adding a letter of `b`, or pairing the two
        // letters, which is free when they are equal. From "sped" to "speed" one added letter
        // gives 1.
        row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
        diagonal = up;
      }
    }
    // The last cell is the distance between the whole words. The strict comparison keeps the
    // earlier name on a tie.
    if (row[b.size()] < bestDistance) {
      bestDistance = row[b.size()];
      best = std::string(k);
    }
  }
  // Two edits are allowed for short names and a third of the length for longer ones: 4 letters
  // allow 2, 12 letters allow 4.
  const std::size_t allowed = std::max<std::size_t>(2, given.size() / 3);
  return bestDistance <= allowed ? best : std::string();
}

namespace {
// Declared ahead, because ParseScenario below calls it before the definition.
ScenarioLoadResult ParseScenarioOf(std::string_view text, Scenario& out, std::string& error,
                                   const std::filesystem::path& file);
}

// For text that does not come from a file. The empty path means there is no file that includes
// could refer to, and relative paths in the result stay as written.
ScenarioLoadResult ParseScenario(std::string_view text, Scenario& out, std::string& error) {
  return ParseScenarioOf(text, out, error, {});
}

namespace {
// `file`: where the text was read from, for the blocks it includes; empty: none.
ScenarioLoadResult ParseScenarioOf(std::string_view text, Scenario& out, std::string& error,
                                   const std::filesystem::path& file) {
  Json root;
  // Nesting is judged on the raw text, so input that goes too deep does not reach the parser.
  if (!Engine::JsonNestingWithin(text)) {
    error = "not read: " + Engine::NestingRefusal();
    return ScenarioLoadResult::Malformed;
  }
  try {
    root = Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    error = "not valid JSON at " + LineAndColumn(text, e.byte) + ": " + ParserReason(e);
    return ScenarioLoadResult::Malformed;
  } catch (const std::exception&) {
    // The library reports some faults with other exception types and without a usable position,
    // such as a number too large for a double (1e999).
    error = "not valid JSON";
    return ScenarioLoadResult::Malformed;
  }
  if (!root.is_object()) {
    error = "a scenario is one JSON object with \"steps\" (and optionally \"name\", \"description\", \"newDevice\", "
            "\"startUp\")";
    return ScenarioLoadResult::Malformed;
  }
  // Filled locally and moved to the caller at the very end, so a failure half way leaves `out`
  // untouched.
  Scenario scenario;
  // An unknown key is an error here too, so a misspelt "startup" is not skipped in silence. Each
  // branch tests the value's type before reading it, as get() throws on a wrong one.
  for (const auto& [key, value] : root.items()) {
    if (key == "project") {
      if (!value.is_string() || value.get<std::string>().empty()) {
        error = "\"project\" is the project file's path, from the scenario's folder";
        return ScenarioLoadResult::Malformed;
      }
      scenario.project = value.get<std::string>();
    } else if (key == "name" || key == "description") {
      if (!value.is_string()) {
        error = Quoted(key) + " is a text";
        return ScenarioLoadResult::Malformed;
      }
      (key == "name" ? scenario.name : scenario.description) = value.get<std::string>();
    } else if (key == "newDevice" || key == "expectDatabaseError") {
      if (!value.is_boolean()) {
        error = Quoted(key) + " is true or false";
        return ScenarioLoadResult::Malformed;
      }
      (key == "newDevice" ? scenario.newDevice : scenario.expectDatabaseError) = value.get<bool>();
    } else if (key == "devices") {
      if (!ReadDevices(value, scenario.devices, error)) return ScenarioLoadResult::Malformed;
    } else if (key == "cloudAccounts") {
      if (!ReadCloudAccounts(value, scenario.cloudAccounts, error)) return ScenarioLoadResult::Malformed;
    } else if (key == "cloudFiles") {
      if (!value.is_object()) {
        error = "\"cloudFiles\" maps storage paths to files, such as {\"guides/a@b.org/varevedodosDatabase.json\": \"tour.json\"}";
        return ScenarioLoadResult::Malformed;
      }
      // Inside this loop `file` is the JSON value and hides the parameter of the same name. The
      // names are kept as written; LoadScenarioFile turns relative ones into paths beside the
      // scenario.
      for (const auto& [path, file] : value.items()) {
        if (!file.is_string()) {
          error = "\"cloudFiles\": " + Quoted(path) + " takes a file name";
          return ScenarioLoadResult::Malformed;
        }
        scenario.cloudFiles.emplace_back(path, file.get<std::string>());
      }
    } else if (key == "steps") {
      // The file's path goes along for the includes, which ReadSteps expands before it reads the
      // steps.
      if (!ReadSteps(value, "steps", "step", scenario.steps, error, file)) return ScenarioLoadResult::Malformed;
    } else if (key == "startUp") {
      if (!ReadSteps(value, "startUp", "start-up step", scenario.startUp, error, file))
        return ScenarioLoadResult::Malformed;
    } else {
      const std::string near =
          NearestName(key, {"name", "description", "project", "newDevice", "devices", "cloudAccounts", "cloudFiles", "expectDatabaseError",
                            "startUp", "steps"});
      error = "unknown key " + Quoted(key) + (near.empty() ? "" : " (did you mean " + Quoted(near) + "?)") +
              " (a scenario has \"name\", \"description\", \"project\", \"newDevice\", \"devices\", "
              "\"cloudAccounts\", \"cloudFiles\", \"expectDatabaseError\", \"startUp\" and \"steps\")";
      return ScenarioLoadResult::Malformed;
    }
  }
  // "steps" is required, but the list may be empty; "startUp" may be missing altogether.
  if (!root.contains("steps")) {
    error = "no \"steps\": give the list of steps to run once the map is shown";
    return ScenarioLoadResult::Malformed;
  }
  // Every step's device must be one of the scenario's.
  std::vector<std::string_view> names;
  for (const ScenarioDevice& d : scenario.devices) names.push_back(d.name);
  // Start-up steps are checked first, so their mistakes are reported before those of the main
  // steps. The check waits until both lists and the devices are complete.
  for (const auto* list : {&scenario.startUp, &scenario.steps})
    for (const ScenarioStep& step : *list) {
      // A step without "device" is fine and names none.
      if (step.device.empty() || std::find(names.begin(), names.end(), step.device) != names.end()) continue;
      if (names.empty()) {
        error = step.where + ": \"device\" " + Quoted(step.device) + " names a device, but the scenario has no \"devices\"";
      } else {
        // The message lists the devices there are, and adds a suggestion when one of them is near
        // the name given.
        std::string all;
        for (std::string_view n : names) all += (all.empty() ? "" : ", ") + Quoted(n);
        const std::string near = NearestName(step.device, names);
        error = step.where + ": no device " + Quoted(step.device) +
                (near.empty() ? "" : " (did you mean " + Quoted(near) + "?)") + "; the devices are " + all;
      }
      return ScenarioLoadResult::Malformed;
    }
  out = std::move(scenario);
  return ScenarioLoadResult::Success;
}
}  // namespace

// Reads the file, parses it and then settles what depends on its place on disk: a default name and
// the relative paths. A file that cannot be read gives FileError, one with wrong content
// Malformed, and the messages start with the path in both cases.
ScenarioLoadResult LoadScenarioFile(const std::filesystem::path& file, Scenario& out, std::string& error) {
  // A folder opens as a stream whose first read throws: only a file is a scenario.
  std::error_code ec;
  // The variant with an error code does not throw. For a path that does not exist it answers
  // false, and the open below reports the failure.
  if (std::filesystem::is_directory(file, ec)) {
    error = file.string() + ": cannot read the scenario file: it is a folder";
    return ScenarioLoadResult::FileError;
  }
  // Binary mode leaves line ends as they are, so the byte position of a parse error counts the
  // file's own bytes.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": cannot read the scenario file";
    return ScenarioLoadResult::FileError;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = file.string() + ": cannot read the scenario file";
    return ScenarioLoadResult::FileError;
  }
  const ScenarioLoadResult result = ParseScenarioOf(text, out, error, file);
  if (result != ScenarioLoadResult::Success) {
    // The path is put in front here because the parser's messages do not name the file.
    error = file.string() + ": " + error;
    return result;
  }
  // Without a "name" the file name serves, less its extension: "night-walk.json" becomes
  // "night-walk".
  if (out.name.empty()) out.name = file.stem().string();
  // Paths in a scenario start from its own folder and not from the working directory: "tour.json"
  // in "scenarios/a.json" becomes "scenarios/tour.json". Absolute paths stay, and an empty one is
  // left empty because it means that none was given.
  if (!out.project.empty() && out.project.is_relative()) out.project = file.parent_path() / out.project;
  for (auto& entry : out.cloudFiles)
    if (entry.second.is_relative()) entry.second = file.parent_path() / entry.second;
  // The same rule for each device's project and data folder.
  for (ScenarioDevice& device : out.devices) {
    if (!device.project.empty() && device.project.is_relative()) device.project = file.parent_path() / device.project;
    if (!device.data.empty() && device.data.is_relative()) device.data = file.parent_path() / device.data;
  }
  return result;
}

// Words an action as the rest of a sentence about the visitor, such as "waits 2 s". The lambdas
// must agree on std::string as their result, which is why plain literals are wrapped. A new action
// type does not compile until it has its sentence here.
std::string Announcement(const ScenarioAction& action) {
  return std::visit(
      Overloaded{
          [](const Acts::Wait& a) { return "waits " + Number(a.seconds) + " s"; },
          [](const Acts::MoveTo& a) { return "goes to " + Degrees(a.to.latitude) + ", " + Degrees(a.to.longitude); },
          [](const Acts::Walk& a) {
            // back() needs a non-empty path; the reader refuses an empty list for "walk". The
            // points on the way are not mentioned.
            const auto& last = a.path.back();
            return "walks to " + Degrees(last.latitude) + ", " + Degrees(last.longitude) + " at " +
                   Number(a.metresPerSecond) + " m/s";
          },
          [](const Acts::Turn& a) { return "turns to a heading of " + Number(a.heading) + " degrees"; },
          [](const Acts::TapStation& a) { return "taps the marker of station " + a.stationID; },
          [](const Acts::Press& a) { return "presses " + a.button; },
          [](const Acts::AnswerPopup& a) { return "answers the popup with " + a.button; },
          [](const Acts::AnswerPermission& a) {
            // An act without a permission answers whichever dialog is open, and is worded simply
            // as "the permission".
            return ChoiceVerb(a.choice) + " the " +
                   (a.permission.empty() ? "permission" : PermissionName(a.permission)) + " asked for";
          },
          [](const Acts::PermissionAnswers& a) {
            // An empty choice comes from the scenario's "wait".
            return a.choice ? "from now on " + ChoiceVerb(*a.choice) + " what the app asks for"
                            : std::string("from now on leaves permission dialogs open");
          },
          [](const Acts::SetPermission& a) {
            return "sets the " + PermissionName(a.permission) + " permission to " + StateWord(a.state) +
                   " in the settings";
          },
          [](const Acts::ShowMarker& a) { return "holds the phone to the marker " + a.image; },
          [](const Acts::HideMarker& a) { return "takes the phone off the marker " + a.image; },
          [](const Acts::ClassifyRoom& a) {
            // The classifier's own word for no match gets a sentence of its own, without the
            // confidence.
            return a.label == Platform::AR::RoomClassifier::kNoMatch
                       ? std::string("the room classifier sees no room")
                       : "the room classifier sees " + a.label + " (" + Number(a.confidence) + ")";
          },
          [](const Acts::ShowQrCode& a) { return "shows the phone the QR code " + Quoted(a.text); },
          [](const Acts::ShowFloor&) { return std::string("points the phone at the floor"); },
          [](const Acts::FollowGuidingLine&) { return std::string("follows the guiding line"); },
          [](const Acts::CloseAR&) { return std::string("closes AR"); },
          [](const Acts::TakePhoto&) { return std::string("takes a photo of the AR view"); },
          [](const Acts::TapInScene& a) { return "taps " + a.node + " in the AR view"; },
          [](const Acts::TapUI& a) { return "taps " + a.node + " on the screen"; },
          [](const Acts::DragUI& a) { return "drags " + a.from + " onto " + a.to; },
          [](const Acts::WalkInScene& a) {
            return "walks in the scene to (" + Number(a.x) + ", " + Number(a.z) + ")" + (a.facing ? ", looking ahead" : "");
          },
          [](const Acts::LeaveApp& a) {
            return "leaves the app for " + Number(a.seconds) + " s and comes back";
          },
          [](const Acts::OutOfRange& a) {
            return "walks out of the others' range for " + Number(a.seconds) + " s";
          },
          [](const Acts::LookAround& a) { return "looks around for " + Number(a.seconds) + " s"; },
          [](const Acts::DeveloperTool& a) {
            // Two tools share this act, so what is not "jumpToStation" is the marker scan.
            return a.tool == "jumpToStation" ? "jumps to station " + a.station + " (developer tool)"
                                             : std::string("fakes a marker scan (developer tool)");
          },
          [](const Acts::ReceiveTourFrom& a) { return "receives the tour of " + a.device; },
          [](const Acts::AimAtFloor& a) { return "tilts the phone " + Number(a.degrees) + " degrees down"; },
          [](const Acts::Pinch& a) { return "pinches two fingers to " + Number(a.factor) + " times their distance"; },
          [](const Acts::Twist& a) { return "twists two fingers " + Number(a.degrees) + " degrees"; },
          [](const Acts::Gesture& a) { return DescribeGesture(a); },
          [](const Acts::SetNetwork& a) {
            using N = Platform::Net::SimulatedNetworkState;
            if (a.state == N::Offline) return std::string("takes the phone offline");
            if (a.state == N::Failing) return std::string("puts the phone on a network that answers nothing");
            // Online is what remains of the three states the reader accepts.
            return std::string("puts the phone online");
          },
          // The password stays out of the transcript.
          [](const Acts::Login& a) { return "logs in as " + a.email; },
          [](const Acts::Logout&) { return std::string("logs out"); },
          [](const Acts::SaveEdits&) { return std::string("saves the edits"); },
          [](const Acts::EditorAct& a) { return DescribeEditorAct(a); },
          [](const Acts::EditInARAct& a) {
            if (a.verb == "moveObject")
              return "moves " + (a.object.empty() ? std::string("the scene's first object") : a.object) + " by (" +
                     Number(a.x) + ", " + Number(a.y) + ", " + Number(a.z) + ") in AR";
            if (a.verb == "camera") return "sets the camera image's " + a.property + " to " + Number(a.value);
            if (a.verb == "checkRecord")
              return "finds the tour's " + a.object + " at (" + Number(a.x) + ", " + Number(a.y) + ", " + Number(a.z) + ")";
            if (a.verb == "showToolbar") return std::string("shows the edit toolbar");
            if (a.verb == "tapControl") return "taps the editor's " + a.control;
            if (a.verb == "dragControl")
              return "drags the editor's " + a.control + " from " + Number(a.from) + " to " + Number(a.to);
            if (a.verb == "done") return std::string("presses the edit toolbar's done button");
            // "undo" and "redo" are left at this point, and the verb itself completes the
            // sentence.
            return "presses " + a.verb + " on the edit toolbar";
          },
          [](const Acts::OpenLink& a) {
            if (a.shareLinkOf.empty()) return "opens the link " + a.url;
            return "opens the share link of " + a.shareLinkOf + (a.station.empty() ? "" : " with station " + a.station);
          },
          [](const Acts::OpenWebMenu& a) { return "opens the web menu page " + a.baseURL; },
          [](const Acts::SetLanguage& a) { return "switches the app's language to " + a.language; },
          [](const Acts::WebMessage& a) { return "the web page sends " + Quoted(a.path) + (a.origin.empty() ? "" : " from " + a.origin); },
          [](const Acts::Capture& a) {
            // The order matters: "share", "back" and "gallery" are not videos either, so they must
            // be caught before the test that takes a non-video for a photo.
            if (a.share) return std::string("presses Share in the capture view");
            if (a.back) return std::string("presses Back in the capture view");
            if (a.gallery)
              return "taps the capture view's thumbnail strip and picks " +
                     (a.item.empty() ? std::string("the gallery's newest item") : Quoted(a.item));
            if (!a.video) return std::string("takes a photo in the capture view");
            // Comes before the timed video because "record" sets the video flag too and would
            // otherwise be announced with its fixed length.
            if (a.record) return std::string("starts a video in the capture view and lets it run");
            return "records a video of " + Number(a.seconds) + " s in the capture view" +
                   (a.lowMemoryAfter > 0 ? ", the device low on memory after " + Number(a.lowMemoryAfter) + " s" : "");
          },
          [](const ScenarioExpectation& e) { return "expects " + Describe(e.check); },
      },
      action);
}

// Gives a noun phrase that fits after "expects ". Whether the check was negated is not known here,
// as that belongs to the expectation around it.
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
                        [](const Checks::ContentOriginNear& c) {
                          // Without the optional degrees the phrase ends after the device: "the
                          // content origin within 2 m of guide's".
                          return "the content origin within " + Number(c.metres) + " m of " + c.device + "'s" +
                                 (c.degrees ? ", turned within " + Number(*c.degrees) + " degrees" : std::string());
                        },
                    },
                    check);
}

}  // namespace Mirvel::App
