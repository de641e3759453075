#include "data/LocalDownloadHandler.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

#include "engine/Log.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "frame/Logger.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace Mirvel::Data {

namespace fs = std::filesystem;
using Status = UploadDownloadHandlerStatus;

namespace {

enum class FileKind { Image, AudioClip, VideoClip, SceneObject, GltfModel, Bundle, Text, Unknown };

struct KindInfo {
  FileKind kind;
  const char* typeName;
  const char* listExtension;  // nullptr: not listed (cannot be delivered)
};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

KindInfo KindOfFile(const fs::path& file) {
  struct Row {
    const char* ext;
    KindInfo info;
  };
  static const Row rows[] = {
      {".png", {FileKind::Image, "texture", "jpg"}},      {".jpg", {FileKind::Image, "texture", "jpg"}},
      {".jpeg", {FileKind::Image, "texture", "jpg"}},     {".bmp", {FileKind::Image, "texture", "jpg"}},
      {".tga", {FileKind::Image, "texture", "jpg"}},      {".gif", {FileKind::Image, "texture", "jpg"}},
      {".mp3", {FileKind::AudioClip, "audio clip", nullptr}}, {".wav", {FileKind::AudioClip, "audio clip", nullptr}},
      {".ogg", {FileKind::AudioClip, "audio clip", nullptr}}, {".m4a", {FileKind::AudioClip, "audio clip", nullptr}},
      {".mp4", {FileKind::VideoClip, "video clip", nullptr}}, {".mov", {FileKind::VideoClip, "video clip", nullptr}},
      {".webm", {FileKind::VideoClip, "video clip", nullptr}}, {".m4v", {FileKind::VideoClip, "video clip", nullptr}},
      {".prefab", {FileKind::SceneObject, "scene object", nullptr}},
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
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (!it->is_regular_file(typeEc)) continue;
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool ReadBytes(const fs::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// A relative path without "." or ".." parts, so it stays inside the folder.
bool IsSafeRelative(const std::string& address) {
  if (address.empty()) return false;
  const fs::path p(address);
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
  for (const auto& part : p)
    if (part == ".." || part == ".") return false;
  return true;
}

// The file of the resource at `address` ("folder/name"), or none.
std::optional<fs::path> FindResource(const fs::path& root, const std::string& address) {
  if (!IsSafeRelative(address)) return std::nullopt;
  const fs::path p(address);
  const std::string stem = p.filename().string();
  for (const fs::path& file : FilesIn(root / p.parent_path()))
    if (file.stem().string() == stem) return file;
  return std::nullopt;
}

// What a worker hands back for one download.
struct LoadOutcome {
  Status status = Status::Success;
  std::string message;
  int width = 0;
  int height = 0;
  std::vector<Engine::Color32> pixels;  // bottom row first
};

const char* UnsupportedMessage(FileKind kind) {
  switch (kind) {
    case FileKind::AudioClip: return "audio clips cannot be loaded from the built-in resources yet";
    case FileKind::VideoClip: return "video clips cannot be loaded from the built-in resources yet";
    case FileKind::SceneObject: return "content templates cannot be loaded from the built-in resources yet";
    case FileKind::GltfModel: return "glTF models cannot be loaded from the built-in resources yet";
    case FileKind::Bundle: return "content bundles cannot be loaded from the built-in resources yet";
    default: return "this kind of file is not an asset";
  }
}

LoadOutcome LoadResource(const fs::path& root, const std::string& address) {
  LoadOutcome out;
  const auto file = FindResource(root, address);
  if (!file) {
    out.status = Status::NotFound;
    out.message = LocalDownloadHandler::kResourceNotFoundMessage;
    return out;
  }
  const KindInfo info = KindOfFile(*file);
  if (info.kind != FileKind::Image) {
    out.status = Status::UnsupportedFileType;
    out.message = std::string(LocalDownloadHandler::kUnsupportedTypePrefix) + info.typeName + " (" +
                  file->filename().string() + "): " + UnsupportedMessage(info.kind);
    return out;
  }
  std::string bytes;
  if (!ReadBytes(*file, bytes)) {
    out.status = Status::NotFound;
    out.message = LocalDownloadHandler::kResourceNotFoundMessage;
    return out;
  }
  int w = 0, h = 0, channels = 0;
  stbi_uc* data = bytes.size() > static_cast<std::size_t>(INT32_MAX)
                      ? nullptr
                      : stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                              static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  if (!data || !Engine::Texture2D::IsValidSize(w, h)) {
    if (data) stbi_image_free(data);
    out.status = Status::DataProcessingError;
    out.message = "Image could not be decoded: " + address;
    return out;
  }
  out.width = w;
  out.height = h;
  out.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    const stbi_uc* row = data + static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w) * 4;
    for (int x = 0; x < w; ++x) {
      const stbi_uc* px = row + static_cast<std::size_t>(x) * 4;
      out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
          Engine::Color32{px[0], px[1], px[2], px[3]};
    }
  }
  stbi_image_free(data);
  return out;
}

// What a worker hands back for one listing.
struct ListOutcome {
  bool indexFound = false;
  std::vector<AssetListEntry> rows;
  std::vector<std::string> warnings;
};

std::optional<std::string> ReadIndex(const fs::path& root) {
  std::string text;
  for (const fs::path& candidate : {root / LocalDownloadHandler::kContentIndexFilePath, root / "LocalContentIndex"}) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec) && ReadBytes(candidate, text)) return text;
  }
  return std::nullopt;
}

