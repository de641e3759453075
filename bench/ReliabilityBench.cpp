// What hostile inputs cost: a project file with 20,000 unknown members (once
// 11 s; the load is linear in the file's size) and a 19-byte image header
// claiming 16384 x 16384 pixels (once 5 s and 2 GiB; now refused from its
// header, well under a millisecond).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/World.h"
#include "frame/ProjectConfiguration.h"
#include "frame/ProjectConfigurationLoader.h"
#include "platform/media/ImageDecoder.h"

namespace {

std::string ManyUnknownMembers(int count) {
  std::string text = "{";
  for (int i = 0; i < count; ++i)
    text += (i ? ",\"" : "\"") + std::string("unknownSetting") + std::to_string(i) + "\":" + std::to_string(i);
  return text + "}";
}

void BM_ProjectFileWithUnknownMembers(benchmark::State& state) {
  Mirvel::Engine::World world;
  const std::string text = ManyUnknownMembers(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Mirvel::General::ProjectConfiguration config;
    std::vector<Mirvel::General::ConfigIssue> issues;
    benchmark::DoNotOptimize(
        Mirvel::General::ProjectConfigurationLoader::LoadFromText(text, "hostile.json", config, issues));
    world.GetLog().Clear();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ProjectFileWithUnknownMembers)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_GiantImageHeaderRefused(benchmark::State& state) {
  // TGA: true colour, 16384 x 16384, 24 bits, and one byte of "pixels".
  const std::vector<std::uint8_t> bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0x40, 24, 0, 0};
  for (auto _ : state) {
    const auto image = Mirvel::Platform::Media::DecodeImageBytes(bytes);
    if (image.status != Mirvel::Platform::Media::ImageDecodeStatus::TooLarge) state.SkipWithError("not refused");
  }
}
BENCHMARK(BM_GiantImageHeaderRefused)->Unit(benchmark::kMicrosecond);

}  // namespace
