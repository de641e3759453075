// The loopback CMS itself: the other CMS tests trust it to refuse a token in
// the wrong form, to be as strict as real servers (folder links, image
// transforms, capped lists with their count), to scale images, to count
// faults exactly and to record multipart parts in order, so those are
// checked here with a plain client.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/cms/CmsTestServer.h"

namespace Mirvel::Testing {
namespace {

// Starts a CmsTestServer for each test, talks to it with a bare HTTP client and compares the
// answers with values written out here. Rows, caps and faults are set directly on the server
// object, so only what goes through the client is recorded as a request. A setting such as the
// list cap stays in force for the rest of its test, so the order of steps matters. The status
// helpers turn a lost reply into -1, which no HTTP status can equal.
const std::string kToken = CmsTestServer::kToken;
const std::string kBearer = "Bearer " + kToken;

class CmsTestServerTest : public ::testing::Test {
 protected:
  // Must stay above client: members are initialised in declaration order, and the client's
  // initialiser reads server.Port().
  CmsTestServer server;
  httplib::Client client{"127.0.0.1", server.Port()};

  void SetUp() override {
    ASSERT_TRUE(server.IsRunning());
    client.set_read_timeout(30, 0);
  }
  int Status(const std::string& target, const httplib::Headers& headers = {}) {
    auto res = client.Get(target.c_str(), headers);
    return res ? res->status : -1;
  }
  // No reply or a status other than 200 gives a JSON null. The last argument of parse turns
  // exceptions off, so malformed text gives a discarded value instead of throwing.
  nlohmann::json GetJson(const std::string& target) {
    auto res = client.Get(target.c_str());
    if (!res || res->status != 200) return nullptr;
    return nlohmann::json::parse(res->body, nullptr, false);
  }
  std::pair<int, std::string> PostFolder(const std::string& body) {
    auto res = client.Post("/folders", httplib::Headers{{"Authorization", kBearer}}, body, "application/json");
    return res ? std::pair{res->status, res->body} : std::pair{-1, std::string()};
  }
};

TEST_F(CmsTestServerTest, AFolderParentMustNameAnExistingFolder) {
  struct Case {
    const char* body;
    int status;
  };
  // The order matters: the id in the "Child" row is the one the server gave "Top", the first
  // folder made. The three refused rows must store nothing, so "Child" ends up as folders[2],
  // after "Top" and "Also top".
  const Case cases[] = {
      {R"({"name":"Top","parent":null})", 200},
      {R"({"name":"Also top"})", 200},
      {R"({"name":"Empty link","parent":""})", 400},
      {R"({"name":"Unknown link","parent":"nowhere"})", 400},
      {R"({"name":"Number link","parent":7})", 400},
      {R"({"name":"Child","parent":"00000000-0000-4000-8000-000000000001"})", 200},
  };
  for (const Case& c : cases) {
    const auto [status, body] = PostFolder(c.body);
    EXPECT_EQ(status, c.status) << c.body;
    if (c.status == 400) EXPECT_NE(body.find("INVALID_FOREIGN_KEY"), std::string::npos) << body;
  }
  const auto folders = server.Folders();
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[2].parent, folders[0].id);
}

TEST_F(CmsTestServerTest, ListsHonourLimitOffsetAndTheCountAndMayBeCapped) {
  for (int i = 0; i < 5; ++i) server.AddFolder({.id = "f" + std::to_string(i), .name = "F"});
  const std::string list = "/folders/?access_token=" + kToken;
  // Joins the ids in list order, so one string comparison checks which rows came, how many and in
  // what order.
  auto Ids = [](const nlohmann::json& body) {
    std::string ids;
    for (const auto& row : body["data"]) ids += row["id"].get<std::string>();
    return ids;
  };
  EXPECT_EQ(Ids(GetJson(list + "&limit=-1")), "f0f1f2f3f4");
  EXPECT_FALSE(GetJson(list + "&limit=-1").contains("meta")) << "only when asked";
  EXPECT_EQ(Ids(GetJson(list + "&limit=2&offset=1")), "f1f2");
  EXPECT_EQ(Ids(GetJson(list + "&offset=9")), "");
  server.SetListCap(2);
  // With a cap of 2 even limit=-1 gets two rows, but filter_count still says 5. That difference is
  // how a client learns that more pages remain.
  const auto capped = GetJson(list + "&limit=-1&meta=filter_count");
  EXPECT_EQ(Ids(capped), "f0f1");
  EXPECT_EQ(capped["meta"]["filter_count"], 5);
  EXPECT_EQ(Ids(GetJson(list + "&limit=-1&offset=4")), "f4");
  server.SetIgnoreOffset(true);
  // The offset is accepted but has no effect: the first page f0f1 comes again, not f2f3.
  EXPECT_EQ(Ids(GetJson(list + "&offset=2")), "f0f1");
  server.SetReportedCount(nlohmann::ordered_json(99));
  EXPECT_EQ(GetJson(list + "&meta=filter_count")["meta"]["filter_count"], 99);
  EXPECT_EQ(Status(list + "&limit=all"), 400);
  EXPECT_EQ(Status(list + "&offset=-1"), 400);
}

TEST_F(CmsTestServerTest, RowsWithoutASizeSayNullAndBooleansMayBeNumbers) {
  server.AddFile({.id = "v", .filename_disk = "v.mp4", .type = "video/mp4", .transparent = true});
  const std::string info = "/files/v?access_token=" + kToken;
  auto row = GetJson(info)["data"];
  EXPECT_TRUE(row["width"].is_null());
  EXPECT_TRUE(row["height"].is_null());
  // JSON true and the number 1 do not compare equal in nlohmann::json, so this line and the one
  // after SetBooleansAsNumbers tell the two forms apart.
  EXPECT_EQ(row["transparent"], true);
  server.SetBooleansAsNumbers(true);
  EXPECT_EQ(GetJson(info)["data"]["transparent"], 1);
}


TEST_F(CmsTestServerTest, RefusesTheTokenInTheWrongForm) {
  struct Case {
    const char* name;
    std::string target;
    bool bearer;
    int status;
  };
  // Three rules are covered: the file list takes only the query token, the bundle list only the
  // Bearer header, the folder list either one. For files and bundles, sending both forms is
  // refused although one of them is right.
  const std::vector<Case> cases = {
      {"file list with the query token", "/files/?access_token=" + kToken + "&limit=-1", false, 200},
      {"file list with a Bearer header", "/files/?limit=-1", true, 401},
      {"file list with both forms", "/files/?access_token=" + kToken, true, 401},
      {"file list with a wrong token", "/files/?access_token=Tok3n", false, 401},
      {"bundle list with the Bearer header", "/items/assetbundles?limit=-1", true, 200},
      {"bundle list with the query token", "/items/assetbundles?access_token=" + kToken, false, 401},
      {"bundle list with both forms", "/items/assetbundles?access_token=" + kToken, true, 401},
      {"folder list with the query token", "/folders/?access_token=" + kToken, false, 200},
      {"folder list with the Bearer header", "/folders/?limit=-1", true, 200},
  };
  int refusals = 0;
  for (const Case& c : cases) {
    httplib::Headers headers;
    if (c.bearer) headers.emplace("Authorization", kBearer);
    EXPECT_EQ(Status(c.target, headers), c.status) << c.name;
    // Raised before the comparison, because the server has already counted this request. The count
    // runs on over the whole table and ends at 5.
    if (c.status == 401) ++refusals;
    EXPECT_EQ(server.TokenFailures(), refusals) << c.name;
  }
}

TEST_F(CmsTestServerTest, ScalesALargerImageToTheAskedSize) {
  const int w = 64, h = 48;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w * h * 4), 200);
  std::string png;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        // context is the &png passed below. Appending keeps the image whole even if the writer
        // hands it over in several pieces.
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
      },
      &png, w, h, 4, pixels.data(), w * 4);
  server.AddFile({.id = "img", .filename_disk = "img.png", .type = "image/png", .content = png});

  // Reads the size from the returned image's own header, not from what was asked for. A lost
  // reply, another status or an unreadable header gives (-1, -1).
  auto Size = [&](const std::string& query) {
    auto res = client.Get(("/assets/img?access_token=" + kToken + query).c_str());
    if (!res || res->status != 200) return std::pair{-1, -1};
    const auto header = Platform::Media::ReadImageHeader(
        {reinterpret_cast<const std::uint8_t*>(res->body.data()), res->body.size()});
    if (header.status != Platform::Media::ImageDecodeStatus::Ok) return std::pair{-1, -1};
    return std::pair{static_cast<int>(header.width), static_cast<int>(header.height)};
  };
  EXPECT_EQ(Size("&fit=cover&width=32&height=24&quality=90"), std::pair(32, 24));
  EXPECT_EQ(Size(""), std::pair(64, 48)) << "without a size the stored bytes";
  EXPECT_EQ(Size("&width=128&height=96"), std::pair(64, 48)) << "never scaled up";
  // One bad value is enough: width=0 is refused even beside a usable height=24.
  for (const char* bad : {"&width=0&height=0", "&width=0&height=24", "&width=32&height=-1", "&width=x"})
    EXPECT_EQ(Status("/assets/img?access_token=" + kToken + bad), 400) << bad << ": servers refuse it";
}

