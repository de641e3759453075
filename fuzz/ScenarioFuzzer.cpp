// Scenario files: parsed into steps or refused with a message naming where.
#include "FuzzSupport.h"
#include "host/Scenario.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  Fuzz::TheWorld();
  App::Scenario scenario;
  std::string error;
  const App::ScenarioLoadResult result = App::ParseScenario(Fuzz::Text(data, size), scenario, error);
  if (result != App::ScenarioLoadResult::Success) MIRVEL_FUZZ_CHECK(!error.empty(), "a refusal without a message");
  return 0;
}
