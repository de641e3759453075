// The headless host behind the `mirvel` command: parses its options, reads
// the scenario, makes a world on the simulated device, registers the app's
// scene builders, starts the start scene, runs the frame loop until the map
// is shown and then the scenario's steps.
//
// Thread rules: main thread; returns the process exit code.
#pragma once

#include "app/AppScenes.h"
#include "host/ScreenPictureActs.h"
#include "host/NetworkRun.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::App {

struct RunOptions {
  double seconds = 10.0;  // virtual time the start-up may take to reach the map
  int framesPerSecond = 60;
  std::string dataFolder;  // empty: the per-user default
  std::string deploymentFile;  // the deployment's secrets (cloud device account, automatic logins); empty: none
  std::string cloudFolder;  // the cloud the run's devices share; empty: a new one per run, removed after
  std::string projectFile;  // empty: the bundled sample project
  std::string scenarioFile;  // empty: the sample tour's walk; a folder: every scenario in it
  std::string databaseFile;  // empty: the project's own tour database, else the built-in one
  std::string contentFolder;  // the author's media; empty: the folder of the database, else of the project
  bool quiet = false;
  std::string junitFile;  // a JUnit XML report of the run, one test case per scenario; empty: none
  std::string outFolder;  // each scenario's transcript, screenshots and data kept in OUT/NAME/; empty: none
  std::string filter;     // a folder run's scenarios whose file names hold this; empty: all
  // Any set: the run's one device is on the real network (see NetworkRun.h).
  PeerNetworkOptions network;
  // --screenshots DIR, --screenshots-every-step.
  ScreenPictureOptions screenPictures;
};

// The scenes' options as the host uses them: the app's built-in resources.
AppSceneOptions DefaultSceneOptions();
// Registers "Splashscreen" and "Mirvel_Main" in the world's scene registry.
void RegisterScenes(Engine::World& world);
void RegisterScenes(Engine::World& world, const AppSceneOptions& options);

// `mirvel` with its arguments (without the program name). Writes what the
// visitor would see to `out`, diagnostics to `err`. Exit codes: 0 done, 1
// the app could not start, 2 bad arguments or scenario file, 3 a scenario
// step failed.
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace Mirvel::App