TEST_F(CmsTestServerTest, AFaultForTimesHitsExactlyThatManyRequests) {
  server.SetFault("GET", "/folders/", CmsFault::Status, 503, 2);
  const std::string target = "/folders/?access_token=" + kToken;
  EXPECT_EQ(Status(target), 503);
  EXPECT_EQ(Status(target + "&hhh=x"), 503) << "the query does not matter";
  EXPECT_EQ(Status(target), 200);
  // Requests answered by a fault are counted too, and the query is left out of the match: two
  // faults and one normal answer make 3.
  EXPECT_EQ(server.Count("GET", "/folders/"), 3u);
}

TEST_F(CmsTestServerTest, TruncateDropsTheConnectionMidBody) {
  server.AddFile({.id = "a", .filename_disk = "a.png", .filename_download = "a.png"});
  server.SetFault("GET", "/files/", CmsFault::Truncate);
  // The result is false only when no complete response arrived. Checking the status would not do,
  // since the status line comes before the body that is cut.
  auto res = client.Get(("/files/?access_token=" + kToken).c_str());
  EXPECT_FALSE(res) << "a client must see a broken transfer, not a short body";
}

TEST_F(CmsTestServerTest, RecordsUploadPartsInOrderAndCreatesTheRow) {
  server.AddFolder({.id = "f1", .name = "Proj"});
  httplib::MultipartFormDataItems items = {
      {"title", "clip", "", ""},
      {"type", "audio/wav", "", ""},
      {"folder", "f1", "", ""},
      {"file", "RIFFdata", "clip.wav", "audio/wav"},
  };
  auto res = client.Post("/files", httplib::Headers{{"Authorization", kBearer}}, items);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  std::vector<std::string> names;
  for (const CmsTestPart& p : requests[0].parts) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"title", "type", "folder", "file"}));
  const auto files = server.Files();
  ASSERT_EQ(files.size(), 1u);
  // The stored name is the new row's id plus the extension of the uploaded file name; the name the
  // user knew survives only in filename_download.
  EXPECT_EQ(files[0].filename_disk, files[0].id + ".wav");
  EXPECT_EQ(files[0].filename_download, "clip.wav");
  EXPECT_EQ(files[0].folder, "f1");
  EXPECT_EQ(files[0].content, "RIFFdata");
  const auto body = nlohmann::json::parse(res->body);
  EXPECT_EQ(body["data"]["id"], files[0].id);
}

}  // namespace
}  // namespace Mirvel::Testing
