/*
 * Moves the map's centre and zoom, rebuilds the station markers and asks for walking directions.
 * StartUp waits for the map view, shows the configured start point and then subscribes to
 * database, persona, AR, station, focus and language changes, which lead to InitMarkers and the
 * zoom methods. A camera animation is a set of tweens writing `mapLocation` and `mapZoomLevel`;
 * Update copies these to the view while `isMapAnimating` is set, unless the map follows the user.
 * Marker rebuilds are refused while AR is on. Calls whose handlers may destroy this object are
 * followed by a check through a weak handle.
 */
#include "location/MapController.h"


#include <algorithm>
#include <cmath>

#include "data/DatabaseManager.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/UserManager.h"
#include "engine/Camera.h"
#include "engine/MathUtil.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/AppStatus.h"
#include "frame/IARSwitch.h"
#include "frame/IAnalytics.h"
#include "frame/ITermTranslator.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "data/TourRecord.h"
#include "location/CurrentLocationManager.h"
#include "location/DirectionsController.h"
#include "location/DirectionsLineRendererManager.h"
#include "location/MapCameraMovementController.h"
#include "location/MapDecorations.h"
#include "location/MapLocationService.h"
#include "location/MapUIController.h"
#include "location/StationMarkerBehaviour.h"
#include "platform/localization/LocalizationManager.h"
#include "platform/map/MapView.h"
#include "ui/TranslucentImage.h"
#include "engine/RawImage.h"
#include "engine/Text.h"

