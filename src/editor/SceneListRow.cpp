/*
 * Shows one scene as a title and a distance and, when tapped, passes that scene to the scene
 * page's editor together with the list the row belongs to.
 */
#include "editor/SceneListRow.h"

#include "data/SceneRecord.h"
#include "editor/AbstractOrganizer.h"
#include "editor/DeridiriManager.h"
#include "editor/EditorCollaborators.h"
#include "engine/Text.h"
#include "location/CurrentLocationManager.h"

namespace Mirvel::Editor {

void SceneListRow::SetSceneData(std::shared_ptr<Data::SceneRecord> scene) {
  sceneRecord = std::move(scene);
  RefreshCellView();
  Refresh(true);
}

void SceneListRow::RefreshCellView() {
  if (!sceneRecord) return;
  if (Engine::Text* title = titleText.Get())
    if (const auto* list = dynamic_cast<const SceneOrganizer*>(parentOrganizer.Get()))
      title->SetText(list->DisplayTitle(*sceneRecord));
  // The distance is measured again on each refresh, so it can differ from the entry's own
  // distance, which the list took when it was built and sorts by. Without a location source both
  // measure from a default GeoLocation.
  if (Engine::Text* distance = distanceText.Get()) {
    const DeridiriManager* screen = deridiriManager.Get();
    const IEditorLocation* where = screen ? screen->location.Get() : nullptr;
    const Data::GeoLocation user = where ? where->GetCurrentLocation() : Data::GeoLocation{};
    distance->SetText(Location::CurrentLocationManager::FormatDistance(static_cast<float>(
        Location::CurrentLocationManager::GeoDistance(user.latitude, user.longitude, sceneRecord->latitude,
                                                      sceneRecord->longitude))));
  }
}

}  // namespace Mirvel::Editor

namespace Mirvel::Editor {

void SceneListRow::OnRowTapped() {
  AbstractOrganizer* list = parentOrganizer.Get();
  DeridiriManager* screen = deridiriManager.Get();
  // A row without a list still opens the editor; a list blocks the tap only while it scrolls.
  if (!sceneRecord || !screen || (list && list->isScrolling)) return;
  OpenSceneEditor(*screen, list, sceneRecord);
}

}  // namespace Mirvel::Editor
