/*
 * Follows the visitor's position and turns it into map updates, distance hints and AR guidance.
 * Start registers the listeners, and InitLocationSensors adds a second, stricter position listener
 * that records GPS values and centres the map. When location is denied, the configured starting
 * point stands in for the device's fixes. Calibration success and the building of the AR scenes
 * both lead into StartARNavigation, which guides the visitor to the current scene or shows it at
 * once. The map, the AR scenes and the other collaborators are looked up at each use, and a step
 * whose collaborator is missing is skipped.
 */
#include "location/CurrentLocationManager.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <numbers>

#include "data/DatabaseManager.h"
#include "data/Personas.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/UserManager.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/DirectMessageSystem.h"
#include "frame/IARSwitch.h"
#include "frame/IAnalytics.h"
#include "frame/ITermTranslator.h"
#include "frame/IToastService.h"
#include "frame/Logger.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "frame/SceneNodeExtensions.h"
#include "frame/StatusChecker.h"
#include "location/MapLocationService.h"
#include "frame/WebLinks.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/localization/Culture.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::Location {

using Engine::Wait::Seconds;
using General::AppStatus;
using MessageBus::MessageHandler;
using MessageBus::Messages;
using Platform::Device::LocationServiceStatus;
using Platform::Device::SimulatedLocation;

namespace {

constexpr double kRad = std::numbers::pi / 180.0;
constexpr const char* kHighlightBackground = "InfoOverlayHighlightColorBackground";
constexpr const char* kHighlightForeground = "InfoOverlayHighlightColorForeground";

std::shared_ptr<General::ProjectConfiguration> Settings() { return General::ActiveProjectConfiguration::Current(); }

// Configuration texts hold "." decimals whatever the device's language.
double ParseInvariant(const std::string& text) {
  // Stays 0 when the text is empty or does not start with a number, since from_chars leaves its
  // output alone on failure. Text after the number is ignored, so "48.5 N" gives 48.5.
  double value = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  while (begin < end && *begin == ' ') ++begin;
  // from_chars takes a minus sign but neither leading spaces nor a plus sign, so both are stepped
  // over first; without this "+8.4" would read as 0.
  if (begin < end && *begin == '+') ++begin;
  std::from_chars(begin, end, value);
  return value;
}

// The event is dropped quietly when there is no current world or no analytics service registered
// in it.
void SendAnalytics(std::string_view name) {
  if (Engine::World* world = Engine::World::Current())
    if (General::IAnalytics* analytics = General::IAnalytics::Registered(*world))
      analytics->SendAnalyticsEvent(name, "");
}

void ClearDistanceCheckFlag() {
  if (!AppStatus::isInstantiated()) return;
  if (AppStatus* status = AppStatus::Instance())
    if (General::StatusChecker* checker = status->statusChecker.Get()) checker->checkedForDistance = false;
}

}  // namespace

// ---- Distance maths ------------------------------------------------------

double CurrentLocationManager::GeoDistance(double latitude, double longitude, double otherLatitude,
                                           double otherLongitude) {
  // The one-off form. A caller measuring many points from one origin can keep a GeoDistanceFrom,
  // which computes the origin's cosine once.
  return GeoDistanceFrom(latitude, longitude).To(otherLatitude, otherLongitude);
}

// Members are initialised in declaration order, so the class must declare lat1_ before cosLat1_;
// otherwise the cosine would be taken of an unset value.
CurrentLocationManager::GeoDistanceFrom::GeoDistanceFrom(double latitude, double longitude)
    : longitude_(longitude), lat1_(latitude * kRad), cosLat1_(std::cos(lat1_)) {}

double CurrentLocationManager::GeoDistanceFrom::To(double otherLatitude, double otherLongitude) const {
  const double lat2 = otherLatitude * kRad;
  const double dLat = lat2 - lat1_;
  const double dLon = (otherLongitude - longitude_) * kRad;
  const double sinLat = std::sin(dLat / 2);
  const double sinLon = std::sin(dLon / 2);
  // The haversine formula: a is the squared half chord between the points on a unit sphere. For
  // two points one degree of latitude apart, a is about 0.000076 and the angle below comes out as
  // 0.01745 rad, which is then scaled by kEarthRadius. The squared sines make the order of the two
  // points irrelevant.
  const double a = sinLat * sinLat + cosLat1_ * std::cos(lat2) * sinLon * sinLon;
  return 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a)) * kEarthRadius;
}

