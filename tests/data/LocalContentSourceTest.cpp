/*
 * Exercises LocalDownloadHandler against real files. The tests build a Device, which owns a World,
 * a resources folder inside that world's data folder and a handler reading from it. A typical test
 * writes its files, starts a request with Load or List, and passes the returned Outcomes to
 * Settle, which pumps frames until the callbacks have filled it and then checks that exactly one
 * answer came, on the main thread. The files have to exist before the request that reads them. A
 * few tests send requests through UploadDownloadManager instead, to see how the handler behaves
 * beside other sources or when the requester goes away.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ContentSourceFakes.h"
#include "data/DecodedAudioClip.h"
#include "data/FileVideoClipAsset.h"
#include "data/LocalDownloadHandler.h"
#include "data/NullHandler.h"
#include "data/UploadDownloadManager.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "frame/Logger.h"
#include "platform/media/ContentBundle.h"
#include "support/RealWaits.h"

#include <sndfile.h>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace Mirvel::Data {
namespace {

namespace fs = std::filesystem;
using Status = UploadDownloadHandlerStatus;
using Engine::Color32;

// Everything one request handed back, with the thread each answer ran on.
struct Outcomes {
  std::vector<std::shared_ptr<AssetDownloadResult>> results;
  std::vector<std::shared_ptr<AssetListDownloadResult>> lists;
  std::vector<std::pair<Status, std::string>> failures;
  std::vector<float> progress;
  // Raised by Device::Note for an answer that ran on another thread than Device::mainThread;
  // progress calls are not checked.
  int offMainThread = 0;
  // Progress is left out because it is not an answer. A request that both delivered and failed
  // counts as 2, which Settle rejects.
  std::size_t Count() const { return results.size() + lists.size() + failures.size(); }
};

// A 3 x 2 image, top row first as image files store it.
const Color32 kImage[2][3] = {
    {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}},
    {{10, 20, 30, 40}, {200, 100, 50, 255}, {0, 0, 0, 0}},
};

// The member order matters: root is computed from world, so world has to come first. Destruction
// runs the other way round, so the handler is released while the world and its scope still exist.
struct Device {
  Engine::World world;
  Engine::World::Scope scope{world};
  fs::path root = world.DataFolder() / "resources";
  std::shared_ptr<LocalDownloadHandler> source;
  // Taken when the Device is built, so a Device has to be built on the thread that later pumps the
  // frames.
  std::thread::id mainThread = std::this_thread::get_id();

  Device() {
    General::Logger::SetBuildFlags({.developmentEditor = true, .debugBuild = true});
    fs::create_directories(root);
    source = std::make_shared<LocalDownloadHandler>(root);
  }

  // Creates missing parent folders and replaces an existing file. Binary mode keeps the bytes as
  // given, and the temporary stream closes at the end of its statement, so the file is complete
  // when Write returns.
  void Write(const std::string& relative, const std::string& bytes) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative, std::ios::binary) << bytes;
  }
  // Writes PNG data whatever extension the path has, so "apple.jpg" also holds a PNG. The last
  // argument is the row stride: 3 pixels of 4 bytes, 12 in all. A failed ASSERT here leaves only
  // this helper; the test itself runs on.
  void WritePng(const std::string& relative) {
    fs::create_directories((root / relative).parent_path());
    ASSERT_NE(stbi_write_png((root / relative).string().c_str(), 3, 2, 4, &kImage[0][0], 3 * 4), 0);
  }
  void WriteIndex(const std::string& text) { Write(LocalDownloadHandler::kContentIndexFilePath, text); }

  // The callback shares ownership of the outcomes, so a late answer still has a place to go. It
  // holds the Device by plain pointer, though, so it must not run after the Device is gone.
  OnHandlerFailed Failed(const std::shared_ptr<Outcomes>& out) {
    return [this, out](Status s, const UploadDownloadError& e) {
      Note(*out);
      out->failures.emplace_back(s, e.message);
    };
  }
  void Note(Outcomes& out) const {
    if (std::this_thread::get_id() != mainThread) ++out.offMainThread;
  }

  // Returns right after the request is made, usually with nothing in the outcomes yet; call Settle
  // before reading them. The callbacks and the caller share the same object.
  std::shared_ptr<Outcomes> Load(const std::string& path, AssetKind kind = AssetKind::Texture) {
    auto out = std::make_shared<Outcomes>();
    source->DownloadAsset(
        kind, path,
        [this, out](std::shared_ptr<AssetDownloadResult> r) {
          Note(*out);
          out->results.push_back(r);
        },
        Failed(out), [out](float p) { out->progress.push_back(p); });
    return out;
  }
  // Like Load, but a list the handler already keeps is delivered during the call, so some tests
  // read the outcomes without pumping a frame.
  std::shared_ptr<Outcomes> List() {
    auto out = std::make_shared<Outcomes>();
    source->ListAllAssets(
        [this, out](std::shared_ptr<AssetListDownloadResult> r) {
          Note(*out);
          out->lists.push_back(r);
        },
        Failed(out), [out](float p) { out->progress.push_back(p); });
    return out;
  }
  // Runs frames until the request answered, then lets every worker task and
  // reply still queued run, so a repeat would show.
  void Settle(const std::shared_ptr<Outcomes>& out) {
    // The wait ends at the first answer or when the time limit runs out, so it cannot show a
    // repeated answer by itself; the settling and the count check below do that.
    EXPECT_TRUE(world.PumpUntil([&] { return out->Count() > 0; }, Mirvel::Testing::kRealWaitSeconds));
    Mirvel::Testing::SettleWorkers(world);
    EXPECT_EQ(out->Count(), 1u);
    EXPECT_EQ(out->offMainThread, 0);
  }
  // Keeps the list's order, which the tests compare exactly. A result without assets throws
  // std::bad_optional_access here instead of passing for an empty list.
  std::vector<std::string> Addresses(const AssetListDownloadResult& list) const {
    std::vector<std::string> out;
    for (const auto& row : list.assets.value()) out.push_back(row.address);
    return out;
  }
};

// The index decides the folder order and the name decides the order inside a folder: Pictures
// comes before Extra/Deep as written in the index, while apple comes before zebra although it was
// written later.
TEST(LocalContentSource, ListsSupportedResourcesOfIndexedFoldersInOrder) {
  Device d;
  // The blank line between the two folders adds no folder and does not end the list.
  d.WriteIndex("Pictures\n\nExtra/Deep\n");
  d.WritePng("Pictures/zebra.png");
  d.WritePng("Pictures/apple.jpg");
  d.Write("Pictures/notes.txt", "hello");
  // Has a supported extension but a leading dot, and is missing from the expected list.
  d.Write("Pictures/.hidden.png", "x");
  d.WritePng("Extra/Deep/logo.png");
  // Three bytes are no playable song, yet the file is listed: a listing does not decode. Loading
  // the same bytes fails, as LoadFailuresNameTheirCause shows.
  d.Write("Extra/Deep/song.mp3", "ID3");
  d.Write("Extra/Deep/voice.m4a", "....");
  d.WritePng("Extra/Deep/Sub/nested.png");  // subfolders are not part of a listed folder
  d.WritePng("Unlisted/other.png");

  auto out = d.List();
  d.Settle(out);
  ASSERT_EQ(out->lists.size(), 1u);
  ASSERT_TRUE(out->lists[0]->assets.has_value());
  EXPECT_EQ(d.Addresses(*out->lists[0]),
            (std::vector<std::string>{"Pictures/apple", "Pictures/zebra", "Extra/Deep/logo", "Extra/Deep/song"}));
  // The file on disk is logo.png, but its entry carries "jpg", while the song below keeps "mp3".
  // The path repeats the address, without an extension. Code that reads entries cannot take the
  // extension as the file's real one.
  AssetListEntry expected;
  expected.address = "Extra/Deep/logo";
  expected.name = "logo";
  expected.extension = "jpg";
  expected.path = "Extra/Deep/logo";
  EXPECT_EQ(out->lists[0]->assets->at(2), expected);
  EXPECT_TRUE(d.world.GetLog().Contains("Unsupported asset type: text"));
  EXPECT_EQ(out->lists[0]->assets->at(3).extension, "mp3");
  EXPECT_TRUE(d.world.GetLog().Contains("Unsupported asset type: audio clip (AAC)"));
  EXPECT_TRUE(out->progress.empty());

  // Kept: a second listing answers at once with the same object.
  auto again = d.List();
  // Checked with no frame pumped in between, so the kept list has to be delivered inside the call.
  EXPECT_EQ(again->Count(), 1u);
  ASSERT_EQ(again->lists.size(), 1u);
  EXPECT_EQ(again->lists[0], out->lists[0]);

  EXPECT_EQ(d.source->GetSupportedFeatures(),
            (IUploadDownloadHandler::SupportedFeatures{false, true, true, false}));
}

TEST(LocalContentSource, ListingsAskedDuringABuildAllGetTheFilledList) {
  Device d;
  d.WriteIndex("Pictures");
  d.WritePng("Pictures/a.png");
  auto first = d.List();
  // Asked before a frame has run, while the first listing is still under way. It must neither get
  // a half-filled list nor start a list of its own: both requests end with the same object.
  auto second = d.List();
  d.Settle(first);
  d.Settle(second);
  ASSERT_EQ(first->lists.size(), 1u);
  ASSERT_EQ(second->lists.size(), 1u);
  EXPECT_EQ(first->lists[0], second->lists[0]);
  EXPECT_EQ(d.Addresses(*second->lists[0]), std::vector<std::string>{"Pictures/a"});
}

TEST(LocalContentSource, LoadsAnImageWithItsSizeAndPixels) {
  struct Case {
    const char* path;
    AssetKind kind;
    bool sprite;
  };
  // Only photo.png exists, so the .jpg row shows that the extension asked for does not have to
  // match the file. All three rows end at the address "Pictures/photo".
  const Case cases[] = {
      {"Pictures/photo", AssetKind::Texture, false},
      {"Pictures/photo.png", AssetKind::Texture, false},  // the extension is dropped
      {"Pictures/photo.jpg", AssetKind::Sprite, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A new Device for each row, so that nothing loaded for an earlier row can answer a later one.
    Device d;
    d.WritePng("Pictures/photo.png");
    auto out = d.Load(c.path, c.kind);
    d.Settle(out);
    ASSERT_EQ(out->results.size(), 1u);
    const auto& r = out->results[0];
    ASSERT_TRUE(r);
    EXPECT_EQ(r->address, "Pictures/photo");
    EXPECT_FALSE(r->isFromCatalog);
    EXPECT_FALSE(r->isFromWebCMS);
    ASSERT_TRUE(r->texture);
    EXPECT_EQ(r->texture->Width(), 3);
    EXPECT_EQ(r->texture->Height(), 2);
    // Textures keep the bottom row first: (0, 0) is the image's bottom-left.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(r->texture->GetPixel(x, y), kImage[1 - y][x]) << x << "," << y;
    // The requested kind decides whether a sprite is made. The texture comes either way, and a
    // sprite refers to that same texture object instead of a second copy.
    EXPECT_EQ(static_cast<bool>(r->sprite), c.sprite);
    if (r->sprite) EXPECT_EQ(r->sprite->texture, r->texture);
  }
}

// A tour author's content folder: its files are found by the paths the
// tour gives, before the built-in ones; nothing outside it is reached
// (no "..", no absolute path, no link out); a missing file is named with
// the folders it was looked for in.
TEST(LocalContentSource, AnAuthorsContentFolderServesItsOwnFilesAndNothingOutsideIt) {
  Device d;
  const fs::path content = d.world.DataFolder() / "my-tour";
  const fs::path outside = d.world.DataFolder() / "secret";
  fs::create_directories(content / "images");
  fs::create_directories(outside);
  ASSERT_NE(stbi_write_png((content / "images" / "square.png").string().c_str(), 3, 2, 4, &kImage[0][0], 3 * 4), 0);
  ASSERT_NE(stbi_write_png((outside / "key.png").string().c_str(), 3, 2, 4, &kImage[0][0], 3 * 4), 0);
  std::error_code ec;
  // The link lies inside the content folder and its path has no "..", so checking the text of a
  // path is not enough to refuse it; the link's target has to be looked at.
  fs::create_directory_symlink(outside, content / "linked", ec);
  ASSERT_FALSE(ec) << ec.message();
  d.WritePng("Pictures/photo.png");
  // Replaces the handler made by the Device with one that knows both folders. Load uses whatever
  // handler source holds at the time of the call.
  d.source = std::make_shared<LocalDownloadHandler>(d.root, content);
  // key.png really exists in the outside folder, so its two rows fail because of where the file
  // lies and not because it is missing.
  const struct {
    const char* path;
    bool loads;
  } cases[] = {
      {"images/square.png", true},
      {"Pictures/photo", true},  // the built-in resources still serve
      {"../secret/key.png", false},
      {"linked/key.png", false},
      {"images/missing.png", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto out = d.Load(c.path);
    d.Settle(out);
    EXPECT_EQ(out->results.size(), c.loads ? 1u : 0u);
    // The other refused rows need no check of their own: Settle demands one answer and there was
    // no result, so it was a failure. Only this row fixes the status and the text, which names the
    // path without its extension.
    if (!c.loads && std::string(c.path) == "images/missing.png") {
      ASSERT_EQ(out->failures.size(), 1u);
      EXPECT_EQ(out->failures[0].first, Status::NotFound);
      EXPECT_NE(out->failures[0].second.find("images/missing (in the content folder " + content.string()),
                std::string::npos)
          << out->failures[0].second;
    }
  }
}

TEST(LocalContentSource, LoadsAudioVideoAndContentTemplates) {
  Device d;
  // One second of 8 kHz stereo silence.
  {
    fs::create_directories(d.root / "Media");
    // libsndfile needs the rate, channels and format filled in before it opens a file for writing.
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* wav = sf_open((d.root / "Media/bell.wav").string().c_str(), SFM_WRITE, &info);
    ASSERT_NE(wav, nullptr);
    // The samples are interleaved, so 8000 frames of 2 channels take 16000 shorts. sf_writef_short
    // counts frames, which is why it is given 8000. At 8000 frames a second that makes the 1.0
    // second expected below.
    std::vector<short> frames(8000 * 2, 0);
    sf_writef_short(wav, frames.data(), 8000);
    // Has to come before the load: closing is what finishes the file.
    sf_close(wav);
  }
  // Four dots are no video. The load still succeeds because the result only points at the file and
  // nothing is decoded.
  d.Write("Media/walk.mp4", "....");
  Platform::Media::ContentBundleDocument door;
  door.name = "door";
  door.templates.push_back({.name = "Door", .children = {{.name = "Handle"}}});
  const std::vector<std::uint8_t> bytes = door.Write();
  d.Write("Media/door.prefab", std::string(bytes.begin(), bytes.end()));

  auto audio = d.Load("Media/bell.wav", AssetKind::AudioClip);
  d.Settle(audio);
  ASSERT_EQ(audio->results.size(), 1u);
  EXPECT_EQ(audio->results[0]->address, "Media/bell");
  auto clip = std::dynamic_pointer_cast<DecodedAudioClip>(audio->results[0]->audioClip);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->channels, 2);
  EXPECT_EQ(clip->frequency, 8000);
  // Counted per channel: 8000, not the 16000 values stored for both channels.
  EXPECT_EQ(clip->samples, 8000);
  EXPECT_DOUBLE_EQ(clip->lengthSeconds, 1.0);

  auto video = d.Load("Media/walk", AssetKind::VideoClip);
  d.Settle(video);
  ASSERT_EQ(video->results.size(), 1u);
  auto file = std::dynamic_pointer_cast<FileVideoClipAsset>(video->results[0]->videoClip);
  ASSERT_TRUE(file);
  // The path must not depend on the working directory of whoever opens the video later.
  EXPECT_TRUE(file->file.is_absolute());
  EXPECT_EQ(file->file.filename(), "walk.mp4");

  // A template is built once: both requests get the same node, kept hidden.
  auto first = d.Load("Media/door", AssetKind::SceneObject);
  d.Settle(first);
  auto second = d.Load("Media/door", AssetKind::SceneObject);
  d.Settle(second);
  ASSERT_EQ(first->results.size(), 1u);
  ASSERT_EQ(second->results.size(), 1u);
  Engine::Node* node = first->results[0]->loadedObject.Get();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node, second->results[0]->loadedObject.Get());
  EXPECT_EQ(node->Name(), "Door");
  EXPECT_NE(node->Find("Handle"), nullptr);
  EXPECT_FALSE(node->ActiveInHierarchy());
}

// A content template file named `name`, its one template showing the 3 x 2
// image as its texture.
std::string TexturedTemplate(const std::string& name) {
  std::vector<std::uint8_t> png;
  // Encodes into memory instead of a file. The callback appends to the vector passed as context,
  // so the result is right however many pieces the encoder hands over.
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
      },
      &png, 3, 2, 4, &kImage[0][0], 3 * 4);
  Platform::Media::ContentBundleDocument doc;
  doc.name = name;
  doc.templates.push_back(
      {.name = name, .mesh = std::make_pair(glm::vec3(0.0f), glm::vec3(1.0f)), .texture = "skin.png"});
  // The key has to equal the template's texture name above, since that name is how the template
  // refers to the image.
  doc.assets["skin.png"] = png;
  const std::vector<std::uint8_t> bytes = doc.Write();
  return std::string(bytes.begin(), bytes.end());
}

TEST(LocalContentSource, ReleasingUnusedTemplatesKeepsThoseInUseAndRebuildsTheOthersOnRequest) {
  Device d;
  for (const char* name : {"door", "gate", "well"}) d.Write(std::string("Media/") + name + ".prefab", TexturedTemplate(name));
  // Settles each load before returning, so the template is fully built. The pointer does not keep
  // the node alive, and a failed load gives null.
  auto Template = [&](const std::string& path) -> Engine::Node* {
    auto out = d.Load(path, AssetKind::SceneObject);
    d.Settle(out);
    return out->results.empty() ? nullptr : out->results[0]->loadedObject.Get();
  };
  Engine::Node* door = Template("Media/door");
  Engine::Node* gate = Template("Media/gate");
  Engine::Node* well = Template("Media/well");
  ASSERT_TRUE(door && gate && well);
  const LocalDownloadHandler::HeldTemplates before = d.source->HeldTemplateMemory();
  EXPECT_EQ(before.templates, 3u);
  EXPECT_EQ(before.textures, 3u);
  // Each texture is 3 x 2 pixels of 4 bytes, 24 bytes, so the three templates hold 72. After the
  // release only the gate's 24 remain.
  EXPECT_EQ(before.textureBytes, 3u * (3u * 2u * 4u));

  // The door is only instantiated, as scenes do; the gate itself was taken into a scene.
  Engine::Node* doorInstance = d.world.Instantiate(*door);
  ASSERT_NE(doorInstance, nullptr);
  // Moving the gate away from the parent it was kept under is what marks it as in use. Nobody
  // tells the handler about it.
  gate->SetParent(nullptr);
  // Taken before the release, because the plain pointers to the door and the well must not be used
  // once those nodes are destroyed.
  const Engine::WeakPtr<Engine::Node> weakDoor = door->Weak(), weakWell = well->Weak(), weakGate = gate->Weak(),
                                      weakInstance = doorInstance->Weak();

  // The return value counts the templates let go: the door and the well, but not the gate.
  EXPECT_EQ(d.source->ReleaseUnusedTemplates(), 2u);
  d.world.StepFrames(1);
  EXPECT_FALSE(weakDoor);
  EXPECT_FALSE(weakWell);
  EXPECT_TRUE(weakGate) << "a template in use stays";
  EXPECT_TRUE(weakInstance) << "instances keep nothing of their template";
  const LocalDownloadHandler::HeldTemplates after = d.source->HeldTemplateMemory();
  EXPECT_EQ(after.templates, 1u);
  EXPECT_EQ(after.textures, 1u);
  EXPECT_EQ(after.textureBytes, 3u * 2u * 4u);
  EXPECT_EQ(d.source->ReleaseUnusedTemplates(), 0u) << "nothing more to release";

  // A released template is built anew, hidden again, on the next request.
  Engine::Node* again = Template("Media/door");
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(again->ActiveInHierarchy());
  // The gate that stayed and the door just rebuilt; the well is not built again until someone asks
  // for it.
  EXPECT_EQ(d.source->HeldTemplateMemory().templates, 2u);
}

TEST(LocalContentSource, LoadFailuresNameTheirCause) {
  struct Case {
    const char* path;
    Status status;
    std::string messageHas;
  };
  // Paths that lead to no usable file give NotFound, files of a kind the handler cannot load give
  // UnsupportedFileType, and files with bad contents give DataProcessingError. The message only
  // has to contain the given text. In the control character row the escape ends before the "p",
  // which is no hex digit.
  const Case cases[] = {
      {"Pictures/missing", Status::NotFound, LocalDownloadHandler::kResourceNotFoundMessage},
      {"Nowhere/photo", Status::NotFound, LocalDownloadHandler::kResourceNotFoundMessage},
      {"../outside/photo", Status::NotFound, LocalDownloadHandler::kResourceNotFoundMessage},
      {"Pictures/\x01photo", Status::NotFound, LocalDownloadHandler::kResourceNotFoundMessage},
      {"", Status::NotFound, LocalDownloadHandler::kResourceNotFoundMessage},
      {"Pictures/song", Status::DataProcessingError, "Audio could not be decoded: Pictures/song"},
      {"Pictures/voice", Status::UnsupportedFileType, "AAC"},
      {"Pictures/door.prefab", Status::DataProcessingError, "Content template could not be read: Pictures/door"},
      {"Pictures/model", Status::UnsupportedFileType, "glTF model"},
      {"Pictures/pack", Status::UnsupportedFileType, "content bundle"},
      {"Pictures/notes", Status::UnsupportedFileType, "text"},
      {"Pictures/broken", Status::DataProcessingError, "Pictures/broken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Device d;
    d.Write("Pictures/song.mp3", "ID3");
    d.Write("Pictures/voice.m4a", "....");
    // Valid JSON with a foreign format name, so the refusal comes from the content and not from
    // the parsing.
    d.Write("Pictures/door.prefab", "{\"format\":\"something else\"}");
    d.Write("Pictures/model.glb", "glTF");
    d.Write("Pictures/pack.bundle", "....");
    d.Write("Pictures/notes.txt", "hello");
    d.Write("Pictures/broken.png", "not a png at all");
    // A picture beside the resources folder, which a ".." path would reach.
    d.WritePng("../outside/photo.png");
    // Asks for a texture in every row, also for the song and the template. The type of the file
    // found, not the kind asked for, decides how it is read and which error comes back.
    auto out = d.Load(c.path);
    d.Settle(out);
    ASSERT_EQ(out->failures.size(), 1u);
    EXPECT_EQ(out->failures[0].first, c.status);
    EXPECT_NE(out->failures[0].second.find(c.messageHas), std::string::npos) << out->failures[0].second;
  }
}

TEST(LocalContentSource, InTheChainUnknownPathsPassOnAndUnsupportedKindsEndTheRequest) {
  struct Case {
    const char* path;
    // What the source behind the local one is expected to log. Empty means that it was never
    // asked.
    std::vector<std::string> cmsAsked;
    // Holds the address expected on success; without a value the row expects the failure status
    // below.
    std::optional<std::string> delivered;
    Status failure = Status::Success;
  };
  const Case cases[] = {
      {"Pictures/photo.png", {}, "Pictures/photo"},
      {"Pictures/unknown", {"cms:load:Pictures/unknown"}, "Pictures/unknown@cms"},
      {"Pictures/model", {}, {}, Status::UnsupportedFileType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Device d;
    d.WritePng("Pictures/photo.png");
    d.Write("Pictures/model.glb", "glTF");
    auto journal = std::make_shared<testing::Journal>();
    auto cms = std::make_shared<testing::FakeSource>("cms", journal);
    cms->replies["Pictures/unknown"] = testing::Reply{};
    // Handlers are asked in the order they are added. The local source stands before the CMS, so
    // it can answer photo.png itself, pass on a path it does not know, or end the request with an
    // unsupported file.
    UploadDownloadManager::AddHandler(std::make_shared<NullHandler>());
    UploadDownloadManager::AddHandler(d.source);
    UploadDownloadManager::AddHandler(cms);
    auto out = std::make_shared<Outcomes>();
    // The success callback does not go through Note, so in this test the thread check covers
    // failures only.
    UploadDownloadManager::LoadAsset<Engine::Texture2D>(
        c.path, [out](std::shared_ptr<AssetDownloadResult> r) { out->results.push_back(r); }, d.Failed(out));
    d.Settle(out);
    EXPECT_EQ(journal->entries, c.cmsAsked);
    if (c.delivered) {
      ASSERT_EQ(out->results.size(), 1u);
      EXPECT_EQ(out->results[0]->address, *c.delivered);
    } else {
      ASSERT_EQ(out->failures.size(), 1u);
      EXPECT_EQ(out->failures[0].first, c.failure);
    }
  }
}

// After the failure the handler keeps an empty list. The second request therefore succeeds at
// once, with a list that is present but has no entries, even though a picture lies in the folder.
TEST(LocalContentSource, WithoutTheIndexListingFailsOnceThenDeliversTheEmptyList) {
  Device d;
  d.WritePng("Pictures/photo.png");
  auto first = d.List();
  d.Settle(first);
  ASSERT_EQ(first->failures.size(), 1u);
  EXPECT_EQ(first->failures[0],
            std::make_pair(Status::NotFound, std::string(LocalDownloadHandler::kIndexNotFoundMessage)));

  auto second = d.List();
  EXPECT_EQ(second->Count(), 1u);
  ASSERT_EQ(second->lists.size(), 1u);
  ASSERT_TRUE(second->lists[0]->assets.has_value());
  EXPECT_TRUE(second->lists[0]->assets->empty());
}

TEST(LocalContentSource, ReloadCompletesOnceAlsoWhenTheIndexIsGone) {
  Device d;
  d.WriteIndex("Pictures\n");
  d.WritePng("Pictures/photo.png");
  d.source->InitHandler();
  auto listed = d.List();
  d.Settle(listed);
  ASSERT_EQ(listed->lists.size(), 1u);
  EXPECT_EQ(d.Addresses(*listed->lists[0]), std::vector<std::string>{"Pictures/photo"});
  EXPECT_TRUE(d.world.GetLog().Contains("Resources file list updated"));

  // From here on the list delivered above is out of date, and the reload has to replace it instead
  // of keeping it.
  fs::remove(d.root / LocalDownloadHandler::kContentIndexFilePath);
  int reloads = 0;
  d.source->ReloadFileList([&] { ++reloads; });
  EXPECT_TRUE(d.world.PumpUntil([&] { return reloads > 0; }, Mirvel::Testing::kRealWaitSeconds));
  // Gives a second completion the chance to arrive, so that the count below proves there was just
  // one.
  Mirvel::Testing::SettleWorkers(d.world);
  EXPECT_EQ(reloads, 1);
  // The reload callback takes no error, so a missing index shows only in the log and in the list
  // being empty afterwards.
  EXPECT_TRUE(d.world.GetLog().Contains(LocalDownloadHandler::kIndexNotFoundMessage));
  auto afterFailure = d.List();
  ASSERT_EQ(afterFailure->lists.size(), 1u);
  EXPECT_TRUE(afterFailure->lists[0]->assets->empty());

  d.WriteIndex("Pictures");
  d.source->ReloadFileList([&] { ++reloads; });
  // The counter still stands at 1 from the first reload, so this waits for the second one.
  EXPECT_TRUE(d.world.PumpUntil([&] { return reloads > 1; }, Mirvel::Testing::kRealWaitSeconds));
  auto restored = d.List();
  ASSERT_EQ(restored->lists.size(), 1u);
  EXPECT_EQ(d.Addresses(*restored->lists[0]), std::vector<std::string>{"Pictures/photo"});
}

TEST(LocalContentSource, ListedAssetsAreOnTheDevice) {
  struct Case {
    const char* path;
    bool withIndex;
    AssetPresence expected;
  };
  // Presence follows the list and not the disk: Unlisted/other.png exists but its folder is not
  // indexed, and without an index even Pictures/photo is reported as not held.
  const Case cases[] = {
      {"Pictures/photo", true, AssetPresence::OnDevice},
      {"Pictures/photo.png", true, AssetPresence::OnDevice},
      {"Unlisted/other", true, AssetPresence::NotHeld},
      {"Pictures/missing", true, AssetPresence::NotHeld},
      {"Pictures/photo", false, AssetPresence::NotHeld},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.withIndex ? " indexed" : " no index"));
    Device d;
    if (c.withIndex) d.WriteIndex("Pictures\n");
    d.WritePng("Pictures/photo.png");
    d.WritePng("Unlisted/other.png");
    std::vector<AssetPresence> answers;
    // The callback writes to a local variable by reference, so the answer has to be awaited before
    // the loop body ends.
    d.source->IsAssetOnDevice(c.path, [&](AssetPresence p) { answers.push_back(p); });
    EXPECT_TRUE(d.world.PumpUntil([&] { return !answers.empty(); }, Mirvel::Testing::kRealWaitSeconds));
    Mirvel::Testing::SettleWorkers(d.world);
    // Comparing the whole vector also catches a second answer.
    EXPECT_EQ(answers, std::vector<AssetPresence>{c.expected});
  }
}

TEST(LocalContentSource, UploadsFail) {
  Device d;
  auto out = std::make_shared<Outcomes>();
  bool completed = false;
  // The failure arrives during the call: the checks below run without a frame being pumped. The
  // completion callback must stay untouched.
  d.source->UploadAsset("/tmp/x.png", std::nullopt, [&] { completed = true; }, d.Failed(out), {});
  EXPECT_FALSE(completed);
  ASSERT_EQ(out->failures.size(), 1u);
  EXPECT_EQ(out->failures[0],
            std::make_pair(Status::GenericError, std::string(LocalDownloadHandler::kUploadNotImplementedMessage)));
}

TEST(LocalContentSource, AGoneRequesterGetsNothing) {
  {  // The caller's owner is gone before the file is read.
    Device d;
    d.WritePng("Pictures/photo.png");
    UploadDownloadManager::AddHandler(d.source);
    // The flag, not the lifetime of the pointer, says whether the requester is still there: the
    // object itself lives to the end of this block.
    auto owner = std::make_shared<Engine::WeakFlag>();
    int answers = 0;
    UploadDownloadManager::LoadAsset<Engine::Texture2D>(
        "Pictures/photo", [&](std::shared_ptr<AssetDownloadResult>) { ++answers; },
        [&](Status, const UploadDownloadError&) { ++answers; }, {}, owner);
    // Cleared before a frame has run, so the reply finds the owner gone when its turn comes.
    // Neither the result nor an error may reach it.
    owner->alive = false;
    // A second request shows that the source still answers; the settling
    // gives the first one's reply its chance too.
    auto probe = d.Load("Pictures/photo");
    d.Settle(probe);
    EXPECT_EQ(answers, 0);
  }
  {  // The source itself is gone: its pending answers are dropped.
    Device d;
    d.WriteIndex("Pictures");
    d.WritePng("Pictures/photo.png");
    auto load = d.Load("Pictures/photo");
    auto list = d.List();
    // This Device's handler was not added to the manager, and the test gives up its own reference
    // while both requests are pending. The time run afterwards would bring out a late answer.
    d.source.reset();
    Mirvel::Testing::SettleWorkers(d.world);
    d.world.RunFor(1.0);
    EXPECT_EQ(load->Count() + list->Count(), 0u);
  }
}

}  // namespace
}  // namespace Mirvel::Data
