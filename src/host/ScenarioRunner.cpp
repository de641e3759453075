/*
 * Plays a list of scenario steps against one or more simulated devices, each an engine world, and
 * stops at the first step that fails. Run picks the step's device, makes it current, then sends
 * the step either to Expect, which repeats Check from frame to frame until the answer is settled,
 * or to Act, which performs one thing a visitor or device does. Time passes through Frame, which
 * steps all the devices together, so acts that need time are handed a callback to it. A frame
 * budget shared by the devices can run out inside any such wait; Frame then sets a flag that Run
 * turns into a failure. Acts and checks both answer with a Verdict, whose text becomes the "found"
 * part of the failure message.
 */
#include "host/ScenarioRunner.h"

#include "host/ContentActs.h"
#include "host/GestureActs.h"
#include "host/SceneWalk.h"
#include "app/DeveloperToolScreens.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/ARPhotoCapture.h"
#include "host/ScreenPicture.h"
#include "host/ScreenPictureActs.h"
#include "app/CaptureScreens.h"
#include "host/CaptureActs.h"
#include "app/WebMenuScreen.h"
#include "app/InteractiveMediaTemplates.h"
#include "app/CalibrationScreens.h"
#include "app/Global.h"
#include "host/AccountActs.h"
#include "host/EditorActs.h"
#include "host/EditInARActs.h"
#include "app/Transcript.h"
#include "data/DatabaseJson.h"
#include "data/DatabaseManager.h"
#include "platform/device/DeepLinks.h"
#include "screens/TourShareURL.h"
#include "platform/net/NetServices.h"
#include "host/VisitorRoad.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "frame/ActiveProjectConfiguration.h"
#include "engine/InputState.h"
#include "engine/PlayerPreferences.h"
#include "engine/Screen.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/ITermTranslator.h"
#include "platform/ar/ARSimulation.h"
#include "platform/ar/RoomClassifier.h"
#include "ui/InfoOverlay.h"
#include "ui/Toast.h"

