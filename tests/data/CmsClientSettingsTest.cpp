#include <gtest/gtest.h>

#include <string>

#include "data/CmsClientSettingsFile.h"

namespace Mirvel::Data {
namespace {

TEST(CmsClientSettingsTest, ReadsTheThreeTextMembers) {
  const auto settings = ParseCmsClientSettings(
      R"({"cmsBaseAddress":"https://cms.example/","assetBundleFolderId":"f1","cmsVideoUploaderAddress":"https://cms.example/vcon/uploader","extra":1})");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->cmsBaseAddress, "https://cms.example/");
  EXPECT_EQ(settings->assetBundleFolderId, "f1");
  EXPECT_EQ(settings->cmsVideoUploaderAddress, "https://cms.example/vcon/uploader");
}

TEST(CmsClientSettingsTest, RefusesBrokenSettingsWithAReason) {
  const char* cases[] = {
      "not json",
      "[]",
      R"({"assetBundleFolderId":"f","cmsVideoUploaderAddress":"u"})",
      R"({"cmsBaseAddress":7,"assetBundleFolderId":"f","cmsVideoUploaderAddress":"u"})",
      R"({"cmsBaseAddress":"https://cms.example","assetBundleFolderId":"f","cmsVideoUploaderAddress":"u"})",
  };
  for (const char* text : cases) {
    std::string error;
    EXPECT_FALSE(ParseCmsClientSettings(text, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(CmsClientSettingsTest, TheShippedSettingsRead) {
  std::string error;
  EXPECT_TRUE(ReadCmsClientSettings(std::string(MIRVEL_RESOURCES_DIR) + "/" + kCmsClientSettingsFileName, &error))
      << error;
}

}  // namespace
}  // namespace Mirvel::Data
