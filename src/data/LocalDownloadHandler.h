// LocalDownloadHandler: the built-in content source. It serves the assets
// shipped with the app in its resources folder. The text resource
// "LocalContentIndex" (LocalContentIndex.txt in that folder) names, one per
// line, the resource folders whose files form the source's list; an asset's
// address is "folder/name", the file's name without extension.
//
// Kinds: images (png, jpg, jpeg, bmp, tga, gif) decode to a texture (and a
// sprite when one is asked for); audio (mp3, wav, ogg, aif, aiff) to a
// DecodedAudioClip; videos (mp4, mov, webm, m4v) are delivered as their file
// (FileVideoClipAsset); content templates (".prefab": one of our content
// bundle documents, its first template) are built once and stay loaded
// until ReleaseUnusedTemplates finds them unused. glTF models, bundles and AAC audio are not served from here:
// loading one fails with UnsupportedFileType, and listings leave them out
// with a warning, as they do any other file.
//
// Owner: registered once with UploadDownloadManager; lives for the run.
// Guarantees: every operation answers exactly once, on the main thread; file
// reads and decoding run on the current world's worker pool. When the source
// is destroyed first, pending answers are dropped. The list is built on the
// first listing and kept until ReloadFileList. Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/IUploadDownloadHandler.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "platform/media/ContentBundle.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Data {

// The media files the built-in source could not deliver in a world: a path
// that no file answers, or a file that cannot be read or decoded. The app
// puts them into the run's transcript. Raised on the main thread.
struct UndeliveredContentFiles {
  static UndeliveredContentFiles& Of(Engine::World& world);
  // The asset path as asked for (no extension), and why, with where the
  // file was looked for.
  Engine::Event<const std::string&, const std::string&> OnUndelivered;
};

class LocalDownloadHandler : public IUploadDownloadHandler {
 public:
  static constexpr const char* kContentIndexFilePath = "LocalContentIndex.txt";
  static constexpr const char* kIndexNotFoundMessage = "Content index not found";
  static constexpr const char* kResourceNotFoundMessage = "Resource not found";
  static constexpr const char* kUploadNotImplementedMessage = "UploadAsset not implemented";
  static constexpr const char* kUnsupportedTypePrefix = "Unsupported asset type: ";

  explicit LocalDownloadHandler(std::filesystem::path resourcesDir);
  // With a tour author's content folder: an address is looked for there
  // first (inside it only, links included), then in the resources.
  LocalDownloadHandler(std::filesystem::path resourcesDir, std::filesystem::path contentDir);

  // The folders a content index text names, one per line (LF or CRLF line
  // ends, blank lines skipped); a line that is no safe relative path is left
  // out with a warning. Any thread.
  static std::vector<std::string> ContentIndexFolders(std::string_view text, std::vector<std::string>& warnings);
  ~LocalDownloadHandler() override;

  // Starts building the list (ReloadFileList without a completion).
  void InitHandler();

  const std::filesystem::path& ResourcesDir() const { return resourcesDir_; }

  SupportedFeatures GetSupportedFeatures() const override;
  // `path` may carry an extension; it is dropped. NotFound when no resource
  // has that path; UnsupportedFileType for kinds that cannot be decoded;
  // DataProcessingError for an image, audio file or template that does not decode.
  void DownloadAsset(AssetKind kind, const std::string& path, OnAssetCompleted onCompleted, OnHandlerFailed onFailed,
                     OnHandlerProgress onProgress) override;
  // Always GenericError.
  void UploadAsset(const std::string& pathOnDisk, const std::optional<std::string>& toSubDirectory,
                   OnHandlerDone onCompleted, OnHandlerFailed onFailed, OnHandlerProgress onProgress) override;
  // The kept list (the same object on every call), else a new build. Without
  // the index the build fails with NotFound and the list stays empty (later
  // calls deliver it). onProgress is never called.
  void ListAllAssets(OnAssetListCompleted onCompleted, OnHandlerFailed onFailed, OnHandlerProgress onProgress) override;
  // Drops the kept list and builds it again; onCompleted also when that fails
  // (a warning names the failure).
  void ReloadFileList(OnHandlerDone onCompleted) override;
  // OnDevice when the address (extension dropped) is in the list, else NotHeld.
  void IsAssetOnDevice(const std::string& path, std::function<void(AssetPresence)> onAnswer) override;
  using IUploadDownloadHandler::DownloadAsset;

  // The address a path loads: the path without its file extension.
  static std::string AddressOf(const std::string& path);
  // The file a download of `path` would read: the content folder's (inside
  // it only) before the resources'; none when neither has one. The same
  // lookup DownloadAsset makes, for checks before a run. Any thread.
  static std::optional<std::filesystem::path> FindAssetFile(const std::filesystem::path& resourcesDir,
                                                            const std::filesystem::path& contentDir,
                                                            const std::string& path);

  // What the source keeps between requests: the built-in templates it has
  // built and the textures decoded for them.
  struct HeldTemplates {
    std::size_t templates = 0;  // addresses with a kept template
    std::size_t textures = 0;
    std::size_t textureBytes = 0;  // pixel memory, 4 bytes a pixel
  };
  HeldTemplates HeldTemplateMemory() const;
  // Unloads every kept template that nothing uses any more (see
  // LoadedContentBundle::IsInUse: a template taken into a scene, or one whose
  // texture is held elsewhere, is kept; instances made from a template keep
  // nothing of it). Unloaded templates are destroyed at the end of the frame;
  // the next request for one builds it anew. Returns how many it unloaded.
  std::size_t ReleaseUnusedTemplates();

 private:
  struct ListBuild {
    std::shared_ptr<AssetListDownloadResult> list;
    bool done = false;
    struct Waiter {
      OnAssetListCompleted onCompleted;
      OnHandlerFailed onFailed;
    };
    std::vector<Waiter> waiters;
  };

  void StartBuild(const std::shared_ptr<ListBuild>& build);
  Engine::WeakPtr<Engine::Node> TemplateFor(const std::string& address, Platform::Media::ContentBundleDocument document);

  std::filesystem::path resourcesDir_;
  std::filesystem::path contentDir_;
  std::shared_ptr<ListBuild> build_;  // none until the first listing
  std::map<std::string, std::shared_ptr<Platform::Media::LoadedContentBundle>> templates_;  // by address
  Engine::WeakAnchor anchor_;         // pending worker replies die with the source
};

}  // namespace Mirvel::Data
