// TourCheck: a tour's mistakes found before a walk (`mirvel check`, and the
// warnings `mirvel run` prints first). It reads the project file and the tour
// database the way the app does, and beside that, with line numbers, for
// what the app would pass over in silence: members it does not know (with
// the nearest known name), stations without a usable position, ids that
// point nowhere, ids given twice, media the content folder and the built-in
// resources do not hold, terms that are missing or lack a language.
// The checks only read; how the app reads the files does not change.
//
// The member names come from the readers' own tables (the project's field
// list, the database's record tables); the check adds only which members
// hold records of which kind.
// Thread rules: stateless; any thread (no world is needed).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "frame/ProjectConfiguration.h"
#include "frame/ProjectConfigurationLoader.h"

namespace Mirvel::App {

struct TourFinding {
  std::string file;  // as the path was given
  int line = 0;      // 1-based; 0: the whole file
  std::string path;  // the member, such as "stations[0].latitude"; empty: the whole file
  std::string message;
  // "FILE:LINE: PATH: MESSAGE"
  std::string Text() const;
};

// What the database check needs besides the text.
struct TourCheckContext {
  // The project's settings (the content sources decide whether media can be
  // looked for here at all).
  General::ProjectConfiguration settings;
  // The tour's own media, as `mirvel run` resolves it.
  std::filesystem::path contentFolder;
  // The built-in resources: media fallback and localization/Terms.csv.
  std::filesystem::path resourcesDir;
};

struct DatabaseCheck {
  // Empty when the text could be checked; else why not (not JSON, ...).
  std::string unusable;
  // How many object members the check walked through the record tables;
  // a test compares it with the members of the text, so no nested record
  // goes unchecked.
  std::size_t membersWalked = 0;
};

// The project file's findings (the loader's warnings and errors, each with
// its line); `settings` receives the file's settings on success. The result
// is the loader's.
General::LoadResult CheckProjectText(std::string_view text, const std::string& source,
                                     General::ProjectConfiguration& settings, std::vector<TourFinding>& findings);

// The tour database's findings, in the order of their lines.
DatabaseCheck CheckDatabaseText(std::string_view text, const std::string& source, const TourCheckContext& context,
                                std::vector<TourFinding>& findings);

}  // namespace Mirvel::App
