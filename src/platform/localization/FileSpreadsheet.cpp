/*
 * Reads and writes the spreadsheet file on worker threads and hands the outcome to the caller's
 * callback. The work lambdas carry their own copies of the paths and text, so they use no member
 * of this object while running.
 */
#include "platform/localization/FileSpreadsheet.h"

#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "engine/World.h"
#include "platform/storage/AtomicFile.h"

namespace Mirvel::Platform::Localization {

namespace {

SpreadsheetText ReadWhole(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return {SpreadsheetIoStatus::NotFound, {}, "no such file"};
  if (!std::filesystem::is_regular_file(path, ec))
    return {SpreadsheetIoStatus::Failed, {}, "not a file; point the source at a CSV file"};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  // An empty file sets the fail bit on the string stream, not on the input, so it still reads as
  // Ok with empty text.
  if (in) ss << in.rdbuf();
  if (!in || in.bad()) return {SpreadsheetIoStatus::Failed, {}, "cannot read the file"};
  return {SpreadsheetIoStatus::Ok, ss.str(), {}};
}

}  // namespace

FileSpreadsheet::FileSpreadsheet(Engine::World& world, std::filesystem::path path)
    : world_(world), path_(std::move(path)) {}

FileSpreadsheet::FileSpreadsheet(Engine::World& world, std::filesystem::path path, std::filesystem::path shipped)
    : world_(world), path_(std::move(path)), shipped_(std::move(shipped)) {}

void FileSpreadsheet::ReadText(ReadDone done) {
  world_.PostWork(
      [path = path_, shipped = shipped_] {
        std::error_code ec;
        // The choice is made anew at each read, so once a write has created the file at path,
        // later reads stop using the shipped one.
        if (!shipped.empty() && !std::filesystem::exists(path, ec)) return ReadWhole(shipped);
        return ReadWhole(path);
      },
                  [done = std::move(done)](SpreadsheetText result) mutable {
                    // The callback is moved to a local, so it and whatever it captured are
                    // released when this reply ends.
                    auto call = std::move(done);
                    call(std::move(result));
                  });
}

void FileSpreadsheet::WriteText(std::string text, WriteDone done) {
  world_.PostWork([path = path_, text = std::move(text)] { return Storage::WriteAtomically(path, text); },
                  [done = std::move(done)](std::string error) mutable {
                    auto call = std::move(done);
                    // An empty error string from the writer means success.
                    call(error.empty() ? SpreadsheetIoStatus::Ok : SpreadsheetIoStatus::Failed, error);
                  });
}

}  // namespace Mirvel::Platform::Localization
