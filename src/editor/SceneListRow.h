// SceneListRow: a row of the scene list: the scene's title and its distance
// from the user; a tap opens the scene editor. Owner: its node, made and reused by the scene page's
// recycling list. Thread rules: main thread only.
#pragma once

#include <memory>

#include "editor/DeridiriItem.h"
#include "editor/SceneOrganizer.h"

namespace Mirvel::Editor {

class SceneListRow : public DeridiriItem, public ISceneCell {
 public:
  std::shared_ptr<Data::SceneRecord> sceneRecord;

  void SetSceneData(std::shared_ptr<Data::SceneRecord> scene) override;
  void RefreshCellView() override;
  // A tap on the row opens the scene editor, unless the list scrolls.
  void OnRowTapped();
};

}  // namespace Mirvel::Editor
