// ObjectOrganizer: the asset page of the content screen, the catalog of
// every media file and 3D asset the content sources offer, classified by
// kind from its folder and extension, narrowed to what the signed-in user
// may use, and searchable by text and kind. It is also the picker of the
// station and scene editors: OpenObjectOrganizerForSelection hands the next
// tapped asset to the caller instead of placing it in AR.
//
// A pending pick belongs to the picker that asked for it: it is dropped when
// the asset page is left or the content screen closes, so a pick can never
// land in a record its editor no longer shows. The rights filter compares
// the user's e-mail with the asset's e-mail folder whole (ignoring case),
// never as a part of a longer address.
//
// Owner: the asset page's node. Records made by a build live until the next
// build or until the screen begins to close. Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/AssetListEntry.h"
#include "data/TourEnums.h"
#include "editor/AbstractOrganizer.h"

namespace Mirvel::Editor {

// One listed asset.
struct ObjectItemData {
  Data::ObjectAssetType type = Data::ObjectAssetType::Prefab;
  std::string title;        // always empty
  std::string description;  // the path, or the name when the path is empty
  std::shared_ptr<Data::SceneObjectRecord> sceneObject;
  std::string prefabName;  // templates and glTF models
  std::string assetAddress;
  bool isFromCMS = false;
  std::string rootUserFolder;  // the e-mail folder of the path; empty when none
  bool isGltfModel = false;
  Data::AssetListEntry entry;  // as the source listed it (owner, path)
};

// Who is asking, for the rights filter.
struct CatalogViewer {
  bool restricted = false;  // login required, signed in, not a master login
  std::string email;
  // The user's preferences allow this path; none: nothing extra is allowed.
  std::function<bool(const std::string& path)> mayUsePath;
};

class ObjectOrganizer : public AbstractOrganizer {
 public:
  using SelectCallback = std::function<void(std::shared_ptr<Data::SceneObjectRecord>)>;
  static constexpr float kCellHeight = 1000.0f;
  static constexpr float kLookAhead = 2000.0f;

  // Classifies a combined asset list into entries; every record made, listed
  // or not, is appended to `records`.
  static std::vector<ObjectItemData> Classify(const std::vector<Data::AssetListEntry>& assets,
                                              const CatalogViewer& viewer,
                                              std::vector<std::shared_ptr<Data::SceneObjectRecord>>& records);
  // The kind's name as the cells show it ("Videoloop").
  static std::string TypeName(Data::ObjectAssetType type);

  // Stores `onObjectSelected` and shows the asset page.
  void OpenObjectOrganizerForSelection(SelectCallback onObjectSelected);
  bool IsPicking() const { return static_cast<bool>(queryUserSelectObjectCallback); }
  // Picker mode: hands `record` to the pending callback (once) and answers
  // true; false when nobody is picking.
  bool DeliverSelection(const std::shared_ptr<Data::SceneObjectRecord>& record);

  void ClearSceneObjectReferences() override;
  void OnPageHidden() override;

  // The records of the last build.
  const std::vector<std::shared_ptr<Data::SceneObjectRecord>>& SceneObjects() const { return _sceneObjects; }

 protected:
  void InitItemList() override;
  std::string SortByNamePredicate(const OrganizerListEntry& entry) const override;
  bool FilterByStringPredicate(const OrganizerListEntry& entry, const std::string& filter) const override;
  bool FilterByTypePredicate(const OrganizerListEntry& entry, int filterType) const override;
  void FillCell(DeridiriItem& cell, const OrganizerListEntry& entry) override;

 private:
  CatalogViewer Viewer() const;
  void OnAssetsListed(unsigned build, const std::vector<Data::AssetListEntry>& assets);

  // The latest build; the list of an older one, overtaken, is dropped.
  unsigned build_ = 0;
  std::vector<std::shared_ptr<Data::SceneObjectRecord>> _sceneObjects;
  SelectCallback queryUserSelectObjectCallback;
};

}  // namespace Mirvel::Editor
