// ScreenPictureActs: the `mirvel` host's screen pictures: the act
// {"screenshot": "NAME.png"}, the act {"dumpScreen": true}, the options
// `--screenshots DIR` (a picture at every failed step) and
// `--screenshots-every-step` (and at every step), and the screen dump that
// goes with a failure.
//
// Pictures are written only into the --screenshots folder; without one the
// act still draws the picture (and reports its size), so a walk leaves
// nothing behind. The transcript line is the same either way.
// Thread rules: main thread only.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::App {

struct ScreenPictureOptions {
  std::filesystem::path folder;  // empty: no pictures are kept
  bool everyStep = false;
  std::string prefix;  // before every picture's name (a folder run's scenario)
};

// Per world: where its pictures go, and what their names begin with (a
// device's name in runs of several, the scenario's in folder runs).
struct ScreenPictureSettings {
  static ScreenPictureSettings& Of(Engine::World& world);
  std::filesystem::path folder;
  std::string prefix;
};

// A picture's name as scenarios give it: letters, digits, '.', '-' and '_',
// ending ".png", no folder. Empty when fine, else why not.
std::string CheckScreenshotName(const std::string& name);

// Draws the screen and, with a folder set, writes NAME there (a picture of
// the same name is replaced). Writes "screenshot: NAME (W x H)" to the
// transcript. Empty when done, else why not.
std::optional<std::string> TakeScreenshot(Engine::World& world, const std::string& name);

// The visible UI tree into the transcript, one "ui: " line per node.
void WriteScreenDump(Engine::World& world);

// After a step ("step 4"): with a folder, a picture named after the step
// when it failed, or at every step when asked.
void PictureAfterStep(Engine::World& world, const ScreenPictureOptions& options, const std::string& where, bool failed);

// Parses --screenshots DIR and --screenshots-every-step at args[i]: 0 taken
// (i moved past its value), 1 not one of these, 2 bad (said on err).
int ParseScreenPictureOption(const std::vector<std::string>& args, std::size_t& i, ScreenPictureOptions& options,
                             std::ostream& err);

}  // namespace Mirvel::App