glm::dvec2 CurrentLocationManager::GeoDistanceSignedVec(double latitude, double longitude, double otherLatitude,
                                                        double otherLongitude) {
  // Each axis is measured with the other coordinate held at the first point's value, and the sign
  // is added afterwards because GeoDistance is never negative. North and east are positive: from
  // (50, 8) to (49, 9) the first component is negative and the second positive.
  double northSouth = GeoDistance(latitude, longitude, otherLatitude, longitude);
  double eastWest = GeoDistance(latitude, longitude, latitude, otherLongitude);
  if (latitude > otherLatitude) northSouth = -northSouth;
  if (longitude > otherLongitude) eastWest = -eastWest;
  return {northSouth, eastWest};
}

std::string CurrentLocationManager::FormatDistance(double distance, const Platform::Localization::Culture& culture) {
  // The limit itself still reads in metres: 1000 gives "1000.0 m" and 1500 gives "1.5 km" in
  // English; the culture decides the decimal separator.
  if (distance > 1000) return culture.FormatNumber(distance / 1000, "0.0") + " km";
  return culture.FormatNumber(distance, "0.0") + " m";
}

std::string CurrentLocationManager::FormatDistance(double distance) {
  if (Engine::World* world = Engine::World::Current())
    return FormatDistance(distance, Platform::Localization::LocalizationManager::Of(*world).CurrentCulture());
  // Without a world there is no localization manager to ask, so English formatting is used.
  return FormatDistance(distance, Platform::Localization::Culture::ForLanguageCode("en", "en"));
}

// Returns the text kept in `last` while the rounded value, the unit and the culture are unchanged,
// which saves formatting on small moves. 1234 m scales to 12.34 and 1241 m to 12.41; both round to
// 12 tenths of a kilometre, so the second call reuses "1.2 km". The returned reference points into
// `last` and changes with the next call on it.
const std::string& CurrentLocationManager::FormatDistance(double distance, DistanceText& last) {
  const bool kilometres = distance > 1000;
  const double shown = (kilometres ? distance / 1000 : distance) * 10;
  // llround has no defined result for infinity or NaN, so those get 0 here; they also count as
  // near a half, which keeps the 0 from ever matching a kept text.
  const long long tenths = std::isfinite(shown) ? std::llround(shown) : 0;
  // Near a half the formatter's own rounding decides, so the text is made.
  const bool nearHalf = !std::isfinite(shown) || std::fabs(std::fabs(shown - std::trunc(shown)) - 0.5) < 1e-6;
  Engine::World* world = Engine::World::Current();
  const Platform::Localization::Culture culture =
      world ? Platform::Localization::LocalizationManager::Of(*world).CurrentCulture()
            : Platform::Localization::Culture::ForLanguageCode("en", "en");
  // The unit is compared as well because the same count of tenths means different texts: 12 is
  // "1.2 m" or "1.2 km".
  if (last.valid && !nearHalf && last.tenths == tenths && last.kilometres == kilometres &&
      last.culture == culture.Name())
    return last.text;
  last.text = FormatDistance(distance, culture);
  last.culture = culture.Name();
  last.tenths = tenths;
  last.kilometres = kilometres;
  // A text made near a half is not reusable: 1250 m scales to 12.5, and a neighbour with the same
  // llround result might be formatted differently.
  last.valid = !nearHalf;
  return last.text;
}

double CurrentLocationManager::GetDistanceToCurrentStation() const {
  ILocationTourContent* content = contentManager.Get();
  std::shared_ptr<Data::StationRecord> station = content ? content->CurrentStation() : nullptr;
  // -1 means that no station is current. Callers must test for it before comparing with a limit,
  // as it would pass as very near.
  if (!station) return -1;
  return GeoDistance(currentLatitude, currentLongitude, station->latitude, station->longitude);
}

bool CurrentLocationManager::IsUserCloseEnoughForECA() const {
  auto settings = Settings();
  // Only a present configuration that turns the requirement off skips the distance test; without a
  // configuration the test still applies.
  if (settings && !settings->requireUserCloseEnough) return true;
  IStationEntryGate* gate = previewPanelController.Get();
  // Measured against the station last previewed, not the current one, because the visitor may be
  // about to enter a station that is not current yet. Without such a station the answer is no.
  std::shared_ptr<Data::StationRecord> station = gate ? gate->LastPreviewedStation() : nullptr;
  if (!station) return false;
  return GeoDistance(currentLatitude, currentLongitude, station->latitude, station->longitude) < kECAMaxDistance;
}

