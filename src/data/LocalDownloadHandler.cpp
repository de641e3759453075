/*
 * Serves assets from files on disk: the built-in resources folder and, if one is set, the author's
 * content folder. A request posts a job that finds, reads and decodes the file into a plain
 * outcome; a second callback turns that outcome into an asset or an error and calls the requester.
 * Files are looked up by address, a relative path without extension. The listing is built once
 * from the index file, shared by all who ask, and replaced by ReloadFileList. Jobs work on copies
 * of the folders and carry the flag of anchor_, which the destructor invalidates.
 */
#include "data/LocalDownloadHandler.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

#include "data/DecodedAudioClip.h"
#include "data/FileVideoClipAsset.h"
#include "engine/Log.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "frame/Logger.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/ImageDecoder.h"
#include "platform/storage/FileNames.h"

namespace Mirvel::Data {

namespace fs = std::filesystem;
using Status = UploadDownloadHandlerStatus;

namespace {

enum class FileKind { Image, AudioClip, VideoClip, SceneObject, GltfModel, Bundle, Text, Unknown };

// A null listExtension has two effects: BuildList leaves the file out with a warning, and
// LoadResource refuses it as unsupported. Otherwise it is the extension a listing shows for the
// whole kind, so a .png is listed as "jpg".
struct KindInfo {
  FileKind kind;
  const char* typeName;
  const char* listExtension;  // nullptr: not listed (cannot be delivered)
};

// The unsigned char parameter matters: tolower is undefined for the negative values that bytes
// above 0x7F can have as plain char.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Goes by the extension alone, in any letter case (".PNG" matches ".png"); the content is not
// looked at.
KindInfo KindOfFile(const fs::path& file) {
  struct Row {
    const char* ext;
    KindInfo info;
  };
  static const Row rows[] = {
      {".png", {FileKind::Image, "texture", "jpg"}},      {".jpg", {FileKind::Image, "texture", "jpg"}},
      {".jpeg", {FileKind::Image, "texture", "jpg"}},     {".bmp", {FileKind::Image, "texture", "jpg"}},
      {".tga", {FileKind::Image, "texture", "jpg"}},      {".gif", {FileKind::Image, "texture", "jpg"}},
      {".mp3", {FileKind::AudioClip, "audio clip", "mp3"}},    {".wav", {FileKind::AudioClip, "audio clip", "mp3"}},
      {".ogg", {FileKind::AudioClip, "audio clip", "mp3"}},    {".aif", {FileKind::AudioClip, "audio clip", "mp3"}},
      {".aiff", {FileKind::AudioClip, "audio clip", "mp3"}},   {".m4a", {FileKind::AudioClip, "audio clip (AAC)", nullptr}},
      {".mp4", {FileKind::VideoClip, "video clip", "mp4"}},    {".mov", {FileKind::VideoClip, "video clip", "mp4"}},
      {".webm", {FileKind::VideoClip, "video clip", "mp4"}},   {".m4v", {FileKind::VideoClip, "video clip", "mp4"}},
      {".prefab", {FileKind::SceneObject, "scene object", "prefab"}},
      {".gltf", {FileKind::GltfModel, "glTF model", nullptr}}, {".glb", {FileKind::GltfModel, "glTF model", nullptr}},
      {".bundle", {FileKind::Bundle, "content bundle", nullptr}},
      {".txt", {FileKind::Text, "text", nullptr}},        {".json", {FileKind::Text, "text", nullptr}},
      {".csv", {FileKind::Text, "text", nullptr}},
  };
  const std::string ext = Lower(file.extension().string());
  for (const Row& row : rows)
    if (ext == row.ext) return row.info;
  return {FileKind::Unknown, "unknown", nullptr};
}

// Files directly inside `folder`, by name; hidden files are skipped.
std::vector<fs::path> FilesIn(const fs::path& folder) {
  // Errors go to error codes, not exceptions: a missing folder gives an empty list, and a failure
  // midway ends the walk with what was found so far.
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate code, so an entry whose type cannot be read is skipped without ending the loop
    // through ec.
    std::error_code typeEc;
    if (!it->is_regular_file(typeEc)) continue;
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    files.push_back(it->path());
  }
  // Directory order is unspecified. Sorting gives listings a fixed order and makes the first match
  // in FindResource predictable.
  std::sort(files.begin(), files.end());
  return files;
}

// An empty file counts as read; false means it could not be opened or the stream failed while
// reading.
bool ReadBytes(const fs::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// A relative path without "." or ".." parts, so it stays inside the folder.
bool IsSafeRelative(const std::string& address) { return Platform::Storage::IsSafeRelativePath(address); }

// The file of the resource at `address` ("folder/name"), or none.
std::optional<fs::path> FindResource(const fs::path& root, const std::string& address) {
  // Compares names without extension, so "Images/cat" finds cat.png. If cat.jpg and cat.png both
  // exist, the sorted order makes cat.jpg win. Subfolders are not searched.
  if (!IsSafeRelative(address)) return std::nullopt;
  const fs::path p(address);
  const std::string stem = p.filename().string();
  for (const fs::path& file : FilesIn(root / p.parent_path()))
    if (file.stem().string() == stem) return file;
  return std::nullopt;
}

// A file of the author's content folder, only when it lies inside that
// folder once links are followed.
std::optional<fs::path> FindContentFile(const fs::path& root, const std::string& address) {
  // Both paths are resolved before they are compared, because a link inside the folder may lead
  // elsewhere.
  const auto file = FindResource(root, address);
  if (!file) return std::nullopt;
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(root, ec);
  if (ec) return std::nullopt;
  const fs::path real = fs::weakly_canonical(*file, ec);
  if (ec) return std::nullopt;
  // Compares whole path parts. With base /c/mine, /c/mine/a.png uses up every part of base and is
  // accepted, while /c/mine2/a.png stops at "mine" and is refused, which a plain text prefix would
  // have let through.
  const auto [rootEnd, fileAt] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
  if (rootEnd != base.end()) return std::nullopt;
  return file;
}

// What a worker hands back for one download.
struct LoadOutcome {
  // On failure status and message count. On success kind tells which one of texture, audio, file
  // and templateDocument is filled.
  Status status = Status::Success;
  std::string message;
  FileKind kind = FileKind::Unknown;
  std::shared_ptr<Engine::Texture2D> texture;
  std::shared_ptr<DecodedAudioClip> audio;
  fs::path file;                                         // videos: the file to open
  std::optional<Platform::Media::ContentBundleDocument> templateDocument;  // content templates
};

// Asked for kinds without a listExtension. The audio case therefore means .m4a, and the default
// covers text and unknown files.
const char* UnsupportedMessage(FileKind kind) {
  switch (kind) {
    case FileKind::AudioClip: return "AAC audio cannot be decoded on this platform";
    case FileKind::GltfModel: return "glTF models are not served from the built-in resources";
    case FileKind::Bundle: return "content bundles are not served from the built-in resources";
    default: return "this kind of file is not an asset";
  }
}

// Falls back to MPEG, which covers .mp3; .m4a does not get this far because LoadResource refuses
// it first.
Platform::Media::AudioFileFormat AudioFormatOf(const fs::path& file) {
  const std::string ext = Lower(file.extension().string());
  if (ext == ".wav") return Platform::Media::AudioFileFormat::Wav;
  if (ext == ".ogg") return Platform::Media::AudioFileFormat::OggVorbis;
  if (ext == ".aif" || ext == ".aiff") return Platform::Media::AudioFileFormat::Aiff;
  return Platform::Media::AudioFileFormat::Mpeg;
}

LoadOutcome Fail(Status status, std::string message) {
  LoadOutcome out;
  out.status = status;
  out.message = std::move(message);
  return out;
}

// Does the slow part of a download and touches no handler state, so it can run as a posted job.
// Each way to fail returns its own status, which the delivery callback uses to decide what to log
// and announce.
LoadOutcome LoadResource(const fs::path& root, const std::string& address) {
  const auto file = FindResource(root, address);
  // DownloadAsset compares the message with this exact constant to recognise a missing file, so
  // nothing may be added to it here.
  if (!file) return Fail(Status::NotFound, LocalDownloadHandler::kResourceNotFoundMessage);
  const KindInfo info = KindOfFile(*file);
  if (!info.listExtension)
    return Fail(Status::UnsupportedFileType, std::string(LocalDownloadHandler::kUnsupportedTypePrefix) +
                                                 info.typeName + " (" + file->filename().string() +
                                                 "): " + UnsupportedMessage(info.kind));
  LoadOutcome out;
  out.kind = info.kind;
  switch (info.kind) {
    case FileKind::Image: {
      Platform::Media::DecodedImage image = Platform::Media::DecodeImageFile(*file);
      // Another source may still have it; the message says it is there but unreadable.
      if (image.status == Platform::Media::ImageDecodeStatus::ReadFailed)
        return Fail(Status::NotFound, "File cannot be read: " + address);
      if (image.status != Platform::Media::ImageDecodeStatus::Ok)
        return Fail(Status::DataProcessingError, "Image could not be decoded: " + address);
      out.texture = std::move(image.texture);
      // Named after the address, so the file's extension does not show in the asset's name.
      out.texture->name = fs::path(address).filename().string();
      return out;
    }
    case FileKind::AudioClip: {
      Platform::Media::AudioDecodeResult decoded = Platform::Media::DecodeAudioFile(*file, AudioFormatOf(*file));
      if (decoded.status != Platform::Media::AudioDecodeStatus::Ok || !decoded.audio)
        return Fail(Status::DataProcessingError, "Audio could not be decoded: " + address + ": " + decoded.error);
      auto clip = std::make_shared<DecodedAudioClip>();
      clip->name = fs::path(address).filename().string();
      clip->channels = decoded.audio->channels;
      clip->frequency = decoded.audio->frequency;
      clip->samples = decoded.audio->samples;
      // 88200 samples at 44100 per second give 2.0 seconds. An unknown frequency gives a length of
      // 0 instead of a division by zero.
      clip->lengthSeconds =
          clip->frequency > 0 ? static_cast<double>(clip->samples) / static_cast<double>(clip->frequency) : 0.0;
      clip->data = std::move(decoded.audio->interleaved);
      out.audio = std::move(clip);
      return out;
    }
    case FileKind::VideoClip: {
      std::error_code ec;
      // A video is not read here; its path is passed on for later opening. It is made absolute so
      // that a change of working directory does not matter, with the path as found as the
      // fallback.
      out.file = fs::absolute(*file, ec);
      if (ec) out.file = *file;
      return out;
    }
    case FileKind::SceneObject: {
      std::string bytes;
      if (!ReadBytes(*file, bytes)) return Fail(Status::NotFound, "File cannot be read: " + address);
      std::string error;
      out.templateDocument = Platform::Media::ContentBundleDocument::Parse(
          std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), &error);
      // Covers both a document that failed to parse and one that parsed but has no templates; the
      // second leaves error empty and gets its own wording.
      if (!out.templateDocument || out.templateDocument->templates.empty())
        return Fail(Status::DataProcessingError, "Content template could not be read: " + address +
                                                     (error.empty() ? std::string(": it holds no template") : ": " + error));
      return out;
    }
    // Kinds without a listExtension were turned away above, so this is reached when a kind gets
    // one in the table but has no case here.
    default:
      return Fail(Status::UnsupportedFileType, std::string(LocalDownloadHandler::kUnsupportedTypePrefix) +
                                                   info.typeName);
  }
}

// What a worker hands back for one listing.
struct ListOutcome {
  // Tells a missing index apart from one that yields no rows; the first is reported as an error,
  // the second as an empty list.
  bool indexFound = false;
  std::vector<AssetListEntry> rows;
  std::vector<std::string> warnings;
};

// Tries the second name when the first is absent or unreadable. An empty index file still counts
// as found.
std::optional<std::string> ReadIndex(const fs::path& root) {
  std::string text;
  for (const fs::path& candidate : {root / LocalDownloadHandler::kContentIndexFilePath, root / "LocalContentIndex"}) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec) && ReadBytes(candidate, text)) return text;
  }
  return std::nullopt;
}

