// FileSpreadsheet: the shared spreadsheet as a CSV file on disk, our default.
//
// Reads and writes run on the world's workers; replies come back on the main
// thread in a later frame. Writes go to a temporary file beside it first and
// are renamed over the file (Storage::WriteAtomically), so a failed write
// never destroys the previous spreadsheet.
//
// Owner: a LanguageSource (shared). Lifetime: no longer than the world it was
// made with. Thread rules: call on the main thread.
#pragma once

#include <filesystem>
#include <string>

#include "platform/localization/ISharedSpreadsheet.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Localization {

class FileSpreadsheet : public ISharedSpreadsheet {
 public:
  FileSpreadsheet(Engine::World& world, std::filesystem::path path);
  // A spreadsheet shipped read-only at `shipped` whose edits go to `path`:
  // reads take `path` once it exists, else the shipped file.
  FileSpreadsheet(Engine::World& world, std::filesystem::path path, std::filesystem::path shipped);

  void ReadText(ReadDone done) override;
  void WriteText(std::string text, WriteDone done) override;
  std::string Describe() const override { return path_.string(); }

  const std::filesystem::path& Path() const { return path_; }

 private:
  Engine::World& world_;
  std::filesystem::path path_;
  std::filesystem::path shipped_;
};

}  // namespace Mirvel::Platform::Localization
