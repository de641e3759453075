// The calibration half of ARCalibrationManager: from the coaching overlay to
// the station's method, results, the success handler, resets, marking a
// station calibrated without a method, QR station detection and the compass
// alignment.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARCameraOcclusion.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/calibration/ARWorldMapController.h"
#include "ar/calibration/QRCodeReader.h"
#include "data/DatabaseManager.h"
#include "data/Personas.h"
#include "data/StationRecord.h"
#include "data/UserManager.h"
#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/MathUtil.h"
#include "engine/Mesh.h"
#include "engine/Node.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/IAnalytics.h"
#include "frame/Logger.h"
#include "frame/LogFormat.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "location/ContentManager.h"
#include "location/CurrentLocationManager.h"
#include "location/MapLocationService.h"
#include "platform/ar/ARSessionOrigin.h"
#include "platform/ar/ARTrackedImageManager.h"

namespace Mirvel::ARCalibration {

namespace {

using Data::CalibrationMode;
using General::AppStatus;

void LogTracking(std::string_view text) { General::Logger::LogToUI(General::Logger::LogType::ARTracking, text); }

// A missing persona gives a null pointer, for which the cast yields null, so the answer is then
// false. Classes derived from P match as well.
template <class P>
bool PersonaIs() {
  return dynamic_cast<P*>(Data::UserManager::CurrentPersona().get()) != nullptr;
}

std::string Text(const glm::vec3& v) {
  std::ostringstream out;
  out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
  return out.str();
}

// Prints x, y, z, w, while glm's quaternion constructor takes w first; reorder the numbers when
// pasting a logged rotation back into code.
std::string Text(const glm::quat& q) {
  std::ostringstream out;
  out << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
  return out.str();
}

const char* Text(CalibrationResults result) {
  switch (result) {
    case CalibrationResults::Success: return "Success";
    case CalibrationResults::Failure: return "Failure";
    case CalibrationResults::Canceled: return "Canceled";
  }
  // Reached when the value is none of the three enumerators, for example after a cast from an
  // integer.
  return "Unknown";
}

// Yaw only: the rotation's angle about the vertical axis, as a pure turn about it.
glm::quat YawOf(const glm::quat& rotation) {
  // Pitch and roll are dropped so that content placed with the result stands upright even if the
  // measured pose was tilted. A pure turn of 30 degrees about the vertical axis comes back
  // unchanged.
  const float yaw = Engine::Math::WrapDegrees(Engine::Math::QuatToEuler(rotation).y);
  return glm::angleAxis(glm::radians(yaw), glm::vec3(0.0f, 1.0f, 0.0f));
}

// Whole-number text as the tour files write station numbers: optional sign, digits, within 32 bits.
bool IsInteger(const std::string& text) {
  std::string_view view(text);
  // std::from_chars accepts a leading minus but not a plus, so the plus is taken off first; a lone
  // "+" then fails as empty.
  if (!view.empty() && view.front() == '+') view.remove_prefix(1);
  if (view.empty()) return false;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  // Both tests are needed: "12a" parses as 12 without an error but stops before the end, and
  // "3000000000" is consumed to the end but reports an out-of-range error.
  return error == std::errc() && end == view.data() + view.size();
}

}  // namespace

// ---- formulas -----------------------------------------------------------

bool ARCalibrationManager::UseCloudAnchorsForStation(const Data::StationRecord& station) const {
  // Without an active configuration the answer is false even for a station whose own mode is
  // CloudAnchor or Geospatial. With one, either of those modes is enough, whatever the project's
  // cloudAnchorsMode says.
  auto settings = General::ActiveProjectConfiguration::Current();
  if (!settings) return false;
  return (settings->cloudAnchorsMode == General::CloudAnchorsMode::PerStation && station.useCloudAnchors) ||
         settings->cloudAnchorsMode == General::CloudAnchorsMode::AlwaysUse ||
         station.calibrationMode == CalibrationMode::CloudAnchor ||
         station.calibrationMode == CalibrationMode::Geospatial;
}

bool ARCalibrationManager::UseCloudAnchors() const {
  auto station = CurrentStation();
  return station && General::ActiveProjectConfiguration::Current() && UseCloudAnchorsForStation(*station);
}

// The order of the tests is the precedence of the methods: cloud anchors, then world maps, then
// markers. Each test requires that the station is not free placement, so a free placement station
// falls through to _isCalibrated. In marker projects _isCalibrated is not consulted, so code that
// marks such a station calibrated must set the didInit flags too.
bool ARCalibrationManager::IsCalibrated() const {
  auto settings = General::ActiveProjectConfiguration::Current();
  if (!settings) return _isCalibrated;
  const bool notFree = !CurrentStationUsesFreePlacement();
  if (UseCloudAnchors() && notFree) return _isCalibrated;
  if (settings->useWorldmapsForCalibration && notFree) return IsWorldmapMatched();
  // On a device both the station's QR code and the image marker must have been seen; in the editor
  // the marker alone is enough, matching ContinueAfterScanTutorial, which skips the QR step there.
  if (settings->useMarkersForCalibration && settings->useQRMarkersForStationDetection && notFree)
    return runsInEditor ? didInitWithMarker : didInitWithMarker && didInitWithQR;
  if (settings->useMarkersForCalibration && notFree) return didInitWithMarker;
  return _isCalibrated;
}

void ARCalibrationManager::ResetWorldMapState() {
  if (ARWorldMapController* worldMap = worldMapController.Get()) worldMap->ResetState();
}

bool ARCalibrationManager::IsWorldmapMatched() const {
  ARWorldMapController* worldMap = worldMapController.Get();
  return worldMap && worldMap->worldmapMatched;
}

// ---- from coaching to the method ----------------------------------------

void ARCalibrationManager::OnShowOverlay() {
  // While the overlay is up a method may still be running from before; it is ended here, and
  // StartStationMethod begins it afresh once the overlay is hidden.
  EnablePlaneDetection();
  auto settings = General::ActiveProjectConfiguration::Current();
  if (UseCloudAnchors() && !IsCalibrated() && _isAREnabled)
    EndMethod(geospatialCalibrator);
  else if (settings && settings->useMarkersForCalibration && !IsCalibrated() && _isAREnabled)
    ShowImageMarkerTutorial(false);
}

void ARCalibrationManager::OnHideOverlay() {
  // Free placement stations keep plane detection running after the overlay has gone.
  if (!CurrentStationUsesFreePlacement()) DisablePlaneDetection(true);
  // The method starts at once if the scenes exist, otherwise when they are reported ready. The old
  // token is removed before subscribing, so hiding the overlay twice while waiting does not leave
  // two subscriptions.
  if (ScenesInitialized()) return StartStationMethod();
  scenesForMethodToken_.Remove();
  scenesForMethodToken_ = ScenesInitializedEvent().Subscribe([this] { StartStationMethod(); });
}

void ARCalibrationManager::StartStationMethod() {
  // Once per hide of the overlay: a later rebuild of the scenes starts nothing.
  scenesForMethodToken_.Remove();
  auto station = CurrentStation();
  auto settings = General::ActiveProjectConfiguration::Current();
  // Free placement is decided before the station's null check and returns, so none of the
  // calibrators below is started for it.
  if (CurrentStationUsesFreePlacement()) {
    if (IHomeMode* home = homeModeViewController.Get()) home->HideHomeMode();
    ApplyFreePlacementRule();
    return;
  }
  if (!station) return;
  if (UseCloudAnchors() && !IsCalibrated() && _isAREnabled && station->calibrationMode == CalibrationMode::Geospatial)
    return StartGeospatial();
  if (settings && settings->useMarkersForCalibration && !IsCalibrated() && _isAREnabled &&
      station->calibrationMode == CalibrationMode::ImageMarker)
    return ShowImageMarkerTutorial(true);
  // IsCalibrated() is not asked here as it is for the other two modes; StartCloudAnchor itself
  // returns if a calibration is already running.
  if (station->calibrationMode == CalibrationMode::CloudAnchor) StartCloudAnchor();
}

// Decides how a free placement station counts as calibrated. If the current scene has objects,
// home mode is started after a delay, or the station is marked directly when there is no home mode
// controller. With no content manager, no scene or no objects, it is marked at once, since there
// is nothing to place.
void ARCalibrationManager::ApplyFreePlacementRule() {
  Location::ContentManager* content = contentManager.Get();
  const bool hasObjects = content && content->currentScene && !content->currentScene->objects.empty();
  if (hasObjects) {
    Own(GetWorld().GetScheduler().After(
        kFreePlacementDelaySeconds,
        [this] {
          // The controller is looked up when the delay has passed, not when it was scheduled,
          // because it may have gone or appeared in between.
          if (IHomeMode* home = homeModeViewController.Get())
            home->StartHomeModeCalibration();
          else
            FakeARCalibration(true);
        },
        Anchor().Flag()));
    return;
  }
  // The hint about missing objects goes to creators and guides; other personas get the same
  // calibration without a message.
  if (PersonaIs<Data::Creator>() || PersonaIs<Data::Guide>())
    if (General::IInfoOverlay* toasts = infoOverlay.Get()) toasts->ShowTerm({kNoObjectsToastTerm}, {});
  FakeARCalibration(true);
}

// Showing leads on to the QR scan or the marker method through ContinueAfterScanTutorial. Hiding
// also ends the marker method, but just when the tutorial is on screen; with the tutorial hidden
// or absent, a call with false does nothing.
void ARCalibrationManager::ShowImageMarkerTutorial(bool show) {
  IMarkerTutorial* tutorial = markerTutorial.Get();
  if (!show) {
    if (tutorial && tutorial->IsShown()) {
      tutorial->ShowScanTutorial(false);
      EndMethod(markerCalibrator);
    }
    return;
  }
  // A running calibration or a marker already found blocks the tutorial, so callers that want a
  // new round must clear _isCalibrating and didInitWithMarker first, as the reset does.
  if (!tutorial || _isCalibrating || didInitWithMarker) return;
  // The tutorial is already up, so its show event is not waited for and the next step is taken
  // directly. This is the way into the marker step after a QR code was read with the tutorial
  // still open.
  if (tutorial->IsShown()) return ContinueAfterScanTutorial();
  // Subscribing comes before ShowScanTutorial(true), so an event raised during that call is not
  // missed.
  scanTutorialToken_.Remove();
  scanTutorialToken_ = tutorial->OnShowScanTutorial().Subscribe([this] { ContinueAfterScanTutorial(); });
  tutorial->ShowScanTutorial(true);
}

void ARCalibrationManager::ContinueAfterScanTutorial() {
  scanTutorialToken_.Remove();
  auto settings = General::ActiveProjectConfiguration::Current();
  // In QR projects on a device this runs twice. The first pass turns on the scan and stops;
  // OnQRCodeDetected then sets didInitWithQR and calls ShowImageMarkerTutorial(true), and the
  // second pass goes on to the marker.
  if (settings && settings->useQRMarkersForStationDetection && !didInitWithQR && !runsInEditor) {
    EnableQRDetection();
    return;
  }
  // Any earlier marker run is ended first, so StartMarker begins from a stopped method.
  EndMethod(markerCalibrator);
  StartMarker();
}

// ---- methods ------------------------------------------------------------

void ARCalibrationManager::EndMethod(const Engine::WeakPtr<CalibrationMethodBase>& method) {
  if (CalibrationMethodBase* m = method.Get()) m->EndCalibration();
}

void ARCalibrationManager::EndAllMethods() {
  EndMethod(geospatialCalibrator);
  EndMethod(markerCalibrator);
  EndMethod(cloudAnchorCalibrator);
}

void ARCalibrationManager::StartGeospatial() {
  CalibrationMethodBase* method = geospatialCalibrator.Get();
  // The flag is set after this check, because without a calibrator no result would arrive to clear
  // it, and it would block the other methods.
  if (!method) return;
  _isCalibrating = true;
  // The callback holds a weak reference, so a result that arrives after the manager is gone is
  // dropped rather than reaching a dead object.
  method->BeginCalibration([self = Weak<ARCalibrationManager>()](const CalibrationData& data) {
    if (ARCalibrationManager* me = self.Get()) me->OnGeospatialResult(data);
  });
}

void ARCalibrationManager::StartCloudAnchor() {
  CalibrationMethodBase* method = cloudAnchorCalibrator.Get();
  // Several paths can ask for this method, among them the overlay, a restart and the retry after a
  // failure, so a second start during a running one is refused.
  if (!method || _isCalibrating) return;
  _isCalibrating = true;
  method->BeginCalibration([self = Weak<ARCalibrationManager>()](const CalibrationData& data) {
    if (ARCalibrationManager* me = self.Get()) me->OnCloudAnchorResult(data);
  });
}

void ARCalibrationManager::StartMarker() {
  CalibrationMethodBase* method = markerCalibrator.Get();
  if (!method) return;
  Engine::Log::Info("DoMarkerCalibration");
  _isCalibrating = true;
  method->BeginCalibration([self = Weak<ARCalibrationManager>()](const CalibrationData& data) {
    if (ARCalibrationManager* me = self.Get()) me->OnMarkerResult(data);
  });
}

void ARCalibrationManager::OnGeospatialResult(const CalibrationData& data) {
  // A result of any kind ends the run. A failure also clears _isCalibrated, while a cancel returns
  // below and leaves an earlier calibration in force.
  _isCalibrating = false;
  if (data.results == CalibrationResults::Failure) {
    _isCalibrated = false;
    return;
  }
  if (data.results != CalibrationResults::Success) return;
  SetOriginPose(ForceToGroundPlane(data.position), YawOf(data.rotation));
  if (Location::CurrentLocationManager* location = LocationManager()) location->SetUpdateLocationUsingAR(true);
  // Set before the event is raised, so that handlers asking IsCalibrated() already get the new
  // state.
  _isCalibrated = true;
  OnCalibrationSuccessEvent.Raise();
  EndMethod(geospatialCalibrator);
}

void ARCalibrationManager::OnCloudAnchorResult(const CalibrationData& data) {
  _isCalibrating = false;
  if (data.results == CalibrationResults::Failure) {
    _isCalibrated = false;
    LogTracking("Cloud anchor calibration failed");
    // A failure starts the next attempt straight away, with no limit on the number. This works
    // because _isCalibrating was cleared at the top; otherwise StartCloudAnchor would refuse.
    StartCloudAnchor();
    return;
  }
  if (data.results != CalibrationResults::Success) return;
  if (Engine::Node* origin = objectsOrigin.Get()) {
    origin->SetPosition(ForceToGroundPlane(data.position));
    origin->SetLocalRotation(YawOf(data.rotation));
  }
  if (Location::CurrentLocationManager* location = LocationManager()) location->SetUpdateLocationUsingAR(true);
  _isCalibrated = true;
  OnCalibrationSuccessEvent.Raise();
  EndMethod(cloudAnchorCalibrator);
}

// Unlike the other two results, this one does not force the position to the ground plane or reduce
// the rotation to yaw: the marker's full pose is used.
void ARCalibrationManager::OnMarkerResult(const CalibrationData& data) {
  _isCalibrating = false;
  if (data.results == CalibrationResults::Failure) {
    LogTracking(std::string("Calibration failed: ") + Text(data.results));
    _isCalibrated = false;
    return;
  }
  if (data.results != CalibrationResults::Success) return;
  LogTracking("Calibration success: " + Text(data.position) + " " + Text(data.rotation));
  Engine::Node* origin = objectsOrigin.Get();
  if (origin)
    LogTracking("Current ObjectsOrigin position: " + Text(origin->Position()) + ", Rotation: " + Text(origin->Rotation()));
  ARSetupManager* rig = ARSetup();
  // The pose is applied through the session origin rather than by setting objectsOrigin here. If
  // either is missing, the placement is skipped but the station still counts as calibrated.
  Platform::AR::ARSessionOrigin* sessionOrigin = rig ? rig->arSessionOrigin.Get() : nullptr;
  if (origin && sessionOrigin) sessionOrigin->MakeContentAppearAt(*origin, data.position, data.rotation);
  // This flag is what IsCalibrated() reads in marker projects and what StationSwitchRoutine waits
  // for, so it has to be set before the success event.
  didInitWithMarker = true;
  _isCalibrated = true;
  // Besides closing the tutorial, this ends the marker method if the tutorial was showing.
  ShowImageMarkerTutorial(false);
  Engine::Log::Info("DoMarkerCalibration success");
  OnCalibrationSuccessEvent.Raise();
}

// ---- success --------------------------------------------------------------

void ARCalibrationManager::OnCalibrationSucceededHandler() {
  if (AppStatus* status = AppStatus::Instance()) status->SetArState(AppStatus::ARState::calibrated);
  _wasCalibratedThisSession = true;
  // ResetARCalibration sets this flag when it deletes the scenes. It is cleared before the build
  // is considered, so one reset leads to at most one rebuild, and none if the scenes are already
  // built or being built.
  if (rebuildScenesOnCalibration_) {
    rebuildScenesOnCalibration_ = false;
    IARSceneControl* scenes = arSceneControl.Get();
    if (_isAREnabled && scenes && !scenes->AreARScenesInitialized() && !scenes->AreARScenesInitializing()) {
      LogTracking("Building the scenes the reset deleted");
      Location::CurrentLocationManager* location = LocationManager();
      // The last known position is passed on; without a location manager both coordinates are 0.
      InitializeContentForCurrentStation(location ? location->lastGlobalLatitude : 0.0,
                                         location ? location->lastGlobalLongitude : 0.0);
    }
  }
  // Sound, plane detection and occlusion wait one frame, so they run after the handlers of the
  // current success event. Each part is looked up then and skipped if absent.
  Own(GetWorld().GetScheduler().NextFrame(
      [this] {
        if (IARMedia* m = media.Get()) m->PlayCalibrationSound();
        if (!CurrentStationUsesFreePlacement()) EnablePlaneDetectionTemporarily(kPlaneDetectionAfterSuccessSeconds);
        if (ARSetupManager* rig = ARSetup())
          if (ARCameraOcclusion* occlusion = rig->arCameraOcclusion.Get()) occlusion->EnableEnvironmentOcclusion(false);
      },
      Anchor().Flag()));

  // Start of the time spent in the station. It is captured by value, so a later success does not
  // change what this subscription reports.
  const double successTime = GetWorld().GetClock().Time();
  // The token is shared with the callback so that the callback can end its own subscription: it
  // reports at the next AR change, in either direction, and then not again. A success at 100 s and
  // a change at 160 s send "7 60.000000" for station 7, followed by the event
  // "station_finished_7".
  auto token = std::make_shared<Engine::EventToken>();
  *token = onARChanged_.Subscribe([this, token, successTime](bool) {
    token->Remove();
    _isCalibrated = false;
    if (successTime == 0.0) return;
    auto station = CurrentStation();
    const std::string id = station ? station->stationID.Text() : std::string();
    if (General::IAnalytics* analytics = General::IAnalytics::Registered(GetWorld())) {
      const double seconds = GetWorld().GetClock().Time() - successTime;
      analytics->SendAnalyticsEvent("time_spent_in_station", id + " " + std::to_string(seconds));
      analytics->SendAnalyticsEvent("station_finished_" + id, id);
    }
  });
  // Tokens whose callback has already run are dropped here, so the list does not grow with every
  // calibration in a long session.
  std::erase_if(analyticsTokens_, [](const auto& t) { return !t->IsSet(); });
  analyticsTokens_.push_back(token);
}

// ---- marking and resetting ------------------------------------------------

void ARCalibrationManager::FakeARCalibration(bool setObjectsOriginToLowestGroundPlane) {
  // With AR off nothing is marked; AR is started and the call ends there.
  if (!_isAREnabled) {
    StartAR();
    return;
  }
  // The height is corrected only if a ground plane is known; otherwise the origin stays where it
  // is and the marking goes on.
  if (setObjectsOriginToLowestGroundPlane)
    if (Engine::Node* origin = objectsOrigin.Get(); origin && lowestGroundPlane.Get()) {
      const glm::vec3 p = origin->Position();
      origin->SetPosition(ForceToGroundPlane(p));
    }
  auto settings = General::ActiveProjectConfiguration::Current();
  // For these stations IsCalibrated() rests on _isCalibrated alone, so the marker and QR flags are
  // left untouched.
  if (UseCloudAnchors() || CurrentStationUsesFreePlacement()) {
    _isCalibrated = true;
    OnCalibrationSuccessEvent.Raise();
    return;
  }
  // A project with neither markers nor QR codes gets no mark and no success event from here on,
  // for instance one that relies on world maps.
  if (!settings || (!settings->useMarkersForCalibration && !settings->useQRMarkersForStationDetection)) return;
  DisableQRDetection();
  ShowImageMarkerTutorial(false);
  // Both didInit flags are set as if marker and code had been seen, since IsCalibrated() reads
  // them in these projects. They precede the event, so its handlers see a finished calibration.
  _isCalibrated = true;
  _isCalibrating = false;
  didInitWithMarker = true;
  didInitWithQR = true;
  if (settings->useQRMarkersForStationDetection)
    if (auto station = CurrentStation()) SetStationFromQR(station);
  OnCalibrationSuccessEvent.Raise();
}

// Undoes the calibration, then starts again. With focusLost the restart waits for a new ground
// plane; without it, it is tried at once. deleteScenes takes precedence over hideScene, and
// nothing happens while AR is off.
void ARCalibrationManager::ResetARCalibration(bool focusLost, bool deleteScenes, bool hideScene) {
  if (!_isAREnabled) return;
  // Methods are ended before the state is cleared, so that the restart below finds none running.
  if (_isCalibrating) {
    EndAllMethods();
    _isCalibrating = false;
  }
  _isCalibrated = false;
  if (IARMedia* m = media.Get()) m->StopAllAudio();
  IARSceneControl* scenes = arSceneControl.Get();
  if (scenes) scenes->FadeOutGuidingLine();
  if (PersonaIs<Data::Guide>() || PersonaIs<Data::Creator>())
    if (IARGuideTools* tools = guideTools.Get()) {
      tools->HideStartTourButton();
      tools->CloseObjectManipulation();
    }
  if (scenes) {
    if (deleteScenes) {
      // A build under way is left to finish; it builds the scenes itself.
      if (!scenes->AreARScenesInitializing()) rebuildScenesOnCalibration_ = true;
      scenes->DeleteAllScenes();
    } else if (hideScene)
      scenes->HideAllScenes();
  }
  if (ARSetupManager* rig = ARSetup())
    if (Platform::AR::ARTrackedImageManager* images = rig->arTrackedImageManager.Get()) {
      auto station = CurrentStation();
      // Image tracking stays on just for stations that use an image marker; with no current
      // station it is switched off.
      images->SetEnabled(station && station->calibrationMode == CalibrationMode::ImageMarker);
    }
  didInitWithMarker = false;
  didInitWithQR = false;
  lastTimeSinceQR = 0.0f;
  if (AppStatus* status = AppStatus::Instance()) status->SetArState(AppStatus::ARState::init);
  DisableQRDetection();
  ShowImageMarkerTutorial(false);
  if (!focusLost) return RestartCalibration();
  // The old plane is forgotten, and isARPlaneDetected = false makes RestartCalibration return
  // early until a plane has been found again. Plane detection is switched on last, after the
  // subscription that waits for its outcome.
  lowestGroundPlane.Reset();
  _focusLost = true;
  isARPlaneDetected = false;
  restartToken_.Remove();
  restartToken_ = OnLowestGroundPlaneUpdated.Subscribe([this] { RestartCalibration(); });
  EnablePlaneDetectionTemporarily(kFocusLostPlaneDetectionSeconds);
}

void ARCalibrationManager::RestartCalibration() {
  // Returning here keeps restartToken_ subscribed, so the next ground plane update tries again.
  // The token is removed further down, once the restart really goes ahead, so later updates do not
  // restart a calibration under way.
  if (!_isAREnabled || !isARPlaneDetected) return;
  if (_isCalibrating) {
    EndAllMethods();
    _isCalibrating = false;
  }
  restartToken_.Remove();
  _focusLost = false;
  auto station = CurrentStation();
  if (!station) return;
  switch (station->calibrationMode) {
    case CalibrationMode::FreePlacement:
      if (IHomeMode* home = homeModeViewController.Get()) home->HideHomeMode();
      Own(GetWorld().GetScheduler().After(kFreePlacementDelaySeconds, [this] { ApplyFreePlacementRule(); },
                                          Anchor().Flag()));
      break;
    case CalibrationMode::Geospatial:
      // A Geospatial station passes this test whenever a project configuration is active.
      if (UseCloudAnchors()) StartGeospatial();
      break;
    case CalibrationMode::ImageMarker:
      // ShowImageMarkerTutorial(true) returns early while didInitWithMarker is set, and a set
      // didInitWithQR would skip the scan, so both are cleared first.
      didInitWithMarker = false;
      didInitWithQR = false;
      ShowImageMarkerTutorial(true);
      break;
    case CalibrationMode::CloudAnchor: StartCloudAnchor(); break;
  }
}

// ---- reactions to AR switching --------------------------------------------

void ARCalibrationManager::OnARChangedFlags(bool on) {
  // Entering AR builds the scenes anyway.
  rebuildScenesOnCalibration_ = false;
  _isCalibrated = false;
  _isCalibrating = false;
  _wasCalibratedThisSession = false;
  // The flags above are cleared in both directions; the cached thumbnails are freed just when AR
  // is entered.
  if (!on) return;
  if (IARImageCaches* images = imageCaches.Get()) images->FreeCachedThumbnails();
}

// Acts on leaving AR: running methods are ended and marker and QR results dropped, so the next
// visit must calibrate anew.
void ARCalibrationManager::OnARChangedForMarkers(bool on) {
  if (on) return;
  didInitWithMarker = false;
  didInitWithQR = false;
  EndAllMethods();
  _isCalibrating = false;
  _isCalibrated = false;
  if (IARGuideTools* tools = guideTools.Get()) tools->CloseObjectManipulation();
}

// ---- QR station detection -------------------------------------------------

QRCodeReader* ARCalibrationManager::Reader() const { return QRCodeReader::Instance(); }

void ARCalibrationManager::EnableQRDetection() {
  QRCodeReader* reader = Reader();
  if (!reader) return;
  // The reader gets its frame source and editor flag before scanning starts.
  if (ARSetupManager* rig = ARSetup()) reader->frameCaptureManager = rig->qrFrameCaptureManager;
  reader->runsInEditor = runsInEditor;
  reader->StartScanning();
}

void ARCalibrationManager::DisableQRDetection() {
  auto settings = General::ActiveProjectConfiguration::Current();
  if (!settings || !settings->useQRMarkersForStationDetection) return;
  if (QRCodeReader* reader = Reader()) {
    reader->StopScanning();
    // The last result is emptied so that PollQRReader does not act on an old code when scanning is
    // enabled again.
    reader->SetLastResult("");
  }
}

void ARCalibrationManager::PollQRReader() {
  if (!QRCodeReader::isInstantiated()) return;
  QRCodeReader* reader = Reader();
  // Once a code has been accepted, further ones are ignored until a reset or leaving AR clears
  // didInitWithQR.
  if (!reader || !reader->isScanning || didInitWithQR) return;
  const std::string code = reader->LastResult();
  if (code.empty()) return;
  // The text is taken out before it is handled, so one reading is handled once, even if it names
  // no station.
  reader->SetLastResult("");
  // A code that names no station leaves the scan running: the visitor may
  // be pointing at the wrong code, and the right one must still be read.
  if (OnQRCodeDetected(code, false)) reader->isScanning = false;
}

// Takes the second part of a code split at '#', or the whole text when there is no '#':
// "tour#12#x" and "12" both give "12", while "tour##x" gives an empty part and no station.
// Inactive and null entries are passed over, and if several active stations share the number, the
// first in the list wins.
std::shared_ptr<Data::StationRecord> ARCalibrationManager::StationForQRCode(
    const std::string& code, const std::vector<std::shared_ptr<Data::StationRecord>>& stations) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t hash = code.find('#', start);
    parts.push_back(code.substr(start, hash == std::string::npos ? std::string::npos : hash - start));
    if (hash == std::string::npos) break;
    start = hash + 1;
  }
  const std::string& text = parts.size() >= 2 ? parts[1] : parts[0];
  if (text.empty() || !IsInteger(text)) return nullptr;
  for (const auto& station : stations)
    if (station && station->active && station->stationID == text) return station;
  return nullptr;
}

