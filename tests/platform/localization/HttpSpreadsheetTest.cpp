#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../net/LoopbackServer.h"
#include "engine/World.h"
#include "platform/localization/FileSpreadsheet.h"
#include "platform/localization/HttpSpreadsheet.h"
#include "platform/localization/LocalizationManager.h"
#include "support/FakeHttpClient.h"
#include "platform/net/NetServices.h"
#include "support/RealWaits.h"

namespace Mirvel::Platform::Localization {
namespace {

using Net::FakeHttpClient;
using Net::HttpErrorKind;
using Net::HttpMethod;
using Net::HttpResponse;

constexpr const char* kSmall =
    "Key,Type,Desc,English [en],Deutsch [de]\r\n"
    "Button.Okay,Text,,Okay,Okay\r\n"
    "Button.Close,Text,,Close,Schließen\r\n";

// Carries secrets in its user information, query and fragment.
constexpr const char* kSecretUrl = "https://editor:pa55word@sheets.example.test/terms.csv?token=s3cret&x=1#t0p";
constexpr const char* kSafeUrl = "https://sheets.example.test/terms.csv";

void ExpectNoSecrets(const std::string& text) {
  for (const char* secret : {"s3cret", "token", "pa55word", "editor", "t0p", "?"})
    EXPECT_EQ(text.find(secret), std::string::npos) << "'" << secret << "' shows in: " << text;
}

// Frames until `done` holds, at most `frames`: the fake client answers
// through the main-thread queue, so no real time is involved.
bool RunFrames(Engine::World& world, const std::function<bool()>& done, int frames = 10) {
  for (int i = 0; i < frames && !done(); ++i) world.Step(1.0 / 60);
  return done();
}

// A world whose HTTP client is the fake, and a spreadsheet over it.
struct FakeFixture {
  Engine::World world;
  std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>(world.MainQueue());
  std::shared_ptr<HttpSpreadsheet> sheet;