void CurrentLocationManager::CheckNavigationTargetDistanceChanged() {
  // Compares with the last reported distance, not the last measured one, so slow drift adds up:
  // after a report at 10.0, 10.3 stays quiet and 10.6 is raised.
  if (std::fabs(lastDistance - currentNavigationTargetDist) > 0.5f) {
    OnNavigationTargetDistanceChanged.Raise(currentNavigationTargetDist);
    // Stored after the event, so listeners can still read the previous distance in lastDistance;
    // one that called this method again from the event would raise it a second time.
    lastDistance = currentNavigationTargetDist;
  }
}

// ---- Properties ------------------------------------------------------------

void CurrentLocationManager::SetUpdateLocationUsingAR(bool value) {
  m_updateLocationUsingAR = value;
  // Switching in either direction takes a fresh reference position, so movement made before the
  // switch is not measured from an old one. When the camera is gone the earlier reference stays.
  if (Engine::Node* camera = arCamera.Get()) lastARCameraPosition = camera->Position();
}

void CurrentLocationManager::SetDownloadDatabaseFromUser(const std::string& login) {
  // Setting the same login again starts no download and keeps the downloaded flag. For a new login
  // the flag is cleared before the download starts, so that a download finishing inside the call
  // can set it without being overwritten here.
  if (login != downloadDatabaseFromUser) {
    isDatabaseDownloaded = false;
    if (downloadDatabaseFromLogin) downloadDatabaseFromLogin(login);
  }
  downloadDatabaseFromUser = login;
}

// ---- Start -----------------------------------------------------------------

void CurrentLocationManager::OnAwake() {
  // Registered as a weak handle, so the registration does not keep this component alive.
  General::ILocationStatus::Register(GetWorld(), Weak<General::ILocationStatus>());
}

void CurrentLocationManager::Start() {
  auto settings = Settings();
  General::IARSwitch* ar = General::IARSwitch::Registered();
  // A scene cannot stay visible without AR.
  if (ar)
    Listen(ar->OnARChanged(), [this](bool on) {
      if (on) return;
      if (IARScenes* scenes = arSceneManager.Get()) scenes->SetCurrentSceneVisible(false);
    });
  if (!databaseManager || !databaseManager())
    General::Logger::LogToUI(General::Logger::LogType::Logic, "Database could not be loaded, can't continue!");
  // With onboarding shown at start, or with no configuration, the sensors stay off here and
  // InitLocationSensors has to be called later.
  if (settings && !settings->showOnboardingAtStart) InitLocationSensors();
  // This setting is read once, when the listeners are added; turning it on later does not add
  // them. The handler rereads the mini map and directions settings at each AR change.
  if (settings && settings->autoSetClosestStationCurrent && ar) {
    Listen(ar->OnARChanged(), [this](bool on) {
      auto s = Settings();
      // With AR on, the map work is worth doing only if the mini map is in use; when AR goes off
      // it runs in either case.
      if (!s || (on && !s->useMiniMap)) return;
      if (ILocationMap* map = mapController.Get()) {
        map->FindAndSetClosestStation(false);
        if (s->useMapDirections) map->DirectToCurrentStation(false);
        map->ZoomOnUserAndCurrentStation(General::CenterMapType::Auto);
      }
    });
    Listen(ar->OnARChanged(), [this](bool on) {
      if (!on) FindAndSetActiveStationMarker();
    });
  }
  if (MapLocationService* service = MapLocationService::Instance()) {
    // Runs for each position the service reports from now on, whether or not the sensors were
    // initialised here. The stricter OnSensorLocationChanged joins it on the same event in
    // InitLocationSensors.
    Listen(service->OnLocationChanged, [this](glm::dvec2 p) { OnDeviceLocationChanged(p); });
    Listen(service->OnLocationPermissionDeniedChanged, [this](bool denied) {
      if (!denied) OnLocationGrantedAfterDenial();
    });
  }
  auto& bus = Messages::Of(GetWorld());
  bus.Get<MessageBus::LocationPermissionDeniedMsg>().AddListener(
      MessageHandler<>::Bind<&CurrentLocationManager::OnLocationPermissionDenied>(this));
  bus.Get<MessageBus::CheckDistanceTooFarMsg>().AddListener(
      MessageHandler<>::Bind<&CurrentLocationManager::OnCheckDistanceTooFar>(this));
  bus.Get<MessageBus::StartARMsg>().AddListener(MessageHandler<>::Bind<&CurrentLocationManager::OnStartARMsg>(this));
  // Tells OnDestroyed that there are bus listeners to remove; it stays false when Start has not
  // run.
  messagesSubscribed_ = true;
  // Calibration and scene building can finish in either order, so both events try to start
  // navigation; the argument says which one it was.
  if (IARCalibrationState* calibration = arCalibrationManager.Get())
    Listen(calibration->OnCalibrationSuccess(), [this] { StartARNavigation(false); });
  if (IARScenes* scenes = arSceneManager.Get())
    Listen(scenes->OnARScenesInitialized(), [this] { StartARNavigation(true); });
}