bool ARCalibrationManager::OnQRCodeDetected(const std::string& code, bool force) {
  auto settings = General::ActiveProjectConfiguration::Current();
  IARGuideTools* tools = guideTools.Get();
  // While peers are connected and this device is calibrated, a scanned code must not switch the
  // station unless the call is forced. Returning false leaves the scan running.
  if (settings && settings->useMultipeerGuideSync && tools && tools->ConnectedPeerCount() > 0 && IsCalibrated() &&
      !force)
    return false;
  Data::DatabaseManager* db = Database();
  if (!db) return false;
  std::shared_ptr<Data::StationRecord> station = StationForQRCode(code, db->stations());
  if (!station) {
    LogTracking("QR code names no active station: " + code);
    return false;
  }
  Engine::PlayerPreferences& prefs = GetWorld().Prefs();
  // In this project, with mode 4 selected and GuardIsAway at 0, a code for station 7 or higher
  // closes AR instead of switching; station 6 goes on as usual. It returns true, so PollQRReader
  // stops scanning.
  if (settings && settings->projectName == kKelverduneProject && prefs.GetInt("SelectedMode") == 4 &&
      prefs.GetInt("GuardIsAway", 0) == 0 && station->stationIDInt > 6) {
    MessageBus::Messages::Of(GetWorld()).Get<MessageBus::CloseARMsg>().Send();
    return true;
  }
  DisableQRDetection();
  // Set before the tutorial call below, because ContinueAfterScanTutorial checks it and would
  // otherwise start the scan again instead of the marker method.
  didInitWithQR = true;
  lastTimeSinceQR = static_cast<float>(GetWorld().GetClock().Time());
  if (!didInitWithMarker) {
    // Cleared because ShowImageMarkerTutorial(true) does nothing while a calibration counts as
    // running.
    _isCalibrating = false;
    ShowImageMarkerTutorial(true);
  }
  // An earlier switch still waiting for its marker is stopped, so the station scanned last is the
  // one applied.
  StopRoutine(stationSwitch_);
  stationSwitch_ = StartRoutine(StationSwitchRoutine(station));
  return true;
}