  explicit FakeFixture(const std::string& url = kSecretUrl) {
    Net::NetServices::Of(world).SetHttp(http);
    sheet = std::make_shared<HttpSpreadsheet>(world, url);
  }
  ~FakeFixture() { Net::NetServices::Of(world).SetHttp(nullptr); }
};

TEST(HttpSpreadsheet, ReadMapsEveryWayAnExchangeEndsToOneStatus) {
  struct Case {
    const char* name;
    HttpResponse response;
    SpreadsheetIoStatus status;
    std::string text;          // with Ok
    std::string errorMention;  // otherwise: a piece the error must hold
  };
  const std::vector<Case> cases = {
      {"200", HttpResponse::Answer(200, kSmall), SpreadsheetIoStatus::Ok, kSmall, ""},
      {"203 empty", HttpResponse::Answer(203, ""), SpreadsheetIoStatus::Ok, "", ""},
      {"404", HttpResponse::Answer(404, "<html>no</html>"), SpreadsheetIoStatus::NotFound, "", "404"},
      {"410", HttpResponse::Answer(410), SpreadsheetIoStatus::Failed, "", "410"},
      {"401", HttpResponse::Answer(401), SpreadsheetIoStatus::Failed, "", "401"},
      {"500", HttpResponse::Answer(500, "boom"), SpreadsheetIoStatus::Failed, "", "500"},
      {"304 not followed", HttpResponse::Answer(304), SpreadsheetIoStatus::Failed, "", "304"},
      {"timeout", HttpResponse::Failure(HttpErrorKind::Timeout, "timed out"), SpreadsheetIoStatus::Failed, "",
       "in time"},
      {"refused", HttpResponse::Failure(HttpErrorKind::CouldNotConnect, "refused"), SpreadsheetIoStatus::Failed,
       "", "connect"},
      {"cancelled", HttpResponse::Failure(HttpErrorKind::Cancelled, ""), SpreadsheetIoStatus::Failed, "",
       "cancelled"},
      {"too large", HttpResponse::Failure(HttpErrorKind::ResponseTooLarge, ""), SpreadsheetIoStatus::Failed, "",
       "too large"},
      {"invalid", HttpResponse::Failure(HttpErrorKind::InvalidRequest, ""), SpreadsheetIoStatus::Failed, "",
       "address"},
      // A client text that leaks the query anyway is cleaned.
      {"leaky text", HttpResponse::Failure(HttpErrorKind::TransferFailed, "reset at ?token=s3cret&x=1#t0p"),
       SpreadsheetIoStatus::Failed, "", "transfer failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFixture f;
    int calls = 0;
    std::optional<SpreadsheetText> got;
    f.sheet->ReadText([&](SpreadsheetText t) {
      ++calls;
      got = std::move(t);
    });
    ASSERT_EQ(f.http->SentCount(), 1u);
    ASSERT_TRUE(f.http->Answer(0, c.response));
    EXPECT_EQ(calls, 0) << "never inside the call";
    ASSERT_TRUE(RunFrames(f.world, [&] { return calls > 0; }));
    f.world.StepFrames(10);  // a repeat would show by now
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, c.status);
    if (c.status == SpreadsheetIoStatus::Ok) {
      EXPECT_EQ(got->text, c.text);
      EXPECT_EQ(got->error, "");
    } else {
      EXPECT_EQ(got->text, "");
      EXPECT_NE(got->error.find(c.errorMention), std::string::npos) << got->error;
      EXPECT_NE(got->error.find(kSafeUrl), std::string::npos) << "names the place: " << got->error;
      ExpectNoSecrets(got->error);
    }
  }
}

TEST(HttpSpreadsheet, WriteSucceedsOnlyOnA2xxAnswer) {
  struct Case {
    const char* name;
    HttpResponse response;
    SpreadsheetIoStatus status;
    std::string errorMention;
  };
  const std::vector<Case> cases = {
      {"200", HttpResponse::Answer(200), SpreadsheetIoStatus::Ok, ""},
      {"201", HttpResponse::Answer(201, "created"), SpreadsheetIoStatus::Ok, ""},
      {"204", HttpResponse::Answer(204), SpreadsheetIoStatus::Ok, ""},
      {"302 not followed", HttpResponse::Answer(302), SpreadsheetIoStatus::Failed, "302"},
      {"404", HttpResponse::Answer(404), SpreadsheetIoStatus::Failed, "404"},
      {"403", HttpResponse::Answer(403), SpreadsheetIoStatus::Failed, "403"},
      {"503", HttpResponse::Answer(503), SpreadsheetIoStatus::Failed, "503"},
      {"timeout", HttpResponse::Failure(HttpErrorKind::Timeout, ""), SpreadsheetIoStatus::Failed, "in time"},
      {"broken", HttpResponse::Failure(HttpErrorKind::TransferFailed, "cut off"), SpreadsheetIoStatus::Failed,
       "cut off"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFixture f;
    int calls = 0;
    std::optional<SpreadsheetIoStatus> status;
    std::string error = "unset";
    f.sheet->WriteText(kSmall, [&](SpreadsheetIoStatus s, const std::string& e) {
      ++calls;
      status = s;
      error = e;
    });
    ASSERT_EQ(f.http->SentCount(), 1u);
    ASSERT_TRUE(f.http->Answer(0, c.response));
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(RunFrames(f.world, [&] { return calls > 0; }));
    f.world.StepFrames(10);  // a repeat would show by now
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(status, c.status);
    if (c.status == SpreadsheetIoStatus::Ok) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(c.errorMention), std::string::npos) << error;
      EXPECT_NE(error.find("write"), std::string::npos) << error;
      ExpectNoSecrets(error);
    }
  }
}

TEST(HttpSpreadsheet, ReadIsAGetOfTheWholeAddressAndWriteAPostOfTheCsvText) {
  FakeFixture f;
  const auto mainThread = std::this_thread::get_id();
  std::vector<std::thread::id> threads;
  f.sheet->ReadText([&](SpreadsheetText) { threads.push_back(std::this_thread::get_id()); });
  f.sheet->WriteText(kSmall, [&](SpreadsheetIoStatus, const std::string&) {
    threads.push_back(std::this_thread::get_id());
  });
  ASSERT_EQ(f.http->SentCount(), 2u);

  const auto& get = f.http->Request(0);
  EXPECT_EQ(get.method, HttpMethod::Get);
  EXPECT_EQ(get.url, kSecretUrl) << "the server gets the address as given, token and all";
  EXPECT_FALSE(get.SendsContent());
  EXPECT_TRUE(get.contentType.empty());
  EXPECT_TRUE(get.downloadPath.empty()) << "the text comes back in memory";

  const auto& post = f.http->Request(1);
  EXPECT_EQ(post.method, HttpMethod::Post);
  EXPECT_EQ(post.url, kSecretUrl);
  EXPECT_EQ(post.body, kSmall) << "the text byte for byte";
  EXPECT_EQ(post.contentType, "text/csv");
  EXPECT_FALSE(post.IsMultipart());
  EXPECT_TRUE(post.downloadPath.empty());

  f.http->AnswerAll(HttpResponse::Answer(200));
  ASSERT_TRUE(RunFrames(f.world, [&] { return threads.size() == 2; }));
  for (auto id : threads) EXPECT_EQ(id, mainThread);
}

TEST(HttpSpreadsheet, DestroyingItCancelsWhatIsInFlightAndReportsOnce) {
  FakeFixture f;
  int reads = 0;
  int writes = 0;
  SpreadsheetText read;
  SpreadsheetIoStatus written = SpreadsheetIoStatus::Ok;
  f.sheet->ReadText([&](SpreadsheetText t) {
    ++reads;
    read = std::move(t);
  });
  f.sheet->WriteText(kSmall, [&](SpreadsheetIoStatus s, const std::string&) {
    ++writes;
    written = s;
  });
  f.sheet.reset();
  EXPECT_TRUE(f.http->WasCancelled(0));
  EXPECT_TRUE(f.http->WasCancelled(1));
  ASSERT_TRUE(RunFrames(f.world, [&] { return reads > 0 && writes > 0; }));
  f.http->AnswerAll(HttpResponse::Answer(200, kSmall));
  f.world.StepFrames(10);  // a repeat would show by now
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(read.status, SpreadsheetIoStatus::Failed);
  EXPECT_EQ(written, SpreadsheetIoStatus::Failed);
}

TEST(HttpSpreadsheet, DescribeLeavesOutUserInformationQueryAndFragment) {
  struct Case {
    const char* url;
    const char* described;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:8080/terms.csv", "http://127.0.0.1:8080/terms.csv"},
      {kSecretUrl, kSafeUrl},
      {"https://host.test/a/b.csv?key=abc", "https://host.test/a/b.csv"},
      {"https://host.test/a.csv#gid=0", "https://host.test/a.csv"},
      {"https://token@host.test/a.csv", "https://host.test/a.csv"},
      {"https://host.test?k=v@x", "https://host.test"},
      {"https://host.test/p@th/a.csv", "https://host.test/p@th/a.csv"},
  };
  Engine::World world;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(HttpSpreadsheet(world, c.url).Describe(), c.described);
    EXPECT_EQ(RedactedUrl(c.url), c.described);
  }
}

