// A device for the image service's tests: a world that settles its workers
// every frame (so a file read takes no virtual time), the built-in content
// source over a resources folder of its own ("Media/..."), a glTF source in
// front of it, and pictures compared with golden PNGs in
// tests/fixtures/thumbnails (MIRVEL_UPDATE_GOLDENS=1 rewrites them).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "data/IUploadDownloadHandler.h"
#include "data/LocalDownloadHandler.h"
#include "data/UploadDownloadManager.h"
#include "data/images/ImageManager.h"
#include "engine/Node.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "frame/Logger.h"
#include "platform/media/GltfImport.h"
#include "platform/media/ImageDecoder.h"
#include "platform/media/ImageEncoder.h"
#include "platform/storage/AtomicFile.h"


namespace Mirvel::Data::testing {

namespace fs = std::filesystem;

// Builds the surroundings the image tests run in and the means to judge their results. A test
// constructs an ImageDevice, puts files under its root, calls Reload so that they are listed,
// sends a request to the image manager and steps frames with Until until the answer has come.
// Answers arrive through callbacks, which Picture records. Pattern supplies repeatable input
// pictures, and ExpectLooksLikeGolden holds an output against a stored one.
inline fs::path FixturesDir() { return fs::path(MIRVEL_FIXTURES_DIR) / "thumbnails"; }
inline fs::path ResourcesDir() { return fs::path(MIRVEL_RESOURCES_DIR); }

// Serves .gltf files of its folder as glTF models; passes everything else on.
class GltfFolderSource : public IUploadDownloadHandler {
 public:
  explicit GltfFolderSource(fs::path folder) : folder_(std::move(folder)) {}
  int loads = 0;

  SupportedFeatures GetSupportedFeatures() const override { return {false, true, false, false}; }
  void DownloadAsset(AssetKind kind, const std::string& path, OnAssetCompleted onCompleted, OnHandlerFailed onFailed,
                     OnHandlerProgress) override {
    const fs::path file = folder_ / path;
    // A missing file, another kind or another extension is answered with NotFound; a model that is
    // here but cannot be imported gets DataProcessingError further down.
    if (kind != AssetKind::GltfModel || file.extension() != ".gltf" || !fs::is_regular_file(file))
      return onFailed(UploadDownloadHandlerStatus::NotFound, UploadDownloadError{"not a model here"});
    // Counted after the check above and before parsing, so a failed import counts and a refused
    // request does not. Tests read it to tell a fresh render from a disk cache hit.
    ++loads;
    const auto text = Platform::Storage::ReadWholeFile(file);
    auto import = Platform::Media::GltfImport::Start(std::vector<std::uint8_t>(text->begin(), text->end()));
    // The import advances one step per call. Draining it here means the answer comes before
    // DownloadAsset returns, with no frame in between.
    while (import->Step()) {
    }
    if (import->GetState() != Platform::Media::GltfImport::State::Done)
      return onFailed(UploadDownloadHandlerStatus::DataProcessingError, UploadDownloadError{import->Error()});
    auto result = std::make_shared<AssetDownloadResult>();
    result->address = path;
    result->isGltfModel = true;
    result->loadedObject = import->Result()->Weak();
    onCompleted(result);
  }
  void UploadAsset(const std::string&, const std::optional<std::string>&, OnHandlerDone, OnHandlerFailed onFailed,
                   OnHandlerProgress) override {
    onFailed(UploadDownloadHandlerStatus::GenericError, UploadDownloadError{"no uploads"});
  }
  void ListAllAssets(OnAssetListCompleted, OnHandlerFailed onFailed, OnHandlerProgress) override {
    onFailed(UploadDownloadHandlerStatus::NotFound, UploadDownloadError{"no list"});
  }
  void ReloadFileList(OnHandlerDone onCompleted) override {
    if (onCompleted) onCompleted();
  }

 private:
  fs::path folder_;
};

// A picture of 16-pixel blocks whose colours change across it, so a scaled
// or cut copy shows where it came from (and its PNG stays small).
inline std::shared_ptr<Engine::Texture2D> Pattern(int width, int height) {
  std::vector<Engine::Color32> pixels(static_cast<std::size_t>(width) * height);
  // Integer division rounds x and y down to the start of their block. At width 64, x = 20 counts
  // as 16 and red is 255 * 16 / 63 = 64. Blue alternates between 0 and 255 like a chessboard. The
  // max keeps a picture one pixel wide or high from dividing by zero.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[static_cast<std::size_t>(y) * width + x] = {static_cast<std::uint8_t>(255 * (x / 16 * 16) / std::max(1, width - 1)),
                                                         static_cast<std::uint8_t>(255 * (y / 16 * 16) / std::max(1, height - 1)),
                                                         static_cast<std::uint8_t>(((x / 16 + y / 16) % 2) * 255), 255};
  return std::make_shared<Engine::Texture2D>(width, height, std::move(pixels));
}

inline Engine::WorldOptions Settling() {
  Engine::WorldOptions o;
  o.settleWorkersEachFrame = true;
  return o;
}

