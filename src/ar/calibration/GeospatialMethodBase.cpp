/*
 * Gives geospatial methods their start-up wiring and common steps: finding the earth manager and
 * AR state through the calibration manager, showing the editors' visual and recording a first
 * visit's pose. Collaborators are weak and looked up at each use, so a missing one turns a step
 * into a no-op or a null result. Switching AR either way hides the panels and ends the run.
 */
#include "ar/calibration/GeospatialMethodBase.h"

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/calibration/GeospatialPanels.h"
#include "data/Access.h"
#include "data/StationRecord.h"
#include "engine/Node.h"
#include "platform/ar/AREarthManager.h"

namespace Mirvel::ARCalibration {

void GeospatialMethodBase::Start() {
  if (ICalibrationEditing* edit = editing.Get()) {
    Listen(edit->OnShowToolbar(), [this] { ShowAnchorVisual(); });
    Listen(edit->OnHideToolbar(), [this] { HideAnchorVisual(anchorPrefabBehaviour.Get()); });
  }
  if (ARCalibrationManager* manager = calibrationManager.Get())
    Listen(manager->OnARChanged(), [this](bool) {
      Panels().HideBoth();
      EndCalibration();
    });
}

GeospatialPanels GeospatialMethodBase::Panels() const { return {locateEcaStep, locateEcaStepFailed}; }

Platform::AR::AREarthManager* GeospatialMethodBase::Earth() const {
  ARCalibrationManager* manager = calibrationManager.Get();
  ARSetupManager* rig = manager ? manager->ARSetup() : nullptr;
  return rig ? rig->arEarthManager.Get() : nullptr;
}

bool GeospatialMethodBase::AREnabled() const {
  ARCalibrationManager* manager = calibrationManager.Get();
  return manager && manager->IsAREnabled();
}

void GeospatialMethodBase::ShowAnchorVisual() {
  Engine::Node* origin = objectsOrigin.Get();
  // HasPlacedContent is answered by the derived method, so its success flag must be set before
  // CloseLocateAfterSuccess leads here.
  if (!origin || !AREnabled() || !CurrentPersonaCan(Data::Access::EditTools) || !HasPlacedContent()) return;
  ARCalibration::ShowAnchorVisual(anchorPrefabBehaviour.Get(), *origin);
}

void GeospatialMethodBase::StoreFirstVisitPose(Data::StationRecord* station, const Platform::AR::GeospatialPose& camera,
                                               bool withTurn) {
  if (CurrentPersonaCan(Data::Access::CloudAnchorPlacement))
    if (ICalibrationEditing* edit = editing.Get()) edit->MarkContentDataChanged();
  if (!station) return;
  // Built in full and assigned in one step with isValid set. From then on a run at this station
  // resolves the stored place instead of taking the camera's.
  Data::AnchorPose pose;
  pose.isValid = true;
  pose.latitude = camera.latitude;
  pose.longitude = camera.longitude;
  pose.altitude = camera.altitude;
  pose.heading = camera.heading;
  if (withTurn) pose.eunRotation = camera.eunRotation;
  station->anchorPose = pose;
}

void GeospatialMethodBase::CloseLocateAfterSuccess() {
  Panels().HideLocate(false);
  if (ICalibrationEditing* edit = editing.Get(); edit && edit->IsEditToolbarShown()) ShowAnchorVisual();
}

}  // namespace Mirvel::ARCalibration