// Lists the files directly inside each folder the index names; a subfolder needs a line of its
// own, and a folder that does not exist adds nothing. Warnings are collected for the delivery
// callback to log.
ListOutcome BuildList(const fs::path& root) {
  ListOutcome out;
  const auto index = ReadIndex(root);
  if (!index) return out;
  out.indexFound = true;
  for (const std::string& folder : LocalDownloadHandler::ContentIndexFolders(*index, out.warnings)) {
    for (const fs::path& file : FilesIn(root / folder)) {
      const KindInfo info = KindOfFile(file);
      if (!info.listExtension) {
        out.warnings.push_back(std::string(LocalDownloadHandler::kUnsupportedTypePrefix) + info.typeName + " (" +
                               folder + "/" + file.filename().string() + ")");
        continue;
      }
      AssetListEntry row;
      row.name = file.stem().string();
      // Built in the form AddressOf produces, so the two can be compared. "rain.ogg" in "Audio"
      // gives the name "rain", the address "Audio/rain" and the extension "mp3". Files that differ
      // only in extension give rows with the same address.
      row.address = folder + "/" + row.name;
      row.extension = info.listExtension;
      row.path = row.address;
      out.rows.push_back(std::move(row));
    }
  }
  return out;
}

}  // namespace

// Reads one folder per line, skipping blank lines: "Images\r\n\r\nAudio" gives "Images" and
// "Audio". Names that are not plain relative paths are left out with a warning, so BuildList joins
// just the accepted ones to the root.
std::vector<std::string> LocalDownloadHandler::ContentIndexFolders(std::string_view text,
                                                                   std::vector<std::string>& warnings) {
  std::vector<std::string> folders;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view folder = text.substr(start, end - start);
    // Without a final line end this lands one past the text, which ends the loop.
    start = end + 1;
    if (!folder.empty() && folder.back() == '\r') folder.remove_suffix(1);  // a CRLF line end is no part of the name
    if (folder.empty()) continue;
    if (!IsSafeRelative(std::string(folder))) {
      // The name is shown without its control characters.
      std::string shown;
      // The cast keeps bytes of UTF-8 letters, negative as signed char, from being taken for
      // control characters.
      for (const char c : folder) shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
      warnings.push_back("Content index names a folder outside the resources: " + shown);
      continue;
    }
    folders.emplace_back(folder);
  }
  return folders;
}

