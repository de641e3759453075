// How the CMS client forms its requests and reads its answers, without a
// server: which addresses may carry the token, the log-safe form of an
// address, escaping, the random cache-buster, which failures are worth a
// retry, how list pages are joined and where that stops, and the JSON
// readers' rule that a missing, null or wrongly typed member leaves its field
// empty.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "data/CmsListReader.h"
#include "data/CmsObjects.h"
#include "data/CmsRequests.h"
#include "engine/World.h"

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

// A parameter is hidden by its whole name, which is why my_access_token keeps its value while
// token and access_token lose theirs. The value ends at the next & or #, so what follows stays
// readable in a log. User info is cut out together with its @ instead of being starred.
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
  // Each occurrence is replaced by itself, so two secrets side by side give six stars.
  EXPECT_EQ(Cms::RedactSecret("a SECRET b SECRETSECRET", "SECRET"), "a *** b ******");
  // An empty secret matches at every position of a text, so it has to leave the text as it was.
  EXPECT_EQ(Cms::RedactSecret("text", ""), "text");
}

TEST(CmsRequestsTest, EscapingKeepsAnIdOneSegment) {
  EXPECT_EQ(Cms::EscapeUrlComponent("3f2c-AZaz09-._~"), "3f2c-AZaz09-._~");
  // A slash or question mark left bare would end the path segment and turn the rest of the id into
  // more path or a query. A space becomes %20, not a plus sign.
  EXPECT_EQ(Cms::EscapeUrlComponent("a/b?c&d=e f#%"), "a%2Fb%3Fc%26d%3De%20f%23%25");
  // Escaping works on bytes: this one character is two bytes in UTF-8 and gives two escapes.
  EXPECT_EQ(Cms::EscapeUrlComponent("\xC3\xA4"), "%C3%A4");
  // The outer parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(Cms::BearerHeader("T"), (std::pair<std::string, std::string>{"Authorization", "Bearer T"}));
}

TEST(CmsRequestsTest, RandomUuidsAreVersion4AndFresh) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string u = Cms::RandomUuid();
    // This has to stop the test on failure, because the checks below index up to position 19.
    ASSERT_EQ(u.size(), 36u);
    EXPECT_EQ(u[8], '-');
    EXPECT_EQ(u[13], '-');
    // Position 14 holds the version digit and position 19 the variant, which is one of 8, 9, a or
    // b.
    EXPECT_EQ(u[14], '4');
    EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << u;
    seen.insert(u);
  }
  // The set drops duplicates, so it reaches 200 only if no two ids were equal.
  EXPECT_EQ(seen.size(), 200u);
}

TEST(CmsObjectsTest, MembersThatAreMissingNullOrWronglyTypedStayEmpty) {
  const auto file = ParseCMSFileObjectData(
      R"({"data":{"id":"f1","filename_disk":null,"filename_download":7,"type":"image/png","folder":null,)"
      R"("width":"12","height":34,"transparent":"yes","storage":"local","modified_on":"2026-01-01"}})");
  ASSERT_TRUE(file);
  // Comparing whole objects also catches a field that was filled by mistake: the width sent as the
  // text "12" must stay at its default and not be converted, while the height 34 beside it is
  // still read.
  CMSFileObject expected;
  expected.id = "f1";
  expected.type = "image/png";
  expected.modified_on = "2026-01-01";
  expected.height = 34;
  EXPECT_EQ(*file, expected);

  // The bare 5 is skipped without spoiling its neighbours, and a null parent and a missing one
  // both end as an empty string.
  const auto folders = ParseCmsFolderObjectData(R"({"data":[{"id":"a","name":"A","parent":null},5,{"id":"b"}]})");
  ASSERT_TRUE(folders);
  EXPECT_EQ(*folders, (std::vector<CmsFolderObject>{{"a", "A", ""}, {"b", "", ""}})) << "non-objects are no rows";
}

