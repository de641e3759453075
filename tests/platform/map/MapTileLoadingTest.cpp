// Tile images: loaded from the imagery source through the world's HTTP
// client into the cache folder, from the cache when there, with errors,
// retries, cancellation and a bound on transfers at a time. The fake client
// answers when the test says so; workers settle each frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/map/MapFixture.h"
#include "platform/map/WebMercator.h"
#include "support/FakeHttpClient.h"
#include "platform/net/NetServices.h"

namespace Mirvel::Platform::Map {
namespace {

using Net::FakeHttpClient;
using Net::HttpResponse;

// The placeholders are filled in per tile. The query part is there so that the failure test can
// search error texts and log lines for it.
const char* kSource = "https://tiles.example.org/{z}/{x}/{y}.png?token=SECRET";
const TileId kTile{15, 17601, 10746};

// Reads in binary so that the bytes compare exactly. A file that can't be opened gives an empty
// string, not an error.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Construction order matters here. The base builds the world and the map first, since the fake
// client needs the world's main queue and the log needs the map. The log subscribes before the
// constructor body initialises the map, so it holds the tile events from the very first cover.
struct LoadingFixture : Testing::MapFixture {
  std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>(world.MainQueue());
  Testing::TileEventLog log{*map};

  // radius 0: only the centre tile is covered.
  explicit LoadingFixture(int radius = 0) {
    // The fake client is installed before a source is set or a frame runs, so every request of the
    // map lands in it.
    Net::NetServices::Of(world).SetHttp(http);
    map->tileRadiusWithoutCamera = radius;
    map->Initialize(WebMercator::TileCenter(kTile), 15);
  }
  void Frames(int n = 1) { world.StepFrames(n); }
  // Spells out what kSource becomes for a tile, with z, x and y in that order, independently of
  // the map's own substitution.
  std::string Url(const TileId& t) const {
    return "https://tiles.example.org/" + std::to_string(t.z) + "/" + std::to_string(t.x) + "/" + std::to_string(t.y) +
           ".png?token=SECRET";
  }
};

TEST(MapTileLoadingTest, ATileIsFetchedIntoTheCacheAndThenFinished) {
  LoadingFixture f;
  f.map->SetImagerySource(kSource);
  f.Frames(2);  // cover, then the cache check's reply sends the request
  ASSERT_EQ(f.http->SentCount(), 1u);
  EXPECT_EQ(f.http->Request(0).url, f.Url(kTile));
  EXPECT_EQ(f.map->FindTile(kTile)->state, TileState::Loading);
  const std::filesystem::path file = f.map->TileCacheFile(kTile);
  EXPECT_EQ(f.http->Request(0).downloadPath, file);
  // Under the world's data folder, in the source's own folder.
  EXPECT_EQ(file.parent_path().parent_path().parent_path().parent_path(),
            f.world.DataFolder() / MapView::kDefaultCacheFolderName);
  // Drops the event of the tile being added, so that the next comparison sees only what the answer
  // causes.
  f.log.Take();

  // Requests are numbered in the order they were sent. The map acts on the answer in the frame
  // that follows, not inside this call.
  ASSERT_TRUE(f.http->Answer(0, HttpResponse::Answer(200, "PNGBYTES")));
  f.Frames();
  EXPECT_EQ(f.log.Take(), (std::vector<std::string>{"done " + kTile.ToString()}));
  EXPECT_EQ(f.map->FindTile(kTile)->state, TileState::Loaded);
  EXPECT_EQ(ReadFile(file), "PNGBYTES");
}

TEST(MapTileLoadingTest, ACachedTileIsNotFetchedAgain) {
  LoadingFixture f;
  f.map->SetImagerySource(kSource);
  // The cache path depends on the source, so the source has to be set before the path is asked
  // for.
  const std::filesystem::path file = f.map->TileCacheFile(kTile);
  // An output stream doesn't create folders. The temporary stream on the next line closes at the
  // end of its statement, so the bytes are on disk before the first frame looks for them.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << "CACHED";

  f.Frames(2);
  EXPECT_EQ(f.http->SentCount(), 0u);
  EXPECT_EQ(f.map->FindTile(kTile)->state, TileState::Loaded);
  EXPECT_EQ(f.log.Take(), (std::vector<std::string>{"+" + kTile.ToString(), "done " + kTile.ToString()}));

  // An empty file left behind counts as missing.
  f.map->ClearTiles();
  // Truncating leaves a file of length zero. Because ClearTiles has dropped the loaded tile, the
  // next cover checks the cache again and this time has to send a request.
  std::ofstream(file, std::ios::binary | std::ios::trunc).close();
  f.Frames(2);
  EXPECT_EQ(f.http->SentCount(), 1u);
}

TEST(MapTileLoadingTest, AFailedTileRaisesAnErrorWithoutItsAddressAndIsTriedAgainLater) {
  struct Case {
    const char* name;
    HttpResponse answer;
    Net::HttpErrorKind kind;
    // The HTTP status, or 0 when the transfer failed before any response came.
    int status;
  };
  const Case cases[] = {
      {"not found", HttpResponse::Answer(404), Net::HttpErrorKind::HttpStatus, 404},
      {"offline", HttpResponse::Failure(Net::HttpErrorKind::CouldNotConnect, "no route"),
       Net::HttpErrorKind::CouldNotConnect, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadingFixture f;
    // The retry checks below count against this delay, so it is set here instead of relying on the
    // map's default.
    f.map->retryDelaySeconds = 5.0;
    std::vector<TileError> errors;
    auto token = f.map->OnTileError.Subscribe([&](const TileError& e) { errors.push_back(e); });
    f.map->SetImagerySource(kSource);
    f.Frames(2);
    ASSERT_TRUE(f.http->Answer(0, c.answer));
    f.Frames();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].tile, kTile);
    EXPECT_EQ(errors[0].kind, TileError::Kind::Net);
    EXPECT_EQ(errors[0].httpError, c.kind);
    EXPECT_EQ(errors[0].statusCode, c.status);
    EXPECT_EQ(f.map->FindTile(kTile)->state, TileState::Failed);
    // A failed transfer must leave no file behind, or the retry could take it for a cached tile.
    EXPECT_FALSE(std::filesystem::exists(f.map->TileCacheFile(kTile)));
    for (const auto& line : f.world.GetLog().Lines()) EXPECT_EQ(line.text.find("SECRET"), std::string::npos);
    EXPECT_EQ(errors[0].text.find("SECRET"), std::string::npos);

    // Not before the delay, then once.
    f.world.RunFor(4.5);
    EXPECT_EQ(f.http->SentCount(), 1u);
    // Together with the 4.5 seconds before, 5.5 seconds have now passed, just beyond the delay of
    // 5. The second request stays unanswered meanwhile, so the count is 2 however many frames ran.
    f.world.RunFor(1.0);
    ASSERT_EQ(f.http->SentCount(), 2u);
    ASSERT_TRUE(f.http->Answer(1, HttpResponse::Answer(200, "OK")));
    f.Frames();
    EXPECT_EQ(f.map->FindTile(kTile)->state, TileState::Loaded);
    // The fixture was declared before the vector and so outlives it. Ending the subscription here
    // keeps later events from writing to a vector that is gone.
    token.Remove();
  }
}

TEST(MapTileLoadingTest, TilesThatLeaveTheViewHaveTheirTransfersCancelled) {
  LoadingFixture f;
  f.map->SetImagerySource(kSource);
  f.Frames(2);
  ASSERT_EQ(f.http->SentCount(), 1u);
  f.log.Take();

  // One tile west: the old tile goes, the new one is fetched.
  f.map->UpdateMap(f.map->CenterLatitudeLongitude() - Vector2d{0.0, 360.0 / (1 << 15)});
  f.Frames(2);
  EXPECT_TRUE(f.http->WasCancelled(0));
  ASSERT_EQ(f.http->SentCount(), 2u);
  // At zoom 15 a tile is 360 / 32768, about 0.011 degrees of longitude wide. Taking that from the
  // centre's y moves it from the middle of column 17601 to the middle of column 17600, in the same
  // row.
  const TileId west{15, kTile.x - 1, kTile.y};
  EXPECT_EQ(f.http->Request(1).url, f.Url(west));
  // The cancelled transfer's end changes nothing.
  f.Frames(2);
  // The new tile's request is still unanswered, so there is no \"done\" line, and a cancellation
  // isn't reported as an error.
  EXPECT_EQ(f.log.Take(), (std::vector<std::string>{"-" + kTile.ToString(), "+" + west.ToString()}));
}

TEST(MapTileLoadingTest, ANewSourceReloadsEveryTileFromItsOwnCacheFolder) {
  LoadingFixture f;
  f.map->SetImagerySource(kSource);
  f.Frames(2);
  ASSERT_TRUE(f.http->Answer(0, HttpResponse::Answer(200, "DAY")));
  f.Frames();
  const std::filesystem::path dayFile = f.map->TileCacheFile(kTile);
  f.log.Take();

  f.map->SetImagerySource("https://night.example.org/{z}/{x}/{y}.png");
  // The state falls back at once, before any frame runs.
  EXPECT_EQ(f.map->FindTile(kTile)->state, TileState::NotLoaded);
  f.Frames(2);
  ASSERT_EQ(f.http->SentCount(), 2u);
  EXPECT_EQ(f.http->Request(1).url, "https://night.example.org/15/17601/10746.png");
  EXPECT_NE(f.map->TileCacheFile(kTile), dayFile);
  ASSERT_TRUE(f.http->Answer(1, HttpResponse::Answer(200, "NIGHT")));
  f.Frames();
  // The tile was never removed from the cover: a change of source reloads it in place, with no
  // \"-\" or \"+\" event.
  EXPECT_EQ(f.log.Take(), (std::vector<std::string>{"done " + kTile.ToString()}));
  EXPECT_EQ(ReadFile(f.map->TileCacheFile(kTile)), "NIGHT");
  // Each source has its own cache file for the same tile, so loading the second leaves the first
  // one's image intact.
  EXPECT_EQ(ReadFile(dayFile), "DAY");

  // The same source again changes nothing.
  f.map->SetImagerySource("https://night.example.org/{z}/{x}/{y}.png");
  f.Frames(2);
  EXPECT_EQ(f.http->SentCount(), 2u);
  EXPECT_TRUE(f.log.Take().empty());
}

TEST(MapTileLoadingTest, AtMostSixTransfersRunNearestTheCentreFirst) {
  LoadingFixture f(1);  // 3 x 3 tiles
  f.map->SetImagerySource(kSource);
  f.Frames(2);
  // Nine tiles are covered but only six transfers may run, so three wait. The centre tile has to
  // be request 0.
  ASSERT_EQ(f.http->SentCount(), static_cast<std::size_t>(MapView::kMaxConcurrentFetches));
  EXPECT_EQ(f.http->Request(0).url, f.Url(kTile));
  EXPECT_EQ(f.map->LoadingCount(), 6u);

  f.http->AnswerAll(HttpResponse::Answer(200, "T"));
  f.Frames(2);
  // Six answers free all six places, and the remaining three tiles are sent: 6 + 3 = 9.
  EXPECT_EQ(f.http->SentCount(), 9u);
  f.http->AnswerAll(HttpResponse::Answer(200, "T"));
  f.Frames();
  for (const TileId& id : f.map->CoveredTiles()) EXPECT_EQ(f.map->FindTile(id)->state, TileState::Loaded);
}

TEST(MapTileLoadingTest, SourcesThatCannotBeFetchedLoadNothingAndRaiseNoTileEvents) {
  // The second source isn't an HTTP address, and the third has no placeholders, so every tile
  // would get the same image.
  for (const char* source : {"", "mapstyle://styles/streets", "https://tiles.example.org/static.png"}) {
    SCOPED_TRACE(source);
    LoadingFixture f;
    f.map->SetImagerySource(source);
    f.Frames(3);
    EXPECT_EQ(f.http->SentCount(), 0u);
    EXPECT_EQ(f.map->FindTile(kTile)->state, TileState::NotLoaded);
    // Covering doesn't depend on loading: the tile is still added, and no error event follows.
    EXPECT_EQ(f.log.Take(), (std::vector<std::string>{"+" + kTile.ToString()}));
  }
}

TEST(MapTileLoadingTest, ADisabledMapStartsNoTransfersAndADestroyedOneGetsNoEnds) {
  LoadingFixture f;
  f.map->SetEnabled(false);
  f.map->SetImagerySource(kSource);
  f.Frames(3);
  EXPECT_EQ(f.http->SentCount(), 0u);
  f.map->SetEnabled(true);
  // The source set while the map was disabled is kept, so enabling it is enough to start the
  // transfer.
  f.Frames(2);
  ASSERT_EQ(f.http->SentCount(), 1u);

  f.world.DestroyImmediate(f.root);
  // The cancellation comes with the destruction itself, without a frame in between. From here on
  // f.map and f.root point at destroyed objects, so the remaining lines use only the client and
  // the world.
  EXPECT_TRUE(f.http->WasCancelled(0));
  f.http->Answer(0, HttpResponse::Answer(200, "LATE"));
  f.Frames(2);  // nothing runs on the destroyed map (the sanitizer would tell)
}

}  // namespace
}  // namespace Mirvel::Platform::Map