namespace Mirvel::Location {

using Platform::Map::MapView;

namespace {
bool CanUseMap() { return Data::UserManager::CurrentPersona()->Can(Data::Access::Map); }

std::shared_ptr<General::ProjectConfiguration> Settings() { return General::ActiveProjectConfiguration::Current(); }

// Null until the singleton is instantiated, so callers test the result.
CurrentLocationManager* LocationManager() {
  return CurrentLocationManager::isInstantiated() ? CurrentLocationManager::Instance() : nullptr;
}

// Without a registered switch AR counts as off.
bool IsAROn() {
  General::IARSwitch* ar = General::IARSwitch::Registered();
  return ar && ar->IsAREnabled();
}

void SendLocateUserAnalytics(Engine::World& world) {
  if (General::IAnalytics* analytics = General::IAnalytics::Registered(world))
    analytics->SendAnalyticsEvent("map_locate_user_button_pressed", "");
}
}  // namespace

// The zoom falls with the logarithm of the distance: 1000 m gives 6.908 x -1.4023 + 23.662, about
// 13.98, and each doubling takes off about 0.97 levels. Zero or less has no usable logarithm and
// takes `kSamePlaceZoom`. The result is clamped last, so 10 m (about 20.4) ends at `maxZoom` when
// that is 17.75.
float MapController::ZoomForDistance(double meters, float minZoom, float maxZoom) {
  const double z = meters > 0.0 ? std::log(meters) * -1.4023 + 23.662 : kSamePlaceZoom;
  return std::min(std::max(minZoom, static_cast<float>(z)), maxZoom);
}

// Degrees of latitude (x) to move the centre south, so that what was in the middle appears higher
// on the screen. At zoom 14 it is about -0.0044; each further level roughly halves it, as it
// halves the visible span.
MapController::Vector2d MapController::CalcOffsetForUpperCenterInLatLon(double zoom) {
  return {-std::max(56.475 * std::exp(-0.6755 * zoom), 0.0), 0.0};
}

void MapController::Awake() {
  if (MapLocationService* service = MapLocationService::isInstantiated() ? MapLocationService::Instance() : nullptr)
    Listen(service->OnLocationPermissionDeniedChanged, [this](bool denied) {
      // Hiding the marker also stops the direction requests in InitMarkers and
      // InitStationMarkersAndFindClosestStation, which require it to be active in the hierarchy.
      if (Engine::Node* marker = userLocationMarker.Get()) marker->SetActive(!denied);
    });
  if (auto settings = Settings()) {
    const Vector2d start{ParseStartCoordinate(settings->mapStartingLat), ParseStartCoordinate(settings->mapStartingLon)};
    // Until the first fix the user stands at the configured start point.
    userLocation = start;
  }
}

void MapController::Start() { startUpRun_ = GetWorld().GetScheduler().StartRoutine(StartUp(), Anchor().Flag()); }

void MapController::OnDestroy() {
  KillMapAnimationTweens();
  GetWorld().GetScheduler().Abort(startUpRun_);
  // The bus listeners are bound to the raw `this`, so they have to be removed here with the same
  // method and object they were added with. The flag is still false when the object goes before
  // StartUp has subscribed.
  if (messagesSubscribed_) {
    auto& bus = MessageBus::Messages::Of(GetWorld());
    bus.Get<MessageBus::CenterMapOnUserMsg>().RemoveListener(
        MessageBus::MessageHandler<>::Bind<&MapController::OnCenterMapOnUser>(this));
    bus.Get<MessageBus::CenterOnUserAndStationMsg>().RemoveListener(
        MessageBus::MessageHandler<>::Bind<&MapController::OnCenterOnUserAndStation>(this));
  }
}

Engine::Routine MapController::StartUp() {
  // Tiles for what the map camera sees only.
  MapUIController* ui = mapUIController.Get();
  if (MapView* view = map.Get(); view && ui) view->SetTileCamera(ui->mapCamera.Get());
  if (MapView* view = map.Get()) {
    // The view may have initialised before this routine ran, so its state is read before the event
    // is awaited.
    _mapViewInitialized = view->IsInitialized();
    Listen(view->OnInitialized, [this] { _mapViewInitialized = true; });
  }
  co_await Engine::Wait::Until([this] { return _mapViewInitialized; });
  // Fixed once here: a mini-map callback set after this point does not switch on
  // TurnMapCameraWithCompass.
  _isMiniMapViewControllerNotNull = static_cast<bool>(isMiniMapVisible);
  // The imagery source is in place before the first UpdateMap below.
  RefreshImagery();
  auto settings = Settings();
  const Vector2d start = settings ? Vector2d{ParseStartCoordinate(settings->mapStartingLat),
                                             ParseStartCoordinate(settings->mapStartingLon)}
                                  : Vector2d{};
  const float startZoom = settings ? settings->mapStartingZoom : 12.8f;
  MapView* view = map.Get();
  if (view && MapInitialized()) view->UpdateMap(start, startZoom);
  mapLocation = start;
  mapZoomLevel = startZoom;
  Data::DatabaseManager* database = databaseManager ? databaseManager() : nullptr;
  // A database that is not ready yet gets its markers later, through the OnDatabaseChanged
  // listener.
  if (database && database->isLoaded() && database->isLoadedFromPersistent()) {
    // For this project name, with a persisted database loaded, start-up ends here: no markers are
    // placed and the subscriptions below are not made.
    if (settings && settings->projectName == "QTV") co_return;
    InitStationMarkersAndFindClosestStation(false, false);
  }
  SubscribeAfterStartUp();
}

// Runs at the end of StartUp, so none of these handlers can fire before the start view is set.
// Collaborators missing at this moment are skipped and not looked up again.
void MapController::SubscribeAfterStartUp() {
  if (Data::DatabaseManager* database = databaseManager ? databaseManager() : nullptr)
    Listen(database->OnDatabaseChanged, [this] {
      // Comes before the zoom, because in automatic mode it can make another station current, and
      // the zoom frames the current one.
      InitStationMarkersAndFindClosestStation(false, false);
      CurrentLocationManager* location = LocationManager();
      // Before the first GPS fix `userLocation` may still be the configured start point, which is
      // not worth framing. With the bottom sheet open the points go into the upper part of the
      // map.
      if (location && location->isGPSInitialized)
        ZoomOnUserAndCurrentStation(isSheetClosed && !isSheetClosed() ? General::CenterMapType::UpperCenter
                                                                      : General::CenterMapType::Center);
    });
  Listen(Data::UserManager::OnPersonaChanged(), [this](const std::shared_ptr<Data::Persona>& persona) {
    MapUIController* ui = mapUIController.Get();
    // A persona with map access opens the map, unless the map UI already reports it as shown.
    if (persona && persona->Can(Data::Access::Map) && !(ui && ui->mapVisible && ui->isVisible) && initMap) initMap();
  });
  auto& bus = MessageBus::Messages::Of(GetWorld());
  bus.Get<MessageBus::CenterMapOnUserMsg>().AddListener(
      MessageBus::MessageHandler<>::Bind<&MapController::OnCenterMapOnUser>(this));
  bus.Get<MessageBus::CenterOnUserAndStationMsg>().AddListener(
      MessageBus::MessageHandler<>::Bind<&MapController::OnCenterOnUserAndStation>(this));
  messagesSubscribed_ = true;
  if (General::IARSwitch* ar = General::IARSwitch::Registered()) {
    Listen(ar->OnARChanged(), [this](bool on) { OnARChangedResetMiniMapYaw(on); });
    Listen(ar->OnARChanged(), [this](bool on) {
      if (!on) InitMarkers(true);
    });
    Listen(ar->OnARChanged(), [this](bool on) {
      // The place where AR starts becomes the baseline from which OnFocusChanged measures the
      // walk.
      if (on) _lastLocationBeforeUnfocus = LocationManager() ? std::optional(LocationManager()->GetCurrentLocation())
                                                             : std::nullopt;
    });
  }
  if (IStationMarkerContent* content = contentManager.Get())
    Listen(content->OnCurrentStationChanged(), [this] { InitMarkers(true); });
  if (General::AppStatus* status = General::AppStatus::Instance()) {
    Listen(status->onFocus, [this] { OnFocusChanged(true); });
    Listen(status->onUnfocus, [this] { OnFocusChanged(false); });
  }
  // The imagery source is a translated term, so a language change can select other tiles; the same
  // centre and zoom are then drawn again.
  Listen(Platform::Localization::LocalizationManager::Of(GetWorld()).OnLocalize, [this] {
    if (MapInitialized()) {
      RefreshImagery();
      if (MapView* view = map.Get()) view->UpdateMap(view->CenterLatitudeLongitude(), view->Zoom());
    }
  });
}

// The analytics event records the button press, so it is sent even when the persona's access rule
// refuses the move.
void MapController::OnCenterMapOnUser() {
  MoveToUserLocationMarker();
  SendLocateUserAnalytics(GetWorld());
}

void MapController::OnCenterOnUserAndStation() {
  ZoomOnUserAndCurrentStation(General::CenterMapType::Auto);
  SendLocateUserAnalytics(GetWorld());
}

// Clears the old source's tiles and sets the new source, but does not redraw; both callers follow
// with UpdateMap once the map is initialised.
void MapController::RefreshImagery() {
  MapView* view = map.Get();
  if (!view) return;
  view->ClearTiles();
  std::string source;
  if (General::ITermTranslator* terms = General::ITermTranslator::Registered())
    source = terms->TranslationOf(kImageryTerm).value_or("");
  view->SetImagerySource(source);
}

// Losing focus, or any focus change with AR on, stores the position as baseline. Regaining focus
// without AR compares against it and reframes the map after a walk of at least `kRefocusMeters`.
// Nothing happens before the location service has started or while there is no baseline.
void MapController::OnFocusChanged(bool hasFocus) {
  MapLocationService* service = MapLocationService::isInstantiated() ? MapLocationService::Instance() : nullptr;
  CurrentLocationManager* location = LocationManager();
  if (!service || !service->locationServiceStarted || !location) return;
  const Data::GeoLocation here = location->GetCurrentLocation();
  if (!hasFocus || IsAROn()) {
    _lastLocationBeforeUnfocus = here;
    return;
  }
  if (!_lastLocationBeforeUnfocus) return;
  const double walked = CurrentLocationManager::GeoDistance(_lastLocationBeforeUnfocus->latitude,
                                                            _lastLocationBeforeUnfocus->longitude, here.latitude,
                                                            here.longitude);
  if (walked >= kRefocusMeters) ZoomOnUserAndCurrentStation(General::CenterMapType::Auto);
}

void MapController::Update() {
  auto settings = Settings();
  General::AppStatus* status = General::AppStatus::Instance();
  const bool inMap = status && status->appUIState() == General::AppStatus::AppUIState::map;
  // Outside the map state the work goes on just for projects with a mini map.
  if (!inMap && !(settings && settings->useMiniMap)) return;
  TurnMapCameraWithCompass();
  if (!MapInitialized()) return;
  MapView* view = map.Get();
  if (!view) return;
  // Following comes before the animation and also fixes the zoom level. A drag in
  // MapCameraMovementController clears the flag, as do the zoom methods that show something else.
  if (keepFocusOnUserLocation) {
    view->UpdateMap(userLocation, focusOnUserZoomLevel);
    return;
  }
  MapCameraMovementController* movement = movementController.Get();
  // The user's gesture wins: while it moves the map, the animated values are not written to the
  // view.
  if (isMapAnimating && !(movement && movement->isMapMoving)) view->UpdateMap(mapLocation, mapZoomLevel);
}

// The mini map in AR turns the map with the phone, so the walker's heading
// is up on it.
void MapController::TurnMapCameraWithCompass() {
  // Needs the mini map visible with AR on; the tests below leave the camera alone when the full
  // map is shown, since that one keeps its own orientation.
  if (!_isMiniMapViewControllerNotNull || !isMiniMapVisible || !isMiniMapVisible() || !IsAROn()) return;
  auto settings = Settings();
  if (!settings || !settings->useMiniMap) return;
  MapUIController* ui = mapUIController.Get();
  if (ui && ui->mapVisible) return;
  General::AppStatus* status = General::AppStatus::Instance();
  if (status && status->appUIState() == General::AppStatus::AppUIState::map) return;
  Engine::Camera* camera = ui ? ui->mapCamera.Get() : nullptr;
  MapLocationService* service = MapLocationService::isInstantiated() ? MapLocationService::Instance() : nullptr;
  if (!camera || !service) return;
  Engine::Node& node = camera->GetNode();
  const glm::vec3 euler = node.EulerAngles();
  // Pitch and roll stay as they are; the yaw is the compass heading plus half a turn, so a heading
  // of 90 gives 270.
  const glm::quat target = Engine::Math::EulerToQuat({euler.x, service->trueHeading + 180.0f, euler.z});
  // Covers a share of the remaining turn per frame: 0.02 s gives 0.2 of it. Frames of 0.1 s or
  // longer are clamped to 1 and land on the target instead of passing it. The slerp takes the
  // shorter way, so going from 350 to 10 degrees turns by 20.
  const float t = std::clamp(static_cast<float>(GetWorld().GetClock().DeltaTime()) * 10.0f, 0.0f, 1.0f);
  node.SetRotation(glm::slerp(node.Rotation(), target, t));
}

// When AR goes off, undoes the yaw that TurnMapCameraWithCompass left on the camera. The markers
// are rebuilt for the new orientation; with a yaw of exactly 0 there is nothing to undo.
void MapController::OnARChangedResetMiniMapYaw(bool on) {
  auto settings = Settings();
  MapUIController* ui = mapUIController.Get();
  Engine::Camera* camera = ui ? ui->mapCamera.Get() : nullptr;
  if (on || !camera || !settings || !settings->useMiniMap) return;
  Engine::Node& node = camera->GetNode();
  const glm::vec3 euler = node.EulerAngles();
  if (euler.y == 0.0f) return;
  node.SetEulerAngles({euler.x, 0.0f, euler.z});
  InitMarkers(true);
}

// The end timer has to go together with the tweens: left running, it would clear `isMapAnimating`
// in the middle of the next animation. The stopped animation raises no OnZoomEnded of its own.
void MapController::KillMapAnimationTweens() {
  Engine::World& world = GetWorld();
  world.GetScheduler().Abort(finishCoordinatesAnimationRun);
  isMapAnimating = false;
  world.Tweens().Kill(animateLocationXTween);
  world.Tweens().Kill(animateLocationYTween);
  world.Tweens().Kill(animateZoomLevelTween);
}

// A timer, not the tweens, ends an animation. Its delay must not be shorter than the tweens',
// because Update stops copying values to the view once the flag is clear. OnZoomEnded goes out
// through the movement controller, so listeners see an animation end like a finished gesture.
void MapController::ScheduleEnd(double seconds) {
  finishCoordinatesAnimationRun = GetWorld().GetScheduler().After(
      seconds,
      [this] {
        isMapAnimating = false;
        if (MapCameraMovementController* movement = movementController.Get()) movement->OnZoomEnded.Raise();
      },
      Anchor().Flag());
}

// Expects BeginAnimationFromView to have run, since the tweens start from `mapLocation` and
// `mapZoomLevel`. The target is copied, so a user who walks on during the animation does not bend
// its path.
void MapController::StartTweens(const Vector2d& target, float zoom, double seconds, Engine::Ease ease,
                                std::function<void()> onZoomComplete) {
  // Each tween runs 0..1 through its ease and moves a double, so latitudes
  // keep their precision.
  Engine::TweenManager& tweens = GetWorld().Tweens();
  const Vector2d from = mapLocation;
  const float fromZoom = mapZoomLevel;
  animateLocationXTween = tweens.Float(0.0f, 1.0f, seconds, [this, from, target](float t) {
                                  // Going from latitude 48.0 to 48.2, an eased t of 0.5 gives
                                  // 48.1.
                                  mapLocation.x = from.x + (target.x - from.x) * t;
                                })
                              .SetEase(ease)
                              .SetTarget(Anchor().Flag())
                              .Handle();
  animateLocationYTween = tweens.Float(0.0f, 1.0f, seconds, [this, from, target](float t) {
                                  mapLocation.y = from.y + (target.y - from.y) * t;
                                })
                              .SetEase(ease)
                              .SetTarget(Anchor().Flag())
                              .Handle();
  // Zoom needs less precision and is tweened directly as a float. Each step raises
  // OnMapZoomChanged, so that markers follow the animation as they follow a pinch.
  Engine::Tween& zoomTween = tweens.Float(fromZoom, zoom, seconds, [this](float z) { mapZoomLevel = z; })
                                 .SetEase(ease)
                                 .SetTarget(Anchor().Flag())
                                 .OnUpdate([this] {
                                   if (MapCameraMovementController* movement = movementController.Get())
                                     movement->OnMapZoomChanged.Raise();
                                 });
  if (onZoomComplete) zoomTween.OnComplete(std::move(onZoomComplete));
  animateZoomLevelTween = zoomTween.Handle();
}

void MapController::ZoomOnUserAndCurrentStation(General::CenterMapType centering) {
  if (!CanUseMap()) return;
  OnZoomingOnUserAndStation.Raise();
  std::shared_ptr<Data::StationRecord> station = currentStation ? currentStation() : nullptr;
  // Without a current station, or while one is being placed, there is no second point to frame, so
  // the map goes to the user alone.
  if ((isPlacingStation && isPlacingStation()) || !station) {
    MoveToUserLocationMarker();
    return;
  }
  keepFocusOnUserLocation = false;
  currentStationVector2d = {station->latitude, station->longitude};
  // Coordinates of 0/0 have magnitude 0 and start no animation; following the user has already
  // ended by then.
  if (currentStationVector2d.Magnitude() > 0.0)
    AnimateTwoCoordinatesIntoView(currentStationVector2d, userLocation, centering);
}

// The distance between the points gives the zoom and their midpoint the centre. UpperCenter shifts
// the centre south in any case, Auto while the sheet is visible.
void MapController::AnimateTwoCoordinatesIntoView(const Vector2d& first, const Vector2d& second,
                                                  General::CenterMapType centering) {
  if (!CanUseMap()) return;
  BeginAnimationFromView();
  auto settings = Settings();
  const double meters = CurrentLocationManager::GeoDistance(first.x, first.y, second.x, second.y);
  const float zoom = ZoomForDistance(meters, settings ? settings->minMapZoom : 2.0f,
                                     settings ? settings->maxMapZoom : 17.75f);
  Vector2d target = CalculateMidPoint(first, second);
  if (centering == General::CenterMapType::UpperCenter ||
      (centering == General::CenterMapType::Auto && SheetVisible()))
    target += CalcOffsetForUpperCenterInLatLon(zoom);
  // Has to follow BeginAnimationFromView, which aborts the pending end timer.
  ScheduleEnd(kTwoPointsEndSeconds);
  StartTweens(target, zoom, kTwoPointsTweenSeconds, Engine::Ease::InSine, {});
}

// Every camera animation starts where the map is now, with any running one stopped.
void MapController::BeginAnimationFromView() {
  KillMapAnimationTweens();
  isMapAnimating = true;
  // Without a view the values of the last animation remain the starting point.
  if (MapView* view = map.Get()) {
    mapLocation = view->CenterLatitudeLongitude();
    mapZoomLevel = view->Zoom();
  }
}

// Goes to the user once. Following is switched off first, because Update tests it before the
// animation and would jump straight to the target.
void MapController::MoveToUserLocationMarker() {
  if (!CanUseMap()) return;
  keepFocusOnUserLocation = false;
  BeginAnimationFromView();
  ScheduleEnd(kToUserEndSeconds);
  StartTweens(userLocation, focusOnUserZoomLevel, kToUserTweenSeconds, Engine::Ease::OutSine, {});
}

void MapController::StartKeepingFocusOnUserLocation() {
  if (!CanUseMap()) return;
  BeginAnimationFromView();
  ScheduleEnd(kToUserEndSeconds);
  // Following starts when the zoom tween completes, so the map glides to the user first; from then
  // on Update holds it there.
  StartTweens(userLocation, focusOnUserZoomLevel, kToUserTweenSeconds, Engine::Ease::OutSine,
              [this] { keepFocusOnUserLocation = true; });
}

void MapController::EnableTitle() {
  // The title is looked up when the delay is over, so one that has gone by then is skipped.
  Own(GetWorld().GetScheduler().After(
      kTitleDelaySeconds,
      [this] {
        if (Engine::Node* title = cityTitle.Get()) title->SetActive(true);
      },
      Anchor().Flag()));
}

void MapController::UpdateCurrentSceneGeoDist() {
  std::shared_ptr<Data::SceneRecord> scene = currentScene ? currentScene() : nullptr;
  CurrentLocationManager* location = LocationManager();
  // Without a scene or a location manager the last distance is kept.
  if (!scene || !location) return;
  currentSceneDist = CurrentLocationManager::GeoDistance(location->currentLatitude, location->currentLongitude,
                                                         scene->latitude, scene->longitude);
}

void MapController::InitUserLocation() {
  auto settings = Settings();
  // In automatic mode the closest station becomes current; otherwise the first active one does,
  // provided that none is current yet.
  if (settings && settings->autoSetClosestStationCurrent) {
    FindAndSetClosestStation(false);
  } else if (IStationMarkerContent* content = contentManager.Get(); content && !content->CurrentStation()) {
    MakeFirstActiveStationCurrent();
  }
  // Comes after the station choice, since it directs to the current station. Forced, so the walked
  // distance does not matter.
  if (settings && settings->useMapDirections) DirectToCurrentStation(true);
  if (settings && settings->showCityTitle) EnableTitle();
}

// With its first active scene, or (a station without scenes) the database's first.
void MapController::MakeFirstActiveStationCurrent() {
  Data::DatabaseManager* database = databaseManager ? databaseManager() : nullptr;
  if (!database || !database->isLoaded()) return;
  const auto& stations = database->stations();
  auto first = std::find_if(stations.begin(), stations.end(), [](const auto& s) { return s && s->active; });
  if (first == stations.end()) return;
  const std::shared_ptr<Data::StationRecord> station = *first;
  std::shared_ptr<Data::SceneRecord> scene;
  // A station that has scenes, none of them active, leaves `scene` null, and the current scene is
  // then not touched.
  auto active = std::find_if(station->scenes.begin(), station->scenes.end(), [](const auto& s) { return s && s->active; });
  if (active != station->scenes.end())
    scene = *active;
  else if (station->scenes.empty() && !database->scenes().empty())
    scene = database->scenes().front();
  if (IStationMarkerContent* content = contentManager.Get()) content->SetCurrentStation(station, true);
  // Looked up again: the station change ends in handlers that may change more.
  if (IStationMarkerContent* content = contentManager.Get(); content && scene) content->SetCurrentScene(scene, false, true);
}

void MapController::PlaceAdminGpsMarker(double latitude, double longitude) {
  Engine::Node* node = adminGpsMarker.Get();
  AdminMarkersManager* admin = node ? node->GetComponent<AdminMarkersManager>() : nullptr;
  if (!admin) return;
  admin->adminMarkerLocation = {latitude, longitude};
  admin->PlaceAdminMarkerOnMap();
}

void MapController::ShowMap(bool moveToUser, bool moveToUserAndStation) {
  if (MapUIController* ui = mapUIController.Get()) ui->ShowMap(moveToUser, moveToUserAndStation);
}

void MapController::HideMap() {
  if (MapUIController* ui = mapUIController.Get()) ui->HideMap();
}

// Asks the map UI, unlike `_mapViewInitialized`, which follows the view's own event. False without
// a map UI, so callers skip their UpdateMap.
bool MapController::MapInitialized() const {
  MapUIController* ui = mapUIController.Get();
  return ui && ui->MapInitialized();
}

void MapController::UpdateClosestSceneButton(const Data::SceneRecord& scene, const std::string& distanceText) {
  if (Engine::RawImage* picture = closestSceneThumbnail.Get(); picture && sceneThumbnails) {
    // Numbers the request so that late pictures can be told apart: if scene A is request 4 and B
    // is request 5, A's picture arriving last fails the 4 == 5 test and does not replace B's. The
    // weak handle covers a picture that arrives after this object has gone.
    const std::uint64_t request = ++closestThumbnailRequest_;
    auto self = Weak<MapController>();
    sceneThumbnails(scene, [self, request](std::shared_ptr<Engine::Texture2D> texture) {
      MapController* me = self.Get();
      if (!me || request != me->closestThumbnailRequest_) return;
      if (Engine::RawImage* image = me->closestSceneThumbnail.Get()) image->SetTexture(std::move(texture));
    });
  }
  // The text is set at once and does not wait for the picture.
  if (Engine::Text* label = closestSceneDistance.Get()) label->SetText(distanceText);
}

UI::TranslucentImageSource* MapController::MapCameraBlurSource() const {
  MapUIController* ui = mapUIController.Get();
  Engine::Camera* camera = ui ? ui->mapCamera.Get() : nullptr;
  return camera ? camera->GetNode().GetComponent<UI::TranslucentImageSource>() : nullptr;
}

bool MapController::HasMapCamera() const {
  MapUIController* ui = mapUIController.Get();
  return ui && ui->mapCamera.Get();
}

void MapController::SetMapCameraActive(bool active) {
  MapUIController* ui = mapUIController.Get();
  if (Engine::Camera* camera = ui ? ui->mapCamera.Get() : nullptr) camera->GetNode().SetActive(active);
}

// Rebuilds the markers, lets the closest station become current when forced or in automatic mode,
// then refreshes the marker states.
void MapController::InitStationMarkersAndFindClosestStation(bool /*resetProgress*/, bool force) {
  // While AR is on the markers, and their states, stay as they were: a
  // marker that turns Next would take over the current station of the
  // session. AR going off rebuilds them.
  if (IsAROn()) return;
  auto settings = Settings();
  const bool autoClosest = settings && settings->autoSetClosestStationCurrent;
  // A weak handle: the station change may end in handlers that destroy us.
  auto self = Weak<MapController>();
  if (force || autoClosest) {
    // No directions yet: they would lead to the station that is current now, which the next step
    // may replace.
    InitMarkers(false);
    // Forced (a login, a mode switch) the closest station becomes current
    // even without the automatic mode; the visitor's own choice gives way.
    if (self.Get()) FindAndSetClosestStation(true);
    Engine::Node* marker = self.Get() ? userLocationMarker.Get() : nullptr;
    // Unforced, so the distance rule in DirectToCurrentStation decides whether a new route is
    // requested.
    if (settings && settings->useMapDirections && marker && marker->ActiveInHierarchy()) DirectToCurrentStation(false);
  } else {
    InitMarkers(true);
  }
  if (!self.Get()) return;
  // Repeated after the rebuild because the current station may have changed since the markers got
  // their states. No animation is asked for.
  if (IStationMarkerContent* content = contentManager.Get()) content->UpdateStationMarkersStates(false);
}

void MapController::InitMarkers(bool updateDirections) {
  // While AR is on the markers stay as they were; AR going off rebuilds them.
  if (IsAROn()) return;
  IStationMarkers* markers = stationMarkerSet.Get();
  if (!markers) return;
  // Set before the rebuild, since the marker set applies a new type at its next
  // CreateStationMarkers.
  markers->SetStationDisplayType(static_cast<StationDisplayType>(stationDisplayType));
  markers->CreateStationMarkers();
  OnStationMarkersPlaced.Raise(static_cast<int>(markers->StationMarkers().size()));
  // The new markers place themselves and, in the fade-out mode, fade far ones.
  if (MapCameraMovementController* movement = movementController.Get()) movement->OnMapZoomChanged.Raise();
  // Markers and pins settle on the rebuilt set one frame later.
  Own(GetWorld().GetScheduler().NextFrame([this] { OnMapMarkersInitialized.Raise(); }, Anchor().Flag()));
  auto settings = Settings();
  Engine::Node* marker = userLocationMarker.Get();
  // Calls DirectToStation directly, without the distance and repeat checks of
  // DirectToCurrentStation, so a rebuild requests a route regardless of how far the user has
  // walked. A null station is ignored there.
  if (updateDirections && settings && settings->useMapDirections && marker && marker->ActiveInHierarchy())
    DirectToStation(currentStation ? currentStation() : nullptr);
}

// Asks for a route to the current station when forced, when the user has walked further than
// `queryDirectionsThreshold`, or when the position is exactly the remembered one. With a threshold
// of 20, a walk of 12 m returns early and one of 25 m asks.
void MapController::DirectToCurrentStation(bool force) {
  CurrentLocationManager* location = locationManager.Get();
  if (!location) return;
  const Data::GeoLocation start = location->GetCurrentLocation();
  // The drawn line follows the user even when no new route is requested below.
  UpdateDirectionLine(start);
  // On the first call the baseline is the position at which the stations were last ordered.
  // Without a marker set `start` stands in for it, which makes the distance 0 and lets the request
  // through.
  if (!_lastUserLocationUsedForDirections) {
    IStationMarkers* markers = stationMarkerSet.Get();
    if (markers) _lastUserLocationUsedForDirections = markers->LastUserLocationForClosestStations();
  }
  const Data::GeoLocation remembered = _lastUserLocationUsedForDirections.value_or(start);
  const float d = static_cast<float>(CurrentLocationManager::GeoDistance(start.latitude, start.longitude,
                                                                         remembered.latitude, remembered.longitude));
  // Exactly 0: the user has not moved since the stations were ordered.
  if (!force && d != 0.0f && !(d > queryDirectionsThreshold)) return;
  if (auto station = currentStation ? currentStation() : nullptr) {
    userLocation = {start.latitude, start.longitude};
    const std::int64_t frame = GetWorld().GetClock().FrameCount();
    const Vector2d to{station->latitude, station->longitude};
    // Several events in one frame can lead here; the same start and destination are asked for once
    // per frame, while a change of either goes through.
    if (frame != directionsQueryFrame_ || !(directionsQueryFrom_ == userLocation) || !(directionsQueryTo_ == to)) {
      directionsQueryFrame_ = frame;
      directionsQueryFrom_ = userLocation;
      directionsQueryTo_ = to;
      DirectToStation(station);
    }
  }
  // The baseline moves on after a pass through the distance test, even when no station is current.
  _lastUserLocationUsedForDirections = start;
}

// The argument decides whether to ask at all; the destination stored in `currentStationVector2d`
// is read from `currentStation`.
void MapController::DirectToStation(const std::shared_ptr<Data::StationRecord>& station) {
  if (!station) return;
  if (auto current = currentStation ? currentStation() : nullptr)
    currentStationVector2d = {current->latitude, current->longitude};
  if (DirectionsController* directions = directionsController.Get()) directions->QueryUserToClosestStationDirections();
}

void MapController::UpdateDirectionLine(const Data::GeoLocation& startLocation) {
  DirectionsController* directions = directionsController.Get();
  DirectionsLineRendererManager* line = directions ? directions->directionsLineRendererManager.Get() : nullptr;
  // An empty route has no first waypoint to move, and front() on it would be undefined.
  if (!line || line->waypointsGeoLocations.empty()) return;
  line->waypointsGeoLocations.front() = {startLocation.latitude, startLocation.longitude};
  line->ForceRedraw();
}

void MapController::CalculateWalkingRouteBetweenStations() {
  DirectionsController* directions = directionsController.Get();
  if (!directions) return;
  auto settings = Settings();
  Data::DatabaseManager* database = databaseManager ? databaseManager() : nullptr;
  // With directions off or no loaded database, the existing routes are removed rather than left on
  // the map.
  if (!settings || !settings->useMapDirections || !database || !database->isLoaded()) {
    directions->ClearWalkingRoutes();
    return;
  }
  std::vector<std::string> active;
  for (const auto& tour : database->tours())
    if (tour && tour->active) active.push_back(tour->tourID.Text());
  // Routes of tours no longer active go; each active tour's is replaced.
  directions->KeepWalkingRoutesOf(active);
  for (const auto& tour : database->tours())
    if (tour && tour->active) directions->CreateWalkingRouteForSpecificTour(*tour);
}

// Kept here for InitMarkers and passed on at once, but the markers on the map change at the next
// rebuild.
void MapController::SetStationDisplayType(General::StationDisplayType type) {
  stationDisplayType = type;
  if (IStationMarkers* markers = stationMarkerSet.Get()) markers->SetStationDisplayType(static_cast<StationDisplayType>(type));
}

bool MapController::TouchStationMarker(const std::string& stationID) {
  // Raised whether or not a marker shows the station. The lookup comes after the handlers, so the
  // result reflects a marker set they may have rebuilt.
  OnStationMarkerTouched.Raise(stationID);
  IStationMarkers* markers = stationMarkerSet.Get();
  return markers && markers->FindMarker(stationID);
}

void MapController::ClearMapVisuals() {
  if (MapView* view = map.Get()) view->ClearTiles();
}

void MapController::RedrawAt(double latitude, double longitude) {
  MapView* view = map.Get();
  if (view && MapInitialized()) view->UpdateMap({latitude, longitude});
  // Raised even when the view could not be updated, with the requested coordinates.
  OnRedrawn.Raise(Vector2d{latitude, longitude});
}

void MapController::FindAndSetClosestStation(bool force) {
  IStationMarkers* markers = stationMarkerSet.Get();
  if (!markers) return;
  // A weak handle: the marker set's rule may end with handlers that destroy us.
  auto self = Weak<MapController>();
  markers->FindAndSetClosestStation(force);
  MapController* alive = self.Get();
  if (!alive) return;
  auto settings = General::ActiveProjectConfiguration::Current();
  // A forced choice, or a project with directions, also has the location manager set its active
  // marker, now that the closest station is settled.
  if (force || (settings && settings->useMapDirections))
    if (CurrentLocationManager* location = alive->locationManager.Get()) location->FindAndSetActiveStationMarker();
}

// Returns a snapshot in placing order, each handle converted to the interface the location manager
// uses. Markers already gone are left out, but one may still go later, so callers test each
// handle.
std::vector<Engine::WeakPtr<IStationMarker>> MapController::StationMarkers() {
  std::vector<Engine::WeakPtr<IStationMarker>> out;
  if (IStationMarkers* markers = stationMarkerSet.Get())
    for (const auto& marker : markers->StationMarkers())
      if (marker) out.emplace_back(marker);
  return out;
}

// The same snapshot through the interface for tour progress.
std::vector<Engine::WeakPtr<IProgressMarker>> MapController::ProgressMarkers() {
  std::vector<Engine::WeakPtr<IProgressMarker>> out;
  if (IStationMarkers* markers = stationMarkerSet.Get())
    for (const auto& marker : markers->StationMarkers())
      if (marker) out.emplace_back(marker);
  return out;
}

}  // namespace Mirvel::Location