// Holds the scanned station back until the image marker has been found, checking once a frame, and
// gives up when AR is off or no calibration is running any more.
Engine::Routine ARCalibrationManager::StationSwitchRoutine(std::shared_ptr<Data::StationRecord> station) {
  for (;;) {
    // This test must come before the one on _isCalibrating: OnMarkerResult sets didInitWithMarker
    // and clears _isCalibrating in the same call, so in the other order a success would look like
    // an abandoned calibration.
    if (didInitWithMarker) {
      // The pending flag and the subscription are in place before the switch, so a ready event
      // raised during it is not lost. If the station was already current and its scenes exist, no
      // event need come, hence the direct check afterwards.
      qrStepPending_ = true;
      scenesForQRToken_.Remove();
      scenesForQRToken_ = ScenesInitializedEvent().Subscribe([this] { OnQRScenesInitialized(); });
      SetStationFromQR(station);
      if (ScenesInitialized()) OnQRScenesInitialized();
      co_return;
    }
    if (!_isAREnabled || !_isCalibrating) co_return;
    co_await Engine::Wait::NextFrame();
  }
}

void ARCalibrationManager::OnQRScenesInitialized() {
  // The subscription and the "already built" check may both arrive; one step only.
  if (!qrStepPending_) return;
  qrStepPending_ = false;
  scenesForQRToken_.Remove();
  // The marker may have been lost to a reset while the scenes were being built; the visitor is
  // then pointed to the marker after a delay, provided AR and the QR result still hold at that
  // time.
  if (!didInitWithMarker) {
    Own(GetWorld().GetScheduler().After(
        kFocusMarkerDelaySeconds,
        [this] {
          if (_isAREnabled && !didInitWithMarker && didInitWithQR)
            if (IMarkerTutorial* tutorial = markerTutorial.Get()) tutorial->SetStateFocusMarker();
        },
        Anchor().Flag()));
    return;
  }
  _isCalibrated = true;
  _isCalibrating = false;
  ShowImageMarkerTutorial(false);
  Engine::Log::Info("DoMarkerCalibration success");
  // The marker's own success was already reported; the rebuilt scenes add no second one.
}

