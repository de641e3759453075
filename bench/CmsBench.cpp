// The CMS source's image downloads against our loopback CMS, with the world's
// real libcurl client and worker threads: a hundred requests for one picture
// in the same frame (joined into one transfer) into an empty cache, and one
// request for a picture already in the file cache. The picture is a
// 2048 x 1536 PNG that does not compress away, so decoding costs what a real
// one would. Wall time from the first request to the last completion (for
// the cached load: until one pixel of every page of the texture was read).
//
// Frames are stepped back to back rather than with World::PumpUntil, whose
// millisecond pause per frame would add several milliseconds to each answer
// (each hop between a worker and the main thread waits for a frame). The
// decode of the same PNG alone is there for scale.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "data/cms/CmsTestServer.h"
#include "data/WebUploadDownloadHandler.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "platform/media/ImageDecoder.h"
#include "platform/net/NetServices.h"

namespace {

using Mirvel::Data::AssetDownloadResult;
using Mirvel::Data::AssetKind;
using Mirvel::Data::CmsSettings;
using Mirvel::Data::UploadDownloadError;
using Mirvel::Data::UploadDownloadHandlerStatus;
using Mirvel::Data::WebUploadDownloadHandler;
using Mirvel::Engine::Texture2D;
using Mirvel::Engine::World;
using Mirvel::Testing::CmsTestFile;
using Mirvel::Testing::CmsTestServer;
using Clock = std::chrono::steady_clock;

constexpr const char* kImageId = "5b0f3c1e-7a2d-4e6b-9c11-0d4e8f2a6b73";
constexpr int kWidth = 2048;
constexpr int kHeight = 1536;
constexpr int kJoinedRequests = 100;
// No answer within this is a fault, not a slow run.
constexpr std::chrono::seconds kAnswerBound{30};

// Gradients with hashed low bits: a photo-like PNG of a few megabytes.
const std::string& Picture() {
  static const std::string png = [] {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const std::uint32_t hash = (static_cast<std::uint32_t>(x) * 73856093u) ^
                                   (static_cast<std::uint32_t>(y) * 19349663u);
        unsigned char* p = &pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
        p[0] = static_cast<unsigned char>((x * 255 / kWidth) ^ (hash & 0x1f));
        p[1] = static_cast<unsigned char>((y * 255 / kHeight) ^ ((hash >> 5) & 0x1f));
        p[2] = static_cast<unsigned char>((hash >> 10) & 0xff);
        p[3] = 255;
      }
    std::string out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
          static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
        },
        &out, kWidth, kHeight, 4, pixels.data(), kWidth * 4);
    return out;
  }();
  return png;
}

void AddPicture(CmsTestServer& server) {
  server.AddFile(CmsTestFile{kImageId, std::string(kImageId) + ".png", "picture.png", "image/png", "",
                             "2026-01-01T00:00:00.000Z", kWidth, kHeight, false, Picture()});
}

std::unique_ptr<WebUploadDownloadHandler> MakeHandler(World& world, const CmsTestServer& server) {
  CmsSettings settings;
  settings.cmsBaseAddress = server.BaseAddress();
  settings.accessToken = CmsTestServer::kToken;
  settings.projectName = "Project";
  settings.dataFolder = world.DataFolder();
  return std::make_unique<WebUploadDownloadHandler>(settings, Mirvel::Platform::Net::NetServices::Of(world).Http());
}

// Steps frames until done holds; false after the bound.
bool Pump(World& world, const std::function<bool()>& done) {
  const auto deadline = Clock::now() + kAnswerBound;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    world.Step(1.0 / 60.0);
    std::this_thread::yield();
  }
  return true;
}

// What the requests of one iteration got back.
struct Answers {
  std::vector<std::shared_ptr<Texture2D>> textures;
  std::vector<std::string> failures;
  std::size_t Count() const { return textures.size() + failures.size(); }
};

void Request(WebUploadDownloadHandler& handler, const std::shared_ptr<Answers>& answers) {
  handler.DownloadAsset(
      AssetKind::Texture, kImageId,
      [answers](std::shared_ptr<AssetDownloadResult> r) { answers->textures.push_back(r ? r->texture : nullptr); },
      [answers](UploadDownloadHandlerStatus, const UploadDownloadError& e) { answers->failures.push_back(e.message); },
      {});
}

// Empty when every answer is the same full-size texture.
std::string CheckTextures(const Answers& answers, std::size_t expected) {
  if (!answers.failures.empty()) return "a request failed: " + answers.failures.front();
  if (answers.textures.size() != expected) return "wrong number of completions";
  const auto& first = answers.textures.front();
  if (!first || first->Width() != kWidth || first->Height() != kHeight) return "no texture of the picture's size";
  for (const auto& t : answers.textures)
    if (t != first) return "the joined requests got different textures";
  return {};
}