TEST(HttpSpreadsheet, FactoryChoosesByScheme) {
  struct Case {
    const char* addressOrPath;
    bool web;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1/terms.csv", true},
      {"https://sheets.example.test/terms.csv?token=x", true},
      {"/var/data/terms.csv", false},
      {"terms.csv", false},
      {"http/terms.csv", false},
      {"httpsdocs/terms.csv", false},
      {"ftp://host/terms.csv", false},
      {"file:///tmp/terms.csv", false},
  };
  Engine::World world;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.addressOrPath);
    auto sheet = MakeSpreadsheet(world, c.addressOrPath);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(IsWebAddress(c.addressOrPath), c.web);
    if (c.web) {
      auto* http = dynamic_cast<HttpSpreadsheet*>(sheet.get());
      ASSERT_NE(http, nullptr);
      EXPECT_EQ(http->Url(), c.addressOrPath);
    } else {
      auto* file = dynamic_cast<FileSpreadsheet*>(sheet.get());
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(file->Path(), std::filesystem::path(c.addressOrPath));
    }
  }
}

TEST(HttpSpreadsheet, ASourceReportsNotFoundAndFailuresWithoutSecrets) {
  struct Case {
    HttpResponse response;
    SpreadsheetResult result;
  };
  const std::vector<Case> cases = {
      {HttpResponse::Answer(404), SpreadsheetResult::NotFound},
      {HttpResponse::Answer(500), SpreadsheetResult::ReadFailed},
      {HttpResponse::Answer(200, "Key,Type\r\n\"broken"), SpreadsheetResult::Malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToString(c.result));
    FakeFixture f;
    LanguageSource& source = LocalizationManager::Of(f.world).AddSource("Terms");
    source.SetSpreadsheet(f.sheet);
    std::vector<std::pair<SpreadsheetResult, std::string>> reports;
    auto token = source.OnUpdatedFromSpreadsheet.Subscribe(
        [&](SpreadsheetResult r, const std::string& e) { reports.emplace_back(r, e); });
    f.http->SetResponder([&](const Net::HttpRequest&) { return std::optional<HttpResponse>(c.response); });
    source.ImportFromSpreadsheet(true);
    ASSERT_TRUE(RunFrames(f.world, [&] { return !reports.empty(); }));
    f.world.StepFrames(10);  // a repeat would show by now
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, c.result);
    ExpectNoSecrets(reports[0].second);
  }
}

