/*
 * Builds the asset catalog and answers picks from it. InitItemList drops the old records and
 * requests the combined asset list; the answer reaches OnAssetsListed, which classifies it under
 * the rights that Viewer works out, wraps each item in a list entry and finishes the build. The
 * request is asynchronous, so a build number ties each answer to the build that asked for it. The
 * predicates then narrow the entries by text, by kind and by what the screen is currently
 * assigning, and DeliverSelection passes a chosen record to the waiting callback.
 */
#include "editor/ObjectOrganizer.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "data/AssetOwnership.h"
#include "data/SceneObjectRecord.h"
#include "data/UploadDownloadManager.h"
#include "data/UserManager.h"
#include "data/images/ImageManager.h"
#include "editor/DeridiriManager.h"
#include "editor/EditorText.h"
#include "editor/ObjectItemCellManager.h"
#include "editor/RecyclingListView.h"
#include "engine/Node.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ProjectConfiguration.h"

namespace Mirvel::Editor {

namespace {

using Data::ObjectAssetType;

// Extensions are compared exactly, so they must arrive in lower case and without a dot. An
// extension missing here is dropped even if one of the kind tables below has it.
constexpr std::array<std::string_view, 18> kAllExtensions = {
    "jpg", "jpeg", "png", "mp4", "m4v", "vp8", "mov", "webm", "mp3", "m4a", "aac", "ogg", "prefab", "bundle", "ios",
    "android", "glb", "gltf"};
constexpr std::array<std::string_view, 5> kVideoExtensions = {"mov", "mp4", "m4v", "vp8", "webm"};
constexpr std::array<std::string_view, 3> kImageExtensions = {"jpg", "jpeg", "png"};
constexpr std::array<std::string_view, 4> kAudioExtensions = {"mp3", "ogg", "m4a", "aac"};
constexpr std::array<std::string_view, 4> kBundleExtensions = {"bundle", "prefab", "ios", "android"};

// The trailing slash is part of each match: without it "_Videos" would also be found in
// "_VideosLooping/".
constexpr std::string_view kPrefabFolder = "_Object Prefabs/";
constexpr std::string_view kPrefabDevelopmentFolder = "_Object Prefabs_Development/";
constexpr std::string_view kImageFolder = "_Vista Images/";
constexpr std::string_view kVideoFolder = "_Videos/";
constexpr std::string_view kLoopingVideoFolder = "_VideosLooping/";
constexpr std::string_view kAudioFolder = "_Audio/";
constexpr std::array<std::string_view, 5> kTypeDirectoryNames = {kPrefabFolder, kImageFolder, kVideoFolder,
                                                                  kLoopingVideoFolder, kAudioFolder};

template <std::size_t N>
bool In(const std::array<std::string_view, N>& table, std::string_view value) {
  return std::find(table.begin(), table.end(), value) != table.end();
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string Lower(std::string text) {
  // The cast to unsigned char matters because tolower is undefined for negative values, which
  // bytes outside ASCII can have where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A whole folder named "Common": a user's folder that merely contains the
// word is no shared folder.
bool InCommonFolder(std::string_view path) {
  // Tests only segments that end in a slash: "a/Common/b.png" compares "a", then "Common", and
  // answers true. A last segment named "Common" is taken as a file name and does not count.
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) return false;
    if (path.substr(start, end - start) == "Common") return true;
    start = end + 1;
  }
  return false;
}

std::string LastSegment(const std::string& text) {
  const std::size_t slash = text.rfind('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

}  // namespace

std::string ObjectOrganizer::TypeName(ObjectAssetType type) {
  switch (type) {
    case ObjectAssetType::Prefab: return "Prefab";
    case ObjectAssetType::Image: return "Image";
    case ObjectAssetType::Video: return "Video";
    case ObjectAssetType::VideoLoop: return "Videoloop";
    case ObjectAssetType::Audio: return "Audio";
    case ObjectAssetType::Gltf: return "Gltf";
  }
  return {};
}

// Each asset passes the folder, extension and rights filters, then gets one kind, one record and
// usually one item. An asset that fails a filter or fits no kind leaves neither record nor item.
std::vector<ObjectItemData> ObjectOrganizer::Classify(const std::vector<Data::AssetListEntry>& assets,
                                                      const CatalogViewer& viewer,
                                                      std::vector<std::shared_ptr<Data::SceneObjectRecord>>& records) {
  std::vector<ObjectItemData> out;
  for (const Data::AssetListEntry& asset : assets) {
    if (asset.address.empty()) continue;
    const std::string& ext = asset.extension;
    const std::string& path = asset.path;
    const bool cmsBundle = In(kBundleExtensions, ext) && asset.isFromWebCMS;
    const bool cmsGltf = (ext == "gltf" || ext == "glb") && asset.isFromWebCMS;
    // A path must contain one of the type folders. Bundles from the web CMS and assets with an
    // empty path are exempt.
    if (!cmsBundle && !path.empty() &&
        std::none_of(kTypeDirectoryNames.begin(), kTypeDirectoryNames.end(),
                     [&](std::string_view folder) { return Contains(path, folder); }))
      continue;
    // Preview images are no catalog entries of their own. The size suffix is matched exactly, the
    // thumbnail suffix in any case.
    if (!In(kAllExtensions, ext) || Contains(asset.name, "_256x256") || Contains(Lower(asset.name), "_thumbnail"))
      continue;
    // A restricted viewer keeps an asset if any one of these holds: it has no path, it lies in the
    // viewer's own root folder or a Common folder, the preferences allow the path, or it is a CMS
    // bundle the viewer created. mayUsePath is tested before the call because calling an empty
    // std::function throws.
    if (viewer.restricted && !path.empty() && !Data::SameEmail(Data::RootUserFolder(path), viewer.email) &&
        !InCommonFolder(path) && !(viewer.mayUsePath && viewer.mayUsePath(path)) &&
        !(cmsBundle && asset.createdBy && Data::SameEmail(*asset.createdBy, viewer.email)))
      continue;

    ObjectAssetType type;
    // The order decides the kind, and the prefab folders outrank the extension. A glb under
    // "_Object Prefabs/" becomes Gltf when it comes from the web CMS and Prefab otherwise. A video
    // with an empty path can still be a looping one, since its address is searched for the folder
    // too.
    if (cmsBundle || Contains(path, kPrefabFolder) || Contains(path, kPrefabDevelopmentFolder))
      type = cmsGltf ? ObjectAssetType::Gltf : ObjectAssetType::Prefab;
    else if (cmsGltf)
      type = ObjectAssetType::Gltf;
    else if (In(kVideoExtensions, ext) &&
             (path.empty() || Contains(path, kVideoFolder) || Contains(path, kLoopingVideoFolder)))
      type = Contains(path, kLoopingVideoFolder) || Contains(asset.address, kLoopingVideoFolder)
                 ? ObjectAssetType::VideoLoop
                 : ObjectAssetType::Video;
    else if (In(kImageExtensions, ext) && (path.empty() || Contains(path, kImageFolder)))
      type = ObjectAssetType::Image;
    else if (In(kAudioExtensions, ext))
      type = ObjectAssetType::Audio;
    else
      continue;

    auto record = std::make_shared<Data::SceneObjectRecord>();
    record->objectID = asset.name;
    switch (type) {
      case ObjectAssetType::Prefab: record->prefabPath = asset.address; break;
      case ObjectAssetType::Gltf: record->gltfPath = asset.address; break;
      case ObjectAssetType::Video:
      case ObjectAssetType::VideoLoop:
        record->videoPath = asset.address;
        record->isLooping = type == ObjectAssetType::VideoLoop;
        record->isAlphaPackedVideo = asset.isTransparentVideo;
        break;
      case ObjectAssetType::Image: record->imagePath = asset.address; break;
      case ObjectAssetType::Audio: record->audioPath = asset.address; break;
    }
    // The record is kept before the duplicate test, so two entries with the same image address
    // give two records but one item. Other kinds are not checked for duplicates.
    records.push_back(record);
    if (type == ObjectAssetType::Image &&
        std::any_of(out.begin(), out.end(), [&](const ObjectItemData& d) { return d.assetAddress == asset.address; }))
      continue;
    ObjectItemData item;
    item.type = type;
    item.description = path.empty() ? asset.name : path;
    item.sceneObject = record;
    if (type == ObjectAssetType::Prefab || type == ObjectAssetType::Gltf) item.prefabName = asset.name;
    item.assetAddress = asset.address;
    item.isFromCMS = asset.isFromWebCMS;
    item.rootUserFolder = Data::RootUserFolder(path);
    item.isGltfModel = type == ObjectAssetType::Gltf;
    item.entry = asset;
    out.push_back(std::move(item));
  }
  return out;
}

// Each early return hands back the default, unrestricted viewer. Restriction therefore applies
// only when the project requires login and a user is signed in without being known as a master
// login.
CatalogViewer ObjectOrganizer::Viewer() const {
  CatalogViewer viewer;
  const auto settings = General::ActiveProjectConfiguration::Current();
  const DeridiriManager* screen = deridiriManager.Get();
  const Data::ILoginState* login = screen ? screen->loginState.Get() : nullptr;
  if (!settings || !settings->requireLogin || !login || !login->IsLoggedIn()) return viewer;
  auto* users = dynamic_cast<Data::UserManager*>(screen->loginState.Get());
  if (users && users->currentUserPrefs && users->currentUserPrefs->isMasterLogin) return viewer;
  viewer.restricted = true;
  viewer.email = login->LoggedInEmail();
  if (users) {
    // The viewer may outlive the user manager, so the callback holds it weakly and answers false
    // once it is gone.
    auto weakUsers = users->Weak<Data::UserManager>();
    viewer.mayUsePath = [weakUsers](const std::string& path) {
      const Data::UserManager* u = weakUsers.Get();
      return u && u->CurrentUserHasPermissionForPath(path);
    };
  }
  return viewer;
}

void ObjectOrganizer::InitItemList() {
  ClearSceneObjectReferences();
  _dataUnfiltered.emplace();
  _dataFiltered.emplace();
  auto weak = Weak<ObjectOrganizer>();
  // Both callbacks carry this number. If build 2 starts while build 1 is still loading, the answer
  // to build 1 finds build_ at 2 and is ignored.
  const unsigned build = ++build_;
  Data::UploadDownloadManager::LoadAllAssets(
      [weak, build](std::shared_ptr<Data::AssetListDownloadResult> result) {
        if (ObjectOrganizer* self = weak.Get())
          self->OnAssetsListed(build,
                               result && result->assets ? *result->assets : std::vector<Data::AssetListEntry>{});
      },
      [weak, build](Data::UploadDownloadHandlerStatus, const Data::UploadDownloadError&) {
        // A failed load takes the same path with an empty list, so the build still finishes
        // instead of staying pending.
        if (ObjectOrganizer* self = weak.Get()) self->OnAssetsListed(build, {});
      },
      {}, Anchor().Flag());
}

void ObjectOrganizer::OnAssetsListed(unsigned build, const std::vector<Data::AssetListEntry>& assets) {
  // A build stopped by the screen closing still runs to its end (the list
  // is there when the screen opens again); only a newer build supersedes it.
  if (build != build_ || !_dataUnfiltered) return;
  for (ObjectItemData& item : Classify(assets, Viewer(), _sceneObjects)) {
    OrganizerListEntry entry;
    // Copied before the move below, which leaves item.sceneObject null.
    entry.sceneObject = item.sceneObject;
    entry.asset = std::make_shared<ObjectItemData>(std::move(item));
    entry.cellHeight = kCellHeight;
    _dataUnfiltered->push_back(std::move(entry));
  }
  if (RecyclingListView* list = scrollList.Get()) {
    // With kCellHeight at 1000, this look-ahead is worth two rows on either side of the viewport.
    list->lookAheadBefore = kLookAhead;
    list->lookAheadAfter = kLookAhead;
  }
  FinishBuild(true);
}

void ObjectOrganizer::ClearSceneObjectReferences() {
  // Thumbnails are released through the records, so this has to come before the records are
  // cleared.
  if (Data::ImageManager* images = Data::ImageManager::Instance())
    for (const auto& record : _sceneObjects)
      if (record) images->recordThumbnails.ReleaseThumbnailFromMemory(*record);
  _sceneObjects.clear();
}

void ObjectOrganizer::OnPageHidden() { queryUserSelectObjectCallback = nullptr; }

void ObjectOrganizer::OpenObjectOrganizerForSelection(SelectCallback onObjectSelected) {
  // Stored before the page switch, so IsPicking is already true while the screen changes. A new
  // request replaces one still pending.
  queryUserSelectObjectCallback = std::move(onObjectSelected);
  if (DeridiriManager* screen = deridiriManager.Get()) screen->GoToObjectsScreen();
}

bool ObjectOrganizer::DeliverSelection(const std::shared_ptr<Data::SceneObjectRecord>& record) {
  if (!queryUserSelectObjectCallback) return false;
  // Moved out first: the callback may open another picker or destroy us.
  SelectCallback callback = std::move(queryUserSelectObjectCallback);
  // A moved-from std::function has an unspecified state; the explicit null makes IsPicking answer
  // false. Nothing after the callback touches a member, since this object may be gone by then.
  queryUserSelectObjectCallback = nullptr;
  if (DeridiriManager* screen = deridiriManager.Get()) screen->dataChanged = true;
  callback(record);
  return true;
}

std::string ObjectOrganizer::SortByNamePredicate(const OrganizerListEntry& entry) const {
  return entry.asset ? entry.asset->description : std::string();
}

bool ObjectOrganizer::FilterByStringPredicate(const OrganizerListEntry& entry, const std::string& filter) const {
  if (filter.empty()) return true;
  if (!entry.asset) return false;
  const ObjectItemData& item = *entry.asset;
  // Only the last segment of the description is searched, so a folder name in the path gives no
  // match through it. The address is searched whole.
  return ContainsIgnoreCase(item.title, filter) || ContainsIgnoreCase(item.assetAddress, filter) ||
         ContainsIgnoreCase(LastSegment(item.description), filter);
}

// A filterType of 0 or less admits every kind, and n above 0 admits the kind whose enum value is n
// - 1. What the screen is assigning then narrows the result further.
bool ObjectOrganizer::FilterByTypePredicate(const OrganizerListEntry& entry, int filterType) const {
  if (!entry.asset) return false;
  const ObjectAssetType type = entry.asset->type;
  if (filterType > 0 && static_cast<int>(type) != filterType - 1) return false;
  const DeridiriManager* screen = deridiriManager.Get();
  const bool audio = screen && screen->isAssigningAudioFile;
  // Audio entries show only while an audio file is being assigned, and then nothing else does.
  if ((type == ObjectAssetType::Audio) != audio) return false;
  if (type != ObjectAssetType::Video && screen && screen->isAssigningVideoFile) return false;
  // Images leave here, ahead of the thumbnail test, so assigning a station thumbnail keeps images
  // alone. The last test removes prefabs where no AR object is wanted, while glTF models stay.
  if (type == ObjectAssetType::Image) return true;
  if (screen && screen->isAssigningStationThumbnail) return false;
  return !(type == ObjectAssetType::Prefab && screen && screen->isAssigningNoARObject);
}

void ObjectOrganizer::FillCell(DeridiriItem& cell, const OrganizerListEntry& entry) {
  // A cell of another class, or an entry without an asset, is left unfilled.
  if (auto* item = dynamic_cast<ObjectItemCellManager*>(&cell); item && entry.asset) item->SetData(entry.asset);
}

}  // namespace Mirvel::Editor