// Leaves contentDir_ empty, which turns off each lookup in the author's folder.
LocalDownloadHandler::LocalDownloadHandler(fs::path resourcesDir) : resourcesDir_(std::move(resourcesDir)) {}

LocalDownloadHandler::LocalDownloadHandler(fs::path resourcesDir, fs::path contentDir)
    : resourcesDir_(std::move(resourcesDir)), contentDir_(std::move(contentDir)) {}

// The callback of a running download captures this, so its flag has to be invalidated before the
// members go.
LocalDownloadHandler::~LocalDownloadHandler() { anchor_.Invalidate(); }

// Starts the listing early, so later calls to ListAllAssets can often be answered at once.
void LocalDownloadHandler::InitHandler() { ReloadFileList({}); }

IUploadDownloadHandler::SupportedFeatures LocalDownloadHandler::GetSupportedFeatures() const {
  SupportedFeatures features;
  features.supportsDownload = true;
  features.supportsThumbnails = true;
  return features;
}

// Reached through the world, not through a handler, so listeners need not know which handler
// failed to deliver.
UndeliveredContentFiles& UndeliveredContentFiles::Of(Engine::World& world) {
  return world.Service<UndeliveredContentFiles>();
}

// Finds the file without loading it, in the order DownloadAsset uses: the author's folder first,
// then the built-in one.
std::optional<fs::path> LocalDownloadHandler::FindAssetFile(const fs::path& resourcesDir, const fs::path& contentDir,
                                                            const std::string& path) {
  const std::string address = AddressOf(path);
  if (!contentDir.empty())
    if (auto file = FindContentFile(contentDir, address)) return file;
  return FindResource(resourcesDir, address);
}

