/*
 * Fetches the CMS's folders, files and asset bundles, merges them into one asset list and answers
 * lookups and info requests from it. A reload fills the folder cache first, because the list build
 * needs it to find each file's root folder and path; the file rows and then the bundle rows
 * follow, each from its own request. Every read goes through SendReadRequest, which guards the
 * access token and ties the reply to this object's life. Info answers are also written to disk and
 * read back when a later request fails.
 */
#include "data/WebUploadDownloadHandler.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <system_error>
#include <utility>

#include <unistd.h>

#include "data/CmsListReader.h"
#include "data/CmsRequests.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "frame/Logger.h"
#include "platform/net/NetServices.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/FileNames.h"

namespace Mirvel::Data {

namespace fs = std::filesystem;
using Status = UploadDownloadHandlerStatus;
using General::Logger;
using Platform::Net::HttpErrorKind;
using Platform::Net::HttpMethod;
using Platform::Net::HttpRequest;
using Platform::Net::HttpResponse;

namespace {

constexpr const char* kFileListError = "Error: can't parse list of files from CMS";
constexpr const char* kRefusedAddress =
    "CMS request not sent: the access token goes only to https addresses or to a loopback host: ";

std::string Lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// From the last "." on, without it, in lower case; empty without one.
std::string ExtensionOf(const std::string& name) {
  // "photo.JPG" gives "jpg"; "photo." and "photo" both give the empty text.
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : Lower(name.substr(dot + 1));
}

bool IsBundleExtension(const std::string& extension) {
  static const char* const kBundleExtensions[] = {"bundle", "prefab", "ios", "android"};
  return std::any_of(std::begin(kBundleExtensions), std::end(kBundleExtensions),
                     [&](const char* e) { return extension == e; });
}

// Characters a file name may not hold here become "_", one each.
std::string FileNameSafe(std::string name) {
  // Names are appended to a folder path in BuildAssetList, where a "/" inside one would look like
  // a further folder: "a/b.png" becomes "a_b.png".
  for (char& c : name)
    if (c == '/' || c == '\0') c = '_';
  return name;
}

std::optional<std::string> NoneIfEmpty(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// The text serves twice in GetAssetInfo: as the path of the request and as the prefix of the
// in-flight key, so equal ids in different collections don't share an answer.
const char* CollectionOf(WebUploadDownloadHandler::AssetInfoType type) {
  switch (type) {
    case WebUploadDownloadHandler::AssetInfoType::Asset: return "files";
    case WebUploadDownloadHandler::AssetInfoType::Folder: return "folders";
    case WebUploadDownloadHandler::AssetInfoType::AssetBundleItem: return "items/assetbundles";
  }
  return "assets";
}

// An id as one path segment; "." and ".." would otherwise be resolved away.
std::string PathSegment(const std::string& id) {
  if (id == ".") return "%2E";
  if (id == "..") return "%2E%2E";
  return Cms::EscapeUrlComponent(id);
}

// The info file of an id, or none when the id could leave the data folder
// or name something else than one plain file in it.
std::optional<fs::path> InfoFileOf(const fs::path& dataFolder, const std::string& uuid) {
  // The id becomes part of a file name, so it must not carry path syntax. The ".." test also
  // refuses harmless ids such as "a..b"; a refused id only loses its info file, as GetAssetInfo
  // still sends the request.
  if (!Platform::Storage::IsPlainFileName(uuid) || uuid.find("..") != std::string::npos) return std::nullopt;
  return dataFolder / (uuid + ".txt");
}

// A temporary name of its own per write, so two writes of one info file at
// once cannot mix their bytes; the rename replaces the file in one step.
bool WriteFileAtomically(const fs::path& path, const std::string& bytes) {
  return Platform::Storage::WriteAtomically(path, bytes).empty();
}

// What a read of an info file found. Empty is kept apart from Missing so that the completion in
// GetAssetInfo can log the deletion; both end as NotFound.
struct CachedInfo {
  enum class State { Missing, Empty, Text } state = State::Missing;
  std::string text;
};

// Reads the info file; an empty one is deleted.
CachedInfo ReadCachedInfo(const fs::path& path) {
  CachedInfo out;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return out;
  // A file that exists but can't be read is reported as Missing and stays on disk.
  auto text = Platform::Storage::ReadWholeFile(path);
  if (!text) return out;
  if (text->empty()) {
    out.state = CachedInfo::State::Empty;
    fs::remove(path, ec);
    return out;
  }
  out.state = CachedInfo::State::Text;
  out.text = std::move(*text);
  return out;
}

// Answers requests when no world (and so no main thread) is left: nothing
// can be called back then.
class NoWorldClient : public Platform::Net::IHttpClient {
 public:
  Platform::Net::HttpRequestHandle Send(HttpRequest, Platform::Net::HttpCompletion) override { return {}; }
};

}  // namespace

WebUploadDownloadHandler::WebUploadDownloadHandler(CmsSettings settings,
                                                   std::shared_ptr<Platform::Net::IHttpClient> client)
    : settings_(std::move(settings)), client_(std::move(client)) {}

WebUploadDownloadHandler::~WebUploadDownloadHandler() {
  // Cleared before anything else, so jobs already posted by Later and a login event still on its
  // way find the flag down and don't touch this object.
  anchor_.Invalidate();
  loginToken_.Remove();
}

// May be called before or after InitHandler: SubscribeToLogins does nothing until both the login
// state and the initialized flag are there, and each of the two calls tries it.
void WebUploadDownloadHandler::SetLoginState(Engine::WeakPtr<ILoginState> loginState) {
  loginState_ = std::move(loginState);
  SubscribeToLogins();
}

bool WebUploadDownloadHandler::IsLoggedIn() const {
  ILoginState* state = loginState_.Get();
  return state && state->IsLoggedIn();
}

std::string WebUploadDownloadHandler::LoggedInEmail() const {
  ILoginState* state = loginState_.Get();
  return state && state->IsLoggedIn() ? state->LoggedInEmail() : std::string();
}

// An injected client wins over the world's services. The returned reference is meant for immediate
// use, since the world's client is looked up anew on each call.
Platform::Net::IHttpClient& WebUploadDownloadHandler::Client() const {
  if (client_) return *client_;
  if (auto* net = Platform::Net::NetServices::Current())
    if (auto http = net->Http()) return *http;  // the world's services keep it alive
  static NoWorldClient none;
  return none;
}

void WebUploadDownloadHandler::Later(std::function<void()> fn) const {
  Engine::World* world = Engine::World::Current();
  if (!world) return;
  // The flag is captured by value and shared, so it can still be tested after this object is gone.
  // Without a current world the function returned above, and fn is dropped without running.
  world->MainQueue().Post([alive = Alive(), fn = std::move(fn)] {
    if (alive->alive.load()) fn();
  });
}

void WebUploadDownloadHandler::SendReadRequest(HttpRequest request, std::function<void(HttpResponse)> done) {
  // Checked before anything is sent, because the token may be in the address itself or in a
  // header. The refusal goes through Later so that done never runs inside the caller's own call.
  if (!Cms::MayCarryToken(request.url)) {
    const std::string shown = Cms::RedactSecret(Cms::Redact(request.url), settings_.accessToken);
    Engine::Log::Error(kRefusedAddress + shown);
    Later([done = std::move(done), shown] {
      done(HttpResponse::Failure(HttpErrorKind::InvalidRequest, kRefusedAddress + shown));
    });
    return;
  }
  // Ties the reply to this object; callers may therefore capture `this` in done without testing
  // the flag themselves.
  request.owner = Alive();
  // Built before the request is moved into Send. The address is redacted in two passes, the second
  // removing the token's own text, and only this form reaches the log.
  const std::string shown = Cms::RedactSecret(Cms::Redact(request.url), settings_.accessToken);
  static_cast<void>(Client().Send(
      std::move(request), [done = std::move(done), shown, token = settings_.accessToken](HttpResponse response) {
        if (!response.Succeeded()) {
          // An error text can quote the address, and callers may log or show it, so the token is
          // taken out before done sees the response. The lambda holds its own copy of the token
          // for this.
          response.errorText = Cms::RedactSecret(std::move(response.errorText), token);
          Engine::Log::Warning("CMS request failed (" + std::string(Platform::Net::ToString(response.errorKind)) +
                               (response.GotAnswer() ? ", status " + std::to_string(response.statusCode) : "") +
                               "): " + shown);
        }
        done(std::move(response));
      }));
}

// ReadWholeList asks for the pages; this only supplies the way to send one. Follow-up pages thus
// pass the same address check and redaction as the first.
void WebUploadDownloadHandler::ReadList(HttpRequest request, std::function<void(HttpResponse)> done) {
  Cms::ReadWholeList(
      std::move(request),
      // Replies come only while the source lives (SendReadRequest drops the rest).
      [this](HttpRequest page, std::function<void(HttpResponse)> reply) {
        SendReadRequest(std::move(page), std::move(reply));
      },
      std::move(done));
}

void WebUploadDownloadHandler::SubscribeToLogins() {
  // Removing the old subscription first keeps it to one, however often this is called, and
  // detaches from a login state that was replaced.
  loginToken_.Remove();
  ILoginState* state = loginState_.Get();
  if (!initialized_ || !state) return;
  loginToken_ = state->OnUserLogin().Subscribe([this, alive = Alive()] {
    if (alive->alive.load()) ReloadFileList({});
  });
}

void WebUploadDownloadHandler::InitHandler() {
  // Must be set before SubscribeToLogins, which returns early while it is false.
  initialized_ = true;
  SubscribeToLogins();
  ReloadFileList({});
}

IUploadDownloadHandler::SupportedFeatures WebUploadDownloadHandler::GetSupportedFeatures() const {
  return SupportedFeatures{true, true, true, true};
}

bool WebUploadDownloadHandler::IsAddressValid(const std::string& address) {
  return !address.empty() && address.find('/') == std::string::npos;
}

void WebUploadDownloadHandler::ReloadFileList(OnHandlerDone onCompleted) {
  Logger::LogToConsole("Updating CMS file list ...");
  // Dropped at once, so a ListAllAssets call during the reload builds a list of its own instead of
  // getting the old one, and lookups find nothing until a new list is set.
  assetList_.reset();
  // Shared because three different callbacks may have to run it: the folder failure, the finished
  // list and the list failure. Exactly one of these paths is taken per reload.
  auto done = std::make_shared<OnHandlerDone>(std::move(onCompleted));
  GetAllFolders([this, done](bool foldersCame) {
    if (!foldersCame) {
      if (*done) (*done)();
      return;
    }
    BuildAssetList(
        [this, done](std::shared_ptr<Data::AssetListDownloadResult>) {
          // The caller's callback comes before the event, so whoever waits for this reload is told
          // before the general listeners. A failed reload runs only the callback.
          if (*done) (*done)();
          onAssetListDownloaded_.Raise();
        },
        [done](Status, const UploadDownloadError&) {
          if (*done) (*done)();
        });
  });
}

void WebUploadDownloadHandler::GetAllFolders(std::function<void(bool)> onComplete) {
  // Emptied already when the request starts: until the answer comes, and after a failed request,
  // root lookups give an empty folder and paths are empty.
  foldersCache_.clear();
  HttpRequest request;
  // The random value makes each address unique, so a reply cached under an earlier address can't
  // be taken for this one.
  request.url = Address("folders/?access_token=" + Cms::EscapeUrlComponent(settings_.accessToken) +
                        "&limit=-1&hhh=" + Cms::RandomUuid());
  ReadList(std::move(request), [this, onComplete = std::move(onComplete)](HttpResponse response) {
    if (!response.Succeeded()) {
      if (onComplete) onComplete(false);
      return;
    }
    // The answer replaces the cache, so overlapping reloads never mix two answers.
    foldersCache_.clear();
    // A body that can't be parsed leaves the cache empty, yet onComplete still gets true: the flag
    // tells that an answer came, not that it held folders.
    if (auto folders = ParseCmsFolderObjectData(response.body))
      for (CmsFolderObject& folder : *folders) foldersCache_[folder.id] = std::move(folder);
    if (onComplete) onComplete(true);
  });
}

void WebUploadDownloadHandler::GetDirectoryInfo(const std::string& directory, const std::string& filterString,
                                                std::function<void(const DirectoryRequest&)> onComplete) {
  HttpRequest request;
  request.url = Address(directory + "/?access_token=" + Cms::EscapeUrlComponent(settings_.accessToken) +
                        "&limit=-1&hhh=" + Cms::RandomUuid());
  // Appended as it is, so the caller passes ready query text such as "a=b", already escaped and
  // without a leading "&".
  if (!filterString.empty()) request.url += "&" + filterString;
  ReadList(std::move(request), [onComplete = std::move(onComplete)](HttpResponse response) {
    DirectoryRequest answer;
    // A failed request gives NotFound whatever its cause, while an answer that came but is empty
    // or can't be parsed gives DataProcessingError. BuildAssetList hands this status on to its own
    // onFailed.
    if (!response.Succeeded()) {
      answer.result = Status::NotFound;
    } else if (auto rows = response.body.empty() ? std::nullopt : ParseCMSFileObjectList(response.body)) {
      answer.result = Status::Success;
      answer.data = std::move(*rows);
    } else {
      answer.result = Status::DataProcessingError;
    }
    if (onComplete) onComplete(answer);
  });
}

void WebUploadDownloadHandler::ListAllAssets(OnAssetListCompleted onCompleted, OnHandlerFailed onFailed,
                                             OnHandlerProgress) {
  // The cached list serves anyone while nobody is signed in, but a signed-in user only if it was
  // built for the same e-mail. A list built while signed out has no e-mail, which equals no text,
  // so the first call after a sign-in builds a new one.
  if (assetList_ && (!IsLoggedIn() || lastUserEmail_ == LoggedInEmail())) {
    // The job holds the list itself, not the member, so a reload that resets assetList_ before the
    // job runs doesn't take the answer away.
    Later([list = assetList_, onCompleted = std::move(onCompleted)] {
      if (onCompleted) onCompleted(list);
    });
    return;
  }
  BuildAssetList(std::move(onCompleted), std::move(onFailed));
}

// Two requests in sequence: files first, then bundles. Only a failure of the first reaches
// onFailed, and it leaves assetList_ as it was. The folder cache is read but not filled here, so
// paths are as good as the last GetAllFolders.
void WebUploadDownloadHandler::BuildAssetList(OnAssetListCompleted onCompleted, OnHandlerFailed onFailed) {
  GetDirectoryInfo("files", "", [this, onCompleted = std::move(onCompleted),
                                 onFailed = std::move(onFailed)](const DirectoryRequest& files) mutable {
    if (files.result != Status::Success) {
      Logger::LogToUI(Logger::LogType::Logic, kFileListError);
      if (onFailed) onFailed(files.result, UploadDownloadError{kFileListError});
      return;
    }
    // Shared because the rows must outlive this callback: the bundle reply adds to them and then
    // moves them into the result.
    auto rows = std::make_shared<std::vector<AssetListEntry>>();
    std::set<std::string> addresses;
    for (const CMSFileObject& file : files.data) {
      const CmsFolderObject root = GetRootFolderForFile(file);
      const std::string name = FileNameSafe(file.filename_download);
      // Drops files under another project's top folder. A file without a folder, or in one the
      // cache doesn't know, has an empty root name and stays in the list.
      if (!root.name.empty() && root.name != settings_.projectName) continue;
      if (IsBundleExtension(ExtensionOf(name))) continue;  // bundles come from the bundle list
      AssetListEntry row;
      row.address = file.id;
      row.name = name;
      // Taken from the name on the server's disk, whereas the bundle test above uses the download
      // name; the two can differ.
      row.extension = ExtensionOf(file.filename_disk);
      // GetPathForFolder ends in "/" or is empty, so no separator is added: folder "Images" under
      // "Demo" with "a.png" gives "Demo/Images/a.png".
      row.path = GetPathForFolder(NoneIfEmpty(file.folder)) + name;
      row.fileType = NoneIfEmpty(file.type);
      row.folder = NoneIfEmpty(file.folder);
      row.remoteFilePath = settings_.cmsBaseAddress + "assets/" + Cms::EscapeUrlComponent(file.id);
      row.isFromWebCMS = true;
      row.isTransparentVideo = file.transparent;
      row.isGltfModel = row.extension == "glb" || row.extension == "gltf";
      // A repeated id is skipped and the first row with it stays.
      if (!addresses.insert(row.address).second) continue;
      rows->push_back(std::move(row));
    }

    HttpRequest request;
    request.url = Address("items/assetbundles?limit=-1&hhh=" + Cms::RandomUuid());
    request.headers.push_back(Cms::BearerHeader(settings_.accessToken));
    ReadList(std::move(request),
                  [this, rows, onCompleted = std::move(onCompleted)](HttpResponse response) {
                    // A failed or unreadable bundle answer isn't an error here: the list is still
                    // completed, with the file rows alone.
                    if (response.Succeeded())
                      if (auto bundles = ParseCmsAssetBundles(response.body))
                        for (const CmsAssetBundleObject& bundle : *bundles) {
                          // Both platform files are required, whichever platform the settings
                          // name, so a bundle uploaded for one platform only is not listed.
                          if (bundle.platform_ios.empty() || bundle.platform_android.empty()) continue;
                          AssetListEntry row;
                          row.address = bundle.id;
                          row.name = bundle.title;
                          row.extension = "bundle";
                          row.path = bundle.local_path;
                          row.fileType = "Assetbundle";
                          row.folder = settings_.assetBundleFolderId;
                          row.remoteFilePath = "/";
                          row.isFromWebCMS = true;
                          row.createdBy = NoneIfEmpty(bundle.user_email);
                          rows->push_back(std::move(row));
                        }
                    auto list = std::make_shared<Data::AssetListDownloadResult>();
                    list->assets = std::move(*rows);
                    // Stored before onCompleted runs, so a receiver can already use the lookups on
                    // the new list.
                    assetList_ = list;
                    // Remembers whom the list was built for, as ListAllAssets compares it with the
                    // current e-mail. It is read when the list is finished, not when the build
                    // began.
                    lastUserEmail_ = IsLoggedIn() ? std::optional<std::string>(LoggedInEmail()) : std::nullopt;
                    if (onCompleted) onCompleted(list);
                  });
  });
}

CmsFolderObject WebUploadDownloadHandler::GetRootFolderForFile(const CMSFileObject& file) const {
  auto it = file.folder.empty() ? foldersCache_.end() : foldersCache_.find(file.folder);
  // The default folder has an empty name, which BuildAssetList takes as "no known root".
  if (it == foldersCache_.end()) return CmsFolderObject{};
  // A parent loop on the server must not hang the walk: each folder once.
  std::set<std::string> seen{it->first};
  while (!it->second.parent.empty()) {
    auto parent = foldersCache_.find(it->second.parent);
    // An unknown parent also ends the walk, so the result is the highest folder the cache can
    // reach, not necessarily a true top folder.
    if (parent == foldersCache_.end() || !seen.insert(parent->first).second) break;
    it = parent;
  }
  return it->second;
}

std::string WebUploadDownloadHandler::GetPathForFolder(const std::optional<std::string>& folderId) const {
  std::string path;
  std::set<std::string> seen;
  std::optional<std::string> id = folderId;
  while (id && !id->empty() && seen.insert(*id).second) {
    auto it = foldersCache_.find(*id);
    if (it == foldersCache_.end()) break;
    // The walk goes from the inner folder outwards, so each name is put in front: "Images/" first,
    // then "Demo/Images/". An unknown parent or a loop ends it with the part found so far.
    path = it->second.name + "/" + path;
    id = it->second.parent;
  }
  return path;
}

AssetListEntry WebUploadDownloadHandler::FindAssetListEntryForUuid(const std::string& uuid) const {
  if (!assetList_ || !assetList_->assets) return AssetListEntry{};
  const AssetListEntry* first = nullptr;
  int matches = 0;
  // Goes on after the first hit only to notice duplicates; the first row is the answer either way.
  // No match gives a default entry, so callers must check its address.
  for (const AssetListEntry& row : *assetList_->assets)
    if (row.address == uuid && ++matches == 1) first = &row;
  if (matches > 1) Engine::Log::Error("Found multiple assets with the same uuid!");
  return first ? *first : AssetListEntry{};
}

std::optional<std::string> WebUploadDownloadHandler::FindUuidForAsset(const std::string& assetName,
                                                                      const std::string& assetExtension,
                                                                      const std::string& parentFolder) const {
  if (!assetList_ || !assetList_->assets) {
    Logger::LogToConsole("Error: Can't find UUID, asset list not yet downloaded");
    return std::nullopt;
  }
  std::vector<const AssetListEntry*> matches;
  // Both comparisons are exact. Rows hold extensions in lower case and without the dot, so "PNG"
  // or ".png" matches nothing.
  for (const AssetListEntry& row : *assetList_->assets)
    if (row.name == assetName && row.extension == assetExtension) matches.push_back(&row);
  // A single match is taken without looking at parentFolder, even if it lies elsewhere; the parent
  // only decides between several.
  if (matches.size() == 1) return matches.front()->address;
  if (matches.empty()) {
    Logger::LogToConsole("Error: Asset " + assetName + "." + assetExtension + " not found");
    return std::nullopt;
  }
  if (parentFolder.empty()) {
    Logger::LogToConsole("Error: Can't find unique asset with " + assetName + " (no parent name given)");
    return std::nullopt;
  }
  // Rows hold the folder's id, so parentFolder must be an id too, not a folder name. The first row
  // in that folder wins.
  for (const AssetListEntry* row : matches)
    if (row->folder == parentFolder) return row->address;
  return std::nullopt;
}

void WebUploadDownloadHandler::GetAssetInfo(const std::string& uuid, AssetInfoType type,
                                            std::function<void(const AssetInfo&)> onComplete) {
  if (uuid.empty()) {
    Logger::LogToConsole("Error: uuid for GetAssetInfo() is null or empty");
    Later([onComplete] {
      if (onComplete) onComplete(AssetInfo{Status::ParameterError, {}});
    });
    return;
  }
  const std::string key = std::string(CollectionOf(type)) + "/" + uuid;
  // try_emplace inserts only when the key is new, so `first` tells whether a request is already
  // out. A later caller just adds its callback and returns: three calls for one id before the
  // reply give one request and three answers.
  auto [joined, first] = infoInFlight_.try_emplace(key);
  joined->second.push_back(std::move(onComplete));
  if (!first) return;
  // The single way out for all branches below. Each branch must call it exactly once: a branch
  // that didn't would leave the key in the map, and later calls for that id would join a request
  // that never answers.
  auto answer = [this, key](Status result, std::string data) {
    auto entry = infoInFlight_.find(key);
    if (entry == infoInFlight_.end()) return;
    // Taken out first: a receiver may ask again, which starts a new request.
    std::vector<std::function<void(const AssetInfo&)>> receivers = std::move(entry->second);
    infoInFlight_.erase(entry);
    const AssetInfo info{result, std::move(data)};
    for (auto& receiver : receivers)
      if (receiver) receiver(info);
  };
  // Without a usable file name the request still runs; the answer is then neither saved nor looked
  // up on disk.
  const std::optional<fs::path> infoFile = InfoFileOf(settings_.dataFolder, uuid);
  HttpRequest request;
  request.url = Address(std::string(CollectionOf(type)) + "/" + PathSegment(uuid) +
                        "?access_token=" + Cms::EscapeUrlComponent(settings_.accessToken));
  SendReadRequest(std::move(request), [this, infoFile, answer](HttpResponse response) {
    Engine::World* world = Engine::World::Current();
    if (response.Succeeded()) {
      // An empty body is refused before the write, so it can't replace a good info file from an
      // earlier answer.
      if (response.body.empty()) {
        answer(Status::GenericError, {});
        return;
      }
      if (!infoFile || !world) {
        answer(Status::Success, std::move(response.body));
        return;
      }
      // Shared by the write and its completion. The completion may move the text out because the
      // write has finished by then.
      auto body = std::make_shared<std::string>(std::move(response.body));
      world->PostWork([path = *infoFile, body] { return WriteFileAtomically(path, *body); },
                      [answer, body](bool written) {
                        // A failed write costs only the offline copy; the caller still gets the
                        // answer that came.
                        if (!written) Engine::Log::Warning("CMS info file could not be written");
                        answer(Status::Success, std::move(*body));
                      },
                      Alive());
      return;
    }
    if (!infoFile || !world) {
      answer(Status::NotFound, {});
      return;
    }
    // Any failed request falls back to the last saved answer. It is delivered as Success, so the
    // receiver can't tell it from a fresh one.
    world->PostWork([path = *infoFile] { return ReadCachedInfo(path); },
                    [answer](CachedInfo cached) {
                      switch (cached.state) {
                        case CachedInfo::State::Text: answer(Status::Success, std::move(cached.text)); return;
                        case CachedInfo::State::Empty:
                          Logger::LogToConsole("Error: asset info file is empty. Deleting.");
                          answer(Status::NotFound, {});
                          return;
                        case CachedInfo::State::Missing: answer(Status::NotFound, {}); return;
                      }
                    },
                    Alive());
  });
}

}  // namespace Mirvel::Data
