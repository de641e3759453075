// ARSceneManager's start of tap-to-place.
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/calibration/FreePlacementInteraction.h"
#include "ar/scene/ARSceneManager.h"
#include "data/StationRecord.h"
#include "engine/Log.h"
#include "location/ContentManager.h"
#include "platform/ar/ARSession.h"
#include "ui/IPointOfInterestPanel.h"

namespace Mirvel::ARScene {

// Starts placement only for a station whose calibration mode is FreePlacement, with the rig's
// session active and a root found for the current scene; otherwise it returns having started
// nothing. The root goes to the placement interaction, and the handler subscribed after that
// serves one placement.
void ARSceneManager::StartFreePlacement(bool) {
  const Location::ContentManager* content = contentManager.Get();
  if (!content || !content->currentStation ||
      content->currentStation->calibrationMode != Data::CalibrationMode::FreePlacement)
    return;
  ARCalibration::FreePlacementInteraction* placement = freePlacementInteraction.Get();
  ARCalibration::ARSetupManager* rig = arSetupManager ? arSetupManager() : nullptr;
  Platform::AR::ARSession* session = rig ? rig->arSessionComponent.Get() : nullptr;
  if (!placement || !session || !session->IsActiveAndEnabled()) return;
  Engine::Node* root = FindCurrentSceneGO();
  if (!root) return;
  placement->PlaceCurrentSceneObject(root);
  // Once per placement: a second start must not add a second handler.
  placedToken_.Remove();
  // The handler removes its own token first, so a later raise of the same event does not run it
  // again.
  placedToken_ = placement->OnSceneObjectPlaced.Subscribe([this] {
    placedToken_.Remove();
    // Listeners run while isOnFreePlacementMode still holds its earlier value; the flag is cleared
    // and the panel updated after them.
    OnSceneContentPlaced.Raise();
    isOnFreePlacementMode = false;
    if (General::IPointOfInterestPanel* panel = poiPanel.Get()) panel->Show(false, false, 125.0f, {});
  });
}

}  // namespace Mirvel::ARScene
