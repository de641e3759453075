// GeospatialMethodBase: what the two geospatial methods (the routine-driven
// GeospatialCalibrationAsync and the frame-polled GeospatialCalibration)
// have alike: their panels and anchor visual, their collaborators, the
// wiring they make when they start (the visual follows the edit toolbar;
// AR switched on or off hides the panels and ends a run) and the first
// visit's storing of the camera's pose in the station record.
// How each one localises, tests accuracy and places its anchor stays its own.
// Thread rules: main thread only.
#pragma once

#include <functional>

#include "ar/calibration/CalibrationEditing.h"
#include "ar/calibration/CalibrationMethodBase.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Data {
class StationRecord;
}
namespace Mirvel::Engine {
class Node;
}
namespace Mirvel::Location {
class ContentManager;
}
namespace Mirvel::Platform::AR {
class AREarthManager;
struct GeospatialPose;
}  // namespace Mirvel::Platform::AR
namespace Mirvel::UI {
class ModalPanelBehaviour;
}

namespace Mirvel::ARCalibration {

class ARCalibrationManager;
struct GeospatialPanels;

struct AccuracyMeasurement {
  float targetHorizontalAccuracy = 0.0f;  // metres
  float targetYawAccuracy = 0.0f;         // degrees
  float targetVerticalAccuracy = 0.0f;    // metres; the frame-polled variant's only
};

// The anchor visual shown to editors at the content origin while the edit
// toolbar is open.
class CloudAnchorPrefabBehaviour : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::Node> earthIcon;
};

class GeospatialMethodBase : public CalibrationMethodBase {
 public:
  Engine::WeakPtr<UI::ModalPanelBehaviour> locateEcaStep;
  Engine::WeakPtr<UI::ModalPanelBehaviour> locateEcaStepFailed;
  Engine::WeakPtr<CloudAnchorPrefabBehaviour> anchorPrefabBehaviour;

  // Set by the scene builder.
  Engine::WeakPtr<ARCalibrationManager> calibrationManager;
  Engine::WeakPtr<Location::ContentManager> contentManager;
  Engine::WeakPtr<Engine::Node> objectsOrigin;
  Engine::WeakPtr<ICalibrationEditing> editing;
  // The cloud-service authorisation (Global.GetAndSetAuthToken); unset: granted at once.
  std::function<void(std::function<void(bool granted)>)> authorize;

  // Raised before each Success is reported: true when the station had no
  // pose and the camera's was stored in it, false when the stored one was resolved.
  Engine::Event<bool> OnCalibrated;

 protected:
  GeospatialMethodBase() = default;

  void Start() override;

  // Whether the last run placed the content (the anchor visual shows only then).
  virtual bool HasPlacedContent() const = 0;

  GeospatialPanels Panels() const;
  Platform::AR::AREarthManager* Earth() const;
  bool AREnabled() const;
  // At the content origin, for a persona with the edit tools, once placed.
  void ShowAnchorVisual();
  // The first visit: the camera's place, altitude and heading become the
  // station's (with its east-up-north turn when `withTurn`), and the editor
  // is told to save them when the persona may place anchors.
  void StoreFirstVisitPose(Data::StationRecord* station, const Platform::AR::GeospatialPose& camera, bool withTurn);
  // After a success: the locate panel goes, the visual shows if the toolbar is open.
  void CloseLocateAfterSuccess();
};

}  // namespace Mirvel::ARCalibration