void CurrentLocationManager::OnDestroyed() {
  // The bus listeners are bound to this object and must be gone before it is. Each AddListener in
  // Start needs its matching removal below, with the same message type and method.
  if (!messagesSubscribed_) return;
  auto& bus = Messages::Of(GetWorld());
  bus.Get<MessageBus::LocationPermissionDeniedMsg>().RemoveListener(
      MessageHandler<>::Bind<&CurrentLocationManager::OnLocationPermissionDenied>(this));
  bus.Get<MessageBus::CheckDistanceTooFarMsg>().RemoveListener(
      MessageHandler<>::Bind<&CurrentLocationManager::OnCheckDistanceTooFar>(this));
  bus.Get<MessageBus::StartARMsg>().RemoveListener(
      MessageHandler<>::Bind<&CurrentLocationManager::OnStartARMsg>(this));
  messagesSubscribed_ = false;
}

void CurrentLocationManager::OnStartARMsg() {
  if (IStationEntryGate* gate = previewPanelController.Get()) gate->ShowPreviewedStation();
}

bool CurrentLocationManager::AREnabled() const {
  General::IARSwitch* ar = General::IARSwitch::Registered();
  return ar && ar->IsAREnabled();
}

Data::GeoLocation CurrentLocationManager::MapStartPoint() const {
  auto settings = Settings();
  if (!settings) return {};
  return {ParseInvariant(settings->mapStartingLat), ParseInvariant(settings->mapStartingLon)};
}

// Every position the service reports, also a zero one.
void CurrentLocationManager::OnDeviceLocationChanged(glm::dvec2 p) {
  // Stored before the checks below, so distances stay current even without a configuration or a
  // map. x is the latitude, y the longitude.
  currentLatitude = p.x;
  currentLongitude = p.y;
  auto settings = Settings();
  if (!settings) return;
  ILocationMap* map = mapController.Get();
  if (!map) return;
  if (settings->autoSetClosestStationCurrent) {
    // AR without a mini map leaves no map to refresh; the AR listener in Start catches up when AR
    // goes off.
    if (AREnabled() && !settings->useMiniMap) return;
    map->FindAndSetClosestStation(false);
    if (settings->useMapDirections) map->DirectToCurrentStation(false);
  } else if (settings->useMapDirections) {
    // In this branch no closest station is chosen, so directions are drawn only if a station is
    // already current.
    ILocationTourContent* content = contentManager.Get();
    if (content && content->CurrentStation()) map->DirectToCurrentStation(false);
  }
}

// ---- Sensors ---------------------------------------------------------------

bool CurrentLocationManager::IsLocationServiceStarted() const {
  // Reads the map service's own flag, while IsLocationServiceRunning asks the device; the two can
  // differ.
  return MapLocationService::isInstantiated() && MapLocationService::Instance() &&
         MapLocationService::Instance()->locationServiceStarted;
}

bool CurrentLocationManager::IsLocationServiceRunning() const {
  return SimulatedLocation::Of(GetWorld()).IsRunning();
}

void CurrentLocationManager::StartLocationService() {
  if (MapLocationService* service = MapLocationService::Instance()) service->StartLocationService();
}

void CurrentLocationManager::InitLocationSensors() {
  // Runs at most once, as a second pass would subscribe the listeners twice. isGPSInitialized is
  // also set by a denial, so a call after that does not start the sensors either.
  if (isGPSInitialized || sensorsStarted_) return;
  sensorsStarted_ = true;
  MapLocationService* service = MapLocationService::Instance();
  if (!service) return;
  service->TryStart();
  // Another database brings other stations, so the next usable fix centres the map afresh.
  if (Data::DatabaseManager* database = databaseManager ? databaseManager() : nullptr)
    Own(database->OnDatabaseChanged.Subscribe([this] { mapCenteredWithContent = false; }));
  Listen(service->OnLocationInited, [this] { OnLocationInited(); });
  // The configured starting point serves as the user's position until the first usable fix, so the
  // map and the distances have something to work with.
  const Data::GeoLocation start = MapStartPoint();
  lastGPSLatitude = start.latitude;
  lastGPSLongitude = start.longitude;
  lastGPSAccuracy = service->currentAccuracy;
  if (ILocationMap* map = mapController.Get()) map->SetUserLocation(start.latitude, start.longitude);
  currentLatitude = start.latitude;
  currentLongitude = start.longitude;
  Listen(service->OnLocationChanged, [this](glm::dvec2 p) { OnSensorLocationChanged(p); });
}

