// CurrentLocationManager: where the user is, as the whole app sees it
// (currentLatitude, currentLongitude), and the distance maths everyone uses
// (GeoDistance, GeoDistanceSignedVec, FormatDistance). It starts the location
// side, falls back to the configured map start point when location is
// denied (with the "Toast.GPSNotEnabled" toast and a background check that
// asks again through the text command and removes it once the service runs;
// a later grant makes the device's own fixes count again), decides the too-far and
// search-for-a-station hints on the map, and starts the guiding line towards
// the current scene once AR is calibrated or the AR scenes are built.
//
// A single-instance component of the main scene, alive for the run. The
// scene builder sets its collaborators (LocationCollaborators.h) as weak
// handles; each step that needs a missing one does nothing. It registers
// itself as the world's ILocationStatus when it wakes. Positions are double
// precision from the device to every distance.
// Thread rules: main thread only; the checks that span frames are its routines.
#pragma once

#include <functional>
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "data/GeoLocation.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/WeakPtr.h"
#include "frame/ILocationStatus.h"
#include "frame/Singleton.h"
#include "location/DistanceText.h"
#include "location/ICurrentLocationManager.h"
#include "location/LocationCollaborators.h"

namespace Mirvel::Data {
class DatabaseManager;
}

namespace Mirvel::Platform::Localization {
class Culture;
}