// A size the row cannot hold makes the row unreadable, with a log line
// naming the member; a list leaves that row out. A whole number written as
// a float is that number.
TEST(CmsObjectsTest, ASizeBeyondThirtyTwoBitsMakesTheRowUnreadable) {
  // The parse functions are given no log, yet their messages are expected in this world's log, so
  // the world has to exist before the first parse.
  Engine::World world;
  // The first four lie just past a limit: cut to 32 bits, 4294967297 would pass as 1 and
  // 18446744073709551615 as -1. 1e10 is whole but too large, and 640.5 is not whole.
  const char* sizes[] = {"4294967297", "2147483648", "-2147483649", "18446744073709551615", "1e10", "640.5"};
  for (const char* size : sizes) {
    SCOPED_TRACE(size);
    // Without this, a line logged for the previous size could satisfy the checks for this one.
    world.GetLog().Clear();
    EXPECT_FALSE(ParseCMSFileObjectData(std::string(R"({"data":{"id":"v","width":)") + size + "}}"));
    EXPECT_TRUE(world.GetLog().Contains("CMS answer: data: \"width\" is")) << world.GetLog().Lines().back().text;
    const auto list = ParseCMSFileObjectList(std::string(R"({"data":[{"id":"a","height":)") + size +
                                             R"(},{"id":"b","width":8,"height":6}]})");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].id, "b");
    // The log names the row by its place in the answer, so the dropped row is data[0] although the
    // list returned starts with b.
    EXPECT_TRUE(world.GetLog().Contains("data[0]: \"height\""));
  }
  const auto whole = ParseCMSFileObjectData(R"({"data":{"id":"v","width":640.0,"height":-2147483648}})");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->width, 640);
  // 2147483648 does not fit a 32-bit int and the minus sign applies only afterwards, so the lowest
  // int is written as a subtraction that stays within int.
  EXPECT_EQ(whole->height, -2147483647 - 1);
}

// Only true and the integer 1 count as true. The float 1.0 does not, unlike a size, where 640.0 is
// taken as 640. A value of the wrong kind leaves the field false and the row readable.
TEST(CmsObjectsTest, ABooleanMayArriveAsZeroOrOne) {
  struct Case {
    const char* value;
    bool transparent;
  };
  const Case cases[] = {{"true", true}, {"false", false}, {"1", true},      {"0", false},
                        {"2", false},   {"-1", false},   {"1.0", false},   {"\"1\"", false},
                        {"null", false}};
  for (const Case& c : cases) {
    const auto file = ParseCMSFileObjectData(std::string(R"({"data":{"id":"v","transparent":)") + c.value + "}}");
    ASSERT_TRUE(file) << c.value;
    EXPECT_EQ(file->transparent, c.transparent) << c.value;
  }
}

TEST(CmsObjectsTest, AnswersOfTheWrongShapeAreNothing) {
  // A list reader needs an array under data; an object, a null or cut-off JSON gives no result at
  // all.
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
  // An empty array is a valid answer with no rows, which callers can tell apart from the failures
  // above.
  EXPECT_EQ(ParseCMSFileObjectList(R"({"data":[]})")->size(), 0u);
}

TEST(CmsObjectsTest, AFolderBodyIsCompactNameThenParent) {
  // The body is compared as text, so member order and the absence of spaces are part of what is
  // checked.
  EXPECT_EQ((FolderDataInfo{"Proj", std::string("p1")}).ToJson(), R"({"name":"Proj","parent":"p1"})");
  // A folder at the top links to no folder: null, never "" (servers refuse
  // that as an invalid foreign key).
  EXPECT_EQ((FolderDataInfo{"a@b.org", std::nullopt}).ToJson(), R"({"name":"a@b.org","parent":null})");
  // An empty parent string is treated like no parent at all.
  EXPECT_EQ((FolderDataInfo{"a@b.org", std::string()}).ToJson(), R"({"name":"a@b.org","parent":null})");
  EXPECT_EQ((FolderDataInfo{"say \"hi\"", std::nullopt}).ToJson(), R"({"name":"say \"hi\"","parent":null})");
}