namespace Mirvel::App {

namespace {

namespace Acts = ScenarioActs;
namespace Checks = ScenarioChecks;
using General::AppStatus;
using Platform::Permissions::SimulatedPermissions;

// Marks the transcript lines that Expect writes for checks that held. TranscriptHas skips lines
// that start with it, since otherwise the record of an earlier check could satisfy a later one
// that looks for the same words.
constexpr const char* kCheckPrefix = "check: ";
// Limit on how long FollowGuidingLine may walk. The same constant goes into the failure text, so
// the two stay in step.
constexpr double kGuidingLineMaxSeconds = 60.0;

// Inherits from a set of lambdas and brings all their call operators into one overload set, so
// std::visit picks the lambda by the alternative's type. An alternative that no lambda accepts is
// a compile error, which is what keeps Act and Check complete when a new act or check is added.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
// Deduction guide that lets Overloaded{...} be written without naming the lambda types, which have
// no names to write.
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Lists the parts with commas and cuts the list after `most` of them, so failure messages stay
// readable. With the default, 13 parts give the first 12 followed by ", ...", while exactly 12
// give no dots.
std::string Joined(const std::vector<std::string>& parts, std::size_t most = 12) {
  std::string out;
  for (std::size_t i = 0; i < parts.size() && i < most; ++i) out += (i ? ", " : "") + parts[i];
  if (parts.size() > most) out += ", ...";
  return out;
}

// Uses the stream's default format, which gives six significant digits and drops trailing zeros:
// 60.0 becomes "60" and 2.50 becomes "2.5". std::to_string would write "60.000000".
std::string Number(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// An empty part matches nothing here, although std::string::find would report it at position 0 of
// every text. Without that rule a check whose text or translation is empty would pass on the first
// toast or popup it met.
bool Contains(const std::string& text, const std::string& part) {
  return !part.empty() && text.find(part) != std::string::npos;
}

// Gives null while the app state has not been instantiated, so a check made early in the start-up
// can fail with "no app state yet" and be tried again on a later frame.
AppStatus* Status() { return AppStatus::isInstantiated() ? AppStatus::Instance() : nullptr; }

// Puts the type before the value, because SameValue treats int 1 and float 1 as different and the
// failure message has to show why. The final std::get relies on string being the one alternative
// left after int and float.
std::string StoredValue(const Engine::PreferenceValue& value) {
  if (const int* i = std::get_if<int>(&value)) return "int " + std::to_string(*i);
  if (const float* f = std::get_if<float>(&value)) return "float " + Number(*f);
  return "string " + Quoted(std::get<std::string>(value));
}

// Compares type first and value second. The index test works only while both variants list int,
// float and string in the same order. The float tolerance is relative above 1 and absolute below
// it: a wanted 200 accepts a difference of 0.002, a wanted 0.5 accepts 0.00001.
bool SameValue(const Engine::PreferenceValue& stored, const std::variant<int, float, std::string>& expected) {
  if (stored.index() != expected.index()) return false;
  if (const float* f = std::get_if<float>(&stored)) {
    const float want = std::get<float>(expected);
    // Floats written and read back through text differ in the last digit.
    return std::abs(*f - want) <= 1e-5f * std::max(1.0f, std::abs(want));
  }
  // The two variants are different types, so the expected value is wrapped again as a
  // PreferenceValue before they are compared.
  return stored ==
         Engine::PreferenceValue(std::visit([](const auto& v) { return Engine::PreferenceValue(v); }, expected));
}

}  // namespace

// Adapts helpers that return nothing on success and the reason as text when they were blocked.
ScenarioRunner::Verdict ScenarioRunner::AccountVerdict(const std::optional<std::string>& blocked) {
  return blocked ? Verdict{false, *blocked} : Verdict{};
}

// A pass has no message. The budget case is tested before the act case because Run can set both
// flags on one outcome, and then the expected and found texts say nothing useful: the step was cut
// short. For an act, `expected` holds its announcement, so the sentence reads "the visitor ...,
// but found ...".
std::string ScenarioOutcome::Message() const {
  if (result == ScenarioResult::Passed) return {};
  const std::string step = where + (device.empty() ? "" : " on " + device);
  if (outOfTime)
    return step + " did not run to its end: the start-up budget ran out (give more with --seconds)";
  if (act) return step + " failed: the visitor " + expected + ", but found " + found;
  return step + " failed: expected " + expected + ", found " + found;
}

// A run of one device is a list with a single unnamed slot. Steps that name no device find it
// through SlotOf.
ScenarioRunner::ScenarioRunner(Engine::World& world, ScenarioRunOptions options)
    : ScenarioRunner(std::vector<ScenarioDeviceSlot>{{"", &world}}, std::move(options)) {}

// The list must hold at least one device, since the first one is taken as the current device here
// and serves as the default and the clock later on.
ScenarioRunner::ScenarioRunner(std::vector<ScenarioDeviceSlot> devices, ScenarioRunOptions options)
    : devices_(std::move(devices)), options_(std::move(options)) {
  // Frame counts come from dividing by this value, so zero or a negative step is replaced by 1/60
  // s.
  if (options_.frameSeconds <= 0) options_.frameSeconds = 1.0 / 60.0;
  // One transcript position per device, at the same index as its slot. `transcriptCursor_` points
  // into this vector, so it must not be resized while that pointer is in use.
  transcriptCursors_.assign(devices_.size(), 0);
  world_ = devices_.front().world;
  transcriptCursor_ = &transcriptCursors_.front();
}

// Finds the slot by the world's address, not by equality of content. In a run of one device the
// name found may be empty.
std::string ScenarioRunner::NameOf(const Engine::World& world) const {
  for (const ScenarioDeviceSlot& slot : devices_)
    if (slot.world == &world) return slot.name;
  return {};
}

// An empty name stands for the first device, and an unknown name gives null, which callers must
// test. The pointer leads into `devices_` itself, and Run depends on that to work out the slot's
// index.
const ScenarioDeviceSlot* ScenarioRunner::SlotOf(const std::string& device) const {
  if (device.empty()) return &devices_.front();
  for (const ScenarioDeviceSlot& slot : devices_)
    if (slot.name == device) return &slot;
  return nullptr;
}

ScenarioOutcome ScenarioRunner::Run(const std::vector<ScenarioStep>& steps) {
  // Only the budget flag starts afresh. The transcript positions and the list of devices due back
  // in range carry on from an earlier call.
  outOfTime_ = false;
  for (const ScenarioStep& step : steps) {
    const ScenarioDeviceSlot* slot = SlotOf(step.device);
    ScenarioOutcome outcome;
    if (!slot) {
      outcome.result = ScenarioResult::Failed;
      outcome.where = step.where;
      outcome.expected = "the device " + step.device;
      outcome.found = "no such device in this run";
      return outcome;
    }
    world_ = slot->world;
    // The distance from the start of the array is the slot's index: the third device gives 2 and
    // so the third cursor. This holds only for a pointer into `devices_`, which is what SlotOf
    // returns.
    transcriptCursor_ = &transcriptCursors_[static_cast<std::size_t>(slot - devices_.data())];
    // Lookups that take no world, such as Global::Instance(), answer for the world in scope, so
    // the step's device has to be current for all that follows.
    Engine::World::Scope scope(*world_);
    auto& transcript = Transcript::Of(*world_);
    if (const auto* expectation = std::get_if<ScenarioExpectation>(&step.action)) {
      outcome = Expect(step, *expectation);
    } else {
      // Written before the act runs, so the lines the app writes in response come after it in the
      // transcript.
      transcript.Write("visitor: " + Announcement(step.action));
      Verdict verdict = Act(step.action);
      if (!verdict.ok) {
        outcome.result = ScenarioResult::Failed;
        outcome.where = step.where;
        outcome.act = true;
        outcome.expected = Announcement(step.action);
        outcome.found = verdict.found;
      }
    }
    // A run of one device leaves the name out, and the message then has no "on ..." part.
    if (devices_.size() > 1) outcome.device = slot->name;
    if (outOfTime_) {
      // A step cut short checked nothing: it fails, naming what did not run.
      outcome.result = ScenarioResult::Failed;
      // Tested after the step has given its answer, so that running out of budget overrides even a
      // pass.
      outcome.outOfTime = true;
      outcome.where = step.where;
    }
    // Called after passing and failing steps alike, and before the failure is written to the
    // transcript. A step naming an unknown device has returned earlier and does not get here.
    if (options_.afterStep) options_.afterStep(*world_, step.where, outcome.result == ScenarioResult::Failed);
    if (outcome.result == ScenarioResult::Failed) {
      transcript.Write(outcome.Message());
      // What the screen showed when the step failed.
      WriteScreenDump(*world_);
      return outcome;
    }
  }
  return {};
}

// Checks once at once, then again after each frame until the answer is settled or the time is
// over. With 2 s and frames of 0.5 s that is 4 frames and at most 5 checks. A time of zero checks
// the present moment only. A plain expectation ends at the first check that holds; a negated one
// has to see every check fail.
ScenarioOutcome ScenarioRunner::Expect(const ScenarioStep& step, const ScenarioExpectation& expectation) {
  const auto frames = static_cast<long>(std::llround(expectation.withinSeconds / options_.frameSeconds));
  Verdict verdict = Check(expectation.check);
  if (expectation.negated) {
    // Must not hold now nor at any frame within the time.
    for (long i = 0; i < frames && !verdict.ok && !outOfTime_; ++i) {
      Frame();
      // Frame has stepped each device in a scope of its own, so the step's device is made current
      // again for the check.
      Engine::World::Scope back(*world_);
      verdict = Check(expectation.check);
    }
    // Turns the result round for a negated expectation: a check that held is the failure, reported
    // with what it saw, or with the check's description if it gave no text. Budget exhaustion also
    // ends the loop above, and Run is what turns that into a failure.
    verdict = verdict.ok ? Verdict{false, "it: " + (verdict.found.empty() ? Describe(expectation.check) : verdict.found)}
                         : Verdict{};
  } else {
    for (long i = 0; i < frames && !verdict.ok && !outOfTime_; ++i) {
      Frame();
      Engine::World::Scope back(*world_);
      verdict = Check(expectation.check);
    }
  }
  const std::string described = (expectation.negated ? "no " : "") + Describe(expectation.check);
  ScenarioOutcome outcome;
  if (verdict.ok) {
    // A negated check that watched for some time records how long, as in "check: no ... for 2 s".
    // A plain one does not, because it may have ended well before its limit.
    Transcript::Of(*world_).Write(kCheckPrefix + described +
                                  (expectation.negated && frames > 0
                                       ? " for " + Number(expectation.withinSeconds) + " s"
                                       : std::string()));
    return outcome;
  }
  outcome.result = ScenarioResult::Failed;
  outcome.where = step.where;
  outcome.expected = described;
  if (expectation.withinSeconds > 0)
    outcome.expected += (expectation.negated ? " for " : " within ") + Number(expectation.withinSeconds) + " s";
  outcome.found = verdict.found;
  return outcome;
}

// ---- calibrating anywhere ----------------------------------------------------

ScenarioRunner::Verdict ScenarioRunner::LookAround(double seconds) {
  auto& location = Platform::Device::SimulatedLocation::Of(*world_);
  auto& ar = Platform::AR::ARSimulation::Of(*world_);
  // The heading and the hand's pose are saved so that the look round leaves the device as it found
  // it.
  const float start = location.TrueHeading();
  const Platform::AR::Pose hand = ar.cameraOffset;
  // At least one frame, so a time of zero still makes the turn, in a single step, and never
  // divides by zero below.
  const auto frames = std::max<long>(1, static_cast<long>(std::ceil(seconds / options_.frameSeconds)));
  for (long i = 1; i <= frames; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(frames);
    // The added 360 keeps the value from going negative before fmod, which keeps the sign of its
    // input. Starting at 350, a quarter of the way round gives 350 + 90 + 360 = 800, which wraps
    // to 80.
    location.SetHeading(static_cast<float>(std::fmod(start + 360.0 * t + 360.0, 360.0)));
    // Up and down twice on the way round, 20 degrees each way.
    const float tilt = 20.0f * static_cast<float>(std::sin(t * 4.0 * 3.14159265358979));
    // Each tilt is applied to the saved rotation, not to the last frame's, so the tilts do not add
    // up.
    ar.cameraOffset.rotation = hand.rotation * glm::angleAxis(glm::radians(tilt), glm::vec3(1, 0, 0));
    Frame();
  }
  // Restored exactly rather than left to the last computed values, which carry rounding from the
  // sine and the wrap.
  ar.cameraOffset = hand;
  location.SetHeading(start);
  return Verdict{};
}

// Two fingers about the screen's middle, 200 px apart, spread to `factor`
// times that and turned by `degrees` over half a second, then lifted.
ScenarioRunner::Verdict ScenarioRunner::TwoFingers(float factor, float degrees) {
  const Engine::Screen& screen = Engine::Screen::Of(*world_);
  const glm::vec2 middle(screen.Width() * 0.5f, screen.Height() * 0.5f);
  auto& input = world_->Service<Engine::InputState>();
  // The fingers go down on the view under the UI: a UI element there takes them.
  for (const glm::vec2 finger : {middle - glm::vec2(100.0f, 0.0f), middle + glm::vec2(100.0f, 0.0f)}) {
    // Both fingers are tested before any touch is sent, so a refused gesture leaves no finger half
    // down.
    const TouchReceiver got = WhatReceivesTouch(*world_, finger);
    if (got.ui) return Verdict{false, MissedTouch(got, finger, nullptr, "the view under the fingers")};
  }
  // With frames of 0.1 s the gesture has 5 moving frames, and with the beginning, the end and the
  // lift it takes 8 in all. The minimum of 2 keeps some movement between start and end even when
  // frames are long.
  const auto frames = std::max<long>(2, static_cast<long>(std::ceil(0.5 / options_.frameSeconds)));
  // Places both fingers for progress t from 0 to 1 and runs one frame. The distance from the
  // middle grows in a straight line: with factor 2 it is 100 px at the start, 150 halfway and 200
  // at the end. The ids 1 and 2 stay the same throughout, so each finger is one continuous touch.
  auto put = [&](double t, Engine::TouchPhase phase) {
    const float half = 100.0f * (1.0f + (factor - 1.0f) * static_cast<float>(t));
    const float angle = glm::radians(degrees * static_cast<float>(t));
    const glm::vec2 arm = half * glm::vec2(std::cos(angle), std::sin(angle));
    input.BeginFrame();
    input.SetTouches({{1, middle - arm, phase}, {2, middle + arm, phase}});
    Frame();
  };
  put(0.0, Engine::TouchPhase::Began);
  for (long i = 1; i <= frames; ++i) put(static_cast<double>(i) / static_cast<double>(frames), Engine::TouchPhase::Moved);
  put(1.0, Engine::TouchPhase::Ended);
  // One more frame with no touches, so the ended ones do not linger into the next step.
  input.BeginFrame();
  input.SetTouches({});
  Frame();
  return Verdict{};
}

// Copies the tour from another device to the current one as JSON text, so the two worlds share no
// objects. The current device itself is refused as the source, also when it was reached through an
// empty name.
ScenarioRunner::Verdict ScenarioRunner::ReceiveTour(const std::string& device) {
  const ScenarioDeviceSlot* from = SlotOf(device);
  if (!from || from->world == world_) return Verdict{false, "no other device named " + Quoted(device)};
  std::string text;
  {
    // The sender is current only inside this block. After it, the same Global::Instance() call
    // finds the receiver's database.
    Engine::World::Scope scope(*from->world);
    General::Global* global = General::Global::Instance();
    Data::DatabaseManager* db = global ? global->databaseManager.get() : nullptr;
    if (!db || !db->GetVarevedodoData()) return Verdict{false, device + " has no tour"};
    text = Data::DatabaseJson::Serialize(*db->GetVarevedodoData());
  }
  General::Global* global = General::Global::Instance();
  Data::DatabaseManager* db = global ? global->databaseManager.get() : nullptr;
  if (!db) return Verdict{false, "no tour database on this device"};
  auto root = db->ParseJSON(text);
  // Tested before loading, so text that does not parse never reaches the receiver's database.
  if (!root) return Verdict{false, "the tour of " + device + " does not load"};
  db->LoadFromParsedJSON(std::move(root));
  Transcript::Of(*world_).Write("device: received the tour of " + device);
  return Verdict{};
}

// Opens either the given address or the link that another device is showing on its share screen.
// The station is added as a fragment after "#", and only to a link taken from another device.
ScenarioRunner::Verdict ScenarioRunner::OpenLink(const ScenarioActs::OpenLink& act) {
  std::string url = act.url;
  if (!act.shareLinkOf.empty()) {
    const ScenarioDeviceSlot* from = SlotOf(act.shareLinkOf);
    if (!from || from->world == world_) return Verdict{false, "no other device named " + Quoted(act.shareLinkOf)};
    Screens::TourShareURL* widget = from->world->FindComponent<Screens::TourShareURL>(true);
    url = widget ? widget->ShownLink() : std::string();
    if (url.empty()) return Verdict{false, act.shareLinkOf + " shows no share link"};
    if (!act.station.empty()) url += "#" + act.station;
  }
  Platform::Device::DeepLinks::Of(*world_).Open(url);
  return Verdict{};
}

ScenarioRunner::Verdict ScenarioRunner::OriginNear(const std::string& device, double metres,
                                                   std::optional<double> degrees) {
  // The places are measured from each device's content origin, and the other device's values have
  // to be read while its world is current. Both must be in AR, since without an origin there is
  // nothing to compare.
  const ScenarioDeviceSlot* other = SlotOf(device);
  if (!other || other->world == world_) return Verdict{false, "no other device named " + Quoted(device)};
  double lat = 0, lon = 0, otherLat = 0, otherLon = 0;
  if (!ContentOriginPlace(*world_, lat, lon)) return Verdict{false, "AR off"};
  bool otherInAR = false;
  {
    Engine::World::Scope scope(*other->world);
    otherInAR = ContentOriginPlace(*other->world, otherLat, otherLon);
  }
  if (!otherInAR) return Verdict{false, device + " has AR off"};
  const double apart = Platform::Device::SimulatedLocation::DistanceMeters({lat, lon}, {otherLat, otherLon});
  // Rounding is for the message only, 1.234 being shown as "1.23 m apart". The comparison uses the
  // exact distance.
  std::string said = Number(std::round(apart * 100.0) / 100.0) + " m apart";
  if (!degrees) return Verdict{apart <= metres, said};
  double heading = 0, otherHeading = 0;
  ContentOriginHeading(*world_, heading);
  {
    Engine::World::Scope scope(*other->world);
    ContentOriginHeading(*other->world, otherHeading);
  }
  // The remainder folds the difference into -180 to 180, so headings either side of north compare
  // properly: 350 and 10 differ by 340, which becomes -20 and then 20.
  const double turned = std::fabs(std::remainder(heading - otherHeading, 360.0));
  said += ", turned " + Number(std::round(turned * 10.0) / 10.0) + " degrees apart";
  return Verdict{apart <= metres && turned <= *degrees, said};
}

// Advances every device by one step, calls the frame hook, then brings back the devices whose time
// out of range is over. A negative `lastFrame` means no budget.
void ScenarioRunner::Frame() {
  if (options_.lastFrame >= 0 && static_cast<long>(devices_.front().world->GetClock().FrameCount()) >= options_.lastFrame) {
    // From here on each call returns without stepping anything, so a loop that waits for the app
    // to change has to look at this flag as well.
    outOfTime_ = true;
    return;
  }
  for (const ScenarioDeviceSlot& slot : devices_) {
    Engine::World::Scope scope(*slot.world);
    slot.world->Step(options_.frameSeconds);
  }
  if (options_.onFrame) options_.onFrame();
  const double now = devices_.front().world->GetClock().Time();
  for (auto it = backInRange_.begin(); it != backInRange_.end();) {
    // The clock is a sum of frame times, and the small margin keeps its rounding from delaying the
    // return by a whole frame.
    if (it->second > now + 1e-9) {
      ++it;
      continue;
    }
    options_.setInRange(it->first, true);
    if (const ScenarioDeviceSlot* slot = SlotOf(it->first)) {
      Engine::World::Scope scope(*slot->world);
      Transcript::Of(*slot->world).Write("device: back in range");
    }
    // erase gives the next entry, which is why the loop header does not advance the iterator
    // itself.
    it = backInRange_.erase(it);
  }
}

// Rounds to the nearest whole frame, so less than half a frame's time runs none. It ends early
// when the budget runs out.
void ScenarioRunner::Frames(double seconds) {
  const auto frames = static_cast<long>(std::llround(seconds / options_.frameSeconds));
  for (long i = 0; i < frames && !outOfTime_; ++i) Frame();
}

// Performs one act on the current device. An empty Verdict means success; otherwise its text
// completes "but found ..." and so describes what was there instead. Helpers that need time to
// pass get a callback to Frame, which keeps the other devices and the budget going meanwhile.
ScenarioRunner::Verdict ScenarioRunner::Act(const ScenarioAction& action) {
  const double dt = options_.frameSeconds;
  auto& location = Platform::Device::SimulatedLocation::Of(*world_);
  auto& permissions = SimulatedPermissions::Of(*world_);
  auto& ar = Platform::AR::ARSimulation::Of(*world_);
  return std::visit(
      Overloaded{
          [&](const Acts::Wait& a) {
            Frames(a.seconds);
            return Verdict{};
          },
          [&](const Acts::MoveTo& a) {
            location.SetPosition(a.to.latitude, a.to.longitude);
            Transcript::Of(*world_).Write("device: at " + DegreesText(a.to.latitude) + ", " + DegreesText(a.to.longitude));
            return Verdict{};
          },
          [&](const Acts::Walk& a) {
            std::vector<Platform::Device::PathPoint> path{location.Position()};
            double metres = 0;
            for (const auto& p : a.path) {
              // Adds up the legs starting from the device's present position, which is the first
              // point of the path.
              metres += Platform::Device::SimulatedLocation::DistanceMeters(path.back(), p);
              path.push_back(p);
            }
            location.FollowPath(std::move(path), a.metresPerSecond);
            // The path's own time, and a frame's rounding, bound the walk.
            const auto frames = static_cast<long>(std::ceil((metres / a.metresPerSecond + dt) / dt));
            // The count is only an upper bound, and the walk ends as soon as the path does. For 10
            // m at 1 m/s with frames of 0.25 s the bound is (10 + 0.25) / 0.25 = 41 frames.
            for (long i = 0; i < frames && location.IsFollowingPath(); ++i) Frame();
            const auto at = location.Position();
            Transcript::Of(*world_).Write("device: at " + DegreesText(at.latitude) + ", " + DegreesText(at.longitude));
            return Verdict{};
          },
          [&](const Acts::Turn& a) {
            location.SetHeading(a.heading);
            return Verdict{};
          },
          [&](const Acts::TapStation& a) {
            // Three outcomes are told apart: the station was entered, the tap landed but missed
            // for a stated reason, or there was no such marker to tap.
            const MarkerTapResult tap = TapStationMarkerChecked(*world_, a.stationID, [this] { Frame(); });
            if (tap.outcome == MarkerTap::Entered) return Verdict{};
            if (tap.outcome == MarkerTap::Missed) return Verdict{false, tap.why};
            return Verdict{false, "no marker of station " + a.stationID + " on the map"};
          },
          [&](const Acts::Press& a) {
            if (PressButton(*world_, a.button)) return Verdict{};
            // The buttons that could have been pressed go into the message, so a misspelt name is
            // easy to put right.
            const std::vector<std::string> buttons = PressableButtons(*world_);
            return Verdict{false, "no such button" + (buttons.empty() ? std::string(" (none can be pressed)")
                                                                      : " (pressable: " + Joined(buttons) + ")")};
          },
          [&](const Acts::AnswerPopup& a) {
            if (AnswerPopup(*world_, a.button)) return Verdict{};
            const std::vector<std::string> shown = ShownPopups(*world_);
            return Verdict{false, shown.empty() ? "no popup" : "no such button on " + Joined(shown)};
          },
          [&](const Acts::AnswerPermission& a) {
            const std::optional<std::string> showing = permissions.ShowingDialog();
            if (!showing) return Verdict{false, "no permission dialog"};
            // A scenario that names no permission answers whichever dialog is showing. One that
            // does name it must find that very dialog, and leaves any other unanswered.
            if (!a.permission.empty() && *showing != a.permission)
              return Verdict{false, "the " + PermissionName(*showing) + " permission dialog"};
            permissions.AnswerDialog(a.choice);
            return Verdict{};
          },
          [&](const Acts::PermissionAnswers& a) {
            permissions.defaultChoice = a.choice;
            permissions.answerDelay = a.delaySeconds;
            return Verdict{};
          },
          [&](const Acts::SetPermission& a) {
            permissions.SetState(a.permission, a.state);
            return Verdict{};
          },
          [&](const Acts::ShowMarker& a) {
            // The image is one of the project's marker library, by name.
            auto settings = General::ActiveProjectConfiguration::Current();
            const std::string libraryName = settings ? settings->ARMarkerAssetAndroid.name : std::string();
            const auto& libraries = world_->Service<ARCalibration::ARMarkerLibraries>().byAssetName;
            const auto library = libraries.find(libraryName);
            if (library == libraries.end() || !library->second)
              return Verdict{false, "no marker library " + Quoted(libraryName) + " in the project"};
            // The name is looked up before the marker is shown, so a misspelt image fails the step
            // and the message lists the names that exist.
            if (!library->second->Find(a.image)) {
              std::vector<std::string> names;
              for (const auto& image : library->second->images) names.push_back(Quoted(image.name));
              return Verdict{false, "no marker image " + Quoted(a.image) + " in the library " + Quoted(libraryName) +
                                        " (its images: " + Joined(names) + ")"};
            }
            ar.ShowMarker(a.image, ar.InFrontOfCamera(a.metres));
            return Verdict{};
          },
          [&](const Acts::HideMarker& a) {
            const auto& markers = ar.Markers();
            const auto shown = markers.find(a.image);
            // A marker still listed but out of view counts as not there, so hiding the same one
            // twice fails the second time.
            if (shown == markers.end() || !shown->second.inView)
              return Verdict{false, "the marker " + a.image + " is not in view"};
            ar.HideMarker(a.image);
            return Verdict{};
          },
          [&](const Acts::ClassifyRoom& a) {
            auto& classifier = Platform::AR::RoomClassifier::Of(*world_);
            // The special label reports that nothing matched, and the step's confidence is then
            // not used.
            if (a.label == Platform::AR::RoomClassifier::kNoMatch)
              classifier.ReportNoMatch();
            else
              classifier.ReportRoom(a.label, a.confidence);
            return Verdict{};
          },
          [&](const Acts::ShowQrCode& a) {
            if (ShowQrCode(*world_, a.text)) return Verdict{};
            return Verdict{false, "the camera refused the picture"};
          },
          [&](const Acts::ShowFloor& a) {
            ar.AddFloorBelowCamera(a.metresBelow);
            return Verdict{};
          },
          [&](const Acts::FollowGuidingLine& a) {
            switch (FollowTheGuidingLineStepping(*world_, dt, a.metresPerSecond, kGuidingLineMaxSeconds,
                                                 [this] { Frame(); })) {
              case GuidingLineWalk::Reached:
                return Verdict{};
              case GuidingLineWalk::NotReached:
                return Verdict{false, "the target not reached after " + Number(kGuidingLineMaxSeconds) + " s"};
              case GuidingLineWalk::NoLine:
                // Leaves the switch for the message below it, the one result without a return of
                // its own.
                break;
            }
            return Verdict{false, "no guiding line with a target (is AR on and calibrated?)"};
          },
          [&](const Acts::CloseAR&) {
            if (CloseAR(*world_)) return Verdict{};
            return Verdict{false, "AR off: there is nothing to close"};
          },
          [&](const Acts::TakePhoto&) {
            if (TakePhoto(*world_)) return Verdict{};
            return Verdict{false, "AR off: there is no AR view to photograph"};
          },
          [&](const Acts::TapInScene& a) {
            std::string missed;
            // True means the node was found; `missed` then holds a reason if the tap still did not
            // reach it. False means there was no such node in view. DragUI below answers in the
            // same way.
            if (TapSceneNode(*world_, a.node, [this] { Frame(); }, missed))
              return missed.empty() ? Verdict{} : Verdict{false, missed};
            return Verdict{false, "no active node \"" + a.node + "\" of the current scene in view (is AR on?)"};
          },
          [&](const Acts::TapUI& a) {
            if (auto blocked = TapUI(*world_, a.node, [this] { Frame(); })) return Verdict{false, *blocked};
            return Verdict{};
          },
          [&](const Acts::Screenshot& a) {
            if (auto failed = TakeScreenshot(*world_, a.name)) return Verdict{false, *failed};
            return Verdict{};
          },
          [&](const Acts::DumpScreen&) {
            WriteScreenDump(*world_);
            return Verdict{};
          },
          [&](const Acts::DragUI& a) {
            std::string missed;
            if (DragUI(*world_, a.from, a.to, [this] { Frame(); }, missed))
              return missed.empty() ? Verdict{} : Verdict{false, missed};
            return Verdict{false, "no active UI element \"" + a.from + "\" or \"" + a.to + "\""};
          },
          [&](const Acts::SetNetwork& a) {
            Platform::Net::NetServices::Of(*world_).SimulatedNetwork().SetState(a.state);
            return Verdict{};
          },
          [&](const Acts::WalkInScene& a) {
            if (WalkInScene(*world_, dt, a.x, a.z, a.metresPerSecond, [this] { Frame(); }, a.facing) == SceneWalkResult::Arrived)
              return Verdict{};
            return Verdict{false, "no current scene in AR to walk in"};
          },
          [&](const Acts::Login& a) { 
            return AccountVerdict(LogInOnTheLoginScreen(*world_, a.email, a.password, [this] { Frame(); }));
          },
          [&](const Acts::Logout&) { return AccountVerdict(LogOutOnTheLoginScreen(*world_)); },
          [&](const Acts::SaveEdits&) { return AccountVerdict(SaveEdits(*world_)); },
          [&](const Acts::EditorAct& a) { return AccountVerdict(RunEditorAct(*world_, a, [this] { Frame(); })); },
          [&](const Acts::EditInARAct& a) { return AccountVerdict(RunEditInARAct(*world_, a, [this] { Frame(); })); },
          [&](const Acts::OpenLink& a) { return OpenLink(a); },
          [&](const Acts::OpenWebMenu& a) {
            if (OpenWebMenu(*world_, a.baseURL, a.project)) return Verdict{};
            return Verdict{false, "no web menu, or its page is open already"};
          },
          [&](const Acts::SetLanguage& a) {
            if (SwitchLanguage(*world_, a.language)) return Verdict{};
            return Verdict{false, "no enabled language " + a.language};
          },
          [&](const Acts::WebMessage& a) {
            if (SendWebMessage(*world_, Platform::WebView::WebMessage{a.origin, a.path, a.args, a.tap})) return Verdict{};
            return Verdict{false, "no web menu page is open"};
          },
          [&](const Acts::Capture& a) {
            // One act covers several uses of the capture view, told apart by flags in a fixed
            // order: share or back first, then the gallery, then recording, and an ordinary photo
            // or video last. If several flags are set, the earliest in that order decides.
            std::string why;
            if (a.share || a.back) {
              if (PressInCaptureView(*world_, a.share, why)) return Verdict{};
              return Verdict{false, why};
            }
            if (a.gallery) {
              if (PickInCaptureView(*world_, a.item, why)) return Verdict{};
              return Verdict{false, why};
            }
            if (a.record) {
              // Always video, and with an empty frame callback, so no scenario frames pass within
              // this step. The ordinary capture below passes Frame instead.
              if (CaptureInView(*world_, true, a.seconds, why, {}, 0)) return Verdict{};
              return Verdict{false, why};
            }
            if (CaptureInView(*world_, a.video, a.seconds, why, [this] { Frame(); }, a.lowMemoryAfter)) return Verdict{};
            return Verdict{false, why};
          },
          [&](const Acts::LeaveApp& a) {
            world_->SetFocus(false);
            Frames(a.seconds);
            // Focus comes back even when the budget ended the wait early.
            world_->SetFocus(true);
            return Verdict{};
          },
          [&](const Acts::OutOfRange& a) {
            if (!options_.setInRange || devices_.size() < 2)
              return Verdict{false, "a run of one device: there is no one to be out of range of"};
            // The others go on meanwhile; the device comes back by itself.
            const std::string name = NameOf(*world_);
            options_.setInRange(name, false);
            // The step ends at once and the following steps run while the device is away. Frame
            // switches it back: leaving at 12 s for 5 s stores 17 as the time of return.
            backInRange_.push_back({name, world_->GetClock().Time() + a.seconds});
            return Verdict{};
          },
          [&](const Acts::LookAround& a) { return LookAround(a.seconds); },
          [&](const Acts::DeveloperTool& a) {
            if (UseDeveloperTool(*world_, a.tool, a.station)) return Verdict{};
            return Verdict{false, "no developer tools here (a debug build places them), or no such station"};
          },
          [&](const Acts::ReceiveTourFrom& a) { return ReceiveTour(a.device); },
          [&](const Acts::AimAtFloor& a) {
            // The hand's tilt alone: walking and turning go on moving the phone.
            ar.cameraOffset.rotation = glm::angleAxis(glm::radians(a.degrees), glm::vec3(1, 0, 0));
            return Verdict{};
          },
          [&](const Acts::Pinch& a) { return TwoFingers(a.factor, 0.0f); },
          [&](const Acts::Twist& a) { return TwoFingers(1.0f, a.degrees); },
          [&](const Acts::Gesture& a) {
            return AccountVerdict(RunGesture(*world_, a, options_.frameSeconds, [this] { Frame(); }));
          },
          [&](const ScenarioExpectation&) { return Verdict{}; },
      },
      action);
}

// Answers whether one check holds on the current device at this moment, without running a frame.
// Expect may call it on every frame, so it should not change the app. The text is filled in for
// many passing checks too, because a negated expectation reports it when it fails.
ScenarioRunner::Verdict ScenarioRunner::Check(const ScenarioCheck& check) {
  return std::visit(
      Overloaded{
          [&](const Checks::Visible& c) {
            if (auto hidden = NotVisible(*world_, c.name)) return Verdict{false, *hidden};
            return Verdict{};
          },
          [&](const Checks::UIStateIs& c) {
            AppStatus* status = Status();
            if (!status) return Verdict{false, "no app state yet"};
            return Verdict{status->appUIState() == c.state, UIStateText(status->appUIState())};
          },
          [&](const Checks::AROn& c) {
            auto* manager = world_->FindComponent<ARCalibration::ARCalibrationManager>();
            // A device with no calibration manager counts as AR off, so expecting AR off holds
            // there as well.
            const bool on = manager && manager->IsAREnabled();
            return Verdict{on == c.on, on ? "AR on" : "AR off"};
          },
          [&](const Checks::ARStateIs& c) {
            AppStatus* status = Status();
            if (!status) return Verdict{false, "no app state yet"};
            return Verdict{status->arState() == c.state, ARStateText(status->arState())};
          },
          [&](const Checks::ToastShown& c) {
            // The scenario may give a term, its translation or part of the shown text: the toast's
            // own term must be equal, while the texts need only contain it.
            const std::string translated = General::ITermTranslator::Translate(c.text);
            auto* overlay = world_->FindComponent<UI::InfoOverlay>();
            std::vector<std::string> shown;
            for (UI::Toast* toast : overlay ? overlay->Toasts() : std::vector<UI::Toast*>{}) {
              const std::string text = toast->label.Get() ? toast->label->GetText() : std::string();
              if (toast->currentTerm == c.text || Contains(text, c.text) || Contains(text, translated))
                return Verdict{};
              shown.push_back(Quoted(text));
            }
            return Verdict{false, shown.empty() ? "no toast" : "the toasts " + Joined(shown)};
          },
          [&](const Checks::PopupShown& c) {
            const std::string translated = General::ITermTranslator::Translate(c.text);
            for (const std::string& popup : ShownPopups(*world_))
              if (Contains(popup, c.text) || Contains(popup, translated)) return Verdict{};
            const std::vector<std::string> shown = ShownPopups(*world_);
            return Verdict{false, shown.empty() ? "no popup" : "the popup " + Joined(shown)};
          },
          [&](const Checks::PreferenceIs& c) {
            const auto& values = world_->Prefs().Values();
            const auto stored = values.find(c.key);
            if (stored == values.end()) return Verdict{false, "no value stored under " + c.key};
            // Type and value must both match, and the text shows the stored type so that an int in
            // place of a float can be seen.
            return Verdict{SameValue(stored->second, c.value), StoredValue(stored->second)};
          },
          [&](const Checks::TranscriptHas& c) {
            const auto& lines = Transcript::Of(*world_).Lines();
            // Starts after the last line matched on this device, and a match moves the cursor past
            // itself: a hit at index 4 sets it to 5. So successive checks follow the order of the
            // transcript, and expecting the same text twice needs two lines.
            for (std::size_t i = *transcriptCursor_; i < lines.size(); ++i) {
              if (lines[i].rfind(kCheckPrefix, 0) == 0 || !Contains(lines[i], c.part)) continue;
              *transcriptCursor_ = i + 1;
              return Verdict{};
            }
            std::string since = "since the start";
            // The cursor is one past the matched line, so cursor - 1 is that line. The bounds keep
            // the index inside the list.
            if (*transcriptCursor_ > 0 && *transcriptCursor_ <= lines.size())
              since = "after the line matched before, " + Quoted(lines[*transcriptCursor_ - 1]);
            return Verdict{false, "no such line " + since};
          },
          [&](const Checks::ContentOriginNear& c) { return OriginNear(c.device, c.metres, c.degrees); },
          [&](const Checks::InternetIs& c) {
            AppStatus* status = Status();
            if (!status) return Verdict{false, "no app state yet"};
            return Verdict{status->internetAvailable == c.available,
                           status->internetAvailable ? "internet available" : "no internet"};
          },
          [&](const Checks::PermissionDialogShown& c) {
            const std::optional<std::string> showing = SimulatedPermissions::Of(*world_).ShowingDialog();
            if (!showing) return Verdict{false, "no permission dialog"};
            // A dialog for another permission fails the check but is named in the text, which
            // tells it apart from no dialog at all.
            return Verdict{*showing == c.permission, "the " + PermissionName(*showing) + " permission dialog"};
          },
      },
      check);
}

}  // namespace Mirvel::App