void BM_JoinedImageRequests(benchmark::State& state) {
  CmsTestServer server;
  if (!server.IsRunning()) {
    state.SkipWithError("the loopback CMS did not start");
    return;
  }
  AddPicture(server);
  std::size_t infoGets = 0;
  for (auto _ : state) {
    server.ClearRequests();
    World world;  // a fresh temporary data folder: nothing cached
    World::Scope scope(world);
    auto handler = MakeHandler(world, server);
    auto answers = std::make_shared<Answers>();

    const auto start = Clock::now();
    for (int i = 0; i < kJoinedRequests; ++i) Request(*handler, answers);
    const bool answered = Pump(world, [&] { return answers->Count() >= kJoinedRequests; });
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());

    if (!answered) {
      state.SkipWithError("not every request was answered in time");
      break;
    }
    if (const std::string fault = CheckTextures(*answers, kJoinedRequests); !fault.empty()) {
      state.SkipWithError(fault.c_str());
      break;
    }
    if (server.Count("GET", std::string("/assets/") + kImageId) != 1) {
      state.SkipWithError("the joined requests did not share one transfer");
      break;
    }
    infoGets += server.Count("GET", std::string("/files/") + kImageId);
    handler.reset();
  }
  if (server.TokenFailures() != 0) state.SkipWithError("a request carried the token in the wrong form");
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["requests_per_s"] =
      benchmark::Counter(iterations * kJoinedRequests, benchmark::Counter::kIsRate);
  // Requests asked while the first info request is out join it.
  state.counters["info_GETs"] = benchmark::Counter(static_cast<double>(infoGets), benchmark::Counter::kAvgIterations);
  state.counters["PNG_MB"] = static_cast<double>(Picture().size()) / 1e6;
}
BENCHMARK(BM_JoinedImageRequests)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CachedImageLoad(benchmark::State& state) {
  CmsTestServer server;
  if (!server.IsRunning()) {
    state.SkipWithError("the loopback CMS did not start");
    return;
  }
  AddPicture(server);
  World world;
  World::Scope scope(world);
  auto handler = MakeHandler(world, server);
  {
    auto warm = std::make_shared<Answers>();
    Request(*handler, warm);
    if (!Pump(world, [&] { return warm->Count() > 0; }) || !CheckTextures(*warm, 1).empty()) {
      state.SkipWithError("the first download did not fill the cache");
      return;
    }
  }
  server.ClearRequests();

  double shared = 0.0;
  for (auto _ : state) {
    auto answers = std::make_shared<Answers>();
    const auto start = Clock::now();
    Request(*handler, answers);
    const bool answered = Pump(world, [&] { return answers->Count() > 0; });
    // Until the pixels can be read: one pixel of every 4 KiB page is read
    // (a page still to be faulted in would be paid for here).
    unsigned touched = 0;
    if (answered && !answers->textures.empty() && answers->textures.front()) {
      const Mirvel::Engine::PixelSpan pixels = answers->textures.front()->GpuPixels();
      for (std::size_t i = 0; i < pixels.size(); i += 1024) touched += pixels[i].a;
      shared += answers->textures.front()->SharesPixels() ? 1.0 : 0.0;
    }
    benchmark::DoNotOptimize(touched);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());

    if (!answered) {
      state.SkipWithError("the cached load was not answered in time");
      break;
    }
    if (const std::string fault = CheckTextures(*answers, 1); !fault.empty()) {
      state.SkipWithError(fault.c_str());
      break;
    }
  }
  if (!server.Requests().empty()) state.SkipWithError("a cached load went to the server");
  state.counters["loads_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
  // 1: every load's texture lies over the cache file, none copied it.
  state.counters["shared_pixels"] = benchmark::Counter(shared, benchmark::Counter::kAvgIterations);
  handler.reset();
}
BENCHMARK(BM_CachedImageLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The decode a cached load runs on a worker, on this thread and without the
// file read: what the pipeline around it adds is the difference.
void BM_CachedImageDecodeAlone(benchmark::State& state) {
  const std::string& png = Picture();
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
  for (auto _ : state) {
    Mirvel::Platform::Media::DecodedImage decoded = Mirvel::Platform::Media::DecodeImageBytes(bytes);
    if (decoded.status != Mirvel::Platform::Media::ImageDecodeStatus::Ok || !decoded.texture) {
      state.SkipWithError("the picture did not decode");
      break;
    }
    benchmark::DoNotOptimize(decoded.texture.get());
  }
}
BENCHMARK(BM_CachedImageDecodeAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
