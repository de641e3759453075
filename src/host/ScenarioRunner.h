// ScenarioRunner: runs a scenario's steps on a running app, in order, on
// the world's virtual time. Each act is announced in the transcript
// ("visitor: presses Go") before it is done; each expectation that holds
// writes "check: ..." when it holds. The first act that cannot be done or
// expectation that does not hold (within its time) stops the run and is
// reported: the step, what was expected and what was found.
//
// Several devices (worlds) run in lockstep: every frame steps each, in the
// order given; a step acts and checks on its device ("device"), the first
// when it names none. One runner per run: it keeps, per device, the
// transcript position of the last matched transcript expectation, so use the
// same runner for a scenario's start-up steps and its steps. It holds the
// worlds by pointer; they outlive it.
// Thread rules: main thread; Run steps the world and returns when done.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/Scenario.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::App {

struct ScenarioRunOptions {
  double frameSeconds = 1.0 / 60.0;  // the step of every frame the runner runs
  std::function<void()> onFrame;     // after every frame the runner runs
  // Runs no frame beyond this world frame count (negative: no limit): the host's
  // start-up budget, which start-up steps share with the start-up itself.
  long lastFrame = -1;
  // Puts a device out of (false) or back in (true) the others' range; none:
  // the run has no peer network, and "outOfRange" fails.
  std::function<void(const std::string& device, bool inRange)> setInRange;
  // After each step, on its device's world: the step ("step 4") and whether it failed.
  std::function<void(Engine::World& world, const std::string& where, bool failed)> afterStep;
};

enum class ScenarioResult { Passed, Failed };

// One device of a run: the name steps give it, and its world.
struct ScenarioDeviceSlot {
  std::string name;
  Engine::World* world = nullptr;
};

struct ScenarioOutcome {
  ScenarioResult result = ScenarioResult::Passed;
  // When failed: which step ("step 4"), what it expected ("ui state map
  // within 3 s", or for an act the act: "presses Go") and what was found
  // ("AR", "no such button").
  std::string where;
  bool act = false;
  std::string expected;
  std::string found;
  // Failed because the frame limit (the start-up budget) stopped the run
  // before this step's end: the step did not run to its end.
  bool outOfTime = false;
  // The step's device, when the run has several.
  std::string device;
  // "step 4 failed: expected ..., found ..." ("... failed: the visitor
  // presses Go, but found ..." for an act); empty when passed.
  std::string Message() const;
};

class ScenarioRunner {
 public:
  ScenarioRunner(Engine::World& world, ScenarioRunOptions options);
  ScenarioRunner(std::vector<ScenarioDeviceSlot> devices, ScenarioRunOptions options);

  // Runs the steps from the first; stops at the first failure.
  ScenarioOutcome Run(const std::vector<ScenarioStep>& steps);
  void SetFrameLimit(long lastFrame) { options_.lastFrame = lastFrame; }

 private:
  struct Verdict {
    bool ok = true;
    std::string found;
  };
  Verdict Act(const ScenarioAction& action);
  Verdict LookAround(double seconds);
  Verdict TwoFingers(float factor, float degrees);
  Verdict ReceiveTour(const std::string& device);
  Verdict OpenLink(const ScenarioActs::OpenLink& act);
  Verdict OriginNear(const std::string& device, double metres, std::optional<double> degrees);
  static Verdict AccountVerdict(const std::optional<std::string>& blocked);
  Verdict Check(const ScenarioCheck& check);
  ScenarioOutcome Expect(const ScenarioStep& step, const ScenarioExpectation& expectation);
  void Frames(double seconds);
  void Frame();
  const ScenarioDeviceSlot* SlotOf(const std::string& device) const;
  std::string NameOf(const Engine::World& world) const;

  std::vector<ScenarioDeviceSlot> devices_;
  // The device of the step being run.
  Engine::World* world_ = nullptr;
  ScenarioRunOptions options_;
  // Per device: transcript lines before this index are behind the last matched one.
  std::vector<std::size_t> transcriptCursors_;
  std::size_t* transcriptCursor_ = nullptr;
  bool outOfTime_ = false;
  // Devices out of range, and when they come back (virtual seconds).
  std::vector<std::pair<std::string, double>> backInRange_;
};

}  // namespace Mirvel::App
