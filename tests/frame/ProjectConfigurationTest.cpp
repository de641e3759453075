/*
 * Pins down the settings record itself: its defaults and their order, which fields count as
 * secret, the name derived from the app identifier, and copying. The defaults are checked through
 * the JSON text of the writer, so the first test depends on the writer as well as on the record.
 * The copy test starts from a helper record in which every field is changed. No project file is
 * read and the tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "frame/ProjectConfiguration.h"
#include "frame/ProjectConfigurationFields.h"
#include "frame/ProjectConfigurationWriter.h"
#include "frame/ProjectConfigurationSamples.h"

namespace Mirvel::General {
namespace {

// Every field in declaration order with its default as it appears in a
// project file. The start location and the map object's name have no
// record default (each project sets its own), so they are empty.
TEST(ProjectConfiguration, RecordMadeInCodeHasEveryDefaultInDeclarationOrder) {
  // The second item of each pair is JSON text, so inner quotes count: R"("0.1")" is a text,
  // R"(10)" a number, and null an asset reference that is not set. A field that is added, renamed,
  // moved or given another default needs the same change at the same place in this list.
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"projectName", R"("")"},
      {"appVersion", R"("0.1")"},
      {"appIdentifier", R"("com.mirvel.unnamed")"},
      {"appName", R"("Mirvel")"},
      {"appleTeamID", R"("")"},
      {"appIcon", R"(null)"},
      {"appStoreIcon", R"(null)"},
      {"adaptiveAppIconBackground", R"(null)"},
      {"adaptiveAppIconForeground", R"(null)"},
      {"assetRepoURL", R"("")"},
      {"varevedodosDatabase", R"(null)"},
      {"targetFPS", R"(120)"},
      {"targetMapFPS", R"(10)"},
      {"urlScheme", R"("")"},
      {"fontsDirectoryPath", R"("")"},
      {"theme", R"(null)"},
      {"appFlow", R"(0)"},
      {"ignoreMemoryChecks", R"(false)"},
      {"allowLandscapeLeft", R"(false)"},
      {"allowLandscapeRight", R"(false)"},
      {"allowPortrait", R"(true)"},
      {"allowPortraitUpsideDown", R"(false)"},
      {"allowLandscapeOnlyOnTablets", R"(false)"},
      {"allowHumanOcclusion", R"(false)"},
      {"allowEnvironmentOcclusion", R"(true)"},
      {"allowPromotionMode", R"(true)"},
      {"useMultipeerGuideSync", R"(false)"},
      {"useRestDetection", R"(false)"},
      {"useMarkersForCalibration", R"(true)"},
      {"useMarkerAveragingOnAndroid", R"(true)"},
      {"useQRMarkersForStationDetection", R"(false)"},
      {"useInvertedQRCodes", R"(false)"},
      {"useWorldmapsForCalibration", R"(false)"},
      {"cloudAnchorsMode", R"(0)"},
      {"useUSBMicrophonePlayback", R"(false)"},
      {"askForRatingAfterAR", R"(false)"},
      {"useMLRoomRecognition", R"(false)"},
      {"loadingScreenForceManualHiding", R"(false)"},
      {"useCMSLocation", R"(false)"},
      {"useCatalogLocation", R"(false)"},
      {"useLocalLocation", R"(false)"},
      {"defaultCMSAccessToken", R"("")"},
      {"contentDeliveryBucketsEnvironmentID", R"("")"},
      {"requireLogin", R"(false)"},
      {"autoLoginWithClientCredentialsIfSupported", R"(false)"},
      {"allowCopyingDBIfNotLoggedIn", R"(false)"},
      {"cloudBackend", R"("folder")"},
      {"cloudBackendAddress", R"("")"},
      {"autoPlaySceneAudio", R"(false)"},
      {"playIntroAudio", R"(false)"},
      {"allowAccessibilityMode", R"(false)"},
      {"dontCheckForSceneVisibilityForPanel", R"(true)"},
      {"showPanelWhileDirectingToScene", R"(false)"},
      {"sceneOpenPOIPanelDistance", R"(2.5)"},
      {"defaultShowSceneDistance", R"(0.75)"},
      {"hideScenesWhenTooFarAway", R"(false)"},
      {"showHysteresisDistance", R"(0.25)"},
      {"requireUserCloseEnough", R"(true)"},
      {"showNoInternetDetected", R"(true)"},
      {"showTourStationAlreadyVisitedWarning", R"(true)"},
      {"showTourWrongOrderWarnings", R"(true)"},
      {"showEndOfTourPopup", R"(true)"},
      {"simulatedAREnvironmentPrefab", R"(null)"},
      {"splashScreenSceneName", R"("Splashscreen")"},
      {"splashScreenPrefab", R"(null)"},
      {"loadingScreenPrefab", R"(null)"},
      {"loadingScreenPath", R"("/UI")"},
      {"scavengerHuntCanvasPrefab", R"(null)"},
      {"scavengerHuntPath", R"("/UI/ScavengerHunt Canvas")"},
      {"scavengerHuntParentPath", R"("/UI")"},
      {"glimoViewPrefab", R"(null)"},
      {"glimoViewPath", R"("/UI")"},
      {"glimoButtonPrefab", R"(null)"},
      {"glimoButtonPath", R"("/UI/MasterCanvas/Camera")"},
      {"allowHidingGlimoBackButton", R"(false)"},
      {"useGlimoCountdownBeforeCapture", R"(false)"},
      {"allowOpeningGalleryFromGlimoPreview", R"(true)"},
      {"automaticallyUploadGlimosAndOfferQRCode", R"(false)"},
      {"glimoShareReadOnlyToken", R"("")"},
      {"postToSlackOnGlimoCapture", R"(false)"},
      {"slackWebhookUrl", R"("")"},
      {"leadingSlackMessage", R"("A new Glimo was captured!")"},
      {"onboardingCanvasPath", R"("/UI/Onboarding Canvas")"},
      {"onboardingContentPath", R"("/UI/Onboarding Canvas/Swipe Onboarding/Screen Swipe/Content")"},
      {"onboardingPaginationPath", R"("/UI/Onboarding Canvas/Swipe Onboarding/Pagination")"},
      {"onboardingPrefabVariants", R"([])"},
      {"showOnboardingAtStart", R"(false)"},
      {"allowSkipOnboarding", R"(false)"},
      {"showOnboardingEveryTime", R"(false)"},
      {"homeModeOnboardingPrefab", R"(null)"},
      {"homeModeOnboardingPath", R"("/UI")"},
      {"permissionBasedOnboarding", R"(false)"},
      {"stateMachinePrefab", R"(null)"},
      {"onboardingScreenOrder", R"([0, 1, 2, 3, 4])"},
      {"userLocationMarkerPrefab", R"(null)"},
      {"stationMarkerPrefab", R"(null)"},
      {"mapButtonsPrefab", R"(null)"},
      {"mapViewObject", R"(null)"},
      {"mapViewObjectName", R"("")"},
      {"mapViewObjectPath", R"("/Map/UI")"},
      {"mapOverlayPath", R"("/UI/MasterCanvas")"},
      {"useMapDirections", R"(false)"},
      {"directionsMaterial", R"(null)"},
      {"useDirectionLine", R"(true)"},
      {"advanceStationProgress", R"(true)"},
      {"numberMapMarkers", R"(true)"},
      {"showStationTitlesOnMarkers", R"(false)"},
      {"onlyShowTitlesOnCurrentlySelected", R"(false)"},
      {"markerHidingMethod", R"(0)"},
      {"clusterMarkerPrefab", R"(null)"},
      {"smallestDistanceForClustering", R"(15)"},
      {"fadeOutAtZoomLevel", R"(13.5)"},
      {"showMarkerDistanceLabel", R"(false)"},
      {"showTourProgressOnMarkers", R"(false)"},
      {"autoSetClosestStationCurrent", R"(false)"},
      {"mapStartingLon", R"("")"},
      {"mapStartingLat", R"("")"},
      {"mapStartingZoom", R"(12.8)"},
      {"useMiniMap", R"(false)"},
      {"showCityTitle", R"(false)"},
      {"showStationPreview", R"(false)"},
      {"useCustomTours", R"(false)"},
      {"mapLoadingTexture", R"(null)"},
      {"maxMapZoom", R"(17.75)"},
      {"minMapZoom", R"(2)"},
      {"minPreferredDistanceForAnchoredPlacementInMeters", R"(1000)"},
      {"ARSetupPrefab", R"(null)"},
      {"ARMarkerAssetAndroid", R"(null)"},
      {"ARMarkerAssetiOS", R"(null)"},
      {"ARMarkerHighlightOffsetAndroid", R"(0)"},
      {"ARMarkerHighlightOffsetiOS", R"(0)"},
      {"ToastAudio", R"(null)"},
      {"planeDetectionTutorialPath", R"("/AR/Plane Detection Tutorial")"},
      {"planeDetectionTutorialPrefab", R"(null)"},
      {"markerTutorialPath", R"("/UI/MasterCanvas/Camera/MarkerTutorial")"},
      {"markerTutorialPrefab", R"(null)"},
      {"maxMarkerScanDistance", R"(0.75)"},
      {"directionIndicatorPrefab", R"(null)"},
      {"directionIndicatorPath", R"("/AR")"},
      {"indicatorSize", R"(1)"},
      {"settingsViewPrefab", R"(null)"},
      {"settingsViewPath", R"("/UI/Modal Views Canvas")"},
      {"cameraOnboardingPrefab", R"(null)"},
      {"cameraOnboardingPath", R"("/UI/Modal Views Canvas")"},
      {"splineMaterial", R"(null)"},
      {"fullscreenMediaPlayerPrefab", R"(null)"},
      {"fullscreenMediaPlayerPath", R"("/UI")"},
      {"poiPanelPrefab", R"(null)"},
      {"poiPanelPath", R"("/UI")"},
      {"miniMapPrefab", R"(null)"},
      {"miniMapPath", R"("/Map/UI")"},
      {"notificationPath", R"("/UI/Popup Canvas")"},
      {"notificationPrefab", R"(null)"},
      {"genericPopupPrefab", R"(null)"},
      {"genericPopupPath", R"("/UI/Popup Canvas")"},
      {"helpPanelPrefab", R"(null)"},
      {"helpPanelPath", R"("/UI/Modal Views Canvas")"},
      {"infoOverlayPrefab", R"(null)"},
      {"infoOverlayPath", R"("/UI/Info Overlay Canvas")"},
      {"copyToStreamingAssetsOnBuild", R"(null)"},
      {"geofencesEnabled", R"(false)"},
      {"geofenceRadius", R"(200)"},
      {"clusterCloseGeofences", R"(true)"},
      {"delayBeforeGeofencesPrompt", R"(15)"},
      {"showOnlyHomeModeStations", R"(false)"},
      {"eventsFeedSite", R"("")"},
      {"webMenuBaseURL", R"("")"},
      {"webMenuProject", R"("")"},
  };
  // ordered_json keeps the members in the order of the text. Plain nlohmann::json would sort them
  // by name, and the order could no longer be checked.
  const auto written = nlohmann::ordered_json::parse(
      ProjectConfigurationWriter::ToJsonText(ProjectConfiguration{}, SecretHandling::Include));
  // Has to stop the test on a mismatch: the loop takes one expected entry per written member and
  // would run past the end of the list if the record had more.
  ASSERT_EQ(written.size(), expected.size());
  std::size_t i = 0;
  for (const auto& [name, value] : written.items()) {
    // The index moves on before the messages are built, so they count from 1 and "field 1" is
    // projectName.
    const auto& [expectedName, expectedValue] = expected[i++];
    EXPECT_EQ(name, expectedName) << "field " << i;
    // Parsed values are compared, so 1000 and 1000.0 are equal, but precision still counts. The
    // expected 12.8 parses to a double, and a float written with its widened digits,
    // 12.800000190734863, would not match it. The writer therefore has to write floats in their
    // short form.
    EXPECT_EQ(value, nlohmann::ordered_json::parse(expectedValue)) << name;
  }

  // The record itself, for the values the app reads most.
  const ProjectConfiguration c;
  // These checks bypass the writer. If one of these fields fails only in the JSON comparison, look
  // at how it is written rather than at its default.
  EXPECT_EQ(c.targetFPS, 120);
  EXPECT_EQ(c.maxMapZoom, 17.75f);
  EXPECT_EQ(c.fadeOutAtZoomLevel, 13.5f);
  // The f suffix matters here: 12.8 has no exact binary form, so the float would not equal the
  // double 12.8. For 17.75 and 13.5, which are exact, it makes no difference.
  EXPECT_EQ(c.mapStartingZoom, 12.8f);
  EXPECT_EQ(c.minPreferredDistanceForAnchoredPlacementInMeters, 1000.0f);
  // The list above has 0 for these three fields; together the two checks fix which enumerator is
  // written as 0.
  EXPECT_EQ(c.appFlow, AppFlow::Guided);
  EXPECT_EQ(c.cloudAnchorsMode, CloudAnchorsMode::Disable);
  EXPECT_EQ(c.markerHidingMethod, MarkerHidingMethod::Clustering);
}

TEST(ProjectConfiguration, OnlyTheTokensAndTheWebhookAreSecret) {
  // Names are gathered in the order of the field table, so a secret that is missing, added or
  // moved fails the comparison. A new field holding a credential needs both its flag in the table
  // and its name here.
  std::vector<std::string> secret;
  for (const auto& field : ProjectConfigurationFields())
    if (field.secret) secret.emplace_back(field.name);
  EXPECT_EQ(secret, (std::vector<std::string>{"defaultCMSAccessToken", "glimoShareReadOnlyToken", "slackWebhookUrl"}));
}

// The expected names follow from these steps in order: "com.mirvel." is removed wherever it
// occurs, dots become "-", the result is cut to 15 characters, and one "-" left at the end by the
// cut is dropped.
TEST(ProjectConfiguration, MultipeerNameFromAppIdentifier) {
  struct Case {
    const char* identifier;
    const char* expected;
  };
  // Traced for the cut: "com.mirvel.abcdefghijklmn.x" becomes "abcdefghijklmn-x" with 16
  // characters, then "abcdefghijklmn-" with 15, and then loses the "-". With two dots,
  // "abcdefghijklm--x" is cut to "abcdefghijklm--" and keeps one "-". In "stadtführung-nord" the
  // "ü" takes two bytes in UTF-8, so a cut after 15 bytes would end in "-n" instead of "-no".
  const Case cases[] = {
      {"com.mirvel.unnamed", "unnamed"},                 // the default
      {"com.mirvel.city.tour", "city-tour"},
      {"com.mirvel.abcdefghij.klmn", "abcdefghij-klmn"},  // exactly 15: not cut
      {"com.mirvel.abcdefghijklmn.x", "abcdefghijklmn"},  // cut leaves "-": dropped
      {"com.mirvel.abcdefghijklm..x", "abcdefghijklm-"},  // only one "-" is dropped
      {"com.mirvel.a.com.mirvel.b", "a-b"},              // every occurrence goes
      {"com.com.mirvel.mirvel.x", "com-mirvel-x"},        // one pass: no second search
      {"org.example.app", "org-example-app"},
      {"com.mirvel.stadtführung.nord", "stadtführung-no"},  // counts characters, not bytes
      {"", ""},
  };
  for (const Case& c : cases) {
    ProjectConfiguration config;
    config.appIdentifier = c.identifier;
    EXPECT_EQ(config.GetMultipeerName(), c.expected) << c.identifier;
  }
}

TEST(ProjectConfiguration, CloneCopiesEveryFieldAndWritesStayOnTheCopy) {
  // Being const, the asset can be changed by the writes below only through storage it shares with
  // the copy.
  const ProjectConfiguration asset = Testing::EveryFieldChanged();
  ProjectConfiguration copy = asset.Clone();
  // No field holds its default here, so one that Clone leaves out would differ from the asset.
  EXPECT_EQ(copy, asset);

  copy.showOnlyHomeModeStations = !asset.showOnlyHomeModeStations;
  copy.loadingScreenForceManualHiding = !asset.loadingScreenForceManualHiding;
  // Growing the list tests that its items were copied: with shared storage the asset would end up
  // with three items instead of two.
  copy.onboardingScreenOrder.push_back(OnboardingState::Album);
  // The helper builds the same values on each call, so a fresh record shows what the asset held
  // before the writes.
  EXPECT_EQ(asset, Testing::EveryFieldChanged()) << "the asset keeps its editor values";
}

}  // namespace
}  // namespace Mirvel::General