void CurrentLocationManager::OnLocationInited() {
  isGPSInitialized = true;
  auto settings = Settings();
  if (settings && settings->useMapDirections) FindAndSetActiveStationMarker();
  if (AppStatus* status = AppStatus::Instance())
    Listen(status->OnAppUIStateUpdated, [this](AppStatus::AppUIState from, AppStatus::AppUIState to) {
      // Only a direct change from AR to the map counts. The cast yields null for any other
      // persona, or for none, and then no hint appears.
      if (from != AppStatus::AppUIState::AR || to != AppStatus::AppUIState::map) return;
      if (dynamic_cast<Data::Traveller*>(Data::UserManager::CurrentPersona().get())) ShowSearchForStationText();
    });
}

// Only fixes with a position and an accuracy.
void CurrentLocationManager::OnSensorLocationChanged(glm::dvec2 p) {
  MapLocationService* service = MapLocationService::Instance();
  // A zero in either coordinate or in the accuracy is taken as no fix, and the recorded GPS values
  // stay as they were.
  if (!service || p.x == 0 || p.y == 0 || service->currentAccuracy == 0) return;
  lastGPSLatitude = p.x;
  lastGPSLongitude = p.y;
  lastGPSAccuracy = service->currentAccuracy;
  ILocationMap* map = mapController.Get();
  if (map) map->SetUserLocation(p.x, p.y);
  currentLatitude = p.x;
  currentLongitude = p.y;
  if (!mapCenteredWithContent) {
    // Centres only on the first usable fix, so that later fixes do not pull the map away from
    // where the visitor moved it. A database change or a renewed permission clears the flag.
    mapCenteredWithContent = true;
    if (map) {
      map->InitUserLocation();
      map->ZoomOnUserAndCurrentStation(General::CenterMapType::UpperCenter);
    }
  }
  if (IStationMarker* marker = activeStationMarker.Get()) marker->UpdateMarkerDurationText();
  AppStatus* status = AppStatus::Instance();
  if (status && status->IsAdmin() && map) map->PlaceAdminGpsMarker(p.x, p.y);
  auto settings = Settings();
  IARCalibrationState* calibration = arCalibrationManager.Get();
  const bool cloudAnchors = calibration && calibration->UseCloudAnchors();
  bool notLocatedByMarker = false;
  // The global position follows GPS while cloud anchors are used, or while marker calibration is
  // configured but no marker has located the visitor; a missing calibration object counts as not
  // located. Once a marker has been found without cloud anchors, GPS no longer overwrites
  // lastGlobalLatitude and lastGlobalLongitude.
  if (settings && settings->useMarkersForCalibration) {
    const bool located = calibration && (settings->useQRMarkersForStationDetection ? calibration->DidInitWithQR()
                                                                                   : calibration->DidFindImageMarker());
    notLocatedByMarker = !located;
  }
  if (cloudAnchors || notLocatedByMarker) {
    lastGlobalLatitude = lastGPSLatitude;
    lastGlobalLongitude = lastGPSLongitude;
  }
}

// ---- Denial ----------------------------------------------------------------