// "Images/cat.jpg" has its slash at 6 and its dot at 10 and gives "Images/cat". In "a.b/cat" the
// dot at 1 lies before the name, which starts at 4, so the path stays whole. Dropping the
// extension is what lets a listed "cat.jpg" find cat.png on disk.
std::string LocalDownloadHandler::AddressOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (dot == std::string::npos || dot <= nameStart) return path;  // no extension (or a hidden-file name)
  return path.substr(0, dot);
}

// Answers through one of the two callbacks, either of which may be empty. Without a world onFailed
// runs before this returns; otherwise the answer comes when the posted job is delivered. The
// requested kind matters for sprites alone: what fills the result follows the kind of file found.
void LocalDownloadHandler::DownloadAsset(AssetKind kind, const std::string& path, OnAssetCompleted onCompleted,
                                         OnHandlerFailed onFailed, OnHandlerProgress) {
  Engine::World* world = Engine::World::Current();
  if (!world) {
    if (onFailed) onFailed(Status::GenericError, UploadDownloadError{"No world is running"});
    return;
  }
  const std::string address = AddressOf(path);
  // Folders and address are captured by value, so the job does not read the handler's members.
  world->PostWork([root = resourcesDir_, content = contentDir_, address] {
                    // The author's own file wins over a built-in one of the same address.
                    if (!content.empty() && FindContentFile(content, address)) return LoadResource(content, address);
                    LoadOutcome outcome = LoadResource(root, address);
                    // Extends the message for a file found in neither folder; read and decoding
                    // errors keep their own text.
                    if (outcome.message == LocalDownloadHandler::kResourceNotFoundMessage && !content.empty())
                      outcome.message += ": " + address + " (in the content folder " + content.string() +
                                         " or the built-in resources)";
                    return outcome;
                  },
                  [this, kind, address, onCompleted = std::move(onCompleted),
                   onFailed = std::move(onFailed)](LoadOutcome outcome) {
                    if (outcome.status != Status::Success) {
                      if (outcome.status == Status::UnsupportedFileType) Engine::Log::Warning(outcome.message);
                      // An author's missing file is named with where it was looked for.
                      if (outcome.status == Status::NotFound && !contentDir_.empty())
                        Engine::Log::Warning(outcome.message);
                      // The world is looked up again because this runs later than the request.
                      // Listeners hear of missing and undecodable files, not of unsupported types,
                      // and before the requester's own onFailed runs.
                      if (Engine::World* here = Engine::World::Current();
                          here && (outcome.status == Status::NotFound || outcome.status == Status::DataProcessingError))
                        UndeliveredContentFiles::Of(*here).OnUndelivered.Raise(address, outcome.message);
                      if (onFailed) onFailed(outcome.status, UploadDownloadError{outcome.message});
                      return;
                    }
                    auto result = std::make_shared<AssetDownloadResult>();
                    result->address = address;
                    switch (outcome.kind) {
                      case FileKind::Image:
                        result->texture = outcome.texture;
                        // A sprite request gets both the bare texture and a sprite that shares it.
                        if (kind == AssetKind::Sprite) {
                          result->sprite = std::make_shared<SpriteAsset>();
                          result->sprite->texture = outcome.texture;
                        }
                        break;
                      case FileKind::AudioClip:
                        result->audioClip = outcome.audio;
                        break;
                      case FileKind::VideoClip: {
                        auto clip = std::make_shared<FileVideoClipAsset>();
                        clip->name = fs::path(address).filename().string();
                        clip->file = outcome.file;
                        result->videoClip = std::move(clip);
                        break;
                      }
                      case FileKind::SceneObject:
                        // The optional can be opened unchecked: LoadResource reports success for
                        // this kind only with a parsed document.
                        result->loadedObject = TemplateFor(address, std::move(*outcome.templateDocument));
                        break;
                      default:
                        break;
                    }
                    if (onCompleted) onCompleted(std::move(result));
                  },
                  anchor_.Flag());
}

