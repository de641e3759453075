// ProjectConfiguration: everything that differs between the client projects
// one code base serves. Loaded from a project file (ProjectConfigurationLoader)
// into the asset MirvelProjectManager holds; the app runs on a Clone of it
// and run-time writes go to that working copy only.
// Build settings (icons, identifiers, object templates, scene paths) are
// inert data kept so a project is authored in one place; nothing runs a tool
// or a command. The fields marked secret in ProjectConfigurationFields.h
// (two tokens, the webhook address) are never logged, printed or shown.
// Thread rules: plain data, read and written on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/AssetReference.h"

namespace Mirvel::General {

enum class AppFlow : std::int32_t {
  Guided = 0,                // a guide leads guests
  SelfGuided = 1,            // map and station list; the visitor walks alone
  SelfGuidedWithoutMap = 2,  // no map screen; location sensors start at once
};

enum class CloudAnchorsMode : std::int32_t { Disable = 0, PerStation = 1, AlwaysUse = 2 };

enum class MarkerHidingMethod : std::int32_t { Clustering = 0, FadeOut = 1 };

// The screens of the permission onboarding, by the permission each asks for.
// The onboarding controller uses this type as its own state type; it is
// declared here because the configuration orders those screens.
enum class OnboardingState : std::int32_t { FineLocation = 0, Camera = 1, Microphone = 2, Album = 3, Complete = 4 };

struct ProjectConfiguration {
  // App settings.
  std::string projectName;  // content folder name: letters, digits, "-" and "_"
  std::string appVersion = "0.1";
  std::string appIdentifier = "com.mirvel.unnamed";
  std::string appName = "Mirvel";
  std::string appleTeamID;
  AssetReference appIcon;
  AssetReference appStoreIcon;
  AssetReference adaptiveAppIconBackground;
  AssetReference adaptiveAppIconForeground;
  std::string assetRepoURL;
  AssetReference varevedodosDatabase;
  std::int32_t targetFPS = 120;
  std::int32_t targetMapFPS = 10;
  std::string urlScheme;
  std::string fontsDirectoryPath;
  // The theme record belongs to the UI framework, which resolves this name.
  AssetReference theme;
  AppFlow appFlow = AppFlow::Guided;
  bool ignoreMemoryChecks = false;

  // Orientations.
  bool allowLandscapeLeft = false;
  bool allowLandscapeRight = false;
  bool allowPortrait = true;
  bool allowPortraitUpsideDown = false;
  bool allowLandscapeOnlyOnTablets = false;

  // Features.
  bool allowHumanOcclusion = false;
  bool allowEnvironmentOcclusion = true;
  bool allowPromotionMode = true;
  bool useMultipeerGuideSync = false;
  bool useRestDetection = false;
  bool useMarkersForCalibration = true;
  bool useMarkerAveragingOnAndroid = true;
  bool useQRMarkersForStationDetection = false;
  bool useInvertedQRCodes = false;
  bool useWorldmapsForCalibration = false;
  CloudAnchorsMode cloudAnchorsMode = CloudAnchorsMode::Disable;
  bool useUSBMicrophonePlayback = false;
  bool askForRatingAfterAR = false;
  bool useMLRoomRecognition = false;
  // Written on the working copy around station changes.
  bool loadingScreenForceManualHiding = false;