void CurrentLocationManager::OnLocationPermissionDenied() {
  isLocationPermissionDenied_ = true;
  // No real fix will come now, so whatever waits for the GPS can go on with the starting point.
  isGPSInitialized = true;
  MapLocationService* service = MapLocationService::Instance();
  if (service) service->StopLocationService();
  const Data::GeoLocation start = MapStartPoint();
  currentLatitude = lastGlobalLatitude = start.latitude;
  currentLongitude = lastGlobalLongitude = start.longitude;
  if (ILocationMap* map = mapController.Get()) map->SetUserLocation(start.latitude, start.longitude);
  if (service) {
    // Position and accuracy must be set before the event is raised: OnSensorLocationChanged reads
    // the accuracy from the service and would drop the starting point if it were 0.
    service->position = {start.latitude, start.longitude};
    service->currentAccuracy = 10.0f;
    service->OnLocationChanged.Raise(service->position);
  }
  if (Engine::Node* button = centerOnUserButton.Get()) button->SetActive(false);
  if (General::IToastService* toasts = General::IToastService::Registered()) {
    General::ToastTermRequest request;
    request.term = "Toast.GPSNotEnabled";
    request.icon = "NoLocation";
    request.backgroundColor = kHighlightBackground;
    request.foregroundColor = kHighlightForeground;
    // The toast service may answer after this component is gone, so the callback holds a weak
    // handle instead of `this`.
    Engine::WeakPtr<CurrentLocationManager> self = Weak<CurrentLocationManager>();
    toasts->ShowTerm(request, [self](const std::string& id) {
      CurrentLocationManager* manager = self.Get();
      if (!manager) return;
      manager->toastIdGpsNotEnabled = id;
      manager->CheckLocationServices(id);
    });
  }
}

// Location allowed after all (in the settings, or through the text command):
// the device's fixes count again. The hint goes with the background check
// that holds its id.
void CurrentLocationManager::OnLocationGrantedAfterDenial() {
  // Permission reports without an earlier denial change nothing. Clearing the flag also lets
  // OnCheckDistanceTooFar warn again.
  if (!isLocationPermissionDenied_) return;
  isLocationPermissionDenied_ = false;
  // The next fix centres the map on the user again.
  mapCenteredWithContent = false;
  if (Engine::Node* button = centerOnUserButton.Get()) button->SetActive(true);
}

void CurrentLocationManager::CheckLocationServices(const std::string& toastIdToHideOnSuccess) {
  static_cast<void>(StartRoutine(CheckLocationServicesRoutine(toastIdToHideOnSuccess)));
}

// The id is taken by value because the routine is suspended and resumed after the caller's string
// may be gone; a reference would dangle.
Engine::Routine CurrentLocationManager::CheckLocationServicesRoutine(std::string toastIdToHideOnSuccess) {
  co_await Seconds(1.0);
  Engine::World* world = Engine::World::Current();
  if (!world) co_return;
  SimulatedLocation& device = SimulatedLocation::Of(*world);
  if (!device.IsRunning()) {
    if (MapLocationService::isInstantiated() && MapLocationService::Instance())
      MapLocationService::Instance()->StartLocationService();
    else
      device.Start(5.0f, 1.0f);
  }
  while (device.Status() == LocationServiceStatus::Initializing) co_await Seconds(1.0);
  // Any status but Failed, once initializing is over, ends the check here. An empty id means there
  // is no toast to remove.
  if (device.Status() != LocationServiceStatus::Failed) {
    if (!toastIdToHideOnSuccess.empty())
      if (General::IToastService* toasts = General::IToastService::Registered())
        toasts->RemoveToast(toastIdToHideOnSuccess, false);
    co_return;
  }
  auto task = Core::DirectMessageSystem::Run("requestPermission?permission=fineLocation");
  while (!task->IsDone()) co_await Seconds(1.0);
  // A refusal ends the check and leaves the toast in place.
  if (task->resultsData.results == Core::Results::Failure) co_return;
  // Granted: the check runs again, with the same toast to remove, and this
  // one ends with it (whoever waits for this check waits for the answer).
  co_await CheckLocationServicesRoutine(std::move(toastIdToHideOnSuccess));
}

// ---- Hints on the map ------------------------------------------------------

void CurrentLocationManager::ShowToastUntilARChanges(const std::string& term, const std::string& icon) {
  General::IToastService* toasts = General::IToastService::Registered();
  if (!toasts) return;
  General::ToastTermRequest request;
  request.term = term;
  request.icon = icon;
  request.backgroundColor = kHighlightBackground;
  request.foregroundColor = kHighlightForeground;
  Engine::WeakPtr<CurrentLocationManager> self = Weak<CurrentLocationManager>();
  toasts->ShowTerm(request, [self](const std::string& id) {
    General::IARSwitch* ar = General::IARSwitch::Registered();
    // Without the manager or an AR switch nothing is subscribed, and the toast is left to the
    // toast service.
    if (!self.Get() || !ar) return;
    // One shot: the handler removes itself on the first AR change.
    auto token = std::make_shared<Engine::EventToken>();
    *token = ar->OnARChanged().Subscribe([id, token](bool) {
      if (General::IToastService* t = General::IToastService::Registered()) t->RemoveToast(id, true);
      // The token lives in shared storage because the handler is built before Subscribe returns
      // the token; it is filled in by the time AR changes.
      token->Remove();
    });
    self.Get()->Own(*token);
  });
}

