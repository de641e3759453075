/*
 * Drives the handler of one video through a simulated world and checks what it sends, what it
 * reports and what it does to the player. A fake channel records sent commands and raises them
 * again for the handler's own listeners, so a call such as Play runs its whole loop on one device.
 * Other devices are played by commands handed straight to the channel. Sent commands and reported
 * states land in one trace with their times, so order and timing are compared together. Time moves
 * in fixed steps, so a wait is written as a number of steps.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ar/calibration/MarkerCollaborators.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/SyncedVideoPlayerHandler.h"
#include "data/Personas.h"
#include "data/SceneObjectRecord.h"
#include "data/UserManager.h"
#include "engine/Node.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"
#include "ui/IPopupWindow.h"

namespace Mirvel::ARScene {
namespace {

using Type = SyncedVideoCommandType;
using Lines = std::vector<std::string>;

// Exact in binary and in milliseconds, so instants compare exactly.
constexpr double kStep = 0.125;

// Supplies the command names in the expected trace lines, so a changed spelling here breaks those
// comparisons. With no default label, a compiler that warns about unhandled enumerators can point
// out one added later.
const char* NameOf(Type t) {
  switch (t) {
    case Type::showFullscreenARVideo: return "showFullscreenARVideo";
    case Type::seekVideoImmediately: return "seekVideoImmediately";
    case Type::seekAndPlayVideo: return "seekAndPlayVideo";
    case Type::seekAndPauseVideo: return "seekAndPauseVideo";
    case Type::validateVideoState: return "validateVideoState";
  }
  return "?";
}

const char* NameOf(PlayState s) {
  switch (s) {
    case PlayState::Playing: return "Playing";
    case PlayState::Paused: return "Paused";
    case PlayState::Stopped: return "Stopped";
    case PlayState::Validating: return "Validating";
  }
  return "?";
}

// One timeline of what the handler says: (app time, sent command or state).
struct Trace {
  Engine::World* world = nullptr;
  std::int64_t originMillis = 0;  // numbers that are instants print relative to this
  double originTime = 0;
  Lines lines;
  // Prefixes the text with app seconds since originTime, to three decimals, which shows a step of
  // 0.125 s without rounding. The world pointer must be set first, as SetUp does.
  void Add(const std::string& what) {
    char at[32];
    std::snprintf(at, sizeof at, "%.3f ", world->GetClock().Time() - originTime);
    lines.push_back(at + what);
  }
};

// The guided-tour channel as the command layer behaves: commands run on this
// device `delay` seconds later (at once for 0) unless dontRunOnSelf.
struct FakeChannel : ISyncedVideoChannel {
  Engine::WeakAnchor anchor;
  Engine::World& world;
  Trace& trace;
  // Includes this device: 1 means it is alone, and 3 means two others have to confirm a guide's
  // start.
  int calibratedPeers = 1;
  std::vector<SyncedVideoCommand> sent;
  std::vector<std::string> sentTo;
  std::map<Type, Engine::Event<const SyncedVideoCommand&>> listeners;

  FakeChannel(Engine::World& w, Trace& t) : world(w), trace(t) {}

  int GetCalibratedPeerCount() override { return calibratedPeers; }
  // Records and traces the command before deciding on delivery, so a command marked notSelf still
  // shows up in the tests. With no delay the listeners run inside this call, and the handler
  // reacts before its own send returns. A delayed command is captured by value, because param may
  // be gone when the scheduler runs it.
  void SendSyncedCommand(Type type, const SyncedVideoCommand& param, float delay, bool dontRunOnSelf,
                         const std::string& toPeer, bool reliably) override {
    SyncedVideoCommand c = param;
    c.command = type;
    sent.push_back(c);
    sentTo.push_back(toPeer);
    // numParam holds a wall-clock instant for these two types, but a frame number for
    // seekAndPauseVideo, which must print unchanged. An instant of 0 also prints as it is, as
    // subtracting the origin would turn it into a huge negative number.
    const bool instant = type == Type::seekAndPlayVideo || type == Type::validateVideoState;
    const std::int64_t num = instant && c.numParam != 0 ? c.numParam - trace.originMillis : c.numParam;
    char text[200];
    std::snprintf(text, sizeof text, "send %s id=%s f=%.3f n=%lld delay=%.1f%s%s%s", NameOf(type),
                  c.stringParam.c_str(), c.floatParam, static_cast<long long>(num), delay,
                  dontRunOnSelf ? " notSelf" : "", reliably ? " reliable" : "",
                  toPeer.empty() ? "" : (" to=" + toPeer).c_str());
    trace.Add(text);
    if (dontRunOnSelf) return;
    if (delay <= 0) {
      Deliver(c);
      return;
    }
    (void)world.GetScheduler().After(delay, [this, c] { Deliver(c); }, anchor.Flag());
  }
  Engine::EventToken AddCommandListener(Type type, Listener listener) override {
    return listeners[type].Subscribe(std::move(listener));
  }
  void Deliver(const SyncedVideoCommand& c) { listeners[c.command].Raise(c); }
  // Counts over everything sent since the list was last cleared; the comparison adds 1 for a match
  // and 0 otherwise.
  std::size_t Count(Type type) const {
    std::size_t n = 0;
    for (const auto& c : sent) n += c.command == type;
    return n;
  }
};

// Tests switch only the calibrated flag; plane detection and tracking stay good, so a command
// ignored in a test cannot be blamed on them.
struct FakeCalibration : ARCalibration::IMarkerCalibrationState {
  Engine::WeakAnchor anchor;
  bool calibrated = true;
  Engine::Event<> stabilized;
  bool IsARPlaneDetected() const override { return true; }
  bool IsARTrackingStable() const override { return true; }
  bool IsCalibrated() const override { return calibrated; }
  Engine::Event<>& OnTrackingStabilized() override { return stabilized; }
};

// Keeps a window as one line of title, message and button count, so a test can tell that none was
// shown by checking for an empty list.
struct FakePopup : General::IPopupWindow {
  Engine::WeakAnchor anchor;
  Lines shown;
  void Show(const std::string& title, const std::string& message, std::vector<General::PromptButton> buttons,
            General::Icon, std::shared_ptr<Engine::Texture2D>) override {
    shown.push_back(title + " | " + message + " | " + std::to_string(buttons.size()));
  }
};

class SyncedVideoTest : public ::testing::Test {
 protected:
  Engine::World world;
  Trace trace;
  FakeChannel channel{world, trace};
  FakeCalibration calibration;
  FakePopup popup;
  ARSceneManager* scenes = nullptr;
  Engine::VideoPlayer* player = nullptr;
  std::shared_ptr<Data::SceneObjectRecord> record = std::make_shared<Data::SceneObjectRecord>();
  // Declared last and so destroyed first: the handler goes while the world, the player's node and
  // the channel it listens on still exist.
  std::unique_ptr<SyncedVideoPlayerHandler> handler;

  void SetUp() override {
    trace.world = &world;
    // The handler's constructor takes just the player and the record, so the channel, calibration
    // state and popup are registered with the world before MakeHandler runs.
    ISyncedVideoChannel::Register(world, {&channel, channel.anchor.Flag()});
    ARCalibration::IMarkerCalibrationState::Register(world, {&calibration, calibration.anchor.Flag()});
    SyncedVideoPopup::Register(world, {&popup, popup.anchor.Flag()});
    scenes = world.CreateNode("ARSceneManager")->AddComponent<ARSceneManager>();
    scenes->isCurrentSceneVisible = true;
    // A player described by hand: prepared at once, 10 s at 30 fps.
    player = world.CreateNode("screen")->AddComponent<Engine::VideoPlayer>();
    player->playOnAwake = false;
    player->frameCount = 300;
    player->frameRate = 30;
    record->objectID = "v1";
    // A guide is the starting point for the tests; those about guests or creators replace the
    // persona themselves.
    Data::UserManager::SetCurrentPersona(std::make_shared<Data::Guide>());
    world.Step(kStep);
    MakeHandler();
  }

  void MakeHandler() {
    // make_unique builds the new handler before the assignment destroys an old one. A test that
    // must not have both subscribed for a moment resets the handler first.
    handler = std::make_unique<SyncedVideoPlayerHandler>(player, record);
    (void)handler->OnPlayStateChanged.Subscribe([this](PlayState s) { trace.Add(NameOf(s)); });
  }
  // Makes the present moment zero for later lines. Two origins are needed because line times come
  // from the app clock while the instants inside commands come from the wall clock. Lines traced
  // during set-up are dropped.
  void Origin() {
    trace.originTime = world.GetClock().Time();
    trace.originMillis = world.GetClock().UnixMillisNow();
    trace.lines.clear();
  }
  // A command heard from another device (an empty sender is this device's own).
  SyncedVideoCommand Command(Type type, std::string id = "v1", float f = 0, std::int64_t n = 0,
                             std::string from = "guide") {
    SyncedVideoCommand c;
    c.command = type;
    c.stringParam = std::move(id);
    c.floatParam = f;
    c.numParam = n;
    c.fromPeer = std::move(from);
    return c;
  }
  // The marker in floatParam tells an answer from a request, since both use validateVideoState.
  // The instant must be that of the request being answered, so that the handler can match the two
  // and measure the delay.
  SyncedVideoCommand AnswerFrom(const std::string& peer, std::int64_t requestInstant) {
    return Command(Type::validateVideoState, "v1", SyncedVideoPlayerHandler::kValidateAnswerMarker, requestInstant,
                   peer);
  }
  // Searches from the newest command back, so after several requests the latest one counts; 0
  // means none was sent. An answer has the same type and would be found too, so this suits a guide
  // that has only asked.
  std::int64_t LastRequestInstant() const {
    for (auto it = channel.sent.rbegin(); it != channel.sent.rend(); ++it)
      if (it->command == Type::validateVideoState) return it->numParam;
    return 0;
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) world.Step(kStep);
  }
};

// ---- local playback (at most one calibrated device) ----

TEST_F(SyncedVideoTest, AloneItPlaysReportsPlayingOncePreparedAndPausesOnlyAPlayingPlayer) {
  auto clip = std::make_shared<Engine::VideoClip>();
  clip->name = "clip";
  clip->frameCount = 60;
  clip->frameRate = 30;
  player->SetClip(clip);  // prepared one frame later
  Origin();
  handler->Play();
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_TRUE(trace.lines.empty()) << "Playing waits for the preparation";
  // The first step brings the preparation and the Playing report at 0.125; the second moves the
  // clock on, so the pause gets a time of its own, 0.250.
  Steps(2);
  handler->Pause();
  handler->Pause();
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(trace.lines, (Lines{"0.125 Playing", "0.250 Paused"})) << "the second pause reports nothing";
  EXPECT_TRUE(channel.sent.empty());
}

TEST_F(SyncedVideoTest, TheEndOfANonLoopingVideoReportsStoppedAndALoopingOneIsLeftAlone) {
  handler->Play();
  Origin();
  // 300 frames at 30 fps last 10 s, so a single step of 0.125 s from 9.99 runs past the end.
  player->SetTime(9.99);
  Steps(1);
  EXPECT_EQ(trace.lines, (Lines{"0.125 Stopped"}));
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(player->Frame(), -1) << "stopped, not paused";

  // The same run over the end, now with looping on: the player has to carry on by itself, and a
  // Stopped report would be false.
  player->isLooping = true;
  player->Play();
  trace.lines.clear();
  player->SetTime(9.99);
  Steps(1);
  EXPECT_TRUE(trace.lines.empty());
  EXPECT_TRUE(player->IsPlaying());
}

struct SeekCase {
  const char* name;
  std::shared_ptr<Data::Persona> persona;
  int peers;
  bool expectSent;
  bool expectCompleted;
  bool expectPlayingAfter;
};

// Sending takes both a guide and more than one calibrated device. If either is missing the handler
// acts on its own player and runs the callback before Seek returns; a sent seek leaves the
// callback uncalled, although the guide's own player has moved by then.
TEST_F(SyncedVideoTest, SeekGoesThroughTheGuideOrActsLocally) {
  const SeekCase cases[] = {
      {"guide with peers sends and does not complete", std::make_shared<Data::Guide>(), 3, true, false, false},
      {"guest with peers sets, pauses, completes", std::make_shared<Data::Guest>(), 3, false, true, false},
      {"creator with peers is no guide", std::make_shared<Data::Creator>(), 3, false, true, false},
      {"guide alone sets the time and keeps playing", std::make_shared<Data::Guide>(), 1, false, true, true},
  };
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(c.name);
    Data::UserManager::SetCurrentPersona(c.persona);
    channel.calibratedPeers = c.peers;
    channel.sent.clear();
    // Started before the seek so that the state afterwards shows whether the seek paused the
    // player.
    player->Play();
    bool completed = false;
    handler->Seek(4.0f, [&] { completed = true; });
    EXPECT_EQ(channel.Count(Type::seekVideoImmediately), c.expectSent ? 1u : 0u);
    EXPECT_EQ(completed, c.expectCompleted);
    EXPECT_EQ(player->IsPlaying(), c.expectPlayingAfter);
    if (c.expectSent) {
      EXPECT_FLOAT_EQ(channel.sent.back().floatParam, 4.0f);
      EXPECT_EQ(channel.sent.back().stringParam, "v1");
    }
    EXPECT_NEAR(player->Time(), 4.0, 1e-9) << "a guide's own player follows its command, which pauses it";
    // Stopping gives up the position reached here, so the 4.0 in the next case has to come from
    // its own seek.
    player->Stop();
  }
}

// The guide's seek with peers goes out as a command that its own player
// follows: it must follow it while the scene is hidden (an intro video, a
// scene faded out) and before calibration, as the guests' players would not.
TEST_F(SyncedVideoTest, AGuidesOwnSeekReachesItsPlayerWhileTheSceneIsHidden) {
  channel.calibratedPeers = 3;
  scenes->isCurrentSceneVisible = false;
  calibration.calibrated = false;
  player->Play();
  handler->Seek(4.0f);
  EXPECT_EQ(channel.Count(Type::seekVideoImmediately), 1u);
  EXPECT_NEAR(player->Time(), 4.0, 1e-9);
  EXPECT_FALSE(player->IsPlaying());
  // Command fills in "guide" as the sender, so this counts as coming from another device, and the
  // hidden scene and missing calibration now block it. Had it been followed, the time would read
  // 7.0.
  channel.Deliver(Command(Type::seekVideoImmediately, "v1", 7.0f));
  EXPECT_NEAR(player->Time(), 4.0, 1e-9) << "another device's seek for a hidden scene is not followed";
}

// ---- commands heard ----

TEST_F(SyncedVideoTest, SeekAndPlayStartsAtTheCommonInstantOnTheWallClock) {
  Origin();
  const std::int64_t now = world.GetClock().UnixMillisNow();
  // The seek to 2.0 takes effect at once while playing waits. 375 ms is exactly three steps, so
  // two steps are still too early and the third reaches the instant.
  channel.Deliver(Command(Type::seekAndPlayVideo, "v1", 2.0f, now + 375));
  EXPECT_NEAR(player->Time(), 2.0, 1e-9);
  Steps(2);
  EXPECT_FALSE(player->IsPlaying()) << "250 ms in";
  // The start follows the wall clock, not the scaled app time.
  world.GetClock().SetTimeScale(0);
  Steps(1);
  EXPECT_TRUE(player->IsPlaying()) << "375 ms in";
  player->Pause();
  // The instant lies a second before the start of the test. No step follows, so the player must
  // have been started inside Deliver itself.
  channel.Deliver(Command(Type::seekAndPlayVideo, "v1", 1.0f, now - 1000));
  EXPECT_TRUE(player->IsPlaying()) << "a passed instant starts at once";
}

struct FilterCase {
  const char* name;
  const char* id;
  bool sceneVisible;
  bool calibrated;
};

// Each case arms a start 250 ms ahead, then sends a pause and a seek that must be ignored for one
// reason. An ignored command may not cancel the waiting start either, which shows when the player
// runs two steps later.
TEST_F(SyncedVideoTest, CommandsForOtherVideosHiddenScenesOrUncalibratedDevicesLeaveAPendingStart) {
  const FilterCase cases[] = {
      {"another object", "v2", true, true},
      {"no object", "", true, true},
      {"scene hidden", "v1", false, true},
      {"not calibrated", "v1", true, false},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    player->Stop();
    channel.Deliver(Command(Type::seekAndPlayVideo, "v1", 0.0f, world.GetClock().UnixMillisNow() + 250));
    scenes->isCurrentSceneVisible = c.sceneVisible;
    calibration.calibrated = c.calibrated;
    channel.Deliver(Command(Type::seekAndPauseVideo, c.id, 0.0f, 50));
    channel.Deliver(Command(Type::seekVideoImmediately, c.id, 5.0f));
    // The armed start has already moved the player to frame 0. An obeyed pause would show frame
    // 50, and an obeyed seek to 5 s frame 150.
    EXPECT_EQ(player->Frame(), 0) << "neither the frame nor the time moved";
    // Both flags return before the start is due, so the case tests the commands heard in between
    // and not the start itself.
    scenes->isCurrentSceneVisible = true;
    calibration.calibrated = true;
    Steps(2);
    EXPECT_TRUE(player->IsPlaying()) << "the pending start ran";
  }
}

TEST_F(SyncedVideoTest, SeekAndPauseCancelsAPendingStartAndShowsItsFrame) {
  channel.Deliver(Command(Type::seekAndPlayVideo, "v1", 0.0f, world.GetClock().UnixMillisNow() + 250));
  channel.Deliver(Command(Type::seekAndPauseVideo, "v1", 0.0f, 45));
  // Four steps are 500 ms, well past the 250 ms at which the cancelled start would have run.
  Steps(4);
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(player->Frame(), 45);
}

// ---- the synchronized start, on the guide's device with two other devices ----

TEST_F(SyncedVideoTest, ConfirmedStartGoldenTrace) {
  // With this device counted, two answers are needed, which is why peerA answering twice leaves
  // the validation open.
  channel.calibratedPeers = 3;
  player->SetTime(1.0);  // resumes from a shown frame: the next frame comes a step later
  Origin();
  handler->Play();
  Steps(1);
  const std::int64_t request = LastRequestInstant();
  EXPECT_TRUE(handler->IsValidating());
  // Moves the clock to 0.250, so peerA answers 125 ms after the request sent at 0.125. peerB
  // answers at 0.500, after 375 ms, and this slower time sets the common start.
  Steps(1);
  channel.Deliver(AnswerFrom("peerA", request));
  channel.Deliver(AnswerFrom("peerA", request));  // a repeated answer counts once
  EXPECT_TRUE(handler->IsValidating());
  Steps(2);
  channel.Deliver(AnswerFrom("peerB", request));
  EXPECT_FALSE(handler->IsValidating());
  // The player resumes at 1.0 s, frame 30, and one step adds 3.75 frames, so it pauses on frame
  // 33. The start command carries that frame as a time, 33 / 30 = 1.1 s.
  EXPECT_EQ(trace.lines, (Lines{
                             "0.000 Validating",
                             "0.125 send seekAndPauseVideo id=v1 f=0.000 n=33 delay=0.0 reliable",
                             "0.125 Paused",
                             "0.125 send validateVideoState id=v1 f=0.000 n=125 delay=0.0 notSelf reliable",
                             // the paused frame 33 at 30 fps; now (500) + the slowest answer (375) + the lead (250)
                             "0.500 send seekAndPlayVideo id=v1 f=1.100 n=1125 delay=0.0 reliable",
                             "0.500 Playing",
                         }));
  // Four steps lead from 0.500 to 1.000, still short of the instant at 1.125, which the next step
  // reaches exactly.
  Steps(4);
  EXPECT_FALSE(player->IsPlaying()) << "500 ms after the answer";
  Steps(1);
  EXPECT_TRUE(player->IsPlaying()) << "625 ms after the answer: the common instant";
  EXPECT_EQ(player->Frame(), 33) << "started from the frame every device paused on";
}

// A peer that cannot confirm now (a guest still on its way to the scene, or
// one without this clip) would fail every retry: after the first time-out
// the retry, and every later start, goes ahead without asking.
TEST_F(SyncedVideoTest, UnconfirmedStartTimesOutAndTheRetryStartsWithoutAsking) {
  channel.calibratedPeers = 3;
  Origin();
  handler->Play();
  // No peer answers in this test, so the request sent at 0.000 runs out after 16 × 0.125 = 2 s.
  Steps(16);  // 2 s: the time-out
  EXPECT_FALSE(handler->IsValidating());
  EXPECT_EQ(handler->PlayAttempts(), 1);
  Steps(4);  // the 0.5 s retry: Play resumes, the next frame comes a step later
  Steps(1);
  // The retry begins at 2.5 s and pauses a step later at 2.625, when 0.125 s × 30 fps has brought
  // the player to frame 3, or 0.1 s. With no answer times to add, the start is 2625 + 250 = 2875
  // ms.
  EXPECT_EQ(trace.lines, (Lines{
                             "0.000 Validating",
                             "0.000 send seekAndPauseVideo id=v1 f=0.000 n=0 delay=0.0 reliable",
                             "0.000 Paused",
                             "0.000 send validateVideoState id=v1 f=0.000 n=0 delay=0.0 notSelf reliable",
                             "2.500 Validating",
                             "2.625 send seekAndPauseVideo id=v1 f=0.000 n=3 delay=0.0 reliable",
                             "2.625 Paused",
                             // the kept time-out: no second request, the lead alone
                             "2.625 send seekAndPlayVideo id=v1 f=0.100 n=2875 delay=0.0 reliable",
                             "2.625 Playing",
                         }));
  EXPECT_FALSE(handler->IsValidating());
  // Brings the clock to 2.750; the step after it lands on 2.875, the instant in the start command.
  Steps(1);
  EXPECT_FALSE(player->IsPlaying()) << "125 ms after the start was sent";
  Steps(1);
  EXPECT_TRUE(player->IsPlaying()) << "at the common instant";
  EXPECT_EQ(player->Frame(), 3) << "from the frame it paused on, not a frame further per retry";
  // A late answer to the first request changes nothing.
  channel.Deliver(AnswerFrom("peerA", trace.originMillis));
  EXPECT_FALSE(handler->IsValidating());
}

TEST_F(SyncedVideoTest, AfterATimeOutNoStartAsksAgainSoNoneFails) {
  channel.calibratedPeers = 3;
  handler->Play();
  // 28 steps are 3.5 s, which covers the time-out at 2.0, the retry at 2.5 and the start at 2.875.
  Steps(28);  // the time-out, the retry and the lead
  EXPECT_TRUE(player->IsPlaying());
  handler->Pause();
  Origin();
  handler->Play();
  Steps(1);
  EXPECT_EQ(handler->PlayAttempts(), 1);
  // The list of sent commands is not cleared between the two starts, so a count of 1 means that
  // the second Play asked nobody.
  EXPECT_EQ(channel.Count(Type::validateVideoState), 1u) << "one request in the handler's life";
  EXPECT_TRUE(popup.shown.empty());
  ASSERT_FALSE(trace.lines.empty());
  EXPECT_NE(trace.lines.back().find("Playing"), std::string::npos) << trace.lines.back();
}

TEST_F(SyncedVideoTest, AGuestAnswersTheAskingPeerAndStartsWithoutAsking) {
  Data::UserManager::SetCurrentPersona(std::make_shared<Data::Guest>());
  channel.calibratedPeers = 3;
  Origin();
  // An instant 40 ms in the past differs from the guest's own clock, so an answer stamped with the
  // current time instead of the request's would be noticed.
  channel.Deliver(Command(Type::validateVideoState, "v1", 0.0f, trace.originMillis - 40, "guide"));
  channel.Deliver(Command(Type::validateVideoState, "v2", 0.0f, trace.originMillis - 40, "guide"));
  ASSERT_EQ(channel.Count(Type::validateVideoState), 1u) << "only for its own video";
  EXPECT_EQ(channel.sentTo.back(), "guide");
  EXPECT_EQ(channel.sent.back().numParam, trace.originMillis - 40) << "the request's instant comes back";
  EXPECT_EQ(channel.sent.back().floatParam, SyncedVideoPlayerHandler::kValidateAnswerMarker);

  // A guest's own start needs no confirmation: the lead alone.
  handler->Play();
  EXPECT_EQ(channel.Count(Type::validateVideoState), 1u);
  EXPECT_EQ(channel.Count(Type::seekAndPauseVideo), 0u) << "only a guide tells the others to pause";
  ASSERT_EQ(channel.Count(Type::seekAndPlayVideo), 1u);
  // The start goes out in the same moment as Play, so the instant is the present plus the lead of
  // 250 ms, with no answer time added.
  EXPECT_EQ(channel.sent.back().numParam, trace.originMillis + 250);
}

TEST_F(SyncedVideoTest, AGuidesPauseWithPeersSendsTheFrameAheadAndIsRefusedWhileValidating) {
  channel.calibratedPeers = 3;
  handler->Play();  // validation starts
  // Starts the player directly, going round the handler: the validation has just paused it, and a
  // refused pause can be seen only on a playing player.
  player->Play();
  handler->Pause();
  EXPECT_TRUE(player->IsPlaying()) << "refused while validating";
  // The old handler is still validating and would refuse the next pause too. Its replacement
  // starts without a validation in progress.
  handler.reset();  // removes its listeners; nothing may call into it
  MakeHandler();
  player->SetFrame(12);
  Origin();
  handler->Pause();
  // The Paused report comes at once, while the command itself reaches the listeners, this device's
  // included, 0.6 s later. Frame 12 travels in numParam.
  EXPECT_EQ(trace.lines, (Lines{"0.000 send seekAndPauseVideo id=v1 f=0.000 n=12 delay=0.6 reliable",
                                "0.000 Paused"}));
  // Two seconds cover both the delayed pause and the time-out of the removed handler's request, so
  // a leftover callback would run within this wait. The count of 1 after it belongs to the new
  // handler.
  Steps(16);
  EXPECT_EQ(channel.listeners[Type::validateVideoState].Count(), 1u);
}

}  // namespace
}  // namespace Mirvel::ARScene