Engine::WeakPtr<Engine::Node> LocalDownloadHandler::TemplateFor(const std::string& address,
                                                                Platform::Media::ContentBundleDocument document) {
  // Built-in templates stay loaded between requests: one per address, so
  // every request gets the same template, as a loaded resource would be.
  auto& bundle = templates_[address];
  // Builds a bundle when there is none yet, when it holds no templates, or when its first
  // template's node is gone. Otherwise the held one is used and the freshly parsed document is
  // dropped. Because bundle refers to the map's slot, assigning to it stores the new one.
  if (!bundle || bundle->LoadAllTemplates().empty() || !bundle->LoadAllTemplates().front().Get()) {
    Engine::World* world = Engine::World::Current();
    // A new slot stays in the map as null here, which is why the methods that walk templates_
    // check for null.
    if (!world) return {};
    bundle = std::make_shared<Platform::Media::LoadedContentBundle>(std::move(document), *world);
    bundle->name = address;
  }
  const auto templates = bundle->LoadAllTemplates();
  return templates.empty() ? Engine::WeakPtr<Engine::Node>{} : templates.front();
}

// Counts one per held bundle, that is per address, however many templates the bundle contains.
LocalDownloadHandler::HeldTemplates LocalDownloadHandler::HeldTemplateMemory() const {
  HeldTemplates held;
  for (const auto& [address, bundle] : templates_) {
    if (!bundle) continue;
    ++held.templates;
    held.textures += bundle->TextureCount();
    held.textureBytes += bundle->TextureBytes();
  }
  return held;
}

// Drops the bundles that report no use and returns how many. Null slots are erased too but not
// counted. A later request for a dropped address builds its bundle anew.
std::size_t LocalDownloadHandler::ReleaseUnusedTemplates() {
  std::size_t released = 0;
  for (auto it = templates_.begin(); it != templates_.end();) {
    if (it->second && it->second->IsInUse()) {
      ++it;
      continue;
    }
    if (it->second) ++released;
    it = templates_.erase(it);  // the bundle unloads as it goes
  }
  return released;
}