void CurrentLocationManager::ShowSearchForStationText() {
  AppStatus* status = AppStatus::Instance();
  if (!status || status->appUIState() != AppStatus::AppUIState::map) return;
  ILocationTourContent* content = contentManager.Get();
  // The hint is for visitors who have not unlocked a station yet; one unlocked station is enough
  // to silence it.
  if (!content || content->HasUnlockedStations()) return;
  ShowToastUntilARChanges("Toast.SearchForStationMarker", "WalkingFeet");
}

void CurrentLocationManager::FindAndSetActiveStationMarker() {
  ILocationMap* map = mapController.Get();
  if (!map) return;
  const auto markers = map->StationMarkers();
  for (const auto& weak : markers)
    if (IStationMarker* marker = weak.Get()) marker->UpdateMarkerDurationText();
  ILocationTourContent* content = contentManager.Get();
  std::shared_ptr<Data::StationRecord> station = content ? content->CurrentStation() : nullptr;
  if (station) {
    IStationMarker* active = activeStationMarker.Get();
    // The search runs only when the active marker is missing or belongs to another station. The
    // first match wins, and when none matches the previous marker stays active.
    if (!active || active->StationId() != station->stationID) {
      for (const auto& weak : markers) {
        IStationMarker* marker = weak.Get();
        if (marker && marker->StationId() == station->stationID) {
          activeStationMarker = weak;
          break;
        }
      }
    }
  }
  auto settings = Settings();
  // Refreshed again here because the search above may just have made another marker active.
  if (settings && settings->showMarkerDistanceLabel)
    if (IStationMarker* active = activeStationMarker.Get()) active->UpdateMarkerDurationText();
}

void CurrentLocationManager::OnCheckDistanceTooFar() {
  // The check can be asked for many times, so these listeners are added on the first request only.
  // They clear the checked flag on a focus event and when AR goes on, so the distance can be
  // checked anew.
  if (!resetCheckHandlerAdded) {
    resetCheckHandlerAdded = true;
    if (AppStatus* status = AppStatus::Instance()) Listen(status->onFocus, [] { ClearDistanceCheckFlag(); });
    if (General::IARSwitch* ar = General::IARSwitch::Registered())
      Listen(ar->OnARChanged(), [](bool on) {
        if (on) ClearDistanceCheckFlag();
      });
  }
  ILocationTourContent* content = contentManager.Get();
  std::shared_ptr<Data::StationRecord> station = content ? content->CurrentStation() : nullptr;
  if (!station) return;
  const double d = GeoDistance(currentLatitude, currentLongitude, station->latitude, station->longitude);
  auto settings = Settings();
  const bool arOn = AREnabled();
  // After a denial the current position is only the configured starting point, so a distance from
  // it would say nothing about the visitor; that case gets the search hint below instead.
  if (settings && settings->requireUserCloseEnough && d > stationDistanceWarning && !isLocationPermissionDenied_ &&
      !arOn) {
    if (settings->projectName == "Yarrowgate") {
      if (ILocationMap* map = mapController.Get()) map->ZoomOnUserAndCurrentStation(General::CenterMapType::Auto);
      if (IButtonNotifications* prompts = notifications.Get()) {
        ButtonNotification n;
        n.title = General::ITermTranslator::Translate("Popup.TooFar.Message");
        n.message = General::ITermTranslator::Translate("Popup.TooFar.Message2");
        n.buttonLabel = General::ITermTranslator::Translate("Popup.TooFar.Button");
        // Captures nothing and looks up the world when pressed, so the button still works if this
        // component has gone by then.
        n.onClick = [] {
          Engine::World* world = Engine::World::Current();
          if (!world) return;
          General::OpenWebLink(*world, General::ITermTranslator::Translate("kt.homemode"));
          SendAnalytics("home_mode_website_opened");
        };
        n.backgroundColor = "NotificationInfoColor";
        n.icon = "Warning";
        n.closeOnLostFocus = true;
        prompts->CreateNotification(n);
      }
    } else {
      AppStatus* status = AppStatus::Instance();
      if (status && status->appUIState() == AppStatus::AppUIState::map) {
        // Returning here skips the analytics event below as well, since no warning was shown.
        if ((settings->projectName == "Kelvo" || settings->projectName == "Wexby") &&
            settings->showOnlyHomeModeStations)
          return;
        ShowToastUntilARChanges("Toast.TooFarFromStation", "WalkingFeet");
      }
    }
    SendAnalytics("too_far_away_shown");
  } else if (!arOn) {
    ShowSearchForStationText();
  }
}