namespace Mirvel::Location {

class CurrentLocationManager : public Helpers::Singleton<CurrentLocationManager>,
                               public General::ICurrentLocationManager,
                               public General::ILocationStatus {
 public:
  static constexpr double kEarthRadius = 6378137.0;
  static constexpr const char* navigationTargetObjectName = "NavigationTargetObject";
  static constexpr float kECAMaxDistance = 200.0f;

  // Collaborators, set by the scene builder.
  Engine::WeakPtr<ILocationMap> mapController;
  Engine::WeakPtr<ILocationTourContent> contentManager;
  Engine::WeakPtr<IStationEntryGate> previewPanelController;
  Engine::WeakPtr<IARCalibrationState> arCalibrationManager;
  Engine::WeakPtr<IARScenes> arSceneManager;
  Engine::WeakPtr<IGuidingLine> guidingSplineManager;
  Engine::WeakPtr<INavigationSheet> poiPanel;
  Engine::WeakPtr<IButtonNotifications> notifications;
  Engine::WeakPtr<Engine::Node> centerOnUserButton;
  Engine::WeakPtr<Engine::Node> objectsOrigin;
  Engine::WeakPtr<Engine::Node> arCamera;
  // The database manager, asked each time (it is made after the scene).
  std::function<Data::DatabaseManager*()> databaseManager;
  // Starts the download of a login's tour database (the account side sets it).
  std::function<void(const std::string& login)> downloadDatabaseFromLogin;

  double currentLongitude = 0.0;
  double currentLatitude = 0.0;
  double lastGPSLongitude = 0.0;
  double lastGPSLatitude = 0.0;
  float lastGPSAccuracy = 0.0f;
  // Where AR content is built.
  double lastGlobalLongitude = 0.0;
  double lastGlobalLatitude = 0.0;
  float lastObjectsOriginOffset = 0.0f;
  Engine::WeakPtr<IStationMarker> activeStationMarker;
  float lastDistance = 0.0f;
  Engine::Event<float> OnNavigationTargetDistanceChanged;
  bool mapCenteredWithContent = false;
  bool arWasClosedManually = false;
  bool isCameraUIStarted = false;
  bool isGPSInitialized = false;
  bool isDatabaseDownloaded = false;
  bool isDatabaseDownloading = false;
  // Above this many metres from the current station the too-far hint shows.
  float stationDistanceWarning = 1000.0f;
  std::string toastIdGpsNotEnabled;
  float currentNavigationTargetDist = 0.0f;
  bool resetCheckHandlerAdded = false;
  glm::vec3 lastARCameraPosition{0.0f};

  bool updateLocationUsingAR() const { return m_updateLocationUsingAR; }
  // Also records the AR camera's world position in lastARCameraPosition.
  void SetUpdateLocationUsingAR(bool value);
  const std::string& DownloadDatabaseFromUser() const { return downloadDatabaseFromUser; }
  // A different login clears isDatabaseDownloaded and downloads its database.
  void SetDownloadDatabaseFromUser(const std::string& login);
  // Forgets the followed login without downloading anything (a logout).
  void ClearDownloadDatabaseFromUser() { downloadDatabaseFromUser.clear(); }

  // Haversine distance in metres on a sphere of radius 6378137 m.
  static double GeoDistance(double latitude, double longitude, double otherLatitude, double otherLongitude);
  // GeoDistance from one point to many: the point's own share is worked out
  // once. To gives GeoDistance's value bit for bit (GeoDistance uses it).
  class GeoDistanceFrom {
   public:
    GeoDistanceFrom(double latitude, double longitude);
    double To(double otherLatitude, double otherLongitude) const;

   private:
    double longitude_;
    double lat1_;
    double cosLat1_;
  };
  // x: the north-south part, y: the east-west part, in metres, each negative
  // when the other point lies south (west) of the first.
  static glm::dvec2 GeoDistanceSignedVec(double latitude, double longitude, double otherLatitude,
                                         double otherLongitude);
  // "1.5 km" above 1000 m, else "999.9 m", one decimal, in the culture given
  // or the current language's.
  static std::string FormatDistance(double distance, const Platform::Localization::Culture& culture);
  static std::string FormatDistance(double distance);
  // The current language's text for `distance`, made again only when its
  // tenths, its unit or the culture differ from those in `last`.
  static const std::string& FormatDistance(double distance, DistanceText& last);

  Data::GeoLocation GetCurrentLocation() const { return {currentLatitude, currentLongitude}; }
  // Metres to the current station; -1 without one.
  double GetDistanceToCurrentStation() const;
  bool IsUserCloseEnoughForECA() const;
  void CheckNavigationTargetDistanceChanged();
  void FindAndSetActiveStationMarker();
  void ShowSearchForStationText();
  // The background check that waits for the device's service and removes the
  // given toast once it runs (empty: no toast).
  void CheckLocationServices(const std::string& toastIdToHideOnSuccess);
  // The same check as a routine to await (the map's permission routine runs
  // it to its end). Needs a current world.
  static Engine::Routine CheckLocationServicesRoutine(std::string toastIdToHideOnSuccess);

  // Message listeners.
  void OnLocationPermissionDenied();
  void OnCheckDistanceTooFar();

  // ICurrentLocationManager.
  void InitLocationSensors() override;
  bool IsLocationServiceStarted() const override;
  void StartLocationService() override;

  // ILocationStatus.
  bool IsGPSInitialized() const override { return isGPSInitialized; }
  // Set when location was denied, until the location service reports it allowed again.
  bool IsLocationPermissionDenied() const override { return isLocationPermissionDenied_; }
  bool IsLocationServiceRunning() const override;

 protected:
  void OnAwake() override;
  void Start() override;
  void OnDestroyed() override;

 private:
  void OnStartARMsg();
  void OnDeviceLocationChanged(glm::dvec2 p);
  void OnSensorLocationChanged(glm::dvec2 p);
  void OnLocationInited();
  void ShowToastUntilARChanges(const std::string& term, const std::string& icon);
  void StartARNavigation(bool fromScenesBuilt);
  void SetARState(int state);
  bool AREnabled() const;
  Data::GeoLocation MapStartPoint() const;

  bool m_updateLocationUsingAR = true;
  void OnLocationGrantedAfterDenial();
  bool isLocationPermissionDenied_ = false;
  std::string downloadDatabaseFromUser;
  bool messagesSubscribed_ = false;
  bool sensorsStarted_ = false;
};

}  // namespace Mirvel::Location
