// Every term the app shows exists: the term keys the code names (string
// literals in a term namespace) and the ones the shipped content names (its
// "...Term" members and the venue signs) each have a translation in every
// shipped language of resources/localization/Terms.csv. A missing one shows
// the visitor its raw key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "platform/localization/TermCsv.h"
#include "platform/localization/TermTable.h"

namespace Mirvel::App::Testing {
namespace {

namespace fs = std::filesystem;

const fs::path kResources = MIRVEL_RESOURCES_DIR;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first part of a key names its screen or feature; a literal such as
// "Mirvel.General.AppStatus" or "Terms.csv" is no term.
const std::regex kCodeTerm(
    R"re("((?:Toast|Popup|Button|Info|Notification|Progress|Share|Onboarding|Settings|Support|Help|Map|POI|Station|)re"
    R"re(stationPreview|Hunt|HomeMode|OnSiteMode|GlimoUI|Venue|ML|Workshop|CMS|CloudAnchors|GuideUI|AdminUI|Time|)re"
    R"re(StartButton|MarkerTutorial|Proximity|LocationPermissionDenied|ContextMenu|LocalizedLanguage|intro)re"
    R"re()(?:\.[A-Za-z0-9_]+)+)")re");
const std::regex kContentTerm(R"re("(?:[A-Za-z]*Term|sign)"\s*:\s*"([^"]+)")re");

// Key -> where it is first named.
using Uses = std::map<std::string, std::string>;

void Collect(const fs::path& root, const std::set<std::string>& extensions, const std::regex& pattern, Uses& uses) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || !extensions.contains(entry.path().extension().string())) continue;
    const std::string text = ReadAll(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
      uses.try_emplace((*it)[1].str(), fs::relative(entry.path(), root.parent_path()).string());
  }
}

TEST(ShippedTerms, EveryTermTheCodeAndTheContentNameIsTranslatedInEveryLanguage) {
  Platform::Localization::TermTable table;
  std::string error;
  ASSERT_TRUE(Platform::Localization::TermCsv::Parse(ReadAll(kResources / "localization" / "Terms.csv"), table, error))
      << error;
  ASSERT_GE(table.Languages().size(), 2u);

  Uses uses;
  Collect(kResources.parent_path() / "src", {".h", ".cpp"}, kCodeTerm, uses);
  const std::size_t fromCode = uses.size();
  Collect(kResources, {".json", ".prefab"}, kContentTerm, uses);
  ASSERT_GT(fromCode, 100u) << "the code scan found too few terms: is the source folder where it was?";
  ASSERT_GT(uses.size(), fromCode) << "the content scan found no terms";

  for (const auto& [key, where] : uses) {
    const Platform::Localization::TermData* term = table.Find(key);
    if (!term) {
      ADD_FAILURE() << "\"" << key << "\" (named in " << where << ") is not in resources/localization/Terms.csv";
      continue;
    }
    for (std::size_t i = 0; i < table.Languages().size(); ++i)
      EXPECT_TRUE(i < term->translations.size() && !term->translations[i].empty())
          << "\"" << key << "\" (named in " << where << ") has no " << table.Languages()[i].name << " text";
  }
}

}  // namespace
}  // namespace Mirvel::App::Testing
