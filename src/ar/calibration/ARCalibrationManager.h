// ARCalibrationManager: the one component that decides whether the AR view
// is on, and which calibration method places the content origin at the
// current station. It enters AR (camera onboarding, loading screen, content
// warm-up, scene building), switches AR on and off with every step in a
// fixed order, owns the AR rig while AR is on, tracks planes and the lowest
// ground plane, runs the station's method after the coaching overlay found
// a plane, reads QR codes that name the station, and raises
// OnCalibrationSuccess once per success.
//
// Order when AR goes on (IsAREnabled := true): AR state init, toasts
// removed, rig made and activated, UI state AR, map hidden; then the
// readiness routine waits for the first camera frame, 0.5 s, and until no
// fullscreen media or loading screen shows and the scenes are built; then
// the caution popup (once per run, never for the project "QTV") or at once
// the camera view and the outdoor set-up. OnARChanged(true) is raised after
// the synchronous steps. Going off runs DisableAR's steps in order (scenes
// deleted, planes forgotten, origin reset, scanning stopped, rig destroyed,
// map shown) and then raises OnARChanged(false).
//
// Guarantees: the rig exists exactly while AR is on; calibration flags never
// survive an AR switch; each collaborator that is unset or gone gets the
// neutral behaviour of ARCalibrationCollaborators.h; a world-map file name
// is used only when it is a plain file name; a QR code that names no active
// station does not end the scan; a warm-up that finds no current station
// closes AR again; the QR path reports its success once.
// Owner: the single instance of the world (registers as its IARSwitch when
// it wakes). Thread rules: main thread only; the QR reader's thread only
// publishes a text that Update reads.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "ar/calibration/ARCalibrationCollaborators.h"
#include "ar/calibration/CalibrationEditing.h"
#include "ar/calibration/CalibrationMethodBase.h"
#include "ar/calibration/CloudAnchorDrawing.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "engine/World.h"
#include "frame/IARSwitch.h"
#include "frame/IInfoOverlay.h"
#include "frame/Singleton.h"
#include "location/ContentManagerCollaborators.h"
#include "location/LocationCollaborators.h"
#include "location/PreviewPanelCollaborators.h"
#include "ui/IPointOfInterestPanel.h"
#include "ui/IPopupWindow.h"

namespace Mirvel::Engine {
class Material;
class Mesh;
}  // namespace Mirvel::Engine
namespace Mirvel::Data {
class DatabaseManager;
class StationRecord;
}  // namespace Mirvel::Data
namespace Mirvel::Location {
class ContentManager;
class CurrentLocationManager;
class MapUIController;
}  // namespace Mirvel::Location
namespace Mirvel::Platform::AR {
class ARPlane;
struct ARPlanesChangedEventArgs;
}  // namespace Mirvel::Platform::AR
namespace Mirvel::UI {
class AbstractViewController;
class LoadingScreenViewController;
}  // namespace Mirvel::UI

