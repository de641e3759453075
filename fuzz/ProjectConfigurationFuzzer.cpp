// The project configuration: every issue names its cause without repeating a
// secret the file holds; a loaded configuration writes a text that loads
// into the same configuration.
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "frame/ProjectConfigurationFields.h"
#include "frame/ProjectConfigurationLoader.h"
#include "frame/ProjectConfigurationWriter.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  Fuzz::TheWorld();
  const std::string_view text = Fuzz::Text(data, size);
  General::ProjectConfiguration config;
  std::vector<General::ConfigIssue> issues;
  const auto result = General::ProjectConfigurationLoader::LoadFromText(text, "fuzz.json", config, issues);

  // Secrets given as texts never reach an issue (short ones would match by chance).
  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_object())
    for (const auto& field : General::ProjectConfigurationFields()) {
      if (!field.secret) continue;
      const auto it = parsed.find(std::string(field.name));
      if (it == parsed.end() || !it->is_string() || it->get<std::string>().size() < 8) continue;
      for (const auto& issue : issues)
        MIRVEL_FUZZ_CHECK(issue.text.find(it->get<std::string>()) == std::string::npos,
                          "an issue repeats the secret " + std::string(field.name) + ": " + issue.text);
    }
  if (result != General::LoadResult::Success) return 0;

  const std::string written =
      General::ProjectConfigurationWriter::ToJsonText(config, General::SecretHandling::Include);
  General::ProjectConfiguration again;
  std::vector<General::ConfigIssue> moreIssues;
  const auto reread = General::ProjectConfigurationLoader::LoadFromText(written, "written.json", again, moreIssues);
  MIRVEL_FUZZ_CHECK(reread == General::LoadResult::Success, "what was written does not load:\n" + written);
  MIRVEL_FUZZ_CHECK(General::ProjectConfigurationWriter::ToJsonText(again, General::SecretHandling::Include) == written,
                    "written twice, two texts:\n" + written);
  return 0;
}
