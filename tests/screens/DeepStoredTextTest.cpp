#include <gtest/gtest.h>

#include <string>

#include "screens/OcclusionSettings.h"
#include "screens/SettingsMaintenanceTools.h"

namespace Mirvel::Screens {
namespace {

// The cloud's login list and the stored occlusion choice, nested far too
// deeply, read as none (as any broken text does) instead of overflowing.
TEST(DeepStoredText, TheLoginListAndTheOcclusionChoiceRefuseTextNestedTooDeeply) {
  const std::string deep = R"({"logins":)" + std::string(60000, '[') + std::string(60000, ']') + "}";
  EXPECT_FALSE(LoginList::FromJson(deep));
  EXPECT_FALSE(OcclusionSettings::FromJson(deep));
}

}  // namespace
}  // namespace Mirvel::Screens
