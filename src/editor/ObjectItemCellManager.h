// ObjectItemCellManager: one cell of the asset catalog: the asset's name,
// kind and thumbnail, the delete menu for the signed-in user's own CMS
// assets, and what a tap does: hand the asset to a waiting picker, or
// download it and place it in the calibrated AR scene.
//
// A thumbnail that arrives after the cell was reused for another asset is
// dropped (the cell remembers which object it asked for).
// Owner: its node, made and reused by the catalog's recycling list.
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>

#include "data/TourEnums.h"
#include "editor/DeridiriItem.h"

namespace Mirvel::Data {
class SceneObjectRecord;
}

namespace Mirvel::Engine {
class Image;
class Node;
class RawImage;
class Texture2D;
}  // namespace Mirvel::Engine

namespace Mirvel::Editor {

struct ObjectItemData;

class ObjectItemCellManager : public DeridiriItem {
 public:
  std::shared_ptr<Engine::Texture2D> loadingTexture;
  Engine::WeakPtr<Engine::Image> loadingProgressBG;  // the progress cover, fill 0..1
  Engine::WeakPtr<Engine::RawImage> varevedodoImage;
  Engine::WeakPtr<Engine::Text> typeText;
  Engine::WeakPtr<Engine::Node> actionsButton;
  Engine::WeakPtr<Engine::Node> loadingSpinner;
  std::shared_ptr<Data::SceneObjectRecord> sceneObject;
  Data::ObjectAssetType objectType = Data::ObjectAssetType::Prefab;
  std::shared_ptr<ObjectItemData> data;

  void SetData(std::shared_ptr<ObjectItemData> item);
  void PopulateWithValues(const ObjectItemData& objectItem);
  // The cell's title: the path without the project's content-folder prefix.
  static std::string TitleOf(const std::string& description, const std::string& projectName);

  // A tap on the cell.
  void OnSelect();
  // The actions button: the delete menu of this asset.
  void ToggleContextMenu();
  // A delete control: asks, then deletes.
  void DeleteItem();

 private:
  std::string shownObjectId_;
};

}  // namespace Mirvel::Editor
