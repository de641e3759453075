// The app started on a simulated device up to its map, and scenario steps
// written inline, for the app's tests that walk the visitor's road.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppTestDevice.h"
#include "host/Scenario.h"
#include "engine/World.h"
#include "frame/AppStatus.h"

namespace Mirvel::App {

// `stepsJson` is a scenario's "steps" array.
inline std::vector<ScenarioStep> ParseSteps(const std::string& stepsJson) {
  Scenario scenario;
  std::string error;
  EXPECT_EQ(ParseScenario("{\"steps\": " + stepsJson + "}", scenario, error), ScenarioLoadResult::Success) << error;
  return scenario.steps;
}

// The map is shown and the splash is gone.
inline bool OnTheMap(Engine::World& world) {
  return !world.GetSceneByName("Splashscreen") && General::AppStatus::isInstantiated() &&
         General::AppStatus::Instance()->appUIState() == General::AppStatus::AppUIState::map;
}

// From the start scene on, frame by frame, at most 30 virtual seconds.
inline bool StartUpToTheMap(Device& d, double frameSeconds) {
  if (!d.world.LoadScene("Splashscreen", Engine::LoadSceneMode::Single)) return false;
  for (int i = 0; i < 60 * 30 && !OnTheMap(d.world); ++i) d.world.Step(frameSeconds);
  return OnTheMap(d.world);
}

}  // namespace Mirvel::App
