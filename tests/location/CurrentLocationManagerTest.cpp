/*
 * Runs the location manager in a simulated world and checks what reaches its neighbours: the map,
 * toasts, notifications, analytics and the scenes. A test builds a rig, sets device, user or
 * content state, then advances frames, sends a message, raises an event or calls the manager, and
 * reads what the fakes recorded. The first tests let the simulated device deliver permission
 * answers and fixes, while later ones place the user by hand so that distances are exact.
 * Application state is reached through AppStatus::Instance(), so tests change it only after their
 * rig has been built. NavigationRig adds a scene hierarchy for the tests that follow calibration
 * and arrival.
 */
#include <gtest/gtest.h>

#include "frame/DirectMessageSystem.h"
#include "frame/MirvelSDK.h"
#include "frame/PermissionsManager.h"
#include "frame/RequestPermission.h"

#include <algorithm>
#include <string>
#include <vector>

#include "LocationRig.h"
#include "data/SceneRecord.h"
#include "frame/StatusChecker.h"
#include "location/GeoLocationText.h"
#include "platform/device/SimulatedDevice.h"

namespace Mirvel::Location::Testing {
namespace {

using General::AppStatus;
using Platform::Device::LocationServiceStatus;

// Compares whole strings, so a call recorded with arguments, such as "Show 10 125", is found only
// when the arguments are given too.
bool Has(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

TEST(CurrentLocationManager, RegistersAsTheLocationStatusAndSeedsTheStartPointUntilTheFirstFix) {
  LocationRig rig;
  rig.Allow();
  EXPECT_EQ(General::ILocationStatus::Registered(), rig.manager);
  // One frame is too short for the service to start, so the coordinates read below are the seeded
  // start point while isGPSInitialized stays false. Code that needs a real position has to look at
  // that flag, not at the coordinates.
  rig.world.StepFrames(1);
  EXPECT_DOUBLE_EQ(rig.manager->currentLatitude, kStartLat);
  EXPECT_DOUBLE_EQ(rig.manager->lastGPSLongitude, kStartLon);
  EXPECT_FALSE(rig.manager->isGPSInitialized);
  EXPECT_FALSE(rig.manager->IsLocationServiceStarted());

  // Four simulated seconds are enough for the service to start and deliver the device's position.
  rig.world.RunFor(4.0);
  EXPECT_TRUE(rig.manager->isGPSInitialized);
  EXPECT_TRUE(rig.manager->IsLocationServiceStarted());
  EXPECT_TRUE(rig.manager->IsLocationServiceRunning());
  EXPECT_DOUBLE_EQ(rig.manager->currentLatitude, kDeviceLat);
  EXPECT_DOUBLE_EQ(rig.manager->currentLongitude, kDeviceLon);
  EXPECT_DOUBLE_EQ(rig.manager->lastGlobalLatitude, kDeviceLat) << "markers calibrate, none found yet";
  EXPECT_FLOAT_EQ(rig.manager->lastGPSAccuracy, 5.0f);
  // Counted rather than searched for, because the map must be initialised once and not again on
  // later fixes.
  EXPECT_EQ(std::count(rig.map->calls.begin(), rig.map->calls.end(), "InitUserLocation"), 1);
  EXPECT_TRUE(Has(rig.map->calls, "Zoom2")) << "upper centre on the first fix";
  EXPECT_TRUE(rig.toasts->shown.empty());

  // A fix after a database change centres the map again; a station located by
  // its marker keeps the position it was built at.
  rig.ar->foundMarker = true;
  // Clearing this flag plays the part of the database change; the next fix then raises the
  // InitUserLocation count from 1 to 2.
  rig.manager->mapCenteredWithContent = false;
  rig.device.SetPosition(kDeviceLat + 0.001, kDeviceLon);
  rig.world.RunFor(1.0);
  EXPECT_EQ(std::count(rig.map->calls.begin(), rig.map->calls.end(), "InitUserLocation"), 2);
  // With a marker found, the two latitudes part: the global one keeps the value of the first fix
  // while the current one follows the device 0.001 degrees north.
  EXPECT_DOUBLE_EQ(rig.manager->lastGlobalLatitude, kDeviceLat);
  EXPECT_DOUBLE_EQ(rig.manager->currentLatitude, kDeviceLat + 0.001);
}

// The visitor refuses for good; the text command that would ask again has no
// dispatcher here, so it fails too.
TEST(CurrentLocationManager, ADenialFallsBackToTheStartPointWithOneToastForTheRestOfTheRun) {
  LocationRig rig;
  rig.permissions.ScriptAnswers(Platform::Permissions::kFineLocation,
                                {LocationRig::Permissions::Choice::DenyDontAskAgain});
  // Runs far longer than the start-up needs, so that a repeated toast or a second denied message
  // would show up in the counts.
  rig.world.RunFor(30.0);

  EXPECT_EQ(rig.deniedMessages, 1);
  EXPECT_TRUE(rig.service->LocationServicePermissionDenied());
  EXPECT_TRUE(rig.manager->IsLocationPermissionDenied());
  // The fallback to the start point counts as initialisation, so this flag alone does not prove
  // that the device delivered a fix.
  EXPECT_TRUE(rig.manager->isGPSInitialized);
  EXPECT_FALSE(rig.service->isStarted);
  EXPECT_NE(rig.device.Status(), LocationServiceStatus::Running);
  // An assertion, because the next line indexes the first toast and must not run on an empty list.
  ASSERT_EQ(rig.toasts->CountOf("Toast.GPSNotEnabled"), 1);
  const General::ToastTermRequest& toast = rig.toasts->shown[0].request;
  EXPECT_EQ(toast.icon, "NoLocation");
  EXPECT_EQ(toast.backgroundColor, "InfoOverlayHighlightColorBackground");
  EXPECT_EQ(toast.foregroundColor, "InfoOverlayHighlightColorForeground");
  EXPECT_FLOAT_EQ(toast.timeoutSeconds, 0.0f);
  // The manager has to keep this id, since the toast is later removed by it once the service runs.
  EXPECT_EQ(rig.manager->toastIdGpsNotEnabled, "toast-1");
  EXPECT_TRUE(rig.toasts->removed.empty()) << "the service never came up";
  EXPECT_FALSE(rig.centerButton->ActiveSelf());

  // The same latitude is held in four places: twice in the manager, as x in the service's position
  // and as the first value of the map's user location. After a denial they have to agree, or the
  // map and the distance checks would work from different places.
  for (double v : {rig.manager->currentLatitude, rig.manager->lastGlobalLatitude, rig.service->position.x,
                   rig.map->userLocation->first})
    EXPECT_DOUBLE_EQ(v, kStartLat);
  EXPECT_DOUBLE_EQ(rig.manager->currentLongitude, kStartLon);
  // The fallback reports an accuracy of 10, where the device's own fix in the first test gave 5.
  EXPECT_FLOAT_EQ(rig.service->currentAccuracy, 10.0f);

  // Moves the simulated device away from the start point, so that a position still leaking through
  // after the denial would change currentLatitude.
  rig.device.SetPosition(1.0, 2.0);
  rig.world.RunFor(10.0);
  EXPECT_DOUBLE_EQ(rig.manager->currentLatitude, kStartLat) << "it stays at the start point";
  EXPECT_EQ(rig.toasts->CountOf("Toast.GPSNotEnabled"), 1);
}

TEST(CurrentLocationManager, TheDenialToastGoesOnceTheServiceRunsAfterAll) {
  LocationRig rig;
  rig.permissions.ScriptAnswers(Platform::Permissions::kFineLocation,
                                {LocationRig::Permissions::Choice::DenyDontAskAgain});
  // Steps single frames and stops as soon as the toast appears, so that the grant below falls into
  // the wait of the background check. The cap of 3000 frames makes a missing toast end in the
  // assertion instead of an endless loop.
  for (int i = 0; i < 3000 && rig.toasts->shown.empty(); ++i) rig.world.StepFrames(1);
  ASSERT_EQ(rig.toasts->shown.size(), 1u);
  rig.Grant();  // in the system settings, while the background check waits
  rig.world.RunFor(5.0);
  ASSERT_EQ(rig.toasts->removed.size(), 1u);
  EXPECT_EQ(rig.toasts->removed[0].first, "toast-1");
  // The second value of a removal says whether it is instant. It is false here, while the too-far
  // toast is taken away with true when AR changes.
  EXPECT_FALSE(rig.toasts->removed[0].second) << "not instantly";
  EXPECT_TRUE(rig.device.IsRunning());
  EXPECT_FALSE(rig.manager->IsLocationPermissionDenied()) << "allowed after all";
  EXPECT_DOUBLE_EQ(rig.manager->currentLatitude, kDeviceLat) << "the device's own position";
}

TEST(CurrentLocationManager, ARefusalOfTheSecondAskKeepsTheHintUntilALaterAskIsAllowed) {
  LocationRig rig;
  // The text command through which the background check asks again.
  Engine::Node* sdkNode = rig.world.CreateNode("MirvelSDK");
  sdkNode->AddComponent<Core::MirvelSDK>();
  auto* commands = sdkNode->AddComponent<Core::DirectMessageSystem>();
  // Has to run before the loop below, which looks for RequestPermission among the children of this
  // node and hands each one found the permissions manager.
  commands->AutoAddMessageDefinitions();
  auto* permissions = rig.world.CreateNode("Permissions")->AddComponent<General::PermissionsManager>();
  for (Engine::Node* child : sdkNode->Children())
    if (auto* request = child->GetComponent<Core::RequestPermission>())
      request->SetPermissionRequester(permissions->Weak<General::IPermissionRequester>());
  // Refused at start, refused when the background check asks through the
  // text command, allowed at its next ask.
  rig.permissions.ScriptAnswers(Platform::Permissions::kFineLocation,
                                {LocationRig::Permissions::Choice::Deny, LocationRig::Permissions::Choice::Deny,
                                 LocationRig::Permissions::Choice::Allow});
  // Stops at the first toast, when the first of the three scripted answers has been used up and
  // the two for the background check are still to come.
  for (int i = 0; i < 3000 && rig.toasts->shown.empty(); ++i) rig.world.StepFrames(1);
  ASSERT_EQ(rig.toasts->shown.size(), 1u);
  EXPECT_TRUE(rig.manager->IsLocationPermissionDenied());
  // Ten seconds cover both remaining asks, the second refusal and then the permission.
  rig.world.RunFor(10.0);
  ASSERT_EQ(rig.toasts->removed.size(), 1u) << "the id is kept through the check's own retry";
  // Compared with the stored id instead of a literal: a retry that overwrote the id would leave
  // the manager unable to remove the toast it had shown.
  EXPECT_EQ(rig.toasts->removed[0].first, rig.manager->toastIdGpsNotEnabled);
  EXPECT_FALSE(rig.manager->IsLocationPermissionDenied());
  EXPECT_DOUBLE_EQ(rig.manager->currentLatitude, kDeviceLat);
  EXPECT_DOUBLE_EQ(rig.manager->currentLongitude, kDeviceLon);
}

// One row of the too-far table: the inputs down to metres, then the four reactions expected. In
// these rows the search toast is expected only where the other three reactions are absent.
struct TooFarCase {
  const char* name;
  const char* project;
  bool onlyHomeMode;
  AppStatus::AppUIState state;
  bool arOn;
  bool requireClose;
  double metres;  // north of the station
  bool tooFarToast;
  bool notification;
  bool analytics;
  bool searchToast;
};

TEST(CurrentLocationManager, TheTooFarCheckFollowsTheProjectRules) {
  using S = AppStatus::AppUIState;
  // The rows change few inputs at a time. 1000.5 m warns and 999.5 m does not, which pins the
  // limit between them. Onboarding drops the toast but still records the event, and AR drops both.
  // Home mode only silences Kelvo and Wexby but not CityTour. Yarrowgate gets a notification in
  // place of the toast, even during onboarding.
  const TooFarCase cases[] = {
      {"far on the map", "CityTour", false, S::map, false, true, 5000, true, false, true, false},
      {"just above the warning distance", "CityTour", false, S::map, false, true, 1000.5, true, false, true, false},
      {"just below it", "CityTour", false, S::map, false, true, 999.5, false, false, false, true},
      {"far during onboarding", "CityTour", false, S::onboarding, false, true, 5000, false, false, true, false},
      {"far with AR on", "CityTour", false, S::map, true, true, 5000, false, false, false, false},
      {"closeness not required", "CityTour", false, S::map, false, false, 5000, false, false, false, true},
      {"Kelvo home mode only", "Kelvo", true, S::map, false, true, 5000, false, false, false, false},
      {"Wexby home mode only", "Wexby", true, S::map, false, true, 5000, false, false, false, false},
      {"Kelvo showing all stations", "Kelvo", false, S::map, false, true, 5000, true, false, true, false},
      {"other project home mode only", "CityTour", true, S::map, false, true, 5000, true, false, true, false},
      {"Yarrowgate", "Yarrowgate", false, S::map, false, true, 5000, false, true, true, false},
      {"Yarrowgate during onboarding", "Yarrowgate", false, S::onboarding, false, true, 5000, false, true, true,
       false},
  };
  // A fresh rig per row keeps the recorded toasts, notes and events of one case out of the next.
  for (const TooFarCase& c : cases) {
    LocationRig rig([&](General::ProjectConfiguration& s) {
      s.projectName = c.project;
      s.showOnlyHomeModeStations = c.onlyHomeMode;
      s.requireUserCloseEnough = c.requireClose;
      s.showOnboardingAtStart = true;
    });
    rig.world.StepFrames(1);
    rig.content->station = rig.MakeStation(48.0, 11.0);
    Data::GeoLocation user(48.0, 11.0);
    // Starts at the station's own coordinates and shifts the copy north in place, so the distance
    // to the station is the row's metres.
    AddMeters(user, c.metres, 0.0);
    rig.PlaceUser(user.latitude, user.longitude);
    // State and AR flag are set after the first frame and just before the message, so start-up
    // cannot change them before the check reads them.
    AppStatus::Instance()->SetAppUIState(c.state);
    rig.ar->enabled = c.arOn;
    // No frame is stepped between this and the expectations, so the check must do its work within
    // the send itself.
    rig.Send<MessageBus::CheckDistanceTooFarMsg>();

    EXPECT_EQ(rig.toasts->CountOf("Toast.TooFarFromStation"), c.tooFarToast ? 1 : 0) << c.name;
    EXPECT_EQ(rig.notes->shown.size(), c.notification ? 1u : 0u) << c.name;
    EXPECT_EQ(std::count(rig.analytics->events.begin(), rig.analytics->events.end(), "too_far_away_shown"),
              c.analytics ? 1 : 0)
        << c.name;
    EXPECT_EQ(rig.toasts->CountOf("Toast.SearchForStationMarker"), c.searchToast ? 1 : 0) << c.name;
    // The icon is read only where a toast is expected, because the list is empty in other rows.
    // The index 0 also requires the too-far toast to be the first one shown.
    if (c.tooFarToast) EXPECT_EQ(rig.toasts->shown[0].request.icon, "WalkingFeet") << c.name;
    // The Zoom0 call goes with the notification and not with the toast, so in this table only the
    // Yarrowgate rows expect it.
    EXPECT_EQ(Has(rig.map->calls, "Zoom0"), c.notification) << c.name;
  }
}

TEST(CurrentLocationManager, TheTooFarCheckNeedsAStationAndSkipsADeniedLocation) {
  LocationRig rig([](General::ProjectConfiguration& s) { s.showOnboardingAtStart = true; });
  rig.world.StepFrames(1);
  rig.PlaceUser(10.0, 10.0);
  rig.Send<MessageBus::CheckDistanceTooFarMsg>();
  EXPECT_TRUE(rig.toasts->shown.empty()) << "no station: not even the search hint";
  EXPECT_TRUE(rig.analytics->events.empty());

  rig.content->station = rig.MakeStation(48.0, 11.0);
  rig.Send<MessageBus::LocationPermissionDeniedMsg>();
  // Drops whatever the denial itself has shown, so that the counts below belong to the distance
  // check alone.
  rig.toasts->shown.clear();
  // Placed again because a denial can put the position back to the start point, as the denial test
  // above shows.
  rig.PlaceUser(10.0, 10.0);
  rig.Send<MessageBus::CheckDistanceTooFarMsg>();
  EXPECT_EQ(rig.toasts->CountOf("Toast.TooFarFromStation"), 0);
  // The station lies 38 degrees of latitude away, yet the search hint appears: with the location
  // denied the distance is left out and the check goes on as if the user were near.
  EXPECT_EQ(rig.toasts->CountOf("Toast.SearchForStationMarker"), 1);
}

TEST(CurrentLocationManager, TheYarrowgateButtonOpensTheHomeModeSiteOnlyWhenItIsAWebAddress) {
  for (const char* address : {"https://example.org/homemode", "javascript:void(0)"}) {
    LocationRig rig([](General::ProjectConfiguration& s) {
      s.projectName = "Yarrowgate";
      s.showOnboardingAtStart = true;
    });
    // Only two terms are translated. The second message and the button label are left out on
    // purpose, to show that their keys appear as the text.
    rig.terms->terms = {{"Popup.TooFar.Message", "Too far"}, {"kt.homemode", address}};
    rig.world.StepFrames(1);
    rig.content->station = rig.MakeStation(48.0, 11.0);
    // One degree of latitude north of the station, about 111 km, far beyond the warning distance.
    rig.PlaceUser(49.0, 11.0);
    rig.Send<MessageBus::CheckDistanceTooFarMsg>();
    ASSERT_EQ(rig.notes->shown.size(), 1u);
    const ButtonNotification& n = rig.notes->shown[0];
    EXPECT_EQ(n.title, "Too far");
    EXPECT_EQ(n.message, "Popup.TooFar.Message2") << "an untranslated term shows as itself";
    EXPECT_EQ(n.buttonLabel, "Popup.TooFar.Button");
    EXPECT_EQ(n.backgroundColor, "NotificationInfoColor");
    EXPECT_EQ(n.icon, "Warning");
    EXPECT_TRUE(n.closeOnLostFocus);
    // Runs the button's action directly, as a tap would, because opening the address happens here
    // and not when the notification is shown.
    n.onClick();
    const auto& opened = Platform::Device::SimulatedDevice::Of(rig.world).openedURLs;
    const bool web = std::string(address).starts_with("https");
    EXPECT_EQ(opened.size(), web ? 1u : 0u) << address;
    // Holds for both addresses: the event records the tap, so it is sent even when the address is
    // refused and nothing opens.
    EXPECT_TRUE(Has(rig.analytics->events, "home_mode_website_opened"));
  }
}

TEST(CurrentLocationManager, TheTooFarToastGoesWithTheNextARChangeAndFocusOrARRearmTheCheck) {
  LocationRig rig([](General::ProjectConfiguration& s) { s.showOnboardingAtStart = true; });
  Engine::Node* idle = rig.world.CreateNode("Status");
  idle->SetActive(false);  // its ticks stay off; only its flag is used
  auto* checker = idle->AddComponent<General::StatusChecker>();
  // Connected before the events below, since focus and AR changes reach the checker's flag through
  // this handle.
  AppStatus::Instance()->statusChecker = checker->Weak<General::StatusChecker>();
  rig.world.StepFrames(1);
  rig.content->station = rig.MakeStation(48.0, 11.0);
  rig.PlaceUser(49.0, 11.0);
  rig.Send<MessageBus::CheckDistanceTooFarMsg>();
  ASSERT_EQ(rig.toasts->CountOf("Toast.TooFarFromStation"), 1);

  // Set by hand as if a check had already been made, so that the reset on focus becomes visible.
  // The same is done again before the AR change.
  checker->checkedForDistance = true;
  AppStatus::Instance()->onFocus.Raise();
  EXPECT_FALSE(checker->checkedForDistance);

  checker->checkedForDistance = true;
  rig.ar->Set(false);
  EXPECT_TRUE(checker->checkedForDistance) << "only switching AR on re-arms";
  ASSERT_EQ(rig.toasts->removed.size(), 1u) << "but any AR change removes the toast";
  EXPECT_EQ(rig.toasts->removed[0], std::make_pair(std::string("toast-1"), true));
  rig.ar->Set(true);
  EXPECT_FALSE(checker->checkedForDistance);
  // A handler that stayed subscribed would remove the same toast a second time and raise this
  // count to 2.
  EXPECT_EQ(rig.toasts->removed.size(), 1u) << "the one-shot handler is gone";
}

TEST(CurrentLocationManager, TheSearchHintShowsOnTheMapOnlyWhileNoStationIsUnlocked) {
  LocationRig rig([](General::ProjectConfiguration& s) { s.showOnboardingAtStart = true; });
  rig.world.StepFrames(1);
  // Two calls have to stay silent, each for a single reason: first a station is unlocked, then
  // none is but the state is AR. Only the third call, on the map with nothing unlocked, meets both
  // conditions.
  rig.content->unlocked = true;
  rig.manager->ShowSearchForStationText();
  rig.content->unlocked = false;
  AppStatus::Instance()->SetAppUIState(AppStatus::AppUIState::AR);
  rig.manager->ShowSearchForStationText();
  EXPECT_TRUE(rig.toasts->shown.empty());
  AppStatus::Instance()->SetAppUIState(AppStatus::AppUIState::map);
  rig.manager->ShowSearchForStationText();
  ASSERT_EQ(rig.toasts->CountOf("Toast.SearchForStationMarker"), 1);
  // The search hint is tied to AR like the too-far toast, so the next AR change removes it.
  rig.ar->Set(true);
  EXPECT_EQ(rig.toasts->removed.size(), 1u);
}

TEST(CurrentLocationManager, CloseEnoughForEarthAnchorsIsStrictlyUnder200MetresFromThePreviewedStation) {
  struct Case {
    bool require;
    bool previewed;
    double metres;
    bool close;
  };
  // 199.99 m passes and 200.01 m fails, which pins the limit. Without a previewed station the
  // answer is no even at 1 m when closeness is required, and yes when it is not, so the setting is
  // decided before any distance matters.
  const Case cases[] = {{true, true, 199.99, true},  {true, true, 200.01, false}, {true, true, 5000, false},
                        {false, true, 5000, true},   {true, false, 1, false},     {false, false, 1, true}};
  for (const Case& c : cases) {
    LocationRig rig([&](General::ProjectConfiguration& s) {
      s.requireUserCloseEnough = c.require;
      s.showOnboardingAtStart = true;
    });
    // Sets the previewed station and leaves the current one empty, because this check measures to
    // the preview.
    if (c.previewed) rig.content->previewed = rig.MakeStation(48.0, 11.0);
    Data::GeoLocation user(48.0, 11.0);
    // Shifts along the second axis, to the east, where a degree is shorter than one of latitude. A
    // distance that ignored this would miss the 200 m limit.
    AddMeters(user, 0.0, c.metres);
    rig.PlaceUser(user.latitude, user.longitude);
    EXPECT_EQ(rig.manager->IsUserCloseEnoughForECA(), c.close) << c.metres << " m, required " << c.require;
  }
}

TEST(CurrentLocationManager, DistanceToTheCurrentStationIsMinusOneWithoutOne) {
  LocationRig rig([](General::ProjectConfiguration& s) { s.showOnboardingAtStart = true; });
  // A negative result cannot be mistaken for a distance, as 0 could, so callers have to test for
  // it before comparing with a limit.
  EXPECT_DOUBLE_EQ(rig.manager->GetDistanceToCurrentStation(), -1.0);
  rig.content->station = rig.MakeStation(0.0, 1.0);
  rig.PlaceUser(0.0, 0.0);
  // One degree along the equator with an earth radius of 6378137 m: 6378137 * pi / 180 =
  // 111319.49.
  EXPECT_NEAR(rig.manager->GetDistanceToCurrentStation(), 111319.49, 0.01);
  const Data::GeoLocation here = rig.manager->GetCurrentLocation();
  EXPECT_DOUBLE_EQ(here.longitude, 0.0);
}

// AR navigation: a scene root "S1" under the content origin.
struct NavigationRig {
  LocationRig rig{[](General::ProjectConfiguration& s) { s.showOnboardingAtStart = true; }};
  std::shared_ptr<Data::SceneRecord> scene = std::make_shared<Data::SceneRecord>();
  // Stays null when the rig is built without a root.
  Engine::Node* root = nullptr;
  // The target needs the root as its ancestor, so withTarget has no effect unless withRoot is set
  // as well.
  NavigationRig(bool withRoot, bool withTarget) {
    scene->sceneID = "S1";
    scene->showSceneDistance = 7.5f;
    rig.content->station = rig.MakeStation(48.0, 11.0);
    rig.content->scene = scene;
    // The node bears the scene's id as its name, which is how the manager finds the root below the
    // origin.
    if (withRoot) root = rig.world.CreateNode("S1", rig.origin);
    // The target sits below an extra node, so a lookup that tried only the root's direct children
    // would miss it.
    if (withRoot && withTarget)
      rig.world.CreateNode(CurrentLocationManager::navigationTargetObjectName, rig.world.CreateNode("Inner", root));
    rig.world.StepFrames(1);
    // Comes after the first frame, so that start-up cannot overwrite the state from which
    // navigation begins.
    AppStatus::Instance()->SetArState(AppStatus::ARState::calibrated);
  }
  // Reads the current AppStatus instance and not a member of this rig, which matters while two
  // rigs are alive in one test.
  AppStatus::ARState State() const { return AppStatus::Instance()->arState(); }
};

TEST(CurrentLocationManager, OnCalibrationTheGuidingLineLeadsToTheSceneAndShowsItOnArrival) {
  NavigationRig n(true, true);
  n.rig.ar->calibrationSuccess.Raise();
  EXPECT_EQ(n.State(), AppStatus::ARState::directingToScene);
  ASSERT_TRUE(Has(n.rig.scenes->calls, "SetTarget"));
  ASSERT_TRUE(n.rig.scenes->target.Get());
  EXPECT_EQ(n.rig.scenes->target.Get()->Name(), "NavigationTargetObject");
  // The distance comes from the scene record, where the rig set showSceneDistance to 7.5.
  EXPECT_FLOAT_EQ(n.rig.scenes->showDistance, 7.5f);
  EXPECT_FALSE(Has(n.rig.scenes->calls, "Populate")) << "the sheet fills in the next frame";
  n.rig.world.StepFrames(1);
  EXPECT_TRUE(Has(n.rig.scenes->calls, "Populate"));
  EXPECT_TRUE(Has(n.rig.scenes->calls, "Show 10 125"));
  // The scene stays hidden while the line guides the user; only the reached callback below may
  // show it.
  EXPECT_FALSE(Has(n.rig.scenes->calls, "ShowScene"));
  n.rig.scenes->onReached();
  EXPECT_TRUE(Has(n.rig.scenes->calls, "ShowScene"));
  EXPECT_EQ(n.State(), AppStatus::ARState::sceneVisible);
}

TEST(CurrentLocationManager, CalibrationWithoutATargetOrRootOrAtAFreePlacementStation) {
  {
    NavigationRig n(true, false);
    n.rig.ar->calibrationSuccess.Raise();
    EXPECT_TRUE(n.rig.world.GetLog().Contains("Navigation target object NavigationTargetObject not found in scene S1"));
    // The whole list is compared, so this also proves that no target was set before the scene was
    // shown directly.
    EXPECT_EQ(n.rig.scenes->calls, std::vector<std::string>{"ShowScene"});
    EXPECT_EQ(n.State(), AppStatus::ARState::sceneVisible);
  }
  {
    NavigationRig n(false, false);
    n.rig.ar->calibrationSuccess.Raise();
    EXPECT_TRUE(n.rig.world.GetLog().Contains("Scene object S1 not found in objects origin"));
    EXPECT_TRUE(n.rig.scenes->calls.empty());
    // Without a root there is nothing to lead to or show, so the state must not move on.
    EXPECT_EQ(n.State(), AppStatus::ARState::calibrated);
  }
  {
    NavigationRig n(true, true);
    // At a free placement station the scene is shown at once although root and target both exist,
    // and the state stays calibrated.
    n.rig.content->station->calibrationMode = Data::CalibrationMode::FreePlacement;
    n.rig.ar->calibrationSuccess.Raise();
    EXPECT_EQ(n.rig.scenes->calls, std::vector<std::string>{"ShowScene"});
    EXPECT_EQ(n.State(), AppStatus::ARState::calibrated);
  }
}

TEST(CurrentLocationManager, BuiltScenesStartNavigationOnlyWhenCalibratedAndHideTheScenesFirst) {
  NavigationRig n(true, true);
  n.rig.content->station->calibrationMode = Data::CalibrationMode::FreePlacement;  // no shortcut on this path
  n.rig.scenes->built.Raise();
  // The rig's constructor has already set the app state to calibrated, so this shows that the
  // state alone is not enough; the AR side's own flag decides.
  EXPECT_TRUE(n.rig.scenes->calls.empty());
  n.rig.ar->calibrated = true;
  n.rig.scenes->built.Raise();
  ASSERT_GE(n.rig.scenes->calls.size(), 2u);
  // Hiding has to come first, or freshly built scenes would be visible while the user is still
  // being guided to them.
  EXPECT_EQ(n.rig.scenes->calls[0], "HideAllScenes");
  EXPECT_EQ(n.rig.scenes->calls[1], "SetTarget");
  EXPECT_EQ(n.State(), AppStatus::ARState::directingToScene);

  // Building a second rig sets the state back to calibrated, so the value read below must come
  // from this rig's own event. The calibration path differs: there a missing root leaves the state
  // as it was.
  NavigationRig missing(false, false);
  missing.rig.ar->calibrated = true;
  missing.rig.scenes->built.Raise();
  EXPECT_EQ(missing.State(), AppStatus::ARState::directingToScene) << "set before the root is looked up";
}

TEST(CurrentLocationManager, MessagesAndSmallOperations) {
  LocationRig rig([](General::ProjectConfiguration& s) { s.showOnboardingAtStart = true; });
  rig.world.StepFrames(1);
  rig.Send<MessageBus::StartARMsg>();
  EXPECT_EQ(rig.content->entered, 1);

  rig.ar->Set(false);
  EXPECT_TRUE(Has(rig.scenes->calls, "NotVisible"));

  std::vector<std::string> downloads;
  rig.manager->downloadDatabaseFromLogin = [&](const std::string& login) { downloads.push_back(login); };
  rig.manager->isDatabaseDownloaded = true;
  rig.manager->SetDownloadDatabaseFromUser("a@example.org");
  // Set again after the first call, so that a second call that reset the flag for the same login
  // would be noticed.
  rig.manager->isDatabaseDownloaded = true;
  rig.manager->SetDownloadDatabaseFromUser("a@example.org");
  EXPECT_EQ(downloads, std::vector<std::string>{"a@example.org"});
  EXPECT_TRUE(rig.manager->isDatabaseDownloaded) << "the same login changes nothing";
  EXPECT_EQ(rig.manager->DownloadDatabaseFromUser(), "a@example.org");

  std::vector<float> reported;
  auto t = rig.manager->OnNavigationTargetDistanceChanged.Subscribe([&](float d) { reported.push_back(d); });
  // 0.5 is not reported and 0.51 is, so the limit at one half is strict. After the report
  // lastDistance holds the value that was sent.
  rig.manager->currentNavigationTargetDist = 0.5f;
  rig.manager->CheckNavigationTargetDistanceChanged();
  rig.manager->currentNavigationTargetDist = 0.51f;
  rig.manager->CheckNavigationTargetDistanceChanged();
  EXPECT_EQ(reported, std::vector<float>{0.51f});
  EXPECT_FLOAT_EQ(rig.manager->lastDistance, 0.51f);
}

TEST(CurrentLocationManager, MarkersGetFreshLabelsAndTheCurrentStationsMarkerBecomesActive) {
  LocationRig rig([](General::ProjectConfiguration& s) {
    s.showOnboardingAtStart = true;
    s.showMarkerDistanceLabel = true;
  });
  auto* a = rig.world.CreateNode("A")->AddComponent<FakeMarker>();
  auto* b = rig.world.CreateNode("B")->AddComponent<FakeMarker>();
  a->id = "001";
  b->id = "002";
  // The map lists both markers, but only the one whose id equals the current station's "002" may
  // become active.
  rig.map->markers = {a->Weak<IStationMarker>(), b->Weak<IStationMarker>()};
  rig.content->station = rig.MakeStation(48.0, 11.0, "002");
  rig.manager->FindAndSetActiveStationMarker();
  EXPECT_EQ(rig.manager->activeStationMarker.Get(), b);
  EXPECT_EQ(a->labelUpdates, 1);
  // One update in the pass over the markers and one more after activation: 1 + 1 = 2, against 1
  // for the other marker.
  EXPECT_EQ(b->labelUpdates, 2) << "the active marker's label once more";
}

}  // namespace
}  // namespace Mirvel::Location::Testing
