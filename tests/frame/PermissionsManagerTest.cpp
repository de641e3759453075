/*
 * Drives a PermissionsManager against a simulated phone whose dialogs, settings pages and
 * permission states the tests control. A request opens a dialog, the test or a script answers it,
 * and the answer reaches the manager when the world steps. The manager then calls one callback,
 * sends one analytics event and updates the stored don't-ask-again key. Lists, timed waits,
 * settings visits, the plain requester interface and the text command are tested on the same
 * setup. Steps matter throughout: checks made before a step show what happens inside the call
 * itself.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/BaseSDK.h"
#include "frame/CoreResults.h"
#include "frame/DirectMessageSystem.h"
#include "frame/IAnalytics.h"
#include "frame/PermissionChecker.h"
#include "frame/PermissionsManager.h"
#include "frame/RequestPermission.h"
#include "platform/permissions/IPermissionPlatform.h"
#include "platform/permissions/SimulatedPermissions.h"
#include "platform/storage/JsonPreferencesStore.h"

namespace Mirvel::General {
namespace {

using Engine::LogLevel;
using Engine::World;
using Platform::Permissions::SimulatedPermissions;
using Choice = SimulatedPermissions::Choice;
using State = SimulatedPermissions::State;
using Journal = std::vector<std::string>;
using Events = std::vector<std::pair<std::string, std::string>>;

constexpr double kFrame = 1.0 / 60.0;
// Copied into strings so they compare directly with the dialog names the simulated device hands
// back.
const std::string kLocationKey(Platform::Permissions::kFineLocation);
const std::string kCameraKey(Platform::Permissions::kCamera);
const std::string kMicrophoneKey(Platform::Permissions::kRecordAudio);
const std::string kWrite(SimulatedPermissions::kGalleryWrite);
const std::string kRead(SimulatedPermissions::kGalleryRead);

// Keeps the events in the order they were sent, so a test can compare the whole list and notice a
// missing, repeated or misordered report.
class RecordingAnalytics : public IAnalytics {
 public:
  Events events;
  void SendAnalyticsEvent(std::string_view name, std::string_view value) override {
    events.emplace_back(std::string(name), std::string(value));
  }
  // The weak pointer is built by hand from this object and the anchor's flag and owns nothing. The
  // shared pointer held by Phone is what keeps the recorder alive.
  Engine::WeakPtr<IAnalytics> Weak() { return Engine::WeakPtr<IAnalytics>(this, anchor.Flag()); }
  Engine::WeakAnchor anchor;
};

// One phone: a world with its simulated device, recorded analytics and the manager.
struct Phone {
  // Members are initialised in the order they are declared, so the device and the analytics
  // already exist when the body registers the one and creates the manager.
  explicit Phone(Engine::WorldOptions options = {}) : world(std::move(options)) {
    IAnalytics::Register(world, analytics->Weak());
    manager = world.CreateNode("PermissionsManager")->AddComponent<PermissionsManager>();
  }

  // The device's state of a permission (both gallery permissions for Album).
  void Set(Permission permission, State state) {
    // FineLocation, Camera and Microphone map to one device permission each, while Album sets
    // write and read together. A test that needs only half of the gallery goes to the device
    // directly.
    switch (permission) {
      case Permission::FineLocation:
        return device.SetState(kLocationKey, state);
      case Permission::Camera:
        return device.SetState(kCameraKey, state);
      case Permission::Microphone:
        return device.SetState(kMicrophoneKey, state);
      case Permission::Album:
        device.SetState(kWrite, state);
        return device.SetState(kRead, state);
      // BackgroundLocation, Null and unknown values have no state on the simulated device, so
      // there is nothing to set.
      default:
        return;
    }
  }
  // The callback writes to this phone's journal through a captured pointer, so the Phone must
  // outlive any request it is handed to.
  PermissionsManager::Callback Note(std::string what) {
    return [this, what] { journal.push_back(what); };
  }
  // Passes three differently named callbacks, so the journal shows which one ran, how often and in
  // what order.
  void Ask(Permission permission) {
    manager->RequestPermission(permission, Note("allowed"), Note("denied"), Note("never"));
  }
  // Reads the stored number behind the don't-ask-again rule: 1 after a refusal for good, and 0 in
  // the cases where the key has been cleared or was never written.
  int Key(Permission permission) {
    return world.Prefs().GetInt(std::string(PermissionsManager::NeverAskAgainKey(permission)));
  }

  // Must stay the first member: the device reference below is taken from it, and being destroyed
  // last it outlives the other members.
  World world;
  SimulatedPermissions& device = SimulatedPermissions::Of(world);
  std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
  PermissionsManager* manager = nullptr;
  Journal journal;
};

// Inherits the phone so tests can use world, device, manager and journal by name. GoogleTest
// builds a new fixture for each test, so no state carries over.
class PermissionsManagerTest : public ::testing::Test, protected Phone {};

// ---------------------------------------------------------------- asking one

TEST(PermissionsManagerAsking, EachDialogAnswerCallsItsCallbackOnceAndReportsIt) {
  // One row per dialog answer. A plain refusal leaves the key at 0 and the permission can be asked
  // again; a refusal for good stores 1 and CanPermissionBeShown turns false.
  struct Case {
    Permission permission;
    Choice choice;
    std::string callback;
    Events events;
    int key;
    bool canBeShown;
  };
  const Case cases[] = {
      {Permission::FineLocation, Choice::Allow, "allowed", {{"permission_FineLocation", "allowed"}}, 0, true},
      {Permission::Camera, Choice::Deny, "denied", {{"permission_Camera", "denied"}}, 0, true},
      {Permission::Camera, Choice::DenyDontAskAgain, "never", {{"permission_Camera", "never_show_again"}}, 1, false},
      {Permission::Microphone,
       Choice::DenyDontAskAgain,
       "never",
       {{"permission_Microphone", "never_show_again"}},
       1,
       false},
      {Permission::FineLocation,
       Choice::DenyDontAskAgain,
       "never",
       {{"permission_FineLocation", "never_show_again"}},
       1,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(PermissionsManager::PermissionName(c.permission)) + " " + c.callback);
    Phone phone;
    phone.Ask(c.permission);
    // The dialog is already open before the world has taken a step, so asking does not wait for a
    // frame.
    ASSERT_EQ(phone.device.OpenDialogCount(), 1u);
    // Three frames without an answer: neither a callback nor an event may come from time passing
    // alone.
    phone.world.StepFrames(3);
    EXPECT_TRUE(phone.journal.empty()) << "waits for the user";
    EXPECT_TRUE(phone.analytics->events.empty());

    phone.device.AnswerDialog(c.choice);
    // More frames than the answer needs, so a callback that ran twice would show up as a second
    // journal entry.
    phone.world.StepFrames(3);
    EXPECT_EQ(phone.journal, Journal{c.callback});
    EXPECT_EQ(phone.analytics->events, c.events);
    EXPECT_EQ(phone.Key(c.permission), c.key);
    EXPECT_FALSE(phone.world.Prefs().Dirty()) << "a key is saved at once";
    EXPECT_EQ(phone.manager->CanPermissionBeShown(c.permission), c.canBeShown);
  }
}

// When no dialog is needed, the callback runs inside the call. Callers must therefore be ready for
// it before RequestPermission returns. Granted permissions and BackgroundLocation are reported as
// allowed; Null and an unknown number answer denied and send no event.
TEST(PermissionsManagerAsking, AnswersKnownAtOnceComeBeforeTheCallReturnsAndAreStillReported) {
  struct Case {
    Permission permission;
    std::optional<State> state;
    std::string callback;
    Events events;
  };
  const Case cases[] = {
      {Permission::Camera, State::Granted, "allowed", {{"permission_Camera", "allowed"}}},
      {Permission::Album, State::Granted, "allowed", {{"permission_Album", "allowed"}}},
      {Permission::BackgroundLocation, std::nullopt, "allowed", {{"permission_BackgroundLocation", "allowed"}}},
      // Nothing to ask: the caller still hears back once, nothing is reported.
      {Permission::Null, std::nullopt, "denied", {}},
      {static_cast<Permission>(9), std::nullopt, "denied", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.permission));
    Phone phone;
    // Rows without a state are permissions the device does not track, which leaves the manager to
    // answer them by itself.
    if (c.state) phone.Set(c.permission, *c.state);
    phone.Ask(c.permission);
    EXPECT_EQ(phone.journal, Journal{c.callback}) << "before RequestPermission returns";
    EXPECT_EQ(phone.analytics->events, c.events);
    // Steps on to make sure the answer given inside the call is not delivered again on a later
    // frame.
    phone.world.StepFrames(3);
    EXPECT_EQ(phone.journal.size(), 1u);
    EXPECT_TRUE(phone.device.DialogsShown().empty()) << "nothing asked of the user";
  }
}

// A missing never callback falls back to the denied one, but the refusal is still recorded in
// full: the event says never_show_again and the key becomes 1. With no callbacks at all the same
// bookkeeping must happen.
TEST_F(PermissionsManagerTest, ARefusalForGoodWithoutItsOwnCallbackCallsOnDenied) {
  manager->RequestPermission(Permission::Camera, Note("allowed"), Note("denied"));
  device.AnswerDialog(Choice::DenyDontAskAgain);
  world.StepFrames(2);
  EXPECT_EQ(journal, Journal{"denied"}) << "a caller without onNeverShowAgain still hears back";
  EXPECT_EQ(Key(Permission::Camera), 1);

  manager->RequestPermission(Permission::Microphone);  // the web menu's ask, no callbacks
  device.AnswerDialog(Choice::DenyDontAskAgain);
  world.StepFrames(2);
  EXPECT_EQ(Key(Permission::Microphone), 1);
  EXPECT_EQ(analytics->events,
            (Events{{"permission_Camera", "never_show_again"}, {"permission_Microphone", "never_show_again"}}));
}

// The device already holds the refusal while no key is stored. The request must take it from the
// device, tell the caller and leave the permission marked as not to be shown.
TEST_F(PermissionsManagerTest, AskingAPermissionRefusedForGoodAnswersWithoutADialog) {
  Set(Permission::Camera, State::DeniedDontAskAgain);
  Ask(Permission::Camera);
  EXPECT_EQ(device.OpenDialogCount(), 0u);
  world.StepFrames(2);
  EXPECT_EQ(journal, Journal{"never"});
  EXPECT_FALSE(manager->CanPermissionBeShown(Permission::Camera));
}

// The stored key can lag behind the device, since a user may grant a permission outside the app. A
// grant has to win, and the key is removed altogether instead of being set to 0.
TEST_F(PermissionsManagerTest, AGrantClearsAStaleDontAskAgainKey) {
  world.Prefs().SetInt("NeverAskAgain_Camera", 1);
  Set(Permission::Camera, State::Granted);  // granted on the settings page since
  Ask(Permission::Camera);
  EXPECT_EQ(journal, Journal{"allowed"});
  EXPECT_FALSE(world.Prefs().HasKey("NeverAskAgain_Camera"));
  EXPECT_TRUE(manager->CanPermissionBeShown(Permission::Camera));
}

// Two phones run one after the other on the same folder, which stands for closing and reopening
// the app. The second must know about the Album refusal from disk alone, while Camera stays
// askable.
TEST(PermissionsManagerAsking, TheDontAskAgainKeySurvivesARestart) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  const auto folder = std::filesystem::temp_directory_path() / ("mirvel-perm-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  // Builds fresh options for each phone, because each world needs its own store object over the
  // shared folder.
  auto options = [&] {
    Engine::WorldOptions o;
    o.dataFolder = folder;
    o.preferencesStore = std::make_unique<Platform::Storage::JsonPreferencesStore>(folder);
    return o;
  };
  {
    // The inner block destroys the first phone, its world and its store before the second one
    // reads the folder.
    Phone phone(options());
    // Scripted answers are given without AnswerDialog calls. The gallery has two dialogs, so both
    // need one.
    phone.device.ScriptAnswers(kWrite, {Choice::DenyDontAskAgain});
    phone.device.ScriptAnswers(kRead, {Choice::DenyDontAskAgain});
    phone.Ask(Permission::Album);
    phone.world.StepFrames(6);
    ASSERT_EQ(phone.journal, Journal{"never"});
  }
  {
    Phone phone(options());
    EXPECT_FALSE(phone.manager->CanPermissionBeShown(Permission::Album));
    EXPECT_TRUE(phone.manager->CanPermissionBeShown(Permission::Camera));
  }
  std::filesystem::remove_all(folder);
}

// Removes the manager while a single request and a list are both waiting. The answers to the two
// open dialogs must reach nobody, and the list must not go on to FineLocation.
TEST_F(PermissionsManagerTest, AnAnswerAfterTheManagerIsGoneIsDropped) {
  Ask(Permission::Camera);
  manager->AskForListOfPermissions({Permission::Microphone, Permission::FineLocation});
  // The component goes with its node, so the manager pointer must not be used after this.
  world.DestroyImmediate(&manager->GetNode());
  device.AnswerDialog(Choice::Allow);
  device.AnswerDialog(Choice::Allow);
  world.StepFrames(5);
  EXPECT_TRUE(journal.empty());
  EXPECT_TRUE(analytics->events.empty());
  EXPECT_EQ(device.DialogsShown(), (std::vector<std::string>{kCameraKey, kMicrophoneKey})) << "the list stops";
}

// ---------------------------------------------------------------- the gallery

TEST(PermissionsManagerGallery, AskingTheGalleryAsksWriteThenReadAndReAsksARefusalOnlyOnce) {
  // Album is one permission to the caller but two on the device. Write is asked first, then read
  // even if write was refused, and after that a plain refusal is asked once more. A refusal for
  // good is not repeated and makes the result never; a second plain refusal makes it denied;
  // otherwise it is allowed. Whatever the number of dialogs, the caller and the analytics hear one
  // result.
  struct Case {
    const char* name;
    std::optional<State> writeBefore;
    std::vector<Choice> write;  // the user's answers to the write dialogs, in order
    std::vector<Choice> read;
    // The dialogs expected on screen, in order. In the row that keeps refusing, the script has a
    // third Deny left over, so a third write dialog would appear here as an extra entry.
    std::vector<std::string> dialogs;
    std::string callback;
    std::string reported;
    int key;
  };
  const Case cases[] = {
      {"both allowed", std::nullopt, {Choice::Allow}, {Choice::Allow}, {kWrite, kRead}, "allowed", "allowed", 0},
      {"write refused once, then allowed",
       std::nullopt,
       {Choice::Deny, Choice::Allow},
       {Choice::Allow},
       {kWrite, kRead, kWrite},
       "allowed",
       "allowed",
       0},
      {"read refused once, then allowed",
       std::nullopt,
       {Choice::Allow},
       {Choice::Deny, Choice::Allow},
       {kWrite, kRead, kRead},
       "allowed",
       "allowed",
       0},
      // The user keeps refusing: asked twice, not for ever.
      {"keeps refusing",
       std::nullopt,
       {Choice::Deny, Choice::Deny, Choice::Deny},
       {Choice::Allow},
       {kWrite, kRead, kWrite},
       "denied",
       "denied",
       0},
      {"read refused for good",
       std::nullopt,
       {Choice::Allow},
       {Choice::DenyDontAskAgain},
       {kWrite, kRead},
       "never",
       "never_show_again",
       1},
      {"refused for good when asked again",
       std::nullopt,
       {Choice::Deny, Choice::DenyDontAskAgain},
       {Choice::Allow},
       {kWrite, kRead, kWrite},
       "never",
       "never_show_again",
       1},
      {"only write granted before", State::Granted, {}, {Choice::Allow}, {kRead}, "allowed", "allowed", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Phone phone;
    // With write already granted the write dialog is skipped, and the request goes straight to
    // read.
    if (c.writeBefore) phone.device.SetState(kWrite, *c.writeBefore);
    phone.device.ScriptAnswers(kWrite, c.write);
    phone.device.ScriptAnswers(kRead, c.read);
    // Holds for each row, including the one where write is granted beforehand: half of the gallery
    // does not count as Album.
    EXPECT_FALSE(phone.manager->CheckPermission(Permission::Album));
    phone.Ask(Permission::Album);
    // Far more frames than three dialogs need, so a request that went on asking would have time to
    // show it.
    phone.world.StepFrames(30);
    EXPECT_EQ(phone.device.DialogsShown(), c.dialogs);
    EXPECT_EQ(phone.journal, Journal{c.callback});
    EXPECT_EQ(phone.analytics->events, (Events{{"permission_Album", c.reported}})) << "reported once";
    EXPECT_EQ(phone.Key(Permission::Album), c.key);
    EXPECT_EQ(phone.device.OpenDialogCount(), 0u);
  }
}

// ---------------------------------------------------------------- tests of state

TEST(PermissionsManagerChecks, CheckPermissionAndTheGalleryCheckerReadTheDevice) {
  // Checking reads the device's present state and needs no earlier request. Camera must not profit
  // from a microphone grant, Album needs both of its halves, BackgroundLocation passes with
  // nothing set, and Null or an unknown number fails even when another permission is granted.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, State>> device;
    Permission permission;
    bool granted;
  };
  const Case cases[] = {
      {"location granted", {{kLocationKey, State::Granted}}, Permission::FineLocation, true},
      {"location refused", {{kLocationKey, State::Denied}}, Permission::FineLocation, false},
      {"camera granted", {{kCameraKey, State::Granted}}, Permission::Camera, true},
      {"camera of another's grant", {{kMicrophoneKey, State::Granted}}, Permission::Camera, false},
      {"microphone granted", {{kMicrophoneKey, State::Granted}}, Permission::Microphone, true},
      {"album both", {{kWrite, State::Granted}, {kRead, State::Granted}}, Permission::Album, true},
      {"album only write", {{kWrite, State::Granted}}, Permission::Album, false},
      {"album only read", {{kRead, State::Granted}}, Permission::Album, false},
      {"background location", {}, Permission::BackgroundLocation, true},
      {"null", {{kLocationKey, State::Granted}}, Permission::Null, false},
      {"unknown value", {{kLocationKey, State::Granted}}, static_cast<Permission>(7), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Phone phone;
    for (const auto& [key, state] : c.device) phone.device.SetState(key, state);
    EXPECT_EQ(phone.manager->CheckPermission(c.permission), c.granted);
    // The gallery checker has to agree with the manager, so despite its name it is also false when
    // read is granted and write is not.
    if (c.permission == Permission::Album) EXPECT_EQ(PermissionChecker::HasGalleryReadPermission(), c.granted);
    // A check is silent: it must neither open a dialog nor send an event, unlike a request.
    EXPECT_TRUE(phone.device.DialogsShown().empty());
    EXPECT_TRUE(phone.analytics->events.empty());
  }
}

// The stored value 1 is what blocks a permission; the microphone's 2 does not. FineLocation is
// kept under the name Location. BackgroundLocation is blocked here although no key of its own was
// set, while Null and unknown values count as showable.
TEST_F(PermissionsManagerTest, CanPermissionBeShownReadsTheDontAskAgainKeys) {
  world.Prefs().SetInt("NeverAskAgain_Location", 1);
  world.Prefs().SetInt("NeverAskAgain_Album", 1);
  world.Prefs().SetInt("NeverAskAgain_Microphone", 2);
  struct Case {
    Permission permission;
    bool canBeShown;
  };
  const Case cases[] = {
      {Permission::FineLocation, false},
      {Permission::Album, false},
      {Permission::Camera, true},
      {Permission::Microphone, true},
      {Permission::BackgroundLocation, false},
      {Permission::Null, true},
      {static_cast<Permission>(8), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.permission));
    EXPECT_EQ(manager->CanPermissionBeShown(c.permission), c.canBeShown);
  }
}

// The order of the list decides: the first entry that is not granted and can be asked is returned.
// Null means nothing is left to ask, which is also the answer for an empty list.
TEST_F(PermissionsManagerTest, GetNextUnallowedPermissionGivesTheFirstMissingAskablePermission) {
  using List = std::vector<Permission>;
  Set(Permission::FineLocation, State::Granted);
  EXPECT_EQ(manager->GetNextUnallowedPermission({Permission::Camera, Permission::FineLocation}), Permission::Camera);
  EXPECT_EQ(manager->GetNextUnallowedPermission({Permission::FineLocation, Permission::Album}), Permission::Album);
  // Microphone comes last on purpose, so the search has to pass the three entries before it
  // instead of stopping at the first odd one.
  EXPECT_EQ(manager->GetNextUnallowedPermission(List{Permission::BackgroundLocation, Permission::Null,
                                                     static_cast<Permission>(6), Permission::Microphone}),
            Permission::Microphone)
      << "BackgroundLocation, Null and unknown values are passed over";
  EXPECT_EQ(manager->GetNextUnallowedPermission(List{}), Permission::Null);
  Set(Permission::Camera, State::Granted);
  EXPECT_EQ(manager->GetNextUnallowedPermission({Permission::Camera, Permission::FineLocation}), Permission::Null);
}

// ---------------------------------------------------------------- lists

TEST_F(PermissionsManagerTest, AListAsksOneAfterAnotherOnTheFrameAfterEachAnswerWhateverTheAnswer) {
  // The first entry is asked inside the call. Each later one waits for the previous answer, which
  // takes two frames: one to deliver the answer and one to move on.
  manager->AskForListOfPermissions({Permission::FineLocation, Permission::Microphone, Permission::Album});
  ASSERT_EQ(device.OpenDialogCount(), 1u) << "never two of one list at once";
  ASSERT_EQ(device.ShowingDialog(), kLocationKey);

  device.AnswerDialog(Choice::Deny);
  world.Step(kFrame);  // the answer arrives
  EXPECT_EQ(device.OpenDialogCount(), 0u);
  world.Step(kFrame);  // the next is asked
  ASSERT_EQ(device.ShowingDialog(), kMicrophoneKey);

  device.AnswerDialog(Choice::DenyDontAskAgain);
  // Delivers the answer and then asks the next entry, the same two frames as above taken together.
  world.StepFrames(2);
  ASSERT_EQ(device.ShowingDialog(), kWrite) << "a refusal for good does not stop the list";
  device.AnswerDialog(Choice::Allow);
  // One step is enough here: the read dialog belongs to the same Album request, so it opens on the
  // frame the write answer arrives.
  world.Step(kFrame);
  ASSERT_EQ(device.ShowingDialog(), kRead);
  device.AnswerDialog(Choice::Allow);
  world.StepFrames(10);
  EXPECT_EQ(device.OpenDialogCount(), 0u);
  // Three entries give three events in list order, although Album alone took two dialogs.
  EXPECT_EQ(analytics->events, (Events{{"permission_FineLocation", "denied"},
                                       {"permission_Microphone", "never_show_again"},
                                       {"permission_Album", "allowed"}}));
  EXPECT_EQ(Key(Permission::Microphone), 1);
}

TEST_F(PermissionsManagerTest, AListOfGrantedPermissionsIsWalkedOneEntryPerFrameAndAsksNothing) {
  for (Permission p : {Permission::Camera, Permission::Microphone, Permission::FineLocation}) Set(p, State::Granted);
  manager->AskForListOfPermissions({Permission::Camera, Permission::Microphone, Permission::FineLocation});
  // An empty list is accepted and does nothing.
  manager->AskForListOfPermissions({});
  world.StepFrames(10);
  EXPECT_TRUE(device.DialogsShown().empty());
  EXPECT_TRUE(analytics->events.empty()) << "a granted entry is only tested, not asked";

  // Each entry is tested on its own frame: a permission revoked after the
  // walk began is asked when its turn comes.
  manager->AskForListOfPermissions({Permission::Camera, Permission::Microphone, Permission::FineLocation});
  // Camera was tested inside the call. The first step below tests Microphone, which is still
  // granted, and the second reaches FineLocation and finds it revoked, so the dialog opens there.
  Set(Permission::FineLocation, State::NotAsked);
  world.Step(kFrame);
  EXPECT_EQ(device.OpenDialogCount(), 0u);
  world.Step(kFrame);
  EXPECT_EQ(device.ShowingDialog(), kLocationKey);
}

// The one-at-a-time rule holds within a list. Two lists run side by side, so each has its first
// dialog open before the world steps.
TEST_F(PermissionsManagerTest, SeparateListsAreNotQueuedAgainstEachOther) {
  manager->AskForListOfPermissions({Permission::Camera});
  manager->AskForListOfPermissions({Permission::Microphone});
  EXPECT_EQ(device.OpenDialogCount(), 2u);
}

// ---------------------------------------------------------------- waiting

TEST(PermissionsManagerWaiting, WaitForPermissionTestsEveryHalfSecondUntilTheTimeOut) {
  // The first test comes on the first frame, at 0.25 s, and then one every 0.5 s: 0.75, 1.25, 1.75
  // and so on. A time-out of 100 allows the last test at 100.25. A grant is noticed at the next
  // test, not at the moment it happens.
  struct Case {
    const char* name;
    Permission permission;
    float timeOut;
    // Granted between frames once the clock reads this (0: before the wait).
    std::optional<double> grantAt;
    // The clock reading at which the callback must run, exactly once; empty means it must not run
    // at all.
    std::optional<double> calledAt;
  };
  // For a grant at 1.2 the loop first sees the clock past it at 1.25, after that frame's test has
  // run, so the call comes at 1.75. In the same way a grant at 100.1 is set at 100.25, just after
  // the last test, and is missed. Null ends the wait with a call, although CheckPermission answers
  // false for it.
  const Case cases[] = {
      {"granted already", Permission::Camera, 0, 0.0, 0.25},
      {"time-out 0 tests once", Permission::Camera, 0, 0.25, std::nullopt},
      {"granted during the wait", Permission::Microphone, 5, 1.2, 1.75},
      {"the last test at the time-out", Permission::FineLocation, 100, 99.7, 100.25},
      {"after the time-out", Permission::FineLocation, 100, 100.1, std::nullopt},
      {"album", Permission::Album, 5, 2.1, 2.75},
      {"background location", Permission::BackgroundLocation, 0, std::nullopt, 0.25},
      {"null", Permission::Null, 0, std::nullopt, 0.25},
  };
  constexpr double kStep = 0.25;  // exact in binary, so the half seconds fall on frames
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Phone phone;
    std::vector<double> calls;
    if (c.grantAt == 0.0) phone.Set(c.permission, State::Granted);
    phone.manager->WaitForPermission(
        c.permission, [&] { calls.push_back(phone.world.GetClock().Time()); }, c.timeOut);
    EXPECT_TRUE(calls.empty()) << "never inside the call";
    // Runs beyond the longest time-out, so a late or repeated call would also be recorded.
    while (phone.world.GetClock().Time() < 102) {
      // The grant is made before the step, so a test on the coming frame sees it. Setting it again
      // on later rounds changes nothing.
      if (c.grantAt && phone.world.GetClock().Time() >= *c.grantAt) phone.Set(c.permission, State::Granted);
      phone.world.Step(kStep);
    }
    if (c.calledAt)
      EXPECT_EQ(calls, std::vector<double>{*c.calledAt});
    else
      EXPECT_TRUE(calls.empty());
  }
}

// The wait allows 2 s but the visit lasts 30. If the time away counted, the wait would be long
// over and the grant made on the settings page would go unnoticed.
TEST_F(PermissionsManagerTest, TimeOnTheSettingsPageDoesNotCountAsWaiting) {
  std::vector<double> calls;
  manager->OpenSettings();
  manager->WaitForPermission(
      Permission::Camera, [&] { calls.push_back(world.GetClock().Time()); }, 2.0f);
  world.RunFor(30.0);
  EXPECT_FALSE(world.HasFocus());
  EXPECT_TRUE(calls.empty());

  // The grant is in place before the return, so the first test after the app regains focus can
  // find it.
  Set(Permission::Camera, State::Granted);
  device.ReturnFromSettings();
  world.RunFor(0.1);
  ASSERT_EQ(calls.size(), 1u) << "tested again on return";
  EXPECT_LT(calls[0], 30.1);
}

// The scripted visit grants the microphone and ends by itself after 8 s, so no ReturnFromSettings
// call is needed. Nine seconds cover the visit and the test that follows it.
TEST_F(PermissionsManagerTest, AScriptedSettingsVisitEndsTheWait) {
  int calls = 0;
  device.ScriptSettingsVisit({{{kMicrophoneKey, State::Granted}}, 8.0});
  manager->OpenSettings();
  manager->WaitForPermission(
      Permission::Microphone, [&] { ++calls; }, 100.0f);
  world.RunFor(9.0);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(world.HasFocus());
}

// Both waits run as routines of the manager, so stopping its routines drops them with no callback
// of any kind. The caller is not told.
TEST_F(PermissionsManagerTest, StoppingTheManagersRoutinesEndsAWaitWithoutACall) {
  int calls = 0;
  manager->WaitForPermission(
      Permission::Camera, [&] { ++calls; }, 100.0f);
  manager->WaitForPermission(
      Permission::Microphone, [&] { ++calls; }, 100.0f);
  // Lets both waits run a few tests first, so they are stopped in the middle and not before they
  // began.
  world.RunFor(1.0);
  manager->StopAllRoutines();
  // The grants come after the stop, and the 2 s that follow would be enough for a wait still
  // running to notice them.
  Set(Permission::Camera, State::Granted);
  Set(Permission::Microphone, State::Granted);
  world.RunFor(2.0);
  EXPECT_EQ(calls, 0);

  // A wait without a callback would have nobody to tell, so it is reported in the log.
  manager->WaitForPermission(Permission::Camera, {}, 1.0f);
  EXPECT_TRUE(world.GetLog().Contains("WaitForPermission needs an OnAllowed callback"));
}

// ---------------------------------------------------------------- settings pages and the platform

TEST_F(PermissionsManagerTest, TheSettingsPagesOpenWithThePlatformsIntent) {
  using Platform::Permissions::Intent;
  manager->OpenSettings();
  EXPECT_EQ(device.OpenPage(), SimulatedPermissions::Page::ApplicationDetails);
  // The loss of focus is checked after a frame, not straight after the call.
  world.Step(kFrame);
  EXPECT_FALSE(world.HasFocus()) << "the app is away on the settings page";
  // Ends the first visit before the next page is opened, so OpenPage below can only mean the new
  // one.
  device.ReturnFromSettings();
  world.Step(kFrame);
  manager->AndroidLocationPopup();
  EXPECT_EQ(device.OpenPage(), SimulatedPermissions::Page::LocationSource);
  // The two pages differ in the action alone; the package address, category and flags are the same
  // for both.
  EXPECT_EQ(device.StartedActivities(), (std::vector<Intent>{{"android.settings.APPLICATION_DETAILS_SETTINGS",
                                                              "package:app.mirvel.tours",
                                                              {"android.intent.category.DEFAULT"},
                                                              268435456},
                                                             {"android.settings.LOCATION_SOURCE_SETTINGS",
                                                              "package:app.mirvel.tours",
                                                              {"android.intent.category.DEFAULT"},
                                                              268435456}}));
  EXPECT_EQ(world.GetLog().Count(LogLevel::Error), 0u);
}

// Two failures at different points: first the platform refuses to start the page, then the package
// name needed to build the request cannot be read. Both are logged with the name of the method,
// and neither escapes to the caller.
TEST_F(PermissionsManagerTest, ASettingsPageThatFailsToOpenIsLoggedAndTheAppGoesOn) {
  device.activityError = "SecurityException: Permission Denial";
  manager->OpenSettings();
  EXPECT_TRUE(world.GetLog().Contains("PermissionsManager.OpenSettings failed: SecurityException: Permission Denial"));
  device.activityError.reset();
  device.packageName.reset();
  manager->AndroidLocationPopup();
  EXPECT_TRUE(world.GetLog().Contains("PermissionsManager.AndroidLocationPopup failed: getPackageName"));
  // The refused attempt is still listed, which makes one. The second call fails before it gets as
  // far as starting anything.
  EXPECT_TRUE(device.StartedActivities().size() == 1u) << "nothing started without a package name";
  // No page opened, so the app must still have focus after a few frames.
  world.StepFrames(2);
  EXPECT_TRUE(world.HasFocus());
  EXPECT_EQ(device.OpenPage(), SimulatedPermissions::Page::None);
}

// The method is static and looks up the platform on each call, so a change on the device shows at
// once. The result is optional, and an empty one means the level could not be read.
TEST_F(PermissionsManagerTest, TheApiLevelComesFromTheCurrentWorldsPlatform) {
  EXPECT_EQ(PermissionsManager::GetAndroidAPILevel(), 34);
  device.apiLevel = 29;
  EXPECT_EQ(PermissionsManager::GetAndroidAPILevel(), 29);
  device.apiLevel.reset();
  EXPECT_EQ(PermissionsManager::GetAndroidAPILevel(), std::nullopt) << "a failed platform call reaches the caller";
}

// The guest's world is created last, yet the guide's manager still reads its own device. Grants
// and dialogs belong to one world and must not leak into the other.
TEST(PermissionsManagerDevices, TwoWorldsAreTwoDevices) {
  Phone guide({.name = "guide"});
  Phone guest({.name = "guest"});
  guide.Set(Permission::Camera, State::Granted);
  EXPECT_TRUE(guide.manager->CheckPermission(Permission::Camera));
  EXPECT_FALSE(guest.manager->CheckPermission(Permission::Camera));
  guest.Ask(Permission::Camera);
  EXPECT_EQ(guest.device.OpenDialogCount(), 1u);
  EXPECT_EQ(guide.device.OpenDialogCount(), 0u);
}

// ---------------------------------------------------------------- the text command's requester

TEST_F(PermissionsManagerTest, AsARequesterItAnswersTrueOnlyForAGrantAndReportsNothing) {
  // Through this interface the same manager gives a plain yes or no, and all refusals look alike.
  // It sends no events and stores no key, which is why Microphone can still be shown after a
  // refusal for good.
  IPermissionRequester& requester = *manager->Weak<IPermissionRequester>();
  std::vector<bool> answers;
  auto note = [&](bool granted) { answers.push_back(granted); };
  requester.RequestPermission(Permission::BackgroundLocation, note);
  requester.RequestPermission(Permission::Null, note);
  EXPECT_EQ(answers, (std::vector<bool>{true, false})) << "known at once";

  // Both requests are open together, and the dialogs are answered in the order they were asked, so
  // true belongs to Camera and false to Microphone.
  requester.RequestPermission(Permission::Camera, note);
  requester.RequestPermission(Permission::Microphone, note);
  device.AnswerDialog(Choice::Allow);
  device.AnswerDialog(Choice::DenyDontAskAgain);
  world.StepFrames(2);
  EXPECT_EQ(answers, (std::vector<bool>{true, false, true, false}));
  EXPECT_TRUE(analytics->events.empty());
  EXPECT_TRUE(manager->CanPermissionBeShown(Permission::Microphone)) << "the keys are the manager's requests' only";
}

// Switches off initialisation on awake, so the SDK can be placed in the test world without
// starting up.
class SceneSdk : public Core::BaseSDK {
 public:
  SceneSdk() { initializeOnAwake = false; }
  SceneSdk(const SceneSdk&) = default;
};

// Follows a text command all the way: the message system hands it to the handler, the handler asks
// the manager through the requester interface, and the dialog's answer completes the command with
// Success or Failure.
TEST_F(PermissionsManagerTest, TheRequestPermissionCommandAsksThroughTheManager) {
  Core::RequestPermission* handler = nullptr;
  world.Build([&] {
    world.CreateNode("SDK")->AddComponent<SceneSdk>();
    auto* system = world.CreateNode("MessageSystem")->AddComponent<Core::DirectMessageSystem>();
    handler = world.CreateNode("Messages", &system->GetNode())->AddComponent<Core::RequestPermission>();
  });
  // The handler is given its requester explicitly, and this has to happen before the first command
  // is run.
  handler->SetPermissionRequester(manager->Weak<IPermissionRequester>());

  // Run returns before the user has answered. The result object stays unfinished until then, and
  // its results are read only after IsDone is true.
  auto granted = Core::DirectMessageSystem::Run("requestPermission?permission=fineLocation");
  auto refused = Core::DirectMessageSystem::Run("requestPermission?permission=camera");
  EXPECT_FALSE(granted->IsDone());
  device.AnswerDialog(Choice::Allow);
  device.AnswerDialog(Choice::Deny);
  world.RunFor(0.5);
  ASSERT_TRUE(granted->IsDone());
  ASSERT_TRUE(refused->IsDone());
  EXPECT_EQ(granted->resultsData.results, Core::Results::Success);
  EXPECT_EQ(refused->resultsData.results, Core::Results::Failure);

  auto again = Core::DirectMessageSystem::Run("requestPermission?permission=fineLocation");
  EXPECT_TRUE(again->IsDone()) << "granted now: no dialog";
  // Still the two dialogs from before, so the repeated command was answered from the existing
  // grant.
  EXPECT_EQ(device.DialogsShown().size(), 2u);
}

}  // namespace
}  // namespace Mirvel::General
