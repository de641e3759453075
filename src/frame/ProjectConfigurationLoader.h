// ProjectConfigurationLoader: reads a project file (one JSON object, one
// member per field, named as the field) into a record. A missing member keeps
// its default, an unknown one is ignored with a warning, a wrong type or an
// unusable value is an error and the load fails. Each problem is one
// ConfigIssue line naming source and member, also written to the console:
//   resources/projects/x.json: member "appFlow": expected a number (0 to 2)
// No issue and no log line ever quotes a value from the file, so secrets
// cannot leak through them. Nothing throws out of these calls.
// Thread rules: stateless; safe from any thread (the console log is locked).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "frame/ProjectConfiguration.h"

namespace Mirvel::General {

enum class LoadResult {
  Success,          // `out` holds the file's settings (there may be warnings)
  FileNotReadable,  // missing, a folder or unreadable; `out` unchanged
  MalformedJson,    // not JSON, or not one JSON object; `out` unchanged
  InvalidValues,    // at least one error about a member; `out` unchanged
};

struct ConfigIssue {
  enum class Severity { Warning, Error };
  Severity severity = Severity::Error;
  // The member the issue is about; empty when it is about the whole file.
  std::string member;
  // The whole line, source first.
  std::string text;
};

class ProjectConfigurationLoader {
 public:
  // Reads the file at `path`; issues name it as the path is given.
  // Appends to `issues`; `out` changes only on Success.
  static LoadResult LoadFromFile(const std::filesystem::path& path, ProjectConfiguration& out,
                                 std::vector<ConfigIssue>& issues);
  // The same for text in memory; `sourceName` stands for the file in issues.
  static LoadResult LoadFromText(std::string_view text, std::string_view sourceName, ProjectConfiguration& out,
                                 std::vector<ConfigIssue>& issues);
};

}  // namespace Mirvel::General
