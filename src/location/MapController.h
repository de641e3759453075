// MapController: the map's brain. It starts the map's imagery once the map
// kit has initialised, animates the map camera (the user and the current
// station together, a flight to the user, following the user), applies the
// running animation every frame, re-frames the user and the station when
// the app comes back after the user walked 100 m or more, and is the
// composition root's IMapController and the location manager's ILocationMap.
//
// The station markers live in the marker set (IStationMarkers), which this
// controller rebuilds (InitMarkers) at start-up, on every database change,
// when AR goes off and when the current station changes, so marker states
// (locked, visited, next) are fresh after every change; nothing is rebuilt
// while AR is on. Showing and hiding go to the MapUIController.
// Everything it reaches of tour progress, the bottom sheet and the database
// comes through the providers below, which the scene builder sets; an unset
// one counts as "none" (no station, sheet hidden, no database, no mini map).
// Walking directions (useMapDirections): DirectToCurrentStation asks the
// DirectionsController for a new route only when forced, on the first
// occasion, or after the user moved more than queryDirectionsThreshold
// metres since the last query; in between the line's first point follows
// the user at once (UpdateDirectionLine).
//
// For the app's log: OnZoomingOnUserAndStation, OnStationMarkersPlaced,
// OnStationMarkerTouched and OnRedrawn.
// Owner: the map's scene. Thread rules: main thread only; animations are
// world tweens and deferred calls.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/GeoLocation.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"
#include "location/ContentManagerCollaborators.h"
#include "location/IMapController.h"
#include "location/IStationMarkers.h"
#include "location/LocationCollaborators.h"
#include "platform/map/Vector2d.h"

namespace Mirvel::Data {
class DatabaseManager;
class SceneRecord;
class StationRecord;
}  // namespace Mirvel::Data
namespace Mirvel::Engine {
class Node;
}
namespace Mirvel::Platform::Map {
class MapView;
}

namespace Mirvel::Engine {
class RawImage;
class Text;
class Texture2D;
}

