/*
 * Checks that CMS client settings are parsed from JSON text, that broken text is refused with a
 * reason, and that the settings file in the resources folder is readable. The first two tests hand
 * text straight to the parser, while the last goes through the file reader.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/CmsClientSettingsFile.h"

namespace Mirvel::Data {
namespace {

// The unknown member "extra" must not make the parse fail.
TEST(CmsClientSettingsTest, ReadsTheThreeTextMembers) {
  const auto settings = ParseCmsClientSettings(
      R"({"cmsBaseAddress":"https://cms.example/","assetBundleFolderId":"f1","cmsVideoUploaderAddress":"https://cms.example/vcon/uploader","extra":1})");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->cmsBaseAddress, "https://cms.example/");
  EXPECT_EQ(settings->assetBundleFolderId, "f1");
  EXPECT_EQ(settings->cmsVideoUploaderAddress, "https://cms.example/vcon/uploader");
  EXPECT_EQ(settings->captureFolderId, "") << "the capture folder may be left out";
  const auto withFolder = ParseCmsClientSettings(
      R"({"cmsBaseAddress":"https://cms.example/","assetBundleFolderId":"f1","cmsVideoUploaderAddress":"u","captureFolderId":"c7"})");
  ASSERT_TRUE(withFolder);
  EXPECT_EQ(withFolder->captureFolderId, "c7");
}

TEST(CmsClientSettingsTest, RefusesBrokenSettingsWithAReason) {
  // The fifth case differs from accepted text in its base address, which lacks the closing slash.
  // The last shows that an optional member must still be text when present.
  const char* cases[] = {
      "not json",
      "[]",
      R"({"assetBundleFolderId":"f","cmsVideoUploaderAddress":"u"})",
      R"({"cmsBaseAddress":7,"assetBundleFolderId":"f","cmsVideoUploaderAddress":"u"})",
      R"({"cmsBaseAddress":"https://cms.example","assetBundleFolderId":"f","cmsVideoUploaderAddress":"u"})",
      R"({"cmsBaseAddress":"https://cms.example/","assetBundleFolderId":"f","cmsVideoUploaderAddress":"u","captureFolderId":3})",
  };
  for (const char* text : cases) {
    // A fresh string per case, so a reason left by an earlier case cannot satisfy the check.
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