  // Content settings.
  bool useCMSLocation = false;
  bool useCatalogLocation = false;
  bool useLocalLocation = false;
  std::string defaultCMSAccessToken;  // secret: 32 letters and digits, per project
  std::string contentDeliveryBucketsEnvironmentID;
  bool requireLogin = false;
  bool autoLoginWithClientCredentialsIfSupported = false;
  bool allowCopyingDBIfNotLoggedIn = false;
  // The cloud backend: "folder" (the embedded one) or "webdav" at
  // cloudBackendAddress; its credentials come from the deployment, never from here.
  std::string cloudBackend = "folder";
  std::string cloudBackendAddress;
  bool autoPlaySceneAudio = false;
  bool playIntroAudio = false;
  bool allowAccessibilityMode = false;
  bool dontCheckForSceneVisibilityForPanel = true;
  bool showPanelWhileDirectingToScene = false;
  float sceneOpenPOIPanelDistance = 2.5f;  // metres
  float defaultShowSceneDistance = 0.75f;  // metres
  bool hideScenesWhenTooFarAway = false;
  float showHysteresisDistance = 0.25f;  // metres
  bool requireUserCloseEnough = true;
  bool showNoInternetDetected = true;
  bool showTourStationAlreadyVisitedWarning = true;
  bool showTourWrongOrderWarnings = true;
  bool showEndOfTourPopup = true;
  AssetReference simulatedAREnvironmentPrefab;

  // Splashscreen.
  std::string splashScreenSceneName = "Splashscreen";
  AssetReference splashScreenPrefab;

  // Loading screen, scavenger hunt and capture view ("Glimo").
  AssetReference loadingScreenPrefab;
  std::string loadingScreenPath = "/UI";
  AssetReference scavengerHuntCanvasPrefab;
  std::string scavengerHuntPath = "/UI/ScavengerHunt Canvas";
  std::string scavengerHuntParentPath = "/UI";
  AssetReference glimoViewPrefab;
  std::string glimoViewPath = "/UI";
  AssetReference glimoButtonPrefab;
  std::string glimoButtonPath = "/UI/MasterCanvas/Camera";
  bool allowHidingGlimoBackButton = false;
  bool useGlimoCountdownBeforeCapture = false;
  bool allowOpeningGalleryFromGlimoPreview = true;
  bool automaticallyUploadGlimosAndOfferQRCode = false;
  std::string glimoShareReadOnlyToken;  // secret
  bool postToSlackOnGlimoCapture = false;
  std::string slackWebhookUrl;  // secret: the address itself grants posting
  std::string leadingSlackMessage = "A new Glimo was captured!";
  std::string onboardingCanvasPath = "/UI/Onboarding Canvas";
  std::string onboardingContentPath = "/UI/Onboarding Canvas/Swipe Onboarding/Screen Swipe/Content";
  std::string onboardingPaginationPath = "/UI/Onboarding Canvas/Swipe Onboarding/Pagination";

  // App onboarding and permission onboarding.
  std::vector<AssetReference> onboardingPrefabVariants;
  bool showOnboardingAtStart = false;
  bool allowSkipOnboarding = false;
  bool showOnboardingEveryTime = false;
  AssetReference homeModeOnboardingPrefab;
  std::string homeModeOnboardingPath = "/UI";
  bool permissionBasedOnboarding = false;
  AssetReference stateMachinePrefab;
  std::vector<OnboardingState> onboardingScreenOrder = {OnboardingState::FineLocation, OnboardingState::Camera,
                                                        OnboardingState::Microphone, OnboardingState::Album,
                                                        OnboardingState::Complete};

  // Map object templates.
  AssetReference userLocationMarkerPrefab;
  AssetReference stationMarkerPrefab;
  AssetReference mapButtonsPrefab;
  AssetReference mapViewObject;
  std::string mapViewObjectName;  // each project names its map object
  std::string mapViewObjectPath = "/Map/UI";
  std::string mapOverlayPath = "/UI/MasterCanvas";

