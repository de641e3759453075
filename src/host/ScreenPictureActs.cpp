/*
 * Draws the screen through RenderScreen and keeps it as a PNG, or copies DumpScreen's lines into
 * the transcript. A named screenshot and the picture after a step share WritePicture but report
 * trouble differently: the first returns the reason to its caller, the second notes it in the
 * transcript. Both take the name prefix from the per-world settings; the folder comes from those
 * settings for the first and from the options for the second.
 */
#include "host/ScreenPictureActs.h"

#include <fstream>
#include <ostream>

#include "host/ScreenPicture.h"
#include "app/Transcript.h"
#include "engine/World.h"
#include "platform/media/ImageEncoder.h"

namespace Mirvel::App {

ScreenPictureSettings& ScreenPictureSettings::Of(Engine::World& world) {
  return world.Service<ScreenPictureSettings>();
}

// The length is tested before the ending, so the compare never starts before the text: "a.png" is
// compared from position 1, and ".png" alone is refused.
std::string CheckScreenshotName(const std::string& name) {
  const bool png = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
  bool plain = !name.empty() && name.front() != '.' && name.size() <= 120;
  for (char c : name)
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '-' || c == '_');
  if (png && plain) return {};
  return "takes a picture's file name such as \"station-001.png\" (letters, digits, '.', '-' and '_', ending "
         "\".png\", no folder), not \"" + name + "\"";
}

namespace {

// Writes the picture; empty when done, else why not.
std::string WritePicture(const Picture& picture, const std::filesystem::path& file) {
  const std::optional<std::string> png = Platform::Media::EncodePng(picture.pixels, picture.width, picture.height);
  if (!png) return "the picture could not be encoded";
  // The error code is not looked at: without the folder the file does not open, and the test after
  // the close reports it.
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(png->data(), static_cast<std::streamsize>(png->size()));
  // Closing flushes what is still buffered, so a write that fails only then is caught by the test
  // below.
  out.close();
  if (!out) return "cannot write " + file.string();
  return {};
}

}  // namespace

std::optional<std::string> TakeScreenshot(Engine::World& world, const std::string& name) {
  if (std::string why = CheckScreenshotName(name); !why.empty()) return why;
  const Picture picture = RenderScreen(world);
  const ScreenPictureSettings& settings = ScreenPictureSettings::Of(world);
  if (!settings.folder.empty())
    if (std::string why = WritePicture(picture, settings.folder / (settings.prefix + name)); !why.empty()) return why;
  // Reached only when any write succeeded; the name goes in without the prefix.
  Transcript::Of(world).Write("screenshot: " + name + " (" + std::to_string(picture.width) + " x " +
                              std::to_string(picture.height) + ")");
  return std::nullopt;
}

void WriteScreenDump(Engine::World& world) {
  Transcript& transcript = Transcript::Of(world);
  for (const std::string& line : DumpScreen(world)) transcript.Write("ui: " + line);
}

// With the prefix "a-", a failed "step 4" gives "a-step-4-failed.png". Nothing is drawn unless a
// picture is wanted.
void PictureAfterStep(Engine::World& world, const ScreenPictureOptions& options, const std::string& where, bool failed) {
  if (options.folder.empty() || !(failed || options.everyStep)) return;
  std::string name;
  for (char c : where) name += c == ' ' ? '-' : c;  // "start-up step 2" -> "start-up-step-2"
  const ScreenPictureSettings& settings = ScreenPictureSettings::Of(world);
  const std::filesystem::path file = options.folder / (settings.prefix + name + (failed ? "-failed" : "") + ".png");
  if (std::string why = WritePicture(RenderScreen(world), file); !why.empty())
    Transcript::Of(world).Write("screenshot: " + why);
}

int ParseScreenPictureOption(const std::vector<std::string>& args, std::size_t& i, ScreenPictureOptions& options,
                             std::ostream& err) {
  const std::string& a = args[i];
  if (a == "--screenshots-every-step") {
    options.everyStep = true;
    return 0;
  }
  if (a != "--screenshots") return 1;
  if (i + 1 >= args.size() || args[i + 1].empty()) {
    err << "mirvel: --screenshots needs a folder for the screen pictures\n";
    return 2;
  }
  // Leaves i on the folder, not after it. A folder that does not exist yet is accepted, since
  // WritePicture creates it.
  options.folder = args[++i];
  std::error_code ec;
  if (std::filesystem::exists(options.folder, ec) && !std::filesystem::is_directory(options.folder, ec)) {
    err << "mirvel: --screenshots takes a folder, and " << options.folder.string() << " is a file\n";
    return 2;
  }
  return 0;
}

}  // namespace Mirvel::App
