/*
 * Copies the assigned camera material at start and makes the background of the rig found through
 * the node's parents draw with the copy; without a rig, background or material nothing is changed.
 */
#include "ar/calibration/CameraMaterial.h"

#include "ar/calibration/ARSetupManager.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "platform/ar/ARCameraBackground.h"

namespace Mirvel::ARCalibration {

void CameraMaterial::Start() {
  ARSetupManager* rig = GetNode().GetComponentInParent<ARSetupManager>(true);
  Platform::AR::ARCameraBackground* background = rig ? rig->arCameraBackgroundComponent.Get() : nullptr;
  if (!background || !cameraMaterial) return;
  customCameraMaterial = std::make_shared<Engine::Material>(*cameraMaterial);
  background->useCustomMaterial = true;
  background->customMaterial = customCameraMaterial;
}

}  // namespace Mirvel::ARCalibration