  // Map options.
  bool useMapDirections = false;
  AssetReference directionsMaterial;
  bool useDirectionLine = true;
  bool advanceStationProgress = true;
  bool numberMapMarkers = true;
  bool showStationTitlesOnMarkers = false;
  bool onlyShowTitlesOnCurrentlySelected = false;
  MarkerHidingMethod markerHidingMethod = MarkerHidingMethod::Clustering;
  AssetReference clusterMarkerPrefab;
  float smallestDistanceForClustering = 15.0f;
  float fadeOutAtZoomLevel = 13.5f;
  bool showMarkerDistanceLabel = false;
  bool showTourProgressOnMarkers = false;
  bool autoSetClosestStationCurrent = false;
  // Decimal degrees with "." as the decimal point; each project sets its own
  // start location, so the record has none.
  std::string mapStartingLon;
  std::string mapStartingLat;
  float mapStartingZoom = 12.8f;
  bool useMiniMap = false;
  bool showCityTitle = false;
  bool showStationPreview = false;
  bool useCustomTours = false;
  AssetReference mapLoadingTexture;
  float maxMapZoom = 17.75f;
  float minMapZoom = 2.0f;
  float minPreferredDistanceForAnchoredPlacementInMeters = 1000.0f;

  // AR.
  AssetReference ARSetupPrefab;
  // Names the object template that carries the image-marker library.
  AssetReference ARMarkerAssetAndroid;
  AssetReference ARMarkerAssetiOS;
  float ARMarkerHighlightOffsetAndroid = 0.0f;
  float ARMarkerHighlightOffsetiOS = 0.0f;
  AssetReference ToastAudio;
  std::string planeDetectionTutorialPath = "/AR/Plane Detection Tutorial";
  AssetReference planeDetectionTutorialPrefab;
  std::string markerTutorialPath = "/UI/MasterCanvas/Camera/MarkerTutorial";
  AssetReference markerTutorialPrefab;
  float maxMarkerScanDistance = 0.75f;  // metres
  AssetReference directionIndicatorPrefab;
  std::string directionIndicatorPath = "/AR";
  float indicatorSize = 1.0f;

  // Views and panels (build settings).
  AssetReference settingsViewPrefab;
  std::string settingsViewPath = "/UI/Modal Views Canvas";
  AssetReference cameraOnboardingPrefab;
  std::string cameraOnboardingPath = "/UI/Modal Views Canvas";
  AssetReference splineMaterial;
  AssetReference fullscreenMediaPlayerPrefab;
  std::string fullscreenMediaPlayerPath = "/UI";
  AssetReference poiPanelPrefab;
  std::string poiPanelPath = "/UI";
  AssetReference miniMapPrefab;
  std::string miniMapPath = "/Map/UI";
  std::string notificationPath = "/UI/Popup Canvas";
  AssetReference notificationPrefab;
  AssetReference genericPopupPrefab;
  std::string genericPopupPath = "/UI/Popup Canvas";
  AssetReference helpPanelPrefab;
  std::string helpPanelPath = "/UI/Modal Views Canvas";
  AssetReference infoOverlayPrefab;
  std::string infoOverlayPath = "/UI/Info Overlay Canvas";

  // Additional content and geofencing.
  AssetReference copyToStreamingAssetsOnBuild;
  bool geofencesEnabled = false;
  float geofenceRadius = 200.0f;  // metres
  bool clusterCloseGeofences = true;
  float delayBeforeGeofencesPrompt = 15.0f;  // seconds
  // Written on the working copy by the on-site or at-home choice.
  bool showOnlyHomeModeStations = false;

  // Venue content.
  // The venue's web site whose events feed is announced ("https://host");
  // empty: no announcement.
  std::string eventsFeedSite;

  // The web menu: the menu page's base address (empty: no menu page) and
  // the project's path segment of its address.
  std::string webMenuBaseURL;
  std::string webMenuProject;

  // A copy of every field. Asset references are names, so the copy points at
  // the same assets; the onboarding order is copied too, so writing the copy
  // never changes the asset it came from.
  ProjectConfiguration Clone() const;

  // The service name for device-to-device connections: appIdentifier without
  // any "com.mirvel.", "." replaced by "-", cut to 15 characters and one
  // trailing "-" dropped ("com.mirvel.city.tour" gives "city-tour").
  std::string GetMultipeerName() const;

  friend bool operator==(const ProjectConfiguration&, const ProjectConfiguration&) = default;
};

}  // namespace Mirvel::General
