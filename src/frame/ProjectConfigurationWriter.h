// ProjectConfigurationWriter: a record as project-file text: one JSON object,
// every field in declaration order, two-blank indents, enumerations as
// numbers, references as a name or null, a final line break. The loader reads
// it back to the same record, and the text back to the same bytes.
// Secrets: Include writes them (only for a file where they may be stored);
// Redact puts "<not shown>" in their place, for text a person or a log sees.
// Thread rules: stateless; safe from any thread.
#pragma once

#include <string>

#include "frame/ProjectConfiguration.h"

namespace Mirvel::General {

enum class SecretHandling { Include, Redact };

class ProjectConfigurationWriter {
 public:
  static constexpr const char* redactedText = "<not shown>";

  static std::string ToJsonText(const ProjectConfiguration& configuration, SecretHandling secrets);
};

}  // namespace Mirvel::General