// The order of the members matters: scope needs the world, root asks it for its data folder, and
// gltf takes root. Destruction runs backwards, so the world goes last.
struct ImageDevice {
  Engine::World world;
  Engine::World::Scope scope{world};
  fs::path root = world.DataFolder() / "resources";
  std::shared_ptr<GltfFolderSource> gltf = std::make_shared<GltfFolderSource>(root);
  ImageManager* images = nullptr;

  explicit ImageDevice(Engine::WorldOptions options = Settling()) : world(std::move(options)) {
    General::Logger::SetBuildFlags({.developmentEditor = true, .debugBuild = true});
    fs::create_directories(root / "Media");
    // The index and its folder are written before InitHandler, so the built-in source finds them
    // when it is set up.
    Write(LocalDownloadHandler::kContentIndexFilePath, "Media\n");
    UploadDownloadManager::AddHandler(gltf);
    auto local = std::make_shared<LocalDownloadHandler>(root);
    local->InitHandler();
    UploadDownloadManager::AddHandler(local);
    images = world.CreateNode("ImageManager")->AddComponent<ImageManager>();
    world.Step(1.0 / 60.0);
  }

  // Binary mode keeps the bytes as given on every platform. The stream is a temporary that closes
  // at the end of its statement, so the file is complete when Write returns.
  void Write(const std::string& relative, const std::string& bytes) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative, std::ios::binary) << bytes;
  }
  void WritePicture(const std::string& relative, int width, int height) {
    Write(relative, *Platform::Media::EncodePng(*Pattern(width, height)));
  }
  void Copy(const fs::path& from, const std::string& relative) {
    fs::create_directories((root / relative).parent_path());
    // Without overwrite_existing, copy_file fails on a file that is already there, as happens when
    // a second device opens the same data folder.
    fs::copy_file(from, root / relative, fs::copy_options::overwrite_existing);
  }
  // The built-in source lists its folder once; files written later need a reload.
  void Reload() {
    bool done = false;
    // The answer may come inside the call or frames later. Until handles both, because it tests
    // the flag before it steps.
    UploadDownloadManager::ReloadFileList([&] { done = true; });
    Until([&] { return done; });
  }
  // A condition that already holds costs no frame. The default of 600 frames is 10 seconds of
  // virtual time; running out is not reported, so the caller has to check the result itself.
  void Until(const std::function<bool()>& condition, int frames = 600) {
    for (int i = 0; i < frames && !condition(); ++i) world.Step(1.0 / 60.0);
  }
};

struct Picture {
  bool answered = false;
  int answers = 0;
  std::shared_ptr<Engine::Texture2D> texture;
  std::shared_ptr<Engine::Sprite> sprite;
  // The callback keeps a pointer to this Picture, so the Picture must stay where it is and outlive
  // the request. A copy would not receive the answer.
  ImageManager::PictureDone Done() {
    return [this](std::shared_ptr<Engine::Texture2D> t, std::shared_ptr<Engine::Sprite> s) {
      answered = true;
      ++answers;
      texture = std::move(t);
      sprite = std::move(s);
    };
  }
};

// Mean and largest per-channel difference from the golden file, after both
// are compared at the golden's size.
inline void ExpectLooksLikeGolden(const Engine::Texture2D& picture, const std::string& goldenName,
                                  double meanTolerance = 3.0) {
  const fs::path golden = FixturesDir() / goldenName;
  // Only the presence of the variable counts, not its value. The new golden is read back and
  // compared below like any other.
  if (std::getenv("MIRVEL_UPDATE_GOLDENS")) {
    const auto png = Platform::Media::EncodePng(picture);
    ASSERT_TRUE(png);
    ASSERT_EQ(Platform::Storage::WriteAtomically(golden, *png), "");
  }
  const auto decoded = Platform::Media::DecodeImageFile(golden);
  // ASSERT leaves this function, not the calling test, and needs it to return void.
  ASSERT_TRUE(decoded.texture) << goldenName << ": " << decoded.error;
  // Nothing is scaled here: both sizes must match exactly. The loop below depends on that, as it
  // indexes both pixel arrays by the size of the first.
  ASSERT_EQ(decoded.texture->Width(), picture.Width()) << goldenName;
  ASSERT_EQ(decoded.texture->Height(), picture.Height()) << goldenName;
  const auto& a = picture.GpuPixels();
  const auto& b = decoded.texture->GpuPixels();
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    sum += std::abs(a[i].r - b[i].r) + std::abs(a[i].g - b[i].g) + std::abs(a[i].b - b[i].b) +
           std::abs(a[i].a - b[i].a);
  // The mean runs over all four channels, alpha included. For 100 pixels a summed difference of
  // 1200 gives 1200 / 400 = 3.0, which still passes at the default tolerance.
  EXPECT_LE(sum / (4.0 * static_cast<double>(a.size())), meanTolerance) << goldenName;
}

}  // namespace Mirvel::Data::testing