// Server errors, 408, 429 and broken connections may pass with time. Other 4xx answers, a
// cancelled request, a refused address or an oversized answer would end the same way again, and a
// 200 has nothing to retry.
TEST(CmsRequestsTest, OnlyFailuresAnotherTryMayCureAreWorthRetrying) {
  using Platform::Net::HttpErrorKind;
  using Platform::Net::HttpResponse;
  struct Case {
    HttpResponse response;
    bool retry;
  };
  const Case cases[] = {
      {HttpResponse::Answer(500), true},
      {HttpResponse::Answer(502), true},
      {HttpResponse::Answer(503), true},
      {HttpResponse::Answer(408), true},
      {HttpResponse::Answer(429), true},
      {HttpResponse::Failure(HttpErrorKind::Timeout, "t"), true},
      {HttpResponse::Failure(HttpErrorKind::CouldNotConnect, "c"), true},
      {HttpResponse::Failure(HttpErrorKind::TransferFailed, "broken"), true},
      {HttpResponse::Answer(400), false},
      {HttpResponse::Answer(401), false},
      {HttpResponse::Answer(403), false},
      {HttpResponse::Answer(404), false},
      {HttpResponse::Answer(413), false},
      {HttpResponse::Answer(200), false},
      {HttpResponse::Failure(HttpErrorKind::Cancelled, "gone"), false},
      {HttpResponse::Failure(HttpErrorKind::InvalidRequest, "refused address"), false},
      {HttpResponse::Failure(HttpErrorKind::ResponseTooLarge, "big"), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Cms::IsWorthRetrying(c.response), c.retry)
        << Platform::Net::ToString(c.response.errorKind) << " " << c.response.statusCode;
}

// The joining character depends on what is there: a question mark if the address has none, nothing
// if it ends in one, otherwise an ampersand. The new key goes before any #, since a fragment is
// not sent to the server.
TEST(CmsListReaderTest, QueryKeysAreAppendedWhereTheQueryEnds) {
  EXPECT_EQ(Cms::WithQuery("https://h/folders/?limit=-1", "meta=filter_count"),
            "https://h/folders/?limit=-1&meta=filter_count");
  EXPECT_EQ(Cms::WithQuery("https://h/folders", "offset=2"), "https://h/folders?offset=2");
  EXPECT_EQ(Cms::WithQuery("https://h/folders/?", "offset=2"), "https://h/folders/?offset=2");
  EXPECT_EQ(Cms::WithQuery("https://h/x?a=1#f", "b=2"), "https://h/x?a=1&b=2#f");
}

// Pages as a server sends them: rows with ids, and the count on the first.
std::string Page(const std::vector<std::string>& ids, const std::string& count = "") {
  std::string body = R"({"data":[)";
  // The std::string in the middle makes the plus signs join strings, as two plain literals cannot
  // be added.
  for (std::size_t i = 0; i < ids.size(); ++i) body += (i ? "," : "") + std::string(R"({"id":")") + ids[i] + "\"}";
  body += "]";
  // The count is pasted in unquoted, so a caller can also send 2.5 or a quoted "9". Page({"a"},
  // "2") gives {"data":[{"id":"a"}],"meta":{"filter_count":2}}.
  if (!count.empty()) body += R"(,"meta":{"filter_count":)" + count + "}";
  return body + "}";
}

TEST(CmsListReaderTest, PagesAreReadUntilTheCountAndJoined) {
  Cms::ListPages pages;
  ASSERT_EQ(pages.Take(Page({"a", "b"}, "5")), Cms::ListPages::Step::NextPage);
  EXPECT_EQ(pages.NextOffset(), 2u);
  // Later pages carry no count, so the 5 from the first page has to be remembered. The next offset
  // is the number of rows held so far: 2, then 4, and the fifth row ends the reading.
  ASSERT_EQ(pages.Take(Page({"c", "d"})), Cms::ListPages::Step::NextPage);
  EXPECT_EQ(pages.NextOffset(), 4u);
  ASSERT_EQ(pages.Take(Page({"e"})), Cms::ListPages::Step::Done);
  EXPECT_TRUE(pages.Warning().empty());
  EXPECT_EQ(pages.Pages(), 3u);
  // The joined text has the shape of a single answer, so the ordinary list parser reads it.
  const auto rows = ParseCmsFolderObjectData(pages.Joined());
  ASSERT_TRUE(rows);
  std::vector<std::string> ids;
  for (const CmsFolderObject& f : *rows) ids.push_back(f.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST(CmsListReaderTest, ReadingStopsWhereTheServerCannotBeTrusted) {
  using Step = Cms::ListPages::Step;
  struct Case {
    const char* name;
    std::vector<std::string> bodies;
    std::vector<Step> steps;
    std::size_t rows;
    bool warns;
  };
  // An unusable or unmet count does not discard what arrived: the rows are kept and a warning is
  // set. Where the offset is ignored, the second page repeats a and b, so reading ends with 2 rows
  // instead of 4.
  const Case cases[] = {
      {"one answer without a count", {Page({"a", "b"})}, {Step::Done}, 2, false},
      {"a count the first answer meets", {Page({"a", "b"}, "2")}, {Step::Done}, 2, false},
      {"an empty list", {Page({}, "0")}, {Step::Done}, 0, false},
      {"a count too high, then an empty page", {Page({"a"}, "3"), Page({})}, {Step::NextPage, Step::Done}, 1, true},
      {"the offset ignored", {Page({"a", "b"}, "4"), Page({"a", "b"})}, {Step::NextPage, Step::Done}, 2, true},
      {"a negative count", {Page({"a"}, "-4")}, {Step::Done}, 1, true},
      {"an absurd count", {Page({"a"}, "1000000000000")}, {Step::Done}, 1, true},
      {"a count as text", {Page({"a"}, "\"9\"")}, {Step::Done}, 1, true},
      {"a fractional count", {Page({"a"}, "2.5")}, {Step::Done}, 1, true},
      {"no list at all", {R"({"errors":[]})"}, {Step::Unreadable}, 0, false},
      {"a later page that is no list",
       {Page({"a"}, "2"), "{\"data\": ["},
       {Step::NextPage, Step::Unreadable},
       1,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cms::ListPages pages;
    ASSERT_EQ(c.bodies.size(), c.steps.size());
    // One reader takes the bodies in order, because each step depends on the count and rows of
    // those before it.
    for (std::size_t i = 0; i < c.bodies.size(); ++i) EXPECT_EQ(pages.Take(c.bodies[i]), c.steps[i]) << i;
    // After an unreadable answer there is no joined list to look at, so rows and warns are not
    // compared for those cases.
    if (c.steps.back() == Step::Unreadable) continue;
    EXPECT_EQ(ParseCmsFolderObjectData(pages.Joined())->size(), c.rows);
    EXPECT_EQ(!pages.Warning().empty(), c.warns) << pages.Warning();
  }
}

TEST(CmsListReaderTest, AServerThatSendsOneNewRowPerPageIsReadAtMostTheBoundOfPages) {
  Cms::ListPages pages;
  // The count is far off and each page brings a new id, so neither a met count nor a repeated or
  // empty page can end the reading; only the page bound is left.
  Cms::ListPages::Step step = pages.Take(Page({"r0"}, "99999"));
  std::size_t n = 1;
  // The limit of ten times the bound ends the test even if the reader never stops by itself.
  while (step == Cms::ListPages::Step::NextPage && n < 10 * Cms::ListPages::kMaxPages)
    step = pages.Take(Page({"r" + std::to_string(n++)}));
  // Reaching the bound counts as done with a warning, not as unreadable.
  EXPECT_EQ(step, Cms::ListPages::Step::Done);
  EXPECT_EQ(pages.Pages(), Cms::ListPages::kMaxPages);
  EXPECT_FALSE(pages.Warning().empty());
}

}  // namespace
}  // namespace Mirvel::Data