// Uploading ends in an error; the completion callback is left unnamed because it is not called.
void LocalDownloadHandler::UploadAsset(const std::string&, const std::optional<std::string>&, OnHandlerDone,
                                       OnHandlerFailed onFailed, OnHandlerProgress) {
  Engine::Log::Warning(kUploadNotImplementedMessage);
  if (onFailed) onFailed(Status::GenericError, UploadDownloadError{kUploadNotImplementedMessage});
}

// A finished build answers at once, a running one adds the caller to its waiters, and with none a
// new one starts. Callers that arrive together thus share one disk scan and one list object.
void LocalDownloadHandler::ListAllAssets(OnAssetListCompleted onCompleted, OnHandlerFailed onFailed,
                                         OnHandlerProgress) {
  if (build_ && build_->done) {
    if (onCompleted) onCompleted(build_->list);
    return;
  }
  const bool start = !build_;
  if (start) {
    build_ = std::make_shared<ListBuild>();
    build_->list = std::make_shared<AssetListDownloadResult>();
    // Makes the list present but empty, so whoever receives it before or without rows does not
    // find it missing.
    build_->list->assets.emplace();
  }
  build_->waiters.push_back({std::move(onCompleted), std::move(onFailed)});
  // Comes after the caller joined the waiters, because StartBuild may answer them immediately when
  // no world is running.
  if (start) StartBuild(build_);
}

void LocalDownloadHandler::StartBuild(const std::shared_ptr<ListBuild>& build) {
  Engine::World* world = Engine::World::Current();
  if (!world) {
    build->done = true;
    // Marked done and emptied before the calls: a callback that asks for the list again is
    // answered directly and does not grow the vector being walked.
    auto waiters = std::move(build->waiters);
    for (auto& w : waiters)
      if (w.onFailed) w.onFailed(Status::GenericError, UploadDownloadError{"No world is running"});
    return;
  }
  // The callback holds the build itself, not build_. If ReloadFileList replaces build_ meanwhile,
  // this build still lives to answer its own waiters.
  world->PostWork([root = resourcesDir_] { return BuildList(root); },
                  [build](ListOutcome outcome) {
                    for (const std::string& warning : outcome.warnings) Engine::Log::Warning(warning);
                    if (outcome.indexFound) build->list->assets = std::move(outcome.rows);
                    build->done = true;
                    auto waiters = std::move(build->waiters);
                    for (auto& w : waiters) {
                      if (outcome.indexFound) {
                        if (w.onCompleted) w.onCompleted(build->list);
                      } else if (w.onFailed) {
                        w.onFailed(Status::NotFound, UploadDownloadError{kIndexNotFoundMessage});
                      }
                    }
                  },
                  anchor_.Flag());
}

// Discards the current listing and builds another. The callback means the attempt is over, not
// that it worked: a failure is logged and then reported the same way.
void LocalDownloadHandler::ReloadFileList(OnHandlerDone onCompleted) {
  General::Logger::LogToConsole("Updating resources file list ...");
  build_.reset();
  // Both lambdas need the one callback, so it is moved into shared ownership.
  auto done = std::make_shared<OnHandlerDone>(std::move(onCompleted));
  ListAllAssets(
      [done](std::shared_ptr<AssetListDownloadResult>) {
        General::Logger::LogToConsole("Resources file list updated");
        if (*done) (*done)();
      },
      [done](Status status, const UploadDownloadError& error) {
        Engine::Log::Warning("Resources file list could not be updated (" + UploadDownloadHandlerStatusName(status) +
                             "): " + error.message);
        if (*done) (*done)();
      },
      {});
}

// Answers from the listing, not from the disk, so files added since the last build count as not
// held until ReloadFileList runs. The extension in path is ignored, and a listing that fails means
// NotHeld.
void LocalDownloadHandler::IsAssetOnDevice(const std::string& path, std::function<void(AssetPresence)> onAnswer) {
  auto answer = std::make_shared<std::function<void(AssetPresence)>>(std::move(onAnswer));
  const std::string address = AddressOf(path);
  ListAllAssets(
      [answer, address](std::shared_ptr<AssetListDownloadResult> list) {
        bool listed = false;
        if (list && list->assets)
          for (const AssetListEntry& row : *list->assets)
            if (row.address == address) listed = true;
        if (*answer) (*answer)(listed ? AssetPresence::OnDevice : AssetPresence::NotHeld);
      },
      [answer](Status, const UploadDownloadError&) {
        if (*answer) (*answer)(AssetPresence::NotHeld);
      },
      {});
}

}  // namespace Mirvel::Data