// Switches content to the station and requests its scenes. If it is already the current one
// nothing is rebuilt, and just the manipulation buttons are hidden.
void ARCalibrationManager::SetStationFromQR(std::shared_ptr<Data::StationRecord> station) {
  if (!station) return;
  auto current = CurrentStation();
  Location::ContentManager* content = contentManager.Get();
  if (content && (!current || current->stationID != station->stationID)) {
    content->SetCurrentStation(station, true);
    for (const auto& scene : station->scenes)
      if (scene && scene->active) {
        // The first active scene in the station's order is taken; if none is active, no scene is
        // set here.
        content->SetCurrentScene(scene, false, true);
        break;
      }
    LogTracking("did set current station from QR code (" + station->stationID + ")");
    // The built mark is cleared before the new build is requested, since it still describes the
    // previous station's scenes.
    if (IARSceneControl* scenes = arSceneControl.Get())
      scenes->SetARScenesInitialized(false);
    else
      scenesBuiltWithoutManager_ = false;
    // The station's own coordinates are used here, not the last known position as in the rebuild
    // after a reset.
    InitializeContentForCurrentStation(station->latitude, station->longitude);
  }
  if (ICalibrationEditing* editing = calibrationEditing.Get()) editing->HideManipulationButtons();
}

// ---- drawing the anchors for editors ---------------------------------------

