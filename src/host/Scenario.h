// Scenario: what a simulated visitor does and what the app must show, read
// from a JSON scenario file for `mirvel run --scenario FILE`. A scenario is
// two lists of steps run in order on virtual time: `startUp` (from the start
// scene's loading on, while the app starts) and `steps` (once the map is
// shown and the splash is gone). A step is an act ("tapStation", "press",
// "walk", ...) or an expectation ("expect", optionally "within" N seconds);
// an "include" step stands for a block file's steps (ScenarioIncludes.h).
// README.md lists every kind; ScenarioRunner runs them.
//
// Parsing checks everything it can before a frame runs (kinds, value types
// and ranges, permission names, unknown keys), so a typo is a clear error
// naming its step instead of a failure halfway through a walk.
// Thread rules: plain values and pure functions, any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <utility>
#include <vector>

#include "app/TranscriptWords.h"
#include "frame/AppStatus.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/net/SimulatedNetworkReachability.h"
#include "platform/permissions/SimulatedPermissions.h"

namespace Mirvel::App {

namespace ScenarioActs {
using PermissionChoice = Platform::Permissions::SimulatedPermissions::Choice;
using PermissionState = Platform::Permissions::SimulatedPermissions::State;

struct Wait {
  double seconds = 0;
};
struct MoveTo {
  Platform::Device::PathPoint to;
};
// From where the device stands through `path`; the step ends on arrival.
struct Walk {
  std::vector<Platform::Device::PathPoint> path;
  double metresPerSecond = 1.4;
};
struct Turn {
  float heading = 0;  // degrees clockwise from north
};
struct TapStation {
  std::string stationID;
};
// A button by its label (term or shown text) or its node name.
struct Press {
  std::string button;
};
struct AnswerPopup {
  std::string button;
};
// Answers the permission dialog in front; with `permission`, it must be that one's.
struct AnswerPermission {
  PermissionChoice choice = PermissionChoice::Allow;
  std::string permission;
};
// How dialogs are answered from now on; none: they stay open for AnswerPermission.
struct PermissionAnswers {
  std::optional<PermissionChoice> choice;
  double delaySeconds = 0;
};
// The permission's state as if set in the system settings.
struct SetPermission {
  std::string permission;
  PermissionState state = PermissionState::Granted;
};
struct ShowMarker {
  std::string image;
  float metres = 0.5f;  // in front of the camera
};
struct HideMarker {
  std::string image;
};
// The venue's room classifier sees a room: its label with a confidence, or
// "No match".
struct ClassifyRoom {
  std::string label;
  float confidence = 1.0f;
};
// The camera sees the code until another camera image replaces it.
struct ShowQrCode {
  std::string text;
};
struct ShowFloor {
  float metresBelow = 1.2f;
};
struct FollowGuidingLine {
  double metresPerSecond = 1.4;
};
struct CloseAR {};
// A developer tool of debug builds: "jumpToStation" (to `station`) or
// "fakeMarkerScan" (the station's image marker in front of the camera).
struct DeveloperTool {
  std::string tool;
  std::string station;
};
// A photo of the AR view, saved as a JPEG in the data folder.
struct TakePhoto {};
// A finger tap where the AR camera shows a node of the current scene.
struct TapInScene {
  std::string node;
};
// A finger tapping the middle of a shown UI element (by node name), through
// the touch input; it fails naming what took the touch when not the element.
struct TapUI {
  std::string node;
};
// A finger dragging a UI element of content onto another (both by node name).
struct DragUI {
  std::string from;
  std::string to;
};
// Walks in AR to a point of the current scene's ground plan (x, z).
struct WalkInScene {
  float x = 0;
  float z = 0;
  double metresPerSecond = 1.4;
  bool facing = false;  // "facing": the visitor turns to look where they walk
};
// The device's network: offline, online, or reachable but failing.
struct SetNetwork {
  Platform::Net::SimulatedNetworkState state = Platform::Net::SimulatedNetworkState::Online;
};
// The app goes to the background (loses focus) for that long, then comes back.
struct LeaveApp {
  double seconds = 1;
};
// The device is out of the other devices' range for that long (its peer
// connections drop), then back in range by itself while the run goes on.
struct OutOfRange {
  double seconds = 1;
};
// The visitor turns the phone once around and tilts it up and down over that
// long, so the earth's localisation sees all around.
struct LookAround {
  double seconds = 4;
};
// The visitor tilts the phone that many degrees down from level (0: level).
struct AimAtFloor {
  float degrees = 45;
};
// Two fingers on the screen's middle, 200 px apart, spread (above 1) or
// close (below 1) to that factor of their distance over half a second.
struct Pinch {
  float factor = 1;
};
// Two fingers on the screen's middle turn about their midpoint by that many
// degrees (positive: counter-clockwise on the screen) over half a second.
struct Twist {
  float degrees = 0;
};
// A person's hands on the screen and the phone itself ("gesture"; a tap on a
// UI element is TapUI): a finger dragging the map, a double tap, the mouse wheel, a
// pinch about a point, turning the phone, a swipe in from the screen's edge,
// the sheet dragged or flung by its handle. Points are fractions of the screen (0..1, from the
// bottom left), distances screen pixels.
struct Gesture {
  std::string verb;  // dragMap, doubleTap, wheel, pinch, turnScreen, edgeSwipe, dragSheet, flingSheet (a tap: TapUI)
  float atX = 0.5f, atY = 0.5f;
  float byX = 0.0f, byY = 0.0f;  // dragMap: both; wheel, dragSheet, flingSheet: byY
  float factor = 1.0f;           // pinch
  float apart = 200.0f;          // pinch: the fingers' distance at the start
  std::string to;                // turnScreen: the orientation; edgeSwipe: the edge
};
// The tour as the named device has it now reaches this device, as a
// download of that device's saved tour would bring it.
struct ReceiveTourFrom {
  std::string device;
};
// Accounts: a login on the login screen (the password is never announced),
// the login screen's logout, an edit of a station record as the content
// editor makes it, and the editor's save (which asks whether to upload).
struct Login {
  std::string email;
  std::string password;
};
struct Logout {};
struct SaveEdits {};
// "editor": what a guide or creator does in the content screen: "open" it,
// "pick" a list entry by its title, "type" a text into a field of the open
// editor, "press" one of the editor's buttons, "moveMap" under the
// placement marker, "toggle" a switch of the open scene editor.
struct EditorAct {
  std::string verb;
  std::string title;   // pick
  std::string field;   // type
  std::string text;    // type
  std::string button;  // press
  double latitude = 0;   // moveMap
  double longitude = 0;  // moveMap
  std::string control;   // toggle: the scene editor's switch
};
// What a guide or creator does in AR with the edit toolbar: "showToolbar",
// "moveObject" (selects an object of the current scene, the first one or
// "object", moves it "by" [x, y, z] metres and lifts the finger), "camera"
// (a camera-image "property" set to "value" from its control), "undo",
// "redo", "done" (the toolbar's done button), and "checkRecord": the tour's
// record of "object" lies "at" [x, y, z] (no toolbar needed). With a real
// finger: "tapControl" taps the editor's "control" (a node name), and
// "dragControl" drags along it "from" one place "to" another (fractions of
// its width, 0 to 1).
struct EditInARAct {
  std::string verb;
  std::string object;
  double x = 0, y = 0, z = 0;
  std::string property;
  double value = 0;
  std::string control;
  double from = 0, to = 0;
};
// A link handed to the app as the phone's system hands one over: a text
// (any: the app judges it), or the share link that another device's
// settings screen shows, with "#" and a station id when one is named.
struct OpenLink {
  std::string url;
  std::string shareLinkOf;  // a device's name; then url is unused
  std::string station;
};
// The web menu page opened over the app.
struct OpenWebMenu {
  std::string baseURL;
  std::string project;
};
// A message of the web menu page (its own origin unless `origin` is set).
struct WebMessage {
  std::string path;
  std::vector<std::pair<std::string, std::string>> args;
  std::string origin;
  bool tap = false;
};
// A photo, or a video of `seconds`, taken in the capture view; or its
// share button, or its back button; or its thumbnail strip, where the
// visitor picks `item` of the device gallery (empty: its newest item).
struct Capture {
  bool video = false;
  double seconds = 0;
  bool share = false;
  bool back = false;
  // The device warns of low memory this long into the video (0: never).
  double lowMemoryAfter = 0;
  bool gallery = false;
  std::string item;
  // A video started and left running: the walk goes on while it records.
  bool record = false;
};
// The app's language, chosen as the settings screen's language list chooses
// it (a code such as "de", or a language's name).
struct SetLanguage {
  std::string language;
};
// A picture of the screen (see ScreenPictureActs.h), and the visible UI
// tree written to the transcript.
struct Screenshot {
  std::string name;
};
struct DumpScreen {};
}  // namespace ScenarioActs

namespace ScenarioChecks {
struct UIStateIs {
  General::AppStatus::AppUIState state = General::AppStatus::AppUIState::init;
};
struct AROn {
  bool on = true;
};
struct ARStateIs {
  General::AppStatus::ARState state = General::AppStatus::ARState::init;
};
// A toast on screen showing the term, or a text containing it (or its translation).
struct ToastShown {
  std::string text;
};
// A popup (any prompt window) whose title or message contains the text or its translation.
struct PopupShown {
  std::string text;
};
struct PreferenceIs {
  std::string key;
  std::variant<int, float, std::string> value;
};
// A transcript line containing `part`, after the line the previous such
// expectation matched (so they read in the order the app wrote them).
struct TranscriptHas {
  std::string part;
};
struct PermissionDialogShown {
  std::string permission;
};
// The app's online flag (the internet checker's last outcome).
struct InternetIs {
  bool available = true;
};
// The content origin stands on the real ground within `metres` of where the
// named device's content origin stands (both in AR).
struct ContentOriginNear {
  std::string device;
  double metres = 1;
  // When set: the two origins also face the same way within this many degrees.
  std::optional<double> degrees;
};
// A UI element (by node name or shown text) or a scene object on screen,
// drawn and not covered.
struct Visible {
  std::string name;
};
}  // namespace ScenarioChecks

using ScenarioCheck = std::variant<ScenarioChecks::UIStateIs, ScenarioChecks::AROn, ScenarioChecks::ARStateIs,
                                   ScenarioChecks::ToastShown, ScenarioChecks::PopupShown, ScenarioChecks::PreferenceIs,
                                   ScenarioChecks::TranscriptHas, ScenarioChecks::PermissionDialogShown,
                                   ScenarioChecks::InternetIs, ScenarioChecks::ContentOriginNear,
                                   ScenarioChecks::Visible>;

struct ScenarioExpectation {
  ScenarioCheck check;
  double withinSeconds = 0;  // 0: must hold at once
  // "not": the check must not hold, now nor at any frame within the time.
  bool negated = false;
};

using ScenarioAction =
    std::variant<ScenarioActs::Wait, ScenarioActs::MoveTo, ScenarioActs::Walk, ScenarioActs::Turn,
                 ScenarioActs::TapStation, ScenarioActs::Press, ScenarioActs::AnswerPopup,
                 ScenarioActs::AnswerPermission, ScenarioActs::PermissionAnswers, ScenarioActs::SetPermission,
                 ScenarioActs::ShowMarker, ScenarioActs::HideMarker, ScenarioActs::ClassifyRoom, ScenarioActs::ShowQrCode,
                 ScenarioActs::ShowFloor,
                 ScenarioActs::FollowGuidingLine, ScenarioActs::CloseAR, ScenarioActs::TakePhoto, ScenarioActs::SetNetwork,
                 ScenarioActs::LeaveApp, ScenarioActs::OutOfRange, ScenarioActs::WalkInScene, ScenarioActs::LookAround,
                 ScenarioActs::ReceiveTourFrom, ScenarioActs::AimAtFloor, ScenarioActs::Pinch, ScenarioActs::Twist,
                 ScenarioActs::Login,
                 ScenarioActs::Logout, ScenarioActs::SaveEdits, ScenarioActs::EditorAct, ScenarioActs::EditInARAct,
                 ScenarioActs::DeveloperTool, ScenarioActs::OpenLink, ScenarioActs::Capture,
                 ScenarioActs::OpenWebMenu, ScenarioActs::WebMessage,
                 ScenarioActs::TapInScene, ScenarioActs::DragUI, ScenarioActs::SetLanguage,
                 ScenarioActs::TapUI,
                 ScenarioActs::Gesture,
                 ScenarioActs::Screenshot, ScenarioActs::DumpScreen,
                 ScenarioExpectation>;

struct ScenarioStep {
  std::string where;  // "step 4" or "start-up step 2", for messages
  ScenarioAction action;
  std::string device;  // "device": whose step; empty: the first device's
};

// One simulated phone of a scenario with several ("devices").
struct ScenarioDevice {
  std::string name;     // as steps and the transcript name it
  std::string persona;  // "Traveller", "Guest", "Guide", "Creator"; empty: the app's own choice
  std::filesystem::path project;  // empty: the scenario's or the host's project
  std::optional<Platform::Device::PathPoint> position;  // empty: the project's map start point
  bool newDevice = true;  // a new empty data folder, removed after
  std::filesystem::path data;  // "data": a given data folder instead (relative: from the scenario's folder)
};

struct Scenario {
  std::string name;  // "name", else the file's stem
  std::string description;
  // "newDevice": the walk starts on a phone that never ran the app: unless a
  // data folder is given, the run uses a new empty one, removed afterwards.
  bool newDevice = false;
  // "project": the project file the walk is made for (relative paths from
  // the scenario's folder); empty: the one the host is given.
  std::filesystem::path project;
  // "devices": several phones in one run, connected as a guided tour's
  // devices are; empty: one device, as the host is given.
  std::vector<ScenarioDevice> devices;
  // "expectDatabaseError": the tour database given is expected not to load
  // (the app then starts with an empty one); else such a run does not start.
  bool expectDatabaseError = false;
  // "cloudAccounts": accounts the run's cloud folder gets before the devices
  // start ([{"email": ..., "password": ...}]), as a tour operator sets them up.
  std::vector<std::pair<std::string, std::string>> cloudAccounts;
  // "cloudFiles": files the run's cloud holds before the devices start, by
  // storage path ({"guides/.../varevedodosDatabase.json": "file"}, files
  // relative to the scenario's folder).
  std::vector<std::pair<std::string, std::filesystem::path>> cloudFiles;
  std::vector<ScenarioStep> startUp;
  std::vector<ScenarioStep> steps;
};

enum class ScenarioLoadResult { Success, FileError, Malformed };

// Parses scenario JSON. On failure `error` says what is wrong and where (a
// line and column for bad JSON, else the step and its key).
ScenarioLoadResult ParseScenario(std::string_view text, Scenario& out, std::string& error);
// Reads and parses a file (before the world runs; the host's start-up).
// Errors begin with the file's path.
ScenarioLoadResult LoadScenarioFile(const std::filesystem::path& file, Scenario& out, std::string& error);

// The visitor's act as the transcript announces it ("taps the marker of station 001").
std::string Announcement(const ScenarioAction& action);
// What an expectation asks ("ui state map", "toast \"Toast.X\"").
std::string Describe(const ScenarioCheck& check);
// The known name nearest to `given` (for "did you mean"); empty when none is near.
std::string NearestName(std::string_view given, const std::vector<std::string_view>& known);

}  // namespace Mirvel::App
