/*
 * Exercises the simulated device that plays a phone's permission dialogs and settings pages. A
 * test sends a request or starts a settings activity, plays the user by answering, returning or
 * scripting, and then steps the world, because callbacks and focus changes arrive in a later frame
 * and not inside the call. State changes made by an answer can be read at once. Devices hang on a
 * world, so the tables of cases build a new World for each row and the rows share no state. The
 * last tests cover the registry that maps worlds to platforms.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/World.h"
#include "platform/permissions/IPermissionPlatform.h"
#include "platform/permissions/SimulatedPermissions.h"

namespace Mirvel::Platform::Permissions {
namespace {

using Engine::World;
using Choice = SimulatedPermissions::Choice;
using State = SimulatedPermissions::State;
using Page = SimulatedPermissions::Page;

constexpr double kFrame = 1.0 / 60.0;
const std::string kCameraKey(kCamera);
const std::string kLocationKey(kFineLocation);
const std::string kMicrophoneKey(kRecordAudio);

// Every answer one request got, in order.
struct Answers {
  std::vector<PermissionAnswer> got;
  // The callback points at this object, so the object must stay in place until its last answer has
  // come.
  IPermissionPlatform::AnswerCallback Callback() {
    return [this](PermissionAnswer a) { got.push_back(a); };
  }
};

class SimulatedPermissionsTest : public ::testing::Test {
 protected:
  World world;
  SimulatedPermissions& device = SimulatedPermissions::Of(world);
};

// ---------------------------------------------------------------- dialogs

TEST_F(SimulatedPermissionsTest, EachDialogChoiceGivesItsAnswerInTheNextFrameAndSettlesTheState) {
  struct Case {
    Choice choice;
    PermissionAnswer answer;
    State state;
    bool rationale;
    bool secondRequestShowsADialog;
  };
  // Rationale is true after a plain Deny and in no other row: Allow needs no explaining and
  // DenyDontAskAgain can't be asked again. The same row is the one whose second request opens a
  // dialog.
  const Case cases[] = {
      {Choice::Allow, PermissionAnswer::Granted, State::Granted, false, false},
      {Choice::Deny, PermissionAnswer::Denied, State::Denied, true, true},
      {Choice::DenyDontAskAgain, PermissionAnswer::DeniedDontAskAgain, State::DeniedDontAskAgain, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.choice));
    World w;
    SimulatedPermissions& d = SimulatedPermissions::Of(w);
    EXPECT_FALSE(d.ShouldShowRationale(kCamera)) << "never asked";
    Answers first;
    d.RequestPermission(kCamera, first.Callback());
    ASSERT_EQ(d.ShowingDialog(), kCameraKey);
    // No defaultChoice or script is set here, so three frames go by without an answer.
    w.StepFrames(3);
    EXPECT_TRUE(first.got.empty()) << "an open dialog waits for the user";

    ASSERT_TRUE(d.AnswerDialog(c.choice));
    EXPECT_TRUE(first.got.empty()) << "never inside the answering call";
    EXPECT_EQ(d.GetState(kCamera), c.state);
    w.Step(kFrame);
    EXPECT_EQ(first.got, std::vector<PermissionAnswer>{c.answer});
    EXPECT_EQ(d.IsGranted(kCamera), c.answer == PermissionAnswer::Granted);
    EXPECT_EQ(d.ShouldShowRationale(kCamera), c.rationale);

    // Asking again: a settled answer comes back without a dialog.
    Answers second;
    d.RequestPermission(kCamera, second.Callback());
    EXPECT_EQ(d.OpenDialogCount(), c.secondRequestShowsADialog ? 1u : 0u);
    EXPECT_TRUE(second.got.empty()) << "never inside the request";
    w.StepFrames(2);
    if (!c.secondRequestShowsADialog) EXPECT_EQ(second.got, std::vector<PermissionAnswer>{c.answer});
    EXPECT_EQ(first.got.size(), 1u) << "answered exactly once";
  }
}

TEST_F(SimulatedPermissionsTest, DialogsShowOneAtATimeInTheOrderAsked) {
  Answers location, camera, gallery;
  GalleryPermissionState galleryAnswer = GalleryPermissionState::Denied;
  device.RequestPermission(kFineLocation, location.Callback());
  device.RequestPermission(kCamera, camera.Callback());
  // Gallery requests wait in the same queue as the permission ones. galleryAnswer starts as
  // Denied, so Granted at the end proves that the callback ran.
  device.RequestGalleryPermission(GalleryAccess::Read, [&](GalleryPermissionState s) { galleryAnswer = s; });
  EXPECT_EQ(device.OpenDialogCount(), 3u);
  EXPECT_EQ(device.DialogsShown(), std::vector<std::string>{kLocationKey}) << "only the first is in front";

  device.AnswerDialog(Choice::Deny);
  // The next dialog comes forward inside AnswerDialog, so three can be answered in a row before a
  // single step delivers all three answers.
  EXPECT_EQ(device.ShowingDialog(), kCameraKey);
  device.AnswerDialog(Choice::Allow);
  EXPECT_EQ(device.ShowingDialog(), std::string(SimulatedPermissions::kGalleryRead));
  device.AnswerDialog(Choice::Allow);
  EXPECT_FALSE(device.AnswerDialog(Choice::Allow)) << "no dialog left";
  world.Step(kFrame);
  EXPECT_EQ(location.got, std::vector<PermissionAnswer>{PermissionAnswer::Denied});
  EXPECT_EQ(camera.got, std::vector<PermissionAnswer>{PermissionAnswer::Granted});
  EXPECT_EQ(galleryAnswer, GalleryPermissionState::Granted);
  EXPECT_EQ(device.DialogsShown(),
            (std::vector<std::string>{kLocationKey, kCameraKey, std::string(SimulatedPermissions::kGalleryRead)}));
}

TEST_F(SimulatedPermissionsTest, ScriptedAnswersComeInOrderThenTheDefaultAfterTheUsersDelay) {
  // The first answer is Deny and not DenyDontAskAgain, so the second camera request can still show
  // a dialog and use up Allow.
  device.ScriptAnswers(kCamera, {Choice::Deny, Choice::Allow});
  device.defaultChoice = Choice::DenyDontAskAgain;
  device.answerDelay = 1.0;
  Answers camera1, camera2, microphone;
  device.RequestPermission(kCamera, camera1.Callback());
  device.RequestPermission(kCamera, camera2.Callback());
  device.RequestPermission(kRecordAudio, microphone.Callback());

  world.RunFor(0.9);
  EXPECT_TRUE(camera1.got.empty()) << "the user takes answerDelay";
  world.RunFor(0.2);
  EXPECT_EQ(camera1.got, std::vector<PermissionAnswer>{PermissionAnswer::Denied});
  EXPECT_TRUE(camera2.got.empty()) << "the next dialog has just come to the front";
  world.RunFor(2.1);
  EXPECT_EQ(camera2.got, std::vector<PermissionAnswer>{PermissionAnswer::Granted});
  EXPECT_EQ(microphone.got, std::vector<PermissionAnswer>{PermissionAnswer::DeniedDontAskAgain})
      << "no scripted answer left for it: the default";
}

TEST_F(SimulatedPermissionsTest, AScriptedAnswerDoesNotAnswerADialogTheTestAnsweredFirst) {
  device.ScriptAnswers(kCamera, {Choice::Deny});
  device.answerDelay = 1.0;
  Answers camera, location;
  device.RequestPermission(kCamera, camera.Callback());
  device.RequestPermission(kFineLocation, location.Callback());
  // The test answers at time 0, before the scripted Deny is due at 1.0. The run of 2.0 goes past
  // that time with the location dialog in front, and without a default it stays open.
  device.AnswerDialog(Choice::Allow);
  world.RunFor(2.0);
  EXPECT_EQ(camera.got, std::vector<PermissionAnswer>{PermissionAnswer::Granted});
  EXPECT_TRUE(location.got.empty()) << "the camera's scripted answer is not spent on the next dialog";
  EXPECT_EQ(device.ShowingDialog(), kLocationKey);
}

// A plain Deny reads as ShouldAsk, since the gallery may ask again; Denied is kept for
// DenyDontAskAgain. Settled states are answered without a dialog but still in the next frame.
TEST_F(SimulatedPermissionsTest, GalleryStatesReadAsTheGallerysAnswers) {
  struct Case {
    State state;
    GalleryPermissionState check;
    std::optional<Choice> dialog;  // none: answered without a dialog
    GalleryPermissionState answer;
  };
  const Case cases[] = {
      {State::NotAsked, GalleryPermissionState::ShouldAsk, Choice::Allow, GalleryPermissionState::Granted},
      {State::NotAsked, GalleryPermissionState::ShouldAsk, Choice::Deny, GalleryPermissionState::ShouldAsk},
      {State::Denied, GalleryPermissionState::ShouldAsk, Choice::DenyDontAskAgain, GalleryPermissionState::Denied},
      {State::Granted, GalleryPermissionState::Granted, std::nullopt, GalleryPermissionState::Granted},
      {State::DeniedDontAskAgain, GalleryPermissionState::Denied, std::nullopt, GalleryPermissionState::Denied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    World w;
    SimulatedPermissions& d = SimulatedPermissions::Of(w);
    d.SetState(SimulatedPermissions::kGalleryWrite, c.state);
    EXPECT_EQ(d.CheckGalleryPermission(GalleryAccess::Write), c.check);
    EXPECT_EQ(d.CheckGalleryPermission(GalleryAccess::Read), GalleryPermissionState::ShouldAsk) << "kept apart";
    std::vector<GalleryPermissionState> got;
    d.RequestGalleryPermission(GalleryAccess::Write, [&](GalleryPermissionState s) { got.push_back(s); });
    EXPECT_EQ(d.OpenDialogCount(), c.dialog ? 1u : 0u);
    if (c.dialog) d.AnswerDialog(*c.dialog);
    w.Step(kFrame);
    EXPECT_EQ(got, std::vector<GalleryPermissionState>{c.answer});
  }
}

// ---------------------------------------------------------------- settings pages

Intent AppDetails(const std::string& package) {
  // The data names the package whose page is wanted. A test below expects the start to fail for a
  // package other than the app's own.
  return {std::string(kActionApplicationDetailsSettings),
          "package:" + package,
          {std::string(kCategoryDefault)},
          kFlagActivityNewTask};
}

TEST_F(SimulatedPermissionsTest, TheSettingsPageTakesFocusInTheNextFrameAndGivesItBackOnReturn) {
  std::vector<bool> focus;
  auto token = world.OnFocusChanged.Subscribe([&](bool f) { focus.push_back(f); });
  const ActivityStart started = device.StartActivity(AppDetails("app.mirvel.tours"));
  ASSERT_TRUE(started.started) << started.error;
  EXPECT_EQ(device.OpenPage(), Page::ApplicationDetails);
  EXPECT_TRUE(world.HasFocus()) << "not inside the call";
  world.Step(kFrame);
  EXPECT_FALSE(world.HasFocus());

  device.SetState(kCamera, State::Granted);  // the user's toggle on the page
  EXPECT_TRUE(device.ReturnFromSettings());
  EXPECT_FALSE(device.ReturnFromSettings()) << "already back";
  world.Step(kFrame);
  EXPECT_TRUE(world.HasFocus());
  // One loss and one gain: the refused second return adds no further change.
  EXPECT_EQ(focus, (std::vector<bool>{false, true}));
  EXPECT_TRUE(device.IsGranted(kCamera));
  EXPECT_EQ(device.StartedActivities(), std::vector<Intent>{AppDetails("app.mirvel.tours")});
}

TEST_F(SimulatedPermissionsTest, AScriptedSettingsVisitChangesStatesAndComesBack) {
  // The changes are made when the stay of 5.0 seconds ends: nothing is granted at 4.9, both are in
  // place at 5.1.
  device.ScriptSettingsVisit({{{kMicrophoneKey, State::Granted}, {kCameraKey, State::Denied}}, 5.0});
  device.SetState(kCamera, State::Granted);
  ASSERT_TRUE(device.StartActivity(AppDetails("app.mirvel.tours")).started);
  world.RunFor(4.9);
  EXPECT_FALSE(world.HasFocus());
  EXPECT_FALSE(device.IsGranted(kRecordAudio));
  world.RunFor(0.2);
  EXPECT_TRUE(device.IsGranted(kRecordAudio));
  EXPECT_TRUE(device.ShouldShowRationale(kCamera)) << "revoked on the page: may be asked again";
  world.Step(kFrame);
  EXPECT_TRUE(world.HasFocus());
  EXPECT_EQ(device.OpenPage(), Page::None);
}

// The first visit starts at 0 and would end at 5.0, but the user is back at 1.0 and leaves again
// at 2.0. The second stay is watched until 7.0, past the old end, and has no script of its own, so
// it stays open.
TEST_F(SimulatedPermissionsTest, AScriptedVisitEndsWithTheStayItWasMadeFor) {
  device.ScriptSettingsVisit({{{kMicrophoneKey, State::Granted}}, 5.0});
  ASSERT_TRUE(device.StartActivity(AppDetails("app.mirvel.tours")).started);
  world.RunFor(1.0);
  device.ReturnFromSettings();  // the user came back early
  world.RunFor(1.0);
  ASSERT_TRUE(device.StartActivity(AppDetails("app.mirvel.tours")).started);
  world.RunFor(5.0);
  EXPECT_FALSE(device.IsGranted(kRecordAudio)) << "the first stay's changes are not made in the second";
  EXPECT_EQ(device.OpenPage(), Page::ApplicationDetails);
}

// Each row fails for another reason. activityError, when set, makes even a start that would
// otherwise work fail with its text; errorPart is searched for inside the message, so the rest of
// the wording is free.
TEST_F(SimulatedPermissionsTest, ActivitiesThatCannotStartSayWhyAndLeaveTheAppInFront) {
  struct Case {
    const char* name;
    Intent intent;
    std::optional<std::string> activityError;
    std::string errorPart;
  };
  const Case cases[] = {
      {"another package", AppDetails("com.other.app"), std::nullopt, "dat=package:com.other.app"},
      {"unknown action",
       {"android.settings.NOTHING", "package:app.mirvel.tours", {}, 0},
       std::nullopt,
       "No Activity found to handle Intent { act=android.settings.NOTHING"},
      {"platform failure", AppDetails("app.mirvel.tours"), std::string("SecurityException: denied"),
       "SecurityException: denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    SimulatedPermissions& d = SimulatedPermissions::Of(w);
    d.activityError = c.activityError;
    const ActivityStart started = d.StartActivity(c.intent);
    EXPECT_FALSE(started.started);
    EXPECT_NE(started.error.find(c.errorPart), std::string::npos) << started.error;
    w.Step(kFrame);
    EXPECT_TRUE(w.HasFocus());
    EXPECT_EQ(d.OpenPage(), Page::None);
  }
  World w;
  SimulatedPermissions& d = SimulatedPermissions::Of(w);
  // The location page belongs to the device and not to one app, so the foreign package in the data
  // doesn't stop it.
  EXPECT_TRUE(d.StartActivity({std::string(kActionLocationSourceSettings), "package:x", {}, 0}).started);
  EXPECT_EQ(d.OpenPage(), Page::LocationSource);
}

// ---------------------------------------------------------------- per world

TEST(PermissionPlatformRegistry, EachWorldIsItsOwnDeviceAndARegisteredPlatformReplacesTheSimulatedOne) {
  World guide({.name = "guide"});
  World guest({.name = "guest"});
  SimulatedPermissions::Of(guide).SetState(kCamera, State::Granted);
  EXPECT_TRUE(IPermissionPlatform::Of(guide)->IsGranted(kCamera));
  EXPECT_FALSE(IPermissionPlatform::Of(guest)->IsGranted(kCamera));
  EXPECT_EQ(&SimulatedPermissions::Of(guide), &SimulatedPermissions::Of(guide)) << "one per world";

  // Built directly and not through Of, so it is a second device for guest with its own states.
  auto other = std::make_shared<SimulatedPermissions>(guest);
  other->SetState(kCamera, State::Granted);
  IPermissionPlatform::Register(guest, other);
  EXPECT_TRUE(IPermissionPlatform::Of(guest)->IsGranted(kCamera));
  // Registering null removes the replacement. The guest's own device never had the camera granted,
  // hence false again.
  IPermissionPlatform::Register(guest, nullptr);
  EXPECT_FALSE(IPermissionPlatform::Of(guest)->IsGranted(kCamera)) << "back to the world's own device";
}

TEST(PermissionPlatformRegistry, AnOpenDialogDiesWithItsWorld) {
  // The callbacks share ownership of the flag, so a call made during the world's destruction would
  // still be recorded.
  auto called = std::make_shared<bool>(false);
  {
    World w;
    // With a default choice the front dialog has an answer on its way and the second waits behind
    // it; the world ends before a frame is stepped.
    SimulatedPermissions::Of(w).defaultChoice = Choice::Allow;
    SimulatedPermissions::Of(w).RequestPermission(kCamera, [called](PermissionAnswer) { *called = true; });
    SimulatedPermissions::Of(w).RequestPermission(kFineLocation, [called](PermissionAnswer) { *called = true; });
  }
  EXPECT_FALSE(*called);
}

}  // namespace
}  // namespace Mirvel::Platform::Permissions