void ARCalibrationManager::DrawCloudAnchors() {
  // Emptied before the checks, so that closing the toolbar or losing the calibration leaves no
  // anchors from an earlier call.
  cloudAnchorInstances.clear();
  ICalibrationEditing* editing = calibrationEditing.Get();
  Engine::Node* origin = objectsOrigin.Get();
  auto station = CurrentStation();
  if (!editing || !editing->IsEditToolbarShown() || !_isAREnabled || !IsCalibrated() || !origin || !station) return;
  // The mesh's longest side is passed on as its size: bounds of 0.2, 0.5 and 0.3 give 0.5. Without
  // a mesh, 1 is used.
  const float edge = anchorMesh ? std::max({anchorMesh->GetBounds().size.x, anchorMesh->GetBounds().size.y,
                                            anchorMesh->GetBounds().size.z})
                                : 1.0f;
  cloudAnchorInstances = CloudAnchorInstances(origin->Position(), origin->Rotation(), *station, edge);
}

// ---- compass alignment ----------------------------------------------------

void ARCalibrationManager::OnTrackingStabilizedAlign() {
  LogTracking("tracking stabilized");
  // The alignment is done once; further reports of stable tracking are only logged until
  // isARTrackingStable is cleared.
  if (isARTrackingStable) return;
  auto settings = General::ActiveProjectConfiguration::Current();
  // The compass is used when markers, cloud anchors and world maps are all out of play, because
  // those methods set the orientation themselves.
  if (settings && !settings->useMarkersForCalibration && !UseCloudAnchors() && !settings->useWorldmapsForCalibration) {
    ARSetupManager* rig = ARSetup();
    Engine::Camera* camera = rig ? rig->arCamera.Get() : nullptr;
    const float cameraYaw = camera ? camera->GetNode().EulerAngles().y : 0.0f;
    const float heading =
        Location::MapLocationService::isInstantiated() ? Location::MapLocationService::Instance()->trueHeading : 0.0f;
    // Turns the origin so that the camera's yaw measured against it equals the compass heading.
    // With a camera yaw of 30 and a heading of 90 the offset is -60, and 30 - (-60) = 90. A
    // missing camera or map service counts as 0 degrees.
    const float offset = cameraYaw - heading;
    if (Location::CurrentLocationManager* location = LocationManager()) location->lastObjectsOriginOffset = offset;
    LogTracking("rotating AR coordinate system by " + std::to_string(offset) + " (cam: " + std::to_string(cameraYaw) +
                " comp: " + std::to_string(heading) + ")");
    if (Engine::Node* origin = objectsOrigin.Get())
      origin->SetRotation(glm::angleAxis(glm::radians(offset), glm::vec3(0.0f, 1.0f, 0.0f)));
  }
  // Also set when the alignment was skipped, so the flag says that tracking is stable, not that
  // the origin was turned.
  isARTrackingStable = true;
}

}  // namespace Mirvel::ARCalibration