// The real client against a server on 127.0.0.1.
TEST(HttpSpreadsheet, ImportsAndExportsTermsOverLoopback) {
  Testing::LoopbackServer server;
  ASSERT_TRUE(server.IsRunning());
  server.SetRoute("/terms.csv", 200, kSmall);

  Engine::World world;
  auto& manager = LocalizationManager::Of(world);
  LanguageSource& source = manager.AddSource("Terms");
  source.SetSpreadsheet(MakeSpreadsheet(world, server.Url("/terms.csv?token=abc")));
  ASSERT_NE(dynamic_cast<HttpSpreadsheet*>(source.Spreadsheet().get()), nullptr);
  std::vector<std::pair<SpreadsheetResult, std::string>> imports;
  auto token = source.OnUpdatedFromSpreadsheet.Subscribe(
      [&](SpreadsheetResult r, const std::string& e) { imports.emplace_back(r, e); });

  source.ImportFromSpreadsheet(true, TermMergeMode::Replace);
  ASSERT_TRUE(world.PumpUntil([&] { return !imports.empty(); }, Testing::kRealWaitSeconds));
  ASSERT_EQ(imports[0].first, SpreadsheetResult::Success) << imports[0].second;
  manager.UpdateSources();
  EXPECT_EQ(manager.GetTranslation("Button.Close"), "Close");
  EXPECT_EQ(source.ExportCsv(), kSmall);

  ASSERT_TRUE(source.AddTerm("scene004.title"));
  std::optional<std::pair<SpreadsheetResult, std::string>> exported;
  source.ExportToSpreadsheet(TermMergeMode::Replace,
                             [&](SpreadsheetResult r, const std::string& e) { exported.emplace(r, e); });
  ASSERT_TRUE(world.PumpUntil([&] { return exported.has_value(); }, Testing::kRealWaitSeconds));
  EXPECT_EQ(exported->first, SpreadsheetResult::Success) << exported->second;
  EXPECT_EQ(server.Methods(), (std::vector<std::string>{"GET", "POST"}));
  EXPECT_EQ(server.LastBody(), std::string(kSmall) + "scene004.title,Text,,,\r\n");
  EXPECT_EQ(server.LastHeader("Content-Type"), "text/csv");

  // Nothing stored at another path: the source says NotFound, not a failure.
  LanguageSource& missing = manager.AddSource("Missing");
  missing.SetSpreadsheet(MakeSpreadsheet(world, server.Url("/none.csv")));
  server.SetRoute("/none.csv", 404);
  std::optional<SpreadsheetResult> missingResult;
  auto token2 = missing.OnUpdatedFromSpreadsheet.Subscribe(
      [&](SpreadsheetResult r, const std::string&) { missingResult = r; });
  missing.ImportFromSpreadsheet(true);
  ASSERT_TRUE(world.PumpUntil([&] { return missingResult.has_value(); }, Testing::kRealWaitSeconds));
  EXPECT_EQ(*missingResult, SpreadsheetResult::NotFound);
}

}  // namespace
}  // namespace Mirvel::Platform::Localization
