// The headless host behind the `mirvel` command: parses its options, makes a
// world on the simulated device, registers the app's scene builders, starts
// the start scene and runs the frame loop.
//
// Thread rules: main thread; returns the process exit code.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::App {

struct RunOptions {
  double seconds = 10.0;  // virtual time to run
  int framesPerSecond = 60;
  std::string dataFolder;  // empty: the per-user default
  std::string projectFile;  // empty: the bundled sample project
  bool quiet = false;
};

// Registers "Splashscreen" and "Mirvel_Main" in the world's scene registry.
void RegisterScenes(Engine::World& world);

// `mirvel` with its arguments (without the program name). Writes what the
// visitor would see to `out`, diagnostics to `err`.
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace Mirvel::App
