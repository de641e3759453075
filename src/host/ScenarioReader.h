// The scenario file's step reader, shared by the readers of the file, its
// acts and its expectations. Only the scenario's own sources include it.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/Scenario.h"

namespace Mirvel::App::internal {

using Json = nlohmann::json;
using General::AppStatus;
namespace Acts = ScenarioActs;
namespace Checks = ScenarioChecks;

constexpr double kMaxSeconds = 86400;
constexpr std::array<std::string_view, 46> kStepKinds = {
    "wait",       "moveTo",    "walk",         "turn",        "tapStation",        "press",
    "answerPopup", "answerPermission", "permissionAnswers", "setPermission", "showMarker",
    "hideMarker", "showQrCode", "showFloor",   "followGuidingLine", "closeAR",     "network", "leaveApp",
    "outOfRange", "takePhoto", "walkInScene", "lookAround", "receiveTourFrom", "aimAtFloor", "login", "logout", "saveEdits", "editor",
    "jumpToStation", "fakeMarkerScan", "openLink", "capture",
    "webMenu", "webMessage", "tapInScene", "dragUI", "pinch", "twist", "editInAR", "language", "tapUI", "expect",
    "classifyRoom", "gesture",
    "screenshot", "dumpScreen"};
constexpr std::array<std::string_view, 11> kCheckKinds = {
    "uiState", "ar", "arState", "toast", "popup", "preference", "transcript", "permissionDialog", "internet",
    "contentOriginNear",
    "visible"};

template <std::size_t N>
inline std::string List(const std::array<std::string_view, N>& names) {
  std::string out;
  for (std::string_view n : names) out += (out.empty() ? "" : ", ") + std::string(n);
  return out;
}

// std::visit over a variant with one lambda per alternative.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

std::string Quoted(std::string_view text);
std::string Number(double value);

// One step's parse: errors name the step and its kind.
class StepReader {
 public:
  StepReader(const Json& step, std::string where, std::string& error)
      : j_(step), where_(std::move(where)), error_(error) {}

  bool Read(ScenarioAction& out);

 private:
  // The visitor's hands on interactive content: a tap on a scene node, a UI drag.
  bool ContentAct(const std::string& kind, const Json& v, ScenarioAction& out);
  // The developer tools of debug builds.
  bool DeveloperToolAct(const std::string& kind, const Json& v, ScenarioAction& out);
  bool LanguageAct(const Json& v, ScenarioAction& out);
  // The acts of calibrating anywhere: looking around, a tour from another device.
  bool CalibrationAct(const std::string& kind, const Json& v, ScenarioAction& out);
  // Two-finger gestures on the placed scene.
  bool PinchAct(const Json& v, ScenarioAction& out);
  bool TwistAct(const Json& v, ScenarioAction& out);
  bool Fail(const std::string& text);
  // Every key but the kind must be "note" or one of `allowed`.
  bool Extras(std::initializer_list<std::string_view> allowed);
  bool Seconds(const Json& v, double& out);
  // [x, z]: metres in the scene root's frame, each within 1000.
  bool WalkInScenePoint(const Json& v, Acts::WalkInScene& out);
  bool Facing(bool& out);
  bool Speed(double& out);
  bool Point(const Json& v, Platform::Device::PathPoint& out, std::string_view what);
  bool Text(const Json& v, std::string& out, std::string_view what);
  bool True(const Json& v);
  bool Choice(const Json& v, Acts::PermissionChoice& out, bool orWait = false);
  bool Permission(const Json& v, std::string& out);
  template <typename State>
  bool StateName(const Json& v, State& out, std::initializer_list<std::pair<std::string_view, State>> names) {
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
  bool Expectation(const Json& e, ScenarioCheck& out);

  bool ReadOpenLink(const Json& v, ScenarioAction& out);

  // {"gesture": "pinch", "factor": 2, "at": [0.5, 0.5], "apart": 30} and the
  // other hands on the screen (see ScenarioActs::Gesture).
  bool ReadGestureAct(const Json& v, ScenarioAction& out);
  // {"capture": "photo"} or {"capture": "video", "seconds": 3}: through the
  // capture view; {"capture": "record"}: a video left running; {"capture": "share"} and {"capture": "back"}: its buttons;
  // {"capture": "gallery", "item": "AR Glimos/x.jpg"}: its thumbnail strip.
  bool ReadCaptureAct(const Json& v, ScenarioAction& out);

  // The optional "item": a path inside the device gallery.
  bool ReadGalleryPick(Acts::Capture& act, ScenarioAction& out);

  // {"webMenu": base address, "project": ...} opens the menu page;
  // {"webMessage": {"path": ..., name: text, ...}, "origin": ..., "tap": true}
  // is a message of the page (of its own origin unless "origin" says).
  bool ReadWebMenuAct(const std::string& kind, const Json& v, ScenarioAction& out);

  bool ReadAccountAct(const std::string& kind, const Json& v, ScenarioAction& out);

  bool ReadEditorAct(const Json& v, ScenarioAction& out);

  bool ReadEditorToggle(Acts::EditorAct& act);

  // A finger on one of the in-AR editor's controls: a tap, or a drag along it.
  bool ReadEditControl(Acts::EditInARAct& act);

  bool ReadEditInARAct(const Json& v, ScenarioAction& out);

  const Json& j_;
  std::string where_;
  std::string& error_;
  std::string kind_;

 public:
  std::string device;  // the step's "device", when given
};

}  // namespace Mirvel::App::internal
