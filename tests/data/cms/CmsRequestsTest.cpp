// How the CMS client forms its requests and reads its answers, without a
// server: which addresses may carry the token, the log-safe form of an
// address, escaping, the random cache-buster, and the JSON readers' rule that
// a missing, null or wrongly typed member leaves its field empty.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "data/CmsObjects.h"
#include "data/CmsRequests.h"

namespace Mirvel::Data {
namespace {

TEST(CmsRequestsTest, OnlyHttpsOrALoopbackHostMayCarryTheToken) {
  struct Case {
    const char* url;
    bool may;
  };
  const Case cases[] = {
      {"https://cms.example.org/files/", true},
      {"HTTPS://cms.example.org/", true},
      {"https://cms.example.org:8443/x", true},
      {"http://127.0.0.1:8080/files/", true},
      {"http://127.10.20.30/", true},
      {"http://localhost/", true},
      {"http://LocalHost:99/", true},
      {"http://[::1]:8080/", true},
      {"http://cms.example.org/", false},
      {"http://127.0.0.1.example.org/", false},     // looks loopback, is not
      {"http://localhost.example.org/", false},
      {"http://127.0.0.1@cms.example.org/", false},  // user info, then the real host
      {"http://cms.example.org\\@127.0.0.1/", false},
      {"http://0127.0.0.1/", false},                 // octal to some resolvers
      {"http://127.1/", false},
      {"http://128.0.0.1/", false},
      {"http://[::2]/", false},
      {"http://127.0.0.1:80x/", false},
      {"ftp://127.0.0.1/", false},
      {"https:///path", false},
      {"127.0.0.1/files", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Cms::MayCarryToken(c.url), c.may) << c.url;
}

TEST(CmsRequestsTest, RedactHidesTokensAndUserInfo) {
  struct Case {
    const char* url;
    const char* shown;
  };
  const Case cases[] = {
      {"https://h/files/?access_token=SECRET&limit=-1", "https://h/files/?access_token=***&limit=-1"},
      {"https://h/x?limit=-1&access_token=SECRET", "https://h/x?limit=-1&access_token=***"},
      {"https://h/x?token=SECRET&access_token=S2#frag", "https://h/x?token=***&access_token=***#frag"},
      {"https://user:pw@h/x?a=1", "https://h/x?a=1"},
      {"https://h/x?my_access_token=1", "https://h/x?my_access_token=1"},
      {"https://h/assets/id", "https://h/assets/id"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cms::Redact(c.url), c.shown) << c.url;
  EXPECT_EQ(Cms::RedactSecret("a SECRET b SECRETSECRET", "SECRET"), "a *** b ******");
  EXPECT_EQ(Cms::RedactSecret("text", ""), "text");
}

TEST(CmsRequestsTest, EscapingKeepsAnIdOneSegment) {
  EXPECT_EQ(Cms::EscapeUrlComponent("3f2c-AZaz09-._~"), "3f2c-AZaz09-._~");
  EXPECT_EQ(Cms::EscapeUrlComponent("a/b?c&d=e f#%"), "a%2Fb%3Fc%26d%3De%20f%23%25");
  EXPECT_EQ(Cms::EscapeUrlComponent("\xC3\xA4"), "%C3%A4");
  EXPECT_EQ(Cms::BearerHeader("T"), (std::pair<std::string, std::string>{"Authorization", "Bearer T"}));
}

TEST(CmsRequestsTest, RandomUuidsAreVersion4AndFresh) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string u = Cms::RandomUuid();
    ASSERT_EQ(u.size(), 36u);
    EXPECT_EQ(u[8], '-');
    EXPECT_EQ(u[13], '-');
    EXPECT_EQ(u[14], '4');
    EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << u;
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(CmsObjectsTest, MembersThatAreMissingNullOrWronglyTypedStayEmpty) {
  const auto file = ParseCMSFileObjectData(
      R"({"data":{"id":"f1","filename_disk":null,"filename_download":7,"type":"image/png","folder":null,)"
      R"("width":"12","height":34,"transparent":1,"storage":"local","modified_on":"2026-01-01"}})");
  ASSERT_TRUE(file);
  CMSFileObject expected;
  expected.id = "f1";
  expected.type = "image/png";
  expected.modified_on = "2026-01-01";
  expected.height = 34;
  EXPECT_EQ(*file, expected);

  const auto folders = ParseCmsFolderObjectData(R"({"data":[{"id":"a","name":"A","parent":null},5,{"id":"b"}]})");
  ASSERT_TRUE(folders);
  EXPECT_EQ(*folders, (std::vector<CmsFolderObject>{{"a", "A", ""}, {"b", "", ""}})) << "non-objects are no rows";
}

TEST(CmsObjectsTest, AnswersOfTheWrongShapeAreNothing) {
  const char* const notLists[] = {"", "[]", "{}", R"({"data":{}})", R"({"data":null})", R"({"data": [)", "nonsense"};
  for (const char* text : notLists) {
    EXPECT_FALSE(ParseCMSFileObjectList(text)) << text;
    EXPECT_FALSE(ParseCmsAssetBundles(text)) << text;
  }
  const char* const notObjects[] = {"", R"({"data":[]})", R"({"data":"x"})", R"({"errors":[]})"};
  for (const char* text : notObjects) {
    EXPECT_FALSE(ParseCMSFileObjectData(text)) << text;
    EXPECT_FALSE(ParseCmsSingleFolderData(text)) << text;
    EXPECT_FALSE(ParseCmsAssetBundle(text)) << text;
  }
  EXPECT_EQ(ParseCMSFileObjectList(R"({"data":[]})")->size(), 0u);
}

TEST(CmsObjectsTest, AFolderBodyIsCompactNameThenParent) {
  EXPECT_EQ((FolderDataInfo{"Proj", std::string("p1")}).ToJson(), R"({"name":"Proj","parent":"p1"})");
  EXPECT_EQ((FolderDataInfo{"a@b.org", std::nullopt}).ToJson(), R"({"name":"a@b.org","parent":""})");
  EXPECT_EQ((FolderDataInfo{"say \"hi\"", std::nullopt}).ToJson(), R"({"name":"say \"hi\"","parent":""})");
}

}  // namespace
}  // namespace Mirvel::Data