ListOutcome BuildList(const fs::path& root) {
  ListOutcome out;
  const auto index = ReadIndex(root);
  if (!index) return out;
  out.indexFound = true;
  std::istringstream lines(*index);
  std::string folder;
  while (std::getline(lines, folder, '\n')) {
    if (!folder.empty() && folder.back() == '\r') folder.pop_back();  // a CRLF line end is no part of the name
    if (folder.empty()) continue;
    if (!IsSafeRelative(folder)) {
      out.warnings.push_back("Content index names a folder outside the resources: " + folder);
      continue;
    }
    for (const fs::path& file : FilesIn(root / folder)) {
      const KindInfo info = KindOfFile(file);
      if (!info.listExtension) {
        out.warnings.push_back(std::string(LocalDownloadHandler::kUnsupportedTypePrefix) + info.typeName + " (" +
                               folder + "/" + file.filename().string() + ")");
        continue;
      }
      AssetListEntry row;
      row.name = file.stem().string();
      row.address = folder + "/" + row.name;
      row.extension = info.listExtension;
      row.path = row.address;
      out.rows.push_back(std::move(row));
    }
  }
  return out;
}

}  // namespace

LocalDownloadHandler::LocalDownloadHandler(fs::path resourcesDir) : resourcesDir_(std::move(resourcesDir)) {}

LocalDownloadHandler::~LocalDownloadHandler() { anchor_.Invalidate(); }

void LocalDownloadHandler::InitHandler() { ReloadFileList({}); }

IUploadDownloadHandler::SupportedFeatures LocalDownloadHandler::GetSupportedFeatures() const {
  SupportedFeatures features;
  features.supportsDownload = true;
  features.supportsThumbnails = true;
  return features;
}

std::string LocalDownloadHandler::AddressOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (dot == std::string::npos || dot <= nameStart) return path;  // no extension (or a hidden-file name)
  return path.substr(0, dot);
}

void LocalDownloadHandler::DownloadAsset(AssetKind kind, const std::string& path, OnAssetCompleted onCompleted,
                                         OnHandlerFailed onFailed, OnHandlerProgress) {
  Engine::World* world = Engine::World::Current();
  if (!world) {
    if (onFailed) onFailed(Status::GenericError, UploadDownloadError{"No world is running"});
    return;
  }
  const std::string address = AddressOf(path);
  world->PostWork([root = resourcesDir_, address] { return LoadResource(root, address); },
                  [kind, address, onCompleted = std::move(onCompleted),
                   onFailed = std::move(onFailed)](LoadOutcome outcome) {
                    if (outcome.status != Status::Success) {
                      if (outcome.status == Status::UnsupportedFileType) Engine::Log::Warning(outcome.message);
                      if (onFailed) onFailed(outcome.status, UploadDownloadError{outcome.message});
                      return;
                    }
                    auto texture = std::make_shared<Engine::Texture2D>(outcome.width, outcome.height);
                    texture->name = fs::path(address).filename().string();
                    texture->SetPixels32(outcome.pixels);
                    texture->Apply();
                    auto result = std::make_shared<AssetDownloadResult>();
                    result->address = address;
                    result->texture = texture;
                    if (kind == AssetKind::Sprite) {
                      result->sprite = std::make_shared<SpriteAsset>();
                      result->sprite->texture = texture;
                    }
                    if (onCompleted) onCompleted(std::move(result));
                  },
                  anchor_.Flag());
}

void LocalDownloadHandler::UploadAsset(const std::string&, const std::optional<std::string>&, OnHandlerDone,
                                       OnHandlerFailed onFailed, OnHandlerProgress) {
  Engine::Log::Warning(kUploadNotImplementedMessage);
  if (onFailed) onFailed(Status::GenericError, UploadDownloadError{kUploadNotImplementedMessage});
}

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
    build_->list->assets.emplace();
  }
  build_->waiters.push_back({std::move(onCompleted), std::move(onFailed)});
  if (start) StartBuild(build_);
}

void LocalDownloadHandler::StartBuild(const std::shared_ptr<ListBuild>& build) {
  Engine::World* world = Engine::World::Current();
  if (!world) {
    build->done = true;
    auto waiters = std::move(build->waiters);
    for (auto& w : waiters)
      if (w.onFailed) w.onFailed(Status::GenericError, UploadDownloadError{"No world is running"});
    return;
  }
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

void LocalDownloadHandler::ReloadFileList(OnHandlerDone onCompleted) {
  General::Logger::LogToConsole("Updating resources file list ...");
  build_.reset();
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
