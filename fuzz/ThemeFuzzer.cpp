// The theme file: a theme that reads writes a text that reads into a theme
// that writes the same text.
#include "FuzzSupport.h"
#include "ui/ThemeFile.h"

using namespace Mirvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  Fuzz::TheWorld();
  UI::ThemeConfiguration theme;
  std::vector<General::ConfigIssue> issues;
  if (UI::ThemeFile::ReadText(Fuzz::Text(data, size), "fuzz.theme.json", theme, issues) != UI::ThemeReadResult::Success)
    return 0;
  const std::string written = UI::ThemeFile::ToJsonText(theme);
  UI::ThemeConfiguration again;
  std::vector<General::ConfigIssue> more;
  MIRVEL_FUZZ_CHECK(UI::ThemeFile::ReadText(written, "written.theme.json", again, more) == UI::ThemeReadResult::Success,
                    "what was written does not read back:\n" + written);
  MIRVEL_FUZZ_CHECK(UI::ThemeFile::ToJsonText(again) == written, "written twice, two texts:\n" + written);
  return 0;
}