// ---- AR navigation ---------------------------------------------------------

void CurrentLocationManager::SetARState(int state) {
  // The value must be one of the AppStatus::ARState values cast to int, as it is cast straight
  // back.
  if (AppStatus* status = AppStatus::Instance()) status->SetArState(static_cast<AppStatus::ARState>(state));
}

// Called once calibration succeeds and once the scenes are built. If the scenes come first, the
// calibration test stops that call and the later success starts navigation. If calibration comes
// first, the scene root may not be found yet, and the call from the built scenes does the work.
void CurrentLocationManager::StartARNavigation(bool fromScenesBuilt) {
  IARScenes* scenes = arSceneManager.Get();
  if (fromScenesBuilt) {
    IARCalibrationState* calibration = arCalibrationManager.Get();
    if (!calibration || !calibration->IsCalibrated()) return;
  }
  ILocationTourContent* content = contentManager.Get();
  std::shared_ptr<Data::StationRecord> station = content ? content->CurrentStation() : nullptr;
  // A freely placed station has no fixed spot to be led to, so its scene is shown at once without
  // a guiding line.
  if (!fromScenesBuilt && station && station->calibrationMode == Data::CalibrationMode::FreePlacement) {
    if (scenes) scenes->ShowCurrentScene(true);
    return;
  }
  std::shared_ptr<Data::SceneRecord> scene = content ? content->CurrentScene() : nullptr;
  const std::string id = scene ? scene->sceneID.Text() : std::string();
  if (fromScenesBuilt) SetARState(static_cast<int>(AppStatus::ARState::directingToScene));
  Engine::Node* origin = objectsOrigin.Get();
  // The scene root is the node named with the scene's id. A root is found only when there is a
  // scene, so `scene` can be used below without another null check.
  Engine::Node* root = origin && scene ? Helpers::SceneNodeExtensions::FindChildByName(origin, id) : nullptr;
  if (!root) {
    Engine::Log::Error("Scene object " + id + " not found in objects origin");
    return;
  }
  if (fromScenesBuilt && scenes) scenes->HideAllScenes();
  Engine::Node* target = Helpers::SceneNodeExtensions::FindChildByName(root, navigationTargetObjectName);
  if (!target) {
    Engine::Log::Error(std::string("Navigation target object ") + navigationTargetObjectName + " not found in scene " +
                       id);
    // Without a target node there is nowhere to guide to, so the scene is shown at once and the
    // state goes straight to sceneVisible.
    if (scenes) scenes->ShowCurrentScene(true);
    SetARState(static_cast<int>(AppStatus::ARState::sceneVisible));
    return;
  }
  SetARState(static_cast<int>(AppStatus::ARState::directingToScene));
  // The guiding line and the next frame both call back later, so they share a weak handle and do
  // nothing if the manager has gone.
  Engine::WeakPtr<CurrentLocationManager> self = Weak<CurrentLocationManager>();
  if (IGuidingLine* line = guidingSplineManager.Get())
    line->SetTarget(target->Weak(), scene->showSceneDistance, [self] {
      CurrentLocationManager* manager = self.Get();
      if (!manager) return;
      if (IARScenes* s = manager->arSceneManager.Get()) s->ShowCurrentScene(true);
      manager->SetARState(static_cast<int>(AppStatus::ARState::sceneVisible));
    });
  // The bar is filled one frame later. The component owns the scheduled call and its anchor flag
  // is passed along, which ties the call to the component's life.
  Own(GetWorld().GetScheduler().NextFrame(
      [self] {
        CurrentLocationManager* manager = self.Get();
        INavigationSheet* sheet = manager ? manager->poiPanel.Get() : nullptr;
        if (!sheet) return;
        // The sheet calls back when the bar is filled, and by then it may be gone itself, so it
        // gets its own weak handle.
        Engine::WeakPtr<INavigationSheet> weakSheet = manager->poiPanel;
        sheet->PopulateNavigationBar([weakSheet] {
          if (INavigationSheet* s = weakSheet.Get()) s->Show(true, false, 125.0f);
        });
      },
      Anchor().Flag()));
}

}  // namespace Mirvel::Location