namespace Mirvel::ARCalibration {

class ARSetupManager;
class ARWorldMapController;
class QRCodeReader;

class ARCalibrationManager : public Helpers::Singleton<ARCalibrationManager>,
                             public General::IARSwitch,
                             public Location::IARCalibrationState,
                             public Location::IProgressAR,
                             public Location::IGateARCalibration {
 public:
  static constexpr const char* kProjectWithoutCautionPopup = "QTV";
  static constexpr const char* kKelverduneProject = "Kelverdune";
  static constexpr const char* kCautionTitleTerm = "intro.onboarding.street.title";
  static constexpr const char* kCautionMessageTerm = "intro.onboarding.street.message";
  static constexpr const char* kCautionButtonTerm = "Button.OK";
  static constexpr const char* kNoObjectsToastTerm = "Toast.HomeMode.Creator.NoObjectsInScene";
  static constexpr const char* didDenyCameraPermissionPrefsKey = "didDenyCameraPermission";
  static constexpr double kReadinessDelaySeconds = 0.5;
  static constexpr double kHeartbeatSeconds = 0.75;
  static constexpr double kDenialCloseSeconds = 1.0;
  static constexpr float kPlaneDetectionAfterSuccessSeconds = 5.0f;
  static constexpr float kFocusLostPlaneDetectionSeconds = 10.0f;
  static constexpr double kFreePlacementDelaySeconds = 0.5;
  static constexpr double kFocusMarkerDelaySeconds = 4.0;

  // ---- set by the scene builder ----
  Engine::WeakPtr<Location::ContentManager> contentManager;
  // None: the world's single instance.
  Engine::WeakPtr<Location::CurrentLocationManager> currentLocationManager;
  Engine::WeakPtr<Location::MapUIController> mapUIController;
  std::function<Data::DatabaseManager*()> databaseManager;
  // The content origin: the parent of every AR scene root.
  Engine::WeakPtr<Engine::Node> objectsOrigin;
  Engine::WeakPtr<General::IInfoOverlay> infoOverlay;
  Engine::WeakPtr<General::IPopupWindow> popup;
  Engine::WeakPtr<General::IPointOfInterestPanel> poiPanel;
  Engine::WeakPtr<UI::LoadingScreenViewController> loadingScreen;
  Engine::WeakPtr<UI::AbstractViewController> cameraViewController;
  // Disabled while AR is on (the AR camera listens then).
  Engine::WeakPtr<Engine::Component> uiAudioListener;
  Engine::WeakPtr<ICameraOnboarding> cameraOnboarding;
  Engine::WeakPtr<IARSceneControl> arSceneControl;
  Engine::WeakPtr<IARMedia> media;
  Engine::WeakPtr<IARImageCaches> imageCaches;
  Engine::WeakPtr<IARGuideTools> guideTools;
  Engine::WeakPtr<IHomeMode> homeModeViewController;
  Engine::WeakPtr<IARCoachingOverlay> coachingOverlay;
  Engine::WeakPtr<IMarkerTutorial> markerTutorial;
  Engine::WeakPtr<CalibrationMethodBase> markerCalibrator;
  Engine::WeakPtr<CalibrationMethodBase> geospatialCalibrator;
  Engine::WeakPtr<CalibrationMethodBase> cloudAnchorCalibrator;
  Engine::WeakPtr<ARWorldMapController> worldMapController;
  // The rig template; none: ARSetupTemplate named after settings.ARSetupPrefab.
  std::optional<Engine::Template> arSetupPrefab;
  // The app runs in the engine's editor (no QR scan, no cloud extensions).
  bool runsInEditor = false;
  // Drawing the station's cloud anchors for editors while the edit toolbar shows.
  Engine::WeakPtr<ICalibrationEditing> calibrationEditing;
  std::shared_ptr<Engine::Mesh> anchorMesh;
  std::shared_ptr<Engine::Material> anchorMeshInstancedMaterial;
  // This frame's instanced draw of anchorMesh (empty: nothing drawn).
  std::vector<CloudAnchorInstance> cloudAnchorInstances;

  // ---- state others read ----
  bool isARTrackingStable = false;
  bool isPlaneDetectionEnabled = false;
  bool isARPlaneDetected = false;
  Engine::WeakPtr<Platform::AR::ARPlane> lowestGroundPlane;
  std::vector<Engine::WeakPtr<Platform::AR::ARPlane>> detectedPlanes;
  Engine::Event<> OnLowestGroundPlaneUpdated;
  bool didAskForCameraPermission = false;
  bool didFindImageMarker = false;
  bool didInitWithMarker = false;
  bool didInitWithQR = false;
  float lastTimeSinceQR = 0.0f;
  float reenableQRScanningDistance = 35.0f;
  // Raised once per AR start, when the session first tracks after the outdoor set-up.
  Engine::Event<> OnTrackingStabilized;
  Engine::Event<> OnCalibrationSuccessEvent;

  // ---- AR on and off ----
  void StartAR() override;
  bool IsAREnabled() const override { return _isAREnabled; }
  void SetAREnabled(bool enabled) override;
  Engine::Event<bool>& OnARChanged() override { return onARChanged_; }
  ARSetupManager* ARSetup() const;
  // Warms the content caches with every object of every scene of `station`
  // (not the rest of the tour), one at a time, each released as soon as it
  // is in; a warm-up still running is stopped. onComplete runs once every
  // object is done, fetched or not (at once without a station or objects).
  void PreloadAllScenes(std::shared_ptr<Data::StationRecord> station, std::function<void(float)> onProgress,
                        std::function<void()> onComplete);
  void ResetSession() {}

  // ---- planes ----
  void EnablePlaneDetection();
  void EnablePlaneDetectionTemporarily(float seconds) override;
  void DisablePlaneDetection(bool keepInited);
  // The position at the lowest plane's world height; unchanged without one.
  glm::vec3 ForceToGroundPlane(const glm::vec3& position) const;

  // ---- camera permission ----
  bool VerifyPermission();
  void iOSPermissionCallback(const std::string& permissionWasGranted);

  // ---- calibration ----
  bool IsCalibrated() const override;
  bool IsCalibrating() const { return _isCalibrating; }
  bool WasCalibratedThisSession() const override { return _wasCalibratedThisSession; }
  bool UseCloudAnchors() const override;
  bool UseCloudAnchorsForStation(const Data::StationRecord& station) const override;
  Engine::Event<>& OnCalibrationSuccess() override { return OnCalibrationSuccessEvent; }
  bool DidFindImageMarker() const override { return didFindImageMarker; }
  bool DidInitWithQR() const override { return didInitWithQR; }
  bool IsCalibrationRunning() const override { return _isCalibrating; }
  void ResetWorldMapState() override;
  bool IsWorldmapMatched() const override;

  void ResetARCalibration(bool focusLost, bool deleteScenes, bool hideScene);
  void FakeARCalibration(bool setObjectsOriginToLowestGroundPlane);
  void ShowImageMarkerTutorial(bool show);
  void SetStationFromQR(std::shared_ptr<Data::StationRecord> station);
  void EnableQRDetection();
  void DisableQRDetection();
  // The QR payload rule: the station a code names, or none.
  static std::shared_ptr<Data::StationRecord> StationForQRCode(
      const std::string& code, const std::vector<std::shared_ptr<Data::StationRecord>>& stations);
  // Returns whether the code was accepted.
  bool OnQRCodeDetected(const std::string& code, bool force);

  // Coaching overlay events (subscribed to the overlay; called directly without one).
  void OnShowOverlay();
  void OnHideOverlay();

 protected:
  void OnAwake() override;
  void Start() override;
  void OnDestroyed() override;
  void Update() override;
  void OnApplicationFocus(bool hasFocus) override;

 private:
  // Session half.
  void OnCameraOnboardingFinished();
  void OnOpeniOSSettings() {}
  void OnBackFromCameraDeniedView();
  void EnableAR();
  void DisableAR();
  Engine::Routine ReadinessRoutine();
  Engine::Routine PreloadRoutine(std::shared_ptr<Data::StationRecord> station, std::function<void(float)> onProgress,
                                 std::function<void()> onComplete);
  void ShowCautionPopupOrContinue();
  void ShowCameraViewAndInitOutdoor();
  void InitOutdoorAR();
  void OnWorldmapRelocalized();
  void OnPreloadComplete();
  void PlanesChangedConduit(const Platform::AR::ARPlanesChangedEventArgs& args);
  void OnPlanesChanged(const Platform::AR::ARPlanesChangedEventArgs& args);
  void HandleCameraPermission(bool granted);
  bool ScenesInitialized() const;
  Engine::Event<>& ScenesInitializedEvent();
  void InitializeContentForCurrentStation(double latitude, double longitude);
  void HideLoadingScreen();

  // Calibration half.
  void OnARChangedForMarkers(bool on);
  void OnARChangedFlags(bool on);
  void OnCalibrationSucceededHandler();
  void StartStationMethod();
  void ContinueAfterScanTutorial();
  void StartGeospatial();
  void StartCloudAnchor();
  void StartMarker();
  void OnGeospatialResult(const CalibrationData& data);
  void OnCloudAnchorResult(const CalibrationData& data);
  void OnMarkerResult(const CalibrationData& data);
  void EndAllMethods();
  void EndMethod(const Engine::WeakPtr<CalibrationMethodBase>& method);
  void RestartCalibration();
  Engine::Routine StationSwitchRoutine(std::shared_ptr<Data::StationRecord> station);
  void OnQRScenesInitialized();
  void OnTrackingStabilizedAlign();
  void ApplyFreePlacementRule();
  void PollQRReader();
  void DrawCloudAnchors();
  QRCodeReader* Reader() const;

  // Shared helpers.
  std::shared_ptr<Data::StationRecord> CurrentStation() const;
  bool CurrentStationUsesFreePlacement() const;
  Location::CurrentLocationManager* LocationManager() const;
  Data::DatabaseManager* Database() const;
  void SetOriginPose(const glm::vec3& position, const glm::quat& rotation);

  bool _isAREnabled = false;
  bool _hasShownCautionPopup = false;
  bool _isCalibrated = false;
  bool _isCalibrating = false;
  bool _wasCalibratedThisSession = false;
  bool _focusLost = false;
  bool scenesBuiltWithoutManager_ = false;
  // A reset in AR deleted the built scenes (a station change, a new tour):
  // the next calibration builds the current station's scenes again.
  bool rebuildScenesOnCalibration_ = false;
  bool outdoorInited_ = false;
  bool trackingStabilizedRaised_ = false;
  bool firstCameraFrame_ = false;
  Engine::WeakPtr<ARSetupManager> arSetupManager_;
  Engine::Event<bool> onARChanged_;
  Engine::Event<> scenesBuiltFallback_;
  Engine::ScheduleHandle readinessRoutine_;
  Engine::ScheduleHandle _preloadRoutine;
  Engine::ScheduleHandle planeDetectionRun_;
  Engine::ScheduleHandle heartbeat_;
  Engine::ScheduleHandle stationSwitch_;
  Engine::EventToken frameToken_;
  Engine::EventToken conduitToken_;
  Engine::EventToken planesToken_;
  Engine::EventToken compassToken_;
  Engine::EventToken relocalizedToken_;
  Engine::EventToken scenesForMethodToken_;
  Engine::EventToken scenesForQRToken_;
  Engine::EventToken restartToken_;
  Engine::EventToken scanTutorialToken_;
  Engine::EventToken overlayShowToken_;
  Engine::EventToken overlayHideToken_;
  Engine::EventToken noOverlayPlaneToken_;
  // One per success; each removes itself at the next AR change.
  std::vector<std::shared_ptr<Engine::EventToken>> analyticsTokens_;
  bool qrStepPending_ = false;
  bool overlaySubscribed_ = false;
};

}  // namespace Mirvel::ARCalibration