namespace Mirvel::Location {

class MapCameraMovementController;
class CurrentLocationManager;
class DirectionsController;
class MapUIController;

class MapController : public Engine::Component,
                      public General::IMapController,
                      public ILocationMap,
                      public IProgressMap {
 public:
  using Vector2d = Platform::Map::Vector2d;

  static constexpr double kTwoPointsTweenSeconds = 1.0;
  static constexpr double kTwoPointsEndSeconds = 1.5;
  static constexpr double kToUserTweenSeconds = 2.0;
  static constexpr double kToUserEndSeconds = 2.5;
  static constexpr float kSamePlaceZoom = 17.5f;
  static constexpr double kRefocusMeters = 100.0;
  static constexpr double kTitleDelaySeconds = 1.0;
  static constexpr const char* kImageryTerm = "map-imagery-url";

  // Set by the scene builder.
  Engine::WeakPtr<Platform::Map::MapView> map;
  Engine::WeakPtr<MapUIController> mapUIController;
  Engine::WeakPtr<MapCameraMovementController> movementController;
  Engine::WeakPtr<IStationMarkers> stationMarkerSet;
  Engine::WeakPtr<CurrentLocationManager> locationManager;
  // The closest-scene button's distance label (the button starts AR).
  Engine::WeakPtr<Engine::Text> closestSceneDistance;
  // Its picture: the first thumbnail of the current scene, trigger-warning
  // pictures included, from sceneThumbnails (none: no picture; the
  // completion gets none when the scene has no thumbnail).
  Engine::WeakPtr<Engine::RawImage> closestSceneThumbnail;
  std::function<void(const Data::SceneRecord&, std::function<void(std::shared_ptr<Engine::Texture2D>)>)>
      sceneThumbnails;
  Engine::WeakPtr<Engine::Node> mapParent;
  Engine::WeakPtr<Engine::Node> userLocationMarker;
  Engine::WeakPtr<Engine::Node> cityTitle;
  // Carries the AdminMarkersManager that PlaceAdminGpsMarker moves.
  Engine::WeakPtr<Engine::Node> adminGpsMarker;
  // Tour progress: the current-station event, marker states, the first station.
  Engine::WeakPtr<IStationMarkerContent> contentManager;
  std::function<std::shared_ptr<Data::StationRecord>()> currentStation;
  std::function<std::shared_ptr<Data::SceneRecord>()> currentScene;
  // The point-of-interest sheet is visible / closed.
  std::function<bool()> isSheetVisible;
  std::function<bool()> isSheetClosed;
  // The content editor is placing a station.
  std::function<bool()> isPlacingStation;
  std::function<Data::DatabaseManager*()> databaseManager;
  // The composition root's InitMap, for a persona that gains the map right.
  std::function<void()> initMap;
  // The mini map is visible; unset: the scene has no mini map.
  std::function<bool()> isMiniMapVisible;
  Engine::WeakPtr<DirectionsController> directionsController;

  float zoomLevel = 18.0f;
  Vector2d startLocation;
  float startZoomLevel = 16.7f;
  bool keepFocusOnUserLocation = false;
  float focusOnUserZoomLevel = 18.0f;
  float queryDirectionsThreshold = 20.0f;
  Vector2d userLocation;
  Vector2d currentStationVector2d;
  double currentSceneDist = 0.0;
  Vector2d mapLocation;
  float mapZoomLevel = 0.0f;
  bool isMapAnimating = false;
  General::StationDisplayType stationDisplayType = General::StationDisplayType::All;
  float gpsAccuracy = 0.0f;
  // The station whose marker is the current one.
  std::string currentStationMarkerId;

  Engine::Event<> OnMapMarkersInitialized;
  Engine::Event<> OnStationMarkersCreated;
  Engine::Event<> OnZoomingOnUserAndStation;
  Engine::Event<int> OnStationMarkersPlaced;
  Engine::Event<const std::string&> OnStationMarkerTouched;
  Engine::Event<const Vector2d&> OnRedrawn;

  // The camera's zoom that shows two points `meters` apart, in the range.
  static float ZoomForDistance(double meters, float minZoom, float maxZoom);
  static Vector2d CalculateMidPoint(const Vector2d& a, const Vector2d& b) { return (a + b) * 0.5; }
  // A latitude offset (degrees, south) that shows the target above the sheet.
  static Vector2d CalcOffsetForUpperCenterInLatLon(double zoom);

  void AnimateTwoCoordinatesIntoView(const Vector2d& first, const Vector2d& second, General::CenterMapType centering);
  void MoveToUserLocationMarker();
  void StartKeepingFocusOnUserLocation();
  void StopKeepingFocusOnUserLocation() { keepFocusOnUserLocation = false; }
  void KillMapAnimationTweens();
  void EnableTitle();
  // Rebuilds the station markers, unless AR is on; the markers place and
  // fade themselves at once (OnMapZoomChanged) and OnMapMarkersInitialized
  // follows one frame later. With updateDirections (and walking directions
  // and a shown user marker) the route to the current station is asked for.
  void InitMarkers(bool updateDirections);
  // The route's end becomes the current station (every caller passes it);
  // then the directions controller asks for the route.
  void DirectToStation(const std::shared_ptr<Data::StationRecord>& station);
  // The line's first point jumps to startLocation at once.
  void UpdateDirectionLine(const Data::GeoLocation& startLocation);
  // One route line through the stations of each active tour; with walking
  // directions off, the routes there were are removed.
  void CalculateWalkingRouteBetweenStations();
  const std::optional<Data::GeoLocation>& LastUserLocationUsedForDirections() const {
    return _lastUserLocationUsedForDirections;
  }
  void SetGPSAccuracy(float f) { gpsAccuracy = f; }
  void UpdateCurrentSceneGeoDist() override;
  // Clears the tiles and sets the imagery source from the current language.
  void RefreshImagery();
  bool MapViewInitialized() const { return _mapViewInitialized; }
  const std::optional<Data::GeoLocation>& LastLocationBeforeUnfocus() const { return _lastLocationBeforeUnfocus; }

  // General::IMapController
  void ShowMap(bool moveToUser, bool moveToUserAndStation) override;
  void HideMap() override;
  bool MapInitialized() const override;
  bool HasMapCamera() const override;
  UI::TranslucentImageSource* MapCameraBlurSource() const override;
  void SetMapCameraActive(bool active) override;
  void ZoomOnUserAndCurrentStation(General::CenterMapType centering) override;  // also ILocationMap, IProgressMap
  // Nothing while AR is on. Otherwise rebuilds the markers; with force or
  // autoSetClosestStationCurrent it makes the closest station current too;
  // then the marker states are refreshed. resetProgress has no effect.
  void InitStationMarkersAndFindClosestStation(bool resetProgress, bool force) override;
  bool IsMapAnimating() const override { return isMapAnimating; }
  General::StationDisplayType GetStationDisplayType() const override { return stationDisplayType; }
  void SetStationDisplayType(General::StationDisplayType type) override;
  bool TouchStationMarker(const std::string& stationID) override;
  // The map kit's drawn tiles and their imagery; the markers stay.
  void ClearMapVisuals() override;
  void RedrawAt(double latitude, double longitude) override;

  // ILocationMap
  void SetUserLocation(double latitude, double longitude) override { userLocation = {latitude, longitude}; }
  // The first fix: the closest station (autoSetClosestStationCurrent) or,
  // without a current station, the first active one and its first active
  // scene become current; then the city title.
  void InitUserLocation() override;
  // The marker set's rule; with force or walking directions the location
  // manager then picks the active marker.
  void FindAndSetClosestStation(bool force) override;
  // The 20 m rule (see the header comment).
  void DirectToCurrentStation(bool force) override;
  void PlaceAdminGpsMarker(double latitude, double longitude) override;
  std::vector<Engine::WeakPtr<IStationMarker>> StationMarkers() override;

  // IProgressMap (UpdateCurrentSceneGeoDist and ZoomOnUserAndCurrentStation above)
  double CurrentSceneDist() const override { return currentSceneDist; }
  void SetCurrentStationVector2d(glm::dvec2 position) override { currentStationVector2d = {position.x, position.y}; }
  void SetCurrentStationMarker(const std::string& stationId) override { currentStationMarkerId = stationId; }
  // Writes the distance into the closest-scene button's label.
  void UpdateClosestSceneButton(const Data::SceneRecord& scene, const std::string& distanceText) override;
  std::vector<Engine::WeakPtr<IProgressMarker>> ProgressMarkers() override;

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void BeginAnimationFromView();
  Engine::Routine StartUp();
  void SubscribeAfterStartUp();
  void OnARChangedResetMiniMapYaw(bool on);
  void MakeFirstActiveStationCurrent();
  void TurnMapCameraWithCompass();
  void StartTweens(const Vector2d& target, float zoom, double seconds, Engine::Ease ease, std::function<void()> onZoomComplete);
  void ScheduleEnd(double seconds);
  void OnFocusChanged(bool hasFocus);
  void OnCenterMapOnUser();
  void OnCenterOnUserAndStation();
  bool SheetVisible() const { return isSheetVisible && isSheetVisible(); }

  bool _mapViewInitialized = false;
  Engine::TweenHandle animateLocationXTween;
  Engine::TweenHandle animateLocationYTween;
  Engine::TweenHandle animateZoomLevelTween;
  Engine::ScheduleHandle finishCoordinatesAnimationRun;
  Engine::ScheduleHandle startUpRun_;
  std::optional<Data::GeoLocation> _lastLocationBeforeUnfocus;
  bool messagesSubscribed_ = false;
  bool _isMiniMapViewControllerNotNull = false;
  std::optional<Data::GeoLocation> _lastUserLocationUsedForDirections;
  // The frame and the route of the last user-to-station query: the first
  // fix reaches this from the location change and the start-up alike, and
  // one query answers both.
  std::int64_t directionsQueryFrame_ = -1;
  Vector2d directionsQueryFrom_, directionsQueryTo_;
  // Bumped per closest-scene update: a picture that arrives late for an
  // earlier scene is dropped.
  std::uint64_t closestThumbnailRequest_ = 0;
};

// The configured start coordinate: a 32-bit float in the invariant format; 0
// when the text does not parse.
float ParseStartCoordinate(const std::string& text);

}  // namespace Mirvel::Location
