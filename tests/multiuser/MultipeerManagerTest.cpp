// The guided-tour channel: the send rule (guide sync off and on, peers or
// none, one addressee or all), scheduling on the world clock, the addressee
// and sender checks on arrival, listeners, the peer table's freshness
// windows, and two devices over the loopback acting at the agreed moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "data/Personas.h"
#include "data/StationRecord.h"
#include "data/UserManager.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/Logger.h"
#include "frame/ProjectConfiguration.h"
#include "location/ICurrentStation.h"
#include "multiuser/MultipeerManager.h"
#include "platform/peer/LoopbackPeerNetwork.h"

namespace Mirvel::Multiuser::Testing {
namespace {

using Engine::World;
using General::Logger;

// Peer ages are counted in Unix seconds. Starting on a whole one keeps the ages in the freshness
// tests at the intended numbers, with no fraction that could tip them over a limit.
constexpr std::int64_t kStart = 1'700'000'000'000;  // a whole second
constexpr double kFrame = 1.0 / 60;

// Copied out of the command when it runs. `scheduledAt` and `ranAt` are both Unix milliseconds, so
// their difference is the lateness of the run.
struct CommandRun {
  TourCommandType type;
  std::string fromPeer;
  TourCommandSchedule schedule;
  std::int64_t scheduledAt;
  std::int64_t ranAt;  // this device's Unix milliseconds
};

// Records every command that runs, whatever its type.
struct Recorder {
  // Weak listener references to this object are made through the anchor, so the channel does not
  // own the recorder.
  Engine::WeakAnchor anchor;
  World* world = nullptr;
  std::vector<CommandRun> runs;
  const Engine::WeakAnchor& Anchor() const { return anchor; }
  // Takes the time from the recorder's own world, which has to be set before the first command
  // runs. With two devices, each recorder thus reports its own clock.
  void OnCommand(const TourCommandData& c) {
    runs.push_back({c.command, c.fromPeer, c.schedule, c.scheduleEpochTime, world->GetClock().UnixMillisNow()});
  }
  // Has the same signature as OnCommand and does nothing. It serves as a listener that was not
  // added, for the removal test.
  void OnOther(const TourCommandData&) {}
};

// One device with the channel, guide sync as asked, and a recorder on every type.
struct Device {
  World world;
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  Recorder recorder;
  MultipeerManager* manager = nullptr;

  explicit Device(bool guideSync, const std::string& name = "device", bool listenToAll = true)
      : world(Engine::WorldOptions{.name = name}) {
    // Instance, the logger and the build flags take no world argument. The scope makes them act on
    // this device, and it ends with the constructor, so tests with two devices open their own
    // around such calls.
    World::Scope scope(world);
    world.GetClock().SetWallClockStart(kStart);
    settings->useMultipeerGuideSync = guideSync;
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    Logger::SetBuildFlags({.developmentEditor = true, .debugBuild = true});
    manager = MultipeerManager::Instance();
    recorder.world = &world;
    // Registers one listener for each type number from 0 to 26. A type numbered above that would
    // run without being recorded, so the bound has to grow with the enum.
    if (listenToAll)
      for (int t = 0; t <= 26; ++t)
        manager->AddCommandListener(static_cast<TourCommandType>(t),
                                    TourCommandListener::Bind<&Recorder::OnCommand>(Engine::MakeWeak(&recorder)));
  }
  // Writes the entry straight into the table, as if a hello had just arrived, with no connection
  // behind it. emplace leaves an existing entry alone, so calling this again for the same id does
  // not refresh its time.
  void AddPeer(const std::string& id) { manager->connectedPeers.emplace(id, PeerInfo(manager->NowUnixSeconds())); }
  std::vector<std::string> LogicLines() {
    World::Scope scope(world);
    return Logger::Lines(Logger::LogType::Logic);
  }
  // Searches the device's whole log from its creation. Once a line has been written, later checks
  // for it keep succeeding, so it cannot show that something happened a second time.
  bool Logged(const std::string& part) {
    const auto lines = LogicLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
};

TEST(MultipeerManager, SendRuleFollowsGuideSyncPeersAndAddressee) {
  // The rows combine guide sync, a known peer, an addressee and running on the sender. `delayMs`
  // is 600 only where sync is on and a peer is known. With sync on but nobody there, the command
  // still takes the scheduled path with a delay of 0.
  struct Case {
    const char* name;
    bool sync;
    bool peer;
    std::string toPeer;
    bool dontRunOnSelf;
    TourCommandSchedule schedule;
    std::int64_t delayMs;  // of the agreed moment after sending
    bool runsInsideCall;
    std::string sendLine;  // "" when nothing is handed to a transport
  } cases[] = {
      {"off, alone", false, false, "", false, TourCommandSchedule::runNow, 0, true, ""},
      {"off, peers: still no delay", false, true, "", false, TourCommandSchedule::runNow, 0, true, ""},
      {"off, for others only: nothing", false, true, "guestA", true, TourCommandSchedule::runNow, 0, false, ""},
      {"on, alone: no delay, next frame", true, false, "", false, TourCommandSchedule::runAtTime, 0, false,
       "(Would be) sending multipeer command startTour to all peers"},
      {"on, peers: the full delay", true, true, "", false, TourCommandSchedule::runAtTime, 600, false,
       "(Would be) sending multipeer command startTour to all peers"},
      {"on, one addressee", true, true, "guestA", false, TourCommandSchedule::runAtTime, 600, false,
       "(Would be) sending multipeer command startTour to guestA"},
      {"on, not here", true, true, "", true, TourCommandSchedule::runAtTime, 600, false,
       "(Would be) sending multipeer command startTour to all peers"},
  };
  // A new device per row, so neither peers nor log lines carry over from the row before.
  for (const Case& c : cases) {
    Device d(c.sync);
    if (c.peer) d.AddPeer("guestA");
    // Taken before the call because the agreed moment is counted from sending. The world clock
    // moves when the world is stepped, so the send itself costs no time.
    const std::int64_t sentAt = d.world.GetClock().UnixMillisNow();
    d.manager->SendSyncedCommand(TourCommandType::startTour, {}, 0.6f, c.dontRunOnSelf, c.toPeer, true);

    // Tells the two undelayed paths apart: with sync off the command runs within the call, while
    // with sync on and no peers it waits for a following frame even though its moment is already
    // there.
    EXPECT_EQ(d.recorder.runs.size(), c.runsInsideCall ? 1u : 0u) << c.name;
    if (!c.dontRunOnSelf && c.delayMs > 0) {
      // Stops two frames short, at about 0.567 s, so that frame rounding cannot reach the 0.6 s
      // moment and fail the check by accident.
      d.world.RunFor(0.6 - 2 * kFrame);
      EXPECT_TRUE(d.recorder.runs.empty()) << c.name << ": ran before the agreed moment";
    }
    // Long enough to pass the 0.6 s moment even for rows that skipped the wait above, so an empty
    // recorder afterwards really means that the command did not run here.
    d.world.RunFor(0.7);
    if (c.dontRunOnSelf) {
      EXPECT_TRUE(d.recorder.runs.empty()) << c.name;
    } else {
      // An ASSERT because the next line reads the first element. It ends the whole test, so the
      // remaining rows are not tried after such a failure.
      ASSERT_EQ(d.recorder.runs.size(), 1u) << c.name;
      const CommandRun& run = d.recorder.runs[0];
      EXPECT_EQ(run.schedule, c.schedule) << c.name;
      EXPECT_EQ(run.scheduledAt, sentAt + c.delayMs) << c.name;
      EXPECT_GE(run.ranAt, run.scheduledAt) << c.name;
      // Allows two frames of lateness, each 16.7 ms rounded up to 17. A command due at 600 ms has
      // to run from 600 up to 633 ms after sending.
      EXPECT_LT(run.ranAt, run.scheduledAt + 2 * 17) << c.name;
    }
    EXPECT_EQ(d.Logged("sending multipeer command"), !c.sendLine.empty()) << c.name;
    if (!c.sendLine.empty()) EXPECT_TRUE(d.Logged(c.sendLine)) << c.name;
    // The agreed moment is announced only when a real delay applies, including the rows that do
    // not run on the sender. For a send at 1,700,000,000,000 the line ends in 1700000000600.
    EXPECT_EQ(d.Logged("sending startTour to execute at system epoch + 0.6 seconds: " + std::to_string(sentAt + 600)),
              c.sync && c.peer)
        << c.name;
  }
}

TEST(MultipeerManager, HeartbeatAndFastVideoSeeksStayOutOfTheLog) {
  // The log must stay empty on both paths: sending, which also runs the command here after the
  // delay, and arrival.
  for (TourCommandType quiet :
       {TourCommandType::hello, TourCommandType::isCalibrated, TourCommandType::seekVideoImmediately}) {
    Device d(true);
    d.AddPeer("guestA");
    d.manager->SendSyncedCommand(quiet, {}, 0.6f);
    // A scheduled moment of 0 counts as passed, so this one runs on arrival. Together with the
    // sent one that makes the two runs expected below.
    d.manager->RunCommandFromJson(TourCommandData{quiet, {}, TourCommandSchedule::runAtTime, "guestA", "", 0}.ToJson());
    d.world.RunFor(1.0);
    // Guards the empty-log check that follows: silence proves something only if both commands did
    // run.
    EXPECT_EQ(d.recorder.runs.size(), 2u) << TourCommandTypeName(quiet);
    EXPECT_EQ(d.LogicLines(), std::vector<std::string>{}) << TourCommandTypeName(quiet);
  }
}

TEST(MultipeerManager, ArrivalRunsOnlyCommandsForThisDevice) {
  struct Case {
    std::string toPeer;
    bool runs;
  } cases[] = {{"", true}, {"  ", true}, {"guestA", true}, {"guestB", false}};
  for (const Case& c : cases) {
    Device d(true);
    // Sets the device's own id by hand, as there is no transport to assign one. Addressees are
    // compared with it, and an empty or blank addressee means everyone.
    d.manager->connectionPeerId = "guestA";
    // The sender "guide" is not in the peer table, yet the command runs. RunCommandFromJson checks
    // the addressee alone; the sender is checked earlier, in OnTransportReceived.
    d.manager->RunCommandFromJson(
        TourCommandData{TourCommandType::pauseAudio, {}, TourCommandSchedule::runNow, "guide", c.toPeer, 0}.ToJson());
    EXPECT_EQ(d.recorder.runs.size(), c.runs ? 1u : 0u) << "'" << c.toPeer << "'";
    // A command for someone else is dropped before the arrival line is written, so the log does
    // not mention it either.
    EXPECT_EQ(d.Logged("received multipeer command pauseAudio from guide"), c.runs) << "'" << c.toPeer << "'";
  }
}

TEST(MultipeerManager, ArrivalRunsAPassedMomentAtOnceAndALaterOneThen) {
  Device d(true);
  d.AddPeer("guide");
  const std::int64_t now = d.world.GetClock().UnixMillisNow();
  // Four moments around the present: missing, 1 ms ago, exactly now, and 250 ms ahead. The first
  // two run within the call; the other two are left waiting.
  for (std::int64_t at : {std::int64_t{0}, now - 1, now, now + 250})
    d.manager->RunCommandFromJson(
        TourCommandData{TourCommandType::nextScene, {}, TourCommandSchedule::runAtTime, "guide", "", at}.ToJson());
  ASSERT_EQ(d.recorder.runs.size(), 2u) << "missing and passed moments run on arrival";
  EXPECT_TRUE(d.Logged("command to be run at 0, running immediately"));
  d.world.Step(kFrame);
  EXPECT_EQ(d.recorder.runs.size(), 3u) << "the present moment runs on a following frame";
  EXPECT_TRUE(d.Logged("running command after delay of 250 ms"));
  // With the frame stepped before, about 267 ms have gone by, which is past the 250 ms moment.
  d.world.RunFor(0.25);
  ASSERT_EQ(d.recorder.runs.size(), 4u);
  EXPECT_GE(d.recorder.runs[3].ranAt, now + 250);

  // Real time: a slowed game clock does not hold the agreed moment back.
  d.world.GetClock().SetTimeScale(0.1);
  d.manager->RunCommandFromJson(TourCommandData{TourCommandType::nextScene,
                                                {},
                                                TourCommandSchedule::runAtTime,
                                                "guide",
                                                "",
                                                d.world.GetClock().UnixMillisNow() + 100}
                                    .ToJson());
  d.world.RunFor(0.15);
  EXPECT_EQ(d.recorder.runs.size(), 5u);
}

// A peer must not make this device hold commands for ever: the moment may lie
// a few seconds ahead at most, and only so many received commands may wait.
TEST(MultipeerManager, ReceivedCommandsFarAheadOrBeyondTheWaitingBoundAreDropped) {
  Device d(true);
  d.AddPeer("guide");
  const std::int64_t now = d.world.GetClock().UnixMillisNow();
  const auto receive = [&](std::int64_t at) {
    d.manager->RunCommandFromJson(
        TourCommandData{TourCommandType::nextScene, {}, TourCommandSchedule::runAtTime, "guide", "", at}.ToJson());
  };
  // One millisecond beyond the limit. The next call uses the largest 64-bit value, so the bound
  // has to hold for extreme input as well.
  receive(now + MultipeerManager::kMaxScheduleAheadMillis + 1);
  receive(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(d.manager->WaitingReceivedCommandCount(), 0u) << "neither waits";
  const std::size_t warnings = d.world.GetLog().Count(Engine::LogLevel::Warning);
  // One warning for each refused command. The count is kept as the base for the check after the
  // next batch.
  EXPECT_EQ(warnings, 2u);

  // Exactly at the limit is still accepted, and this command takes the first waiting place.
  receive(now + MultipeerManager::kMaxScheduleAheadMillis);
  // Starting at 1 accounts for the command above. The loop sends kMaxWaitingReceivedCommands + 2
  // more, which makes three too many in total, hence three further warnings.
  for (std::size_t i = 1; i < MultipeerManager::kMaxWaitingReceivedCommands + 3; ++i) receive(now + 1000);
  EXPECT_EQ(d.manager->WaitingReceivedCommandCount(), MultipeerManager::kMaxWaitingReceivedCommands);
  EXPECT_EQ(d.world.GetLog().Count(Engine::LogLevel::Warning), warnings + 3) << "the rest is dropped with a warning";
  // Sent while the waiting places are all taken, to show that the bound applies to waiting and not
  // to arrival as such.
  receive(now - 1);
  EXPECT_EQ(d.recorder.runs.size(), 1u) << "a passed moment needs no waiting and still runs";

  // The device's own commands are bounded by their senders, not by this.
  for (std::size_t i = 0; i < 3; ++i) d.manager->SendSyncedCommand(TourCommandType::pauseAudio, {}, 0.6f);
  // Runs past the furthest accepted moment with 0.1 s to spare, so nothing is still waiting when
  // the runs are counted.
  d.world.RunFor(MultipeerManager::kMaxScheduleAheadMillis / 1000.0 + 0.1);
  // One run for the passed moment, one for each waiting command, and three for the device's own,
  // which were neither counted nor dropped.
  EXPECT_EQ(d.recorder.runs.size(), 1u + MultipeerManager::kMaxWaitingReceivedCommands + 3);
  EXPECT_EQ(d.manager->WaitingReceivedCommandCount(), 0u);
  receive(d.world.GetClock().UnixMillisNow() + 100);
  EXPECT_EQ(d.manager->WaitingReceivedCommandCount(), 1u) << "room again once they ran";
}

TEST(MultipeerManager, MalformedTextsAreDroppedWithoutRunningAnything) {
  Device d(true);
  // Covers empty text, a JSON null, cut-off JSON, an array where an object belongs, a command of
  // the wrong type, and a number parameter given as text.
  for (const char* text : {"", "null", "{\"command\":", "[{}]", R"({"command":"x"})", R"({"param":{"numParam":"1"}})"})
    d.manager->RunCommandFromJson(text);
  // Gives time to anything that might have been scheduled instead of dropped, so the empty
  // recorder below covers late runs too.
  d.world.RunFor(0.5);
  EXPECT_TRUE(d.recorder.runs.empty());
  // At least one warning for each of the six texts. More are allowed, so the test does not depend
  // on how many a single text produces.
  EXPECT_GE(d.world.GetLog().Count(Engine::LogLevel::Warning), 6u);
}

TEST(MultipeerManager, ListenersRunInOrderOnceForEachAddAndAreRemovedOneAtATime) {
  // With guide sync off, a sent command runs within the call, so the counts below can be read
  // without stepping the world.
  Device d(false);
  Recorder other;
  other.world = &d.world;
  const auto mine = TourCommandListener::Bind<&Recorder::OnCommand>(Engine::MakeWeak(&d.recorder));
  const TourCommandType type = TourCommandType::seekAndPlayVideo;
  // The constructor has already added this same listener for the type. Adding it again is not
  // merged, and one command will call it twice.
  d.manager->AddCommandListener(type, mine);  // now twice
  d.manager->AddCommandListener(type, TourCommandListener::Bind<&Recorder::OnCommand>(Engine::MakeWeak(&other)));

  d.manager->SendSyncedCommand(type, {}, 0);
  EXPECT_EQ(d.recorder.runs.size(), 2u);
  EXPECT_EQ(other.runs.size(), 1u);

  // Another method of the same object, or the same method of another object, is another listener.
  d.manager->RemoveCommandListener(type, TourCommandListener::Bind<&Recorder::OnOther>(Engine::MakeWeak(&d.recorder)));
  // Takes away one of the two equal registrations. The removals before and after it name listeners
  // that were not added, and must change nothing.
  d.manager->RemoveCommandListener(type, mine);
  d.manager->RemoveCommandListener(TourCommandType::startTour,
                                   TourCommandListener::Bind<&Recorder::OnOther>(Engine::MakeWeak(&d.recorder)));
  // What remains is one registration of the recorder and one of the other object, so the next
  // command raises their runs from 2 to 3 and from 1 to 2.
  EXPECT_EQ(d.manager->ListenerCount(type), 2u);
  d.manager->SendSyncedCommand(type, {}, 0);
  EXPECT_EQ(d.recorder.runs.size(), 3u);
  EXPECT_EQ(other.runs.size(), 2u);
}

TEST(MultipeerManager, TypesWithoutHandlingOrListenersReportThatTheyAreNotImplemented) {
  // A type is reported when it has neither built-in handling nor a listener. The rows show an
  // unhandled type, the same situation cured by a listener, a number without a recorder
  // registration, and a type the channel accepts with no listener.
  struct Case {
    TourCommandType type;
    bool withListener;
    bool reported;
  } cases[] = {
      {TourCommandType::validateVideoState, false, true},
      {TourCommandType::seekAndPauseVideo, true, false},
      {static_cast<TourCommandType>(40), false, true},
      {TourCommandType::pauseAudio, false, false},
  };
  for (const Case& c : cases) {
    // The recorder must stay off here, because its listeners would count as handling for the types
    // it covers and hide the report.
    Device device(false, "device", /*listenToAll=*/false);
    if (c.withListener)
      device.manager->AddCommandListener(
          c.type, TourCommandListener::Bind<&Recorder::OnCommand>(Engine::MakeWeak(&device.recorder)));
    // Goes straight to running the command, past sending, addressee check and scheduling, so the
    // log shows the outcome of the handling alone.
    device.manager->RunCommand(TourCommandData{c.type});
    EXPECT_EQ(device.Logged("Error: command not implemented!"), c.reported) << TourCommandTypeName(c.type);
  }
}

TEST(MultipeerManager, AnInterpretersEarlyStopSkipsTheListeners) {
  // Returning false ends the command before the listeners are called; returning true lets them
  // follow. The object is declared before the device and so outlives the channel that refers to
  // it.
  struct StopOnPause : ITourCommandInterpreter {
    Engine::WeakAnchor anchor;
    const Engine::WeakAnchor& Anchor() const { return anchor; }
    bool RunBuiltInHandling(const TourCommandData& c) override { return c.command != TourCommandType::pauseAudio; }
  } interpreter;
  Device d(false);
  // The channel takes a weak pointer, built here from the object and its anchor's flag, since this
  // interpreter is a plain local and not a component of the world.
  d.manager->interpreter = Engine::WeakPtr<ITourCommandInterpreter>(&interpreter, interpreter.anchor.Flag());
  d.manager->SendSyncedCommand(TourCommandType::pauseAudio, {}, 0);
  d.manager->SendSyncedCommand(TourCommandType::startTour, {}, 0);
  ASSERT_EQ(d.recorder.runs.size(), 1u);
  EXPECT_EQ(d.recorder.runs[0].type, TourCommandType::startTour);
}

TEST(PeerInfo, ConnectedForUnderSixSecondsCalibratedForFourInclusive) {
  // The times are passed in as seconds, so no clock is needed. At age 5 the windows differ: the
  // peer still counts as connected, but its calibration report has expired.
  struct Case {
    std::int64_t age;
    bool connected;
    bool calibrated;
  } cases[] = {{0, true, true}, {4, true, true}, {5, true, false}, {6, false, false}};
  for (const Case& c : cases) {
    const std::int64_t now = 1'700'000'000;
    PeerInfo info(now - c.age);
    info.SetIsCalibrated(true, now - c.age);
    EXPECT_EQ(info.IsConnected(now), c.connected) << c.age;
    EXPECT_EQ(info.IsCalibrated(now), c.calibrated) << c.age;
    // Has to come after the IsCalibrated call above, because that read is what clears the flag
    // once the report is too old.
    EXPECT_EQ(info._isCalibrated, c.calibrated) << c.age << ": a stale read clears the flag";
  }
}

TEST(MultipeerManager, PeerCountsPruneStaleAndOwnEntriesOnTheWorldClock) {
  Device d(true);
  // Entries are compared with this id, so the entry "me" below is recognised as the device's own.
  d.manager->connectionPeerId = "me";
  d.AddPeer("me");  // the own hello's entry
  d.AddPeer("fresh");
  d.AddPeer("calibrated");
  d.manager->connectedPeers.at("calibrated").SetIsCalibrated(true, d.manager->NowUnixSeconds());
  d.world.RunFor(3.0);
  d.AddPeer("late");
  // After 3 s the report of "calibrated" is still valid, and the own entry adds one, giving 2.
  // "fresh" and "late" have reported no calibration.
  EXPECT_EQ(d.manager->GetCalibratedPeerCount(), 2) << "the own entry counts even uncalibrated";

  d.world.RunFor(2.0);  // 5 s: calibrated report stale, first entries still connected
  // Asked before the connected count on purpose: that call removes the own entry, which is the one
  // still counted here. In the other order the result would be 0.
  EXPECT_EQ(d.manager->GetCalibratedPeerCount(), 1);
  // "fresh" and "calibrated" are 5 s old and "late" is 2 s old, all under the limit of six.
  EXPECT_EQ(d.manager->GetConnectedPeerCount(), 3) << "own entry removed";
  EXPECT_FALSE(d.manager->connectedPeers.contains("me"));
  d.world.RunFor(1.0);  // 6 s
  // The first two have reached 6 s and are pruned, while "late" is 3 s old and stays.
  EXPECT_EQ(d.manager->GetConnectedPeerCount(), 1);
  EXPECT_TRUE(d.manager->connectedPeers.contains("late"));
}

TEST(MultipeerManager, AllPeersHaveDownloadedContentCountsEntriesWithTheCurrentStation) {
  // Stands in for the content manager, so the test can decide whether a station is current and
  // which one.
  struct Station : General::ICurrentStation {
    Engine::WeakAnchor anchor;
    std::shared_ptr<Data::StationRecord> current;
    Engine::Event<> changed;
    const Engine::WeakAnchor& Anchor() const { return anchor; }
    std::shared_ptr<Data::StationRecord> CurrentStation() const override { return current; }
    Engine::Event<>& OnCurrentStationChanged() override { return changed; }
  } station;
  Device d(true);
  d.AddPeer("a");
  d.AddPeer("b");
  d.manager->connectedPeers.at("a").DownloadedContentPerStation().insert("001");
  // The argument is the number of peers expected. With no current station the count is 0, which
  // satisfies an expectation of 0 but not of 1.
  EXPECT_TRUE(d.manager->GetAllPeersHaveDownloadedContent(0)) << "no current station: no entry counts";
  EXPECT_FALSE(d.manager->GetAllPeersHaveDownloadedContent(1));

  d.manager->currentStation = Engine::WeakPtr<General::ICurrentStation>(&station, station.anchor.Flag());
  station.current = std::make_shared<Data::StationRecord>();
  station.current->stationID = "001";
  // Entry "a" holds station "001" and "b" does not yet, so one peer is satisfied and two are not
  // until "b" gets the station as well.
  EXPECT_TRUE(d.manager->GetAllPeersHaveDownloadedContent(1));
  EXPECT_FALSE(d.manager->GetAllPeersHaveDownloadedContent(2));
  d.manager->connectedPeers.at("b").DownloadedContentPerStation().insert("001");
  EXPECT_TRUE(d.manager->GetAllPeersHaveDownloadedContent(2));
}

TEST(MultipeerManager, WithoutATransportThePeerConnectionNeverStarts) {
  Device d(true);
  // No network was attached to this world, so the attempt must end with both state flags off and
  // no id assigned, instead of staying in the initializing state.
  d.manager->Initialize(false);
  d.world.StepFrames(3);
  EXPECT_FALSE(d.manager->isInitializing);
  EXPECT_FALSE(d.manager->isRunning);
  EXPECT_EQ(d.manager->connectionPeerId, "");
  // The channel remains usable locally. With no peers there is no delay to wait for, so the
  // command runs on this device within the next frames despite the 0.6 s asked for.
  d.manager->SendSyncedCommand(TourCommandType::setCurrentStation, {.stringParam = "001"}, 0.6f);
  d.world.StepFrames(2);
  EXPECT_EQ(d.recorder.runs.size(), 1u);
}

// A guide and a guest over the loopback.
class MultipeerLoopbackTest : public ::testing::Test {
 protected:
  // Declared before the devices, so it is destroyed after the two worlds attached to it.
  std::shared_ptr<Platform::Peer::LoopbackPeerNetwork> network = Platform::Peer::LoopbackPeerNetwork::Create();
  Device guide{true, "guide"};
  Device guest{true, "guest"};

  void SetUp() override {
    network->Attach(guide.world, "guide");
    network->Attach(guest.world, "guest");
    // Both sides need the same service name, set before Initialize, since that is where the
    // session starts.
    guide.manager->serviceName = guest.manager->serviceName = "city-tour";
    guide.manager->Initialize(false);
    guest.manager->Initialize(false);
    // Starting up takes some frames. Right after Initialize the channel is still initializing, and
    // isRunning is checked once both worlds have stepped.
    EXPECT_TRUE(guide.manager->isInitializing);
    StepBoth(4);
    // A fatal failure in SetUp keeps the test body from running, so the tests below can rely on a
    // working connection.
    ASSERT_TRUE(guide.manager->isRunning && guest.manager->isRunning);
    ASSERT_EQ(guest.manager->connectionPeerId, "guest");
    ASSERT_TRUE(guest.Logged("Peer guide changed state to connected"));
  }
  // Steps the worlds in turn, the guide first, so their clocks are never more than one frame
  // apart. Running one world far ahead would make the agreed moments meaningless.
  void StepBoth(int frames) {
    for (int i = 0; i < frames; ++i) {
      guide.world.Step(kFrame);
      guest.world.Step(kFrame);
    }
  }
};

TEST_F(MultipeerLoopbackTest, BothDevicesRunAScheduledCommandAtTheAgreedMoment) {
  // The peers' hellos would have made these entries.
  guide.AddPeer("guest");
  // Being connected through the transport does not fill the table at once. Without an entry the
  // guide would count as alone and schedule its command with no delay.
  guest.AddPeer("guide");
  const std::int64_t sentAt = guide.world.GetClock().UnixMillisNow();
  {
    World::Scope scope(guide.world);
    guide.manager->SendSyncedCommand(TourCommandType::startTour, {}, 0.6f);
  }
  EXPECT_TRUE(guide.Logged("sending multipeer command startTour to all peers"));
  // The prefix marks a send without a transport, so its absence shows that the command really went
  // to the loopback.
  EXPECT_FALSE(guide.Logged("(Would be)"));
  // Ends as soon as both have run, at roughly 36 frames for 0.6 s. The limit of 60 frames keeps a
  // lost command from looping for ever and leaves the failure to the checks below.
  for (int i = 0; i < 60 && (guide.recorder.runs.empty() || guest.recorder.runs.empty()); ++i) StepBoth(1);

  for (Device* d : {&guide, &guest}) {
    ASSERT_EQ(d->recorder.runs.size(), 1u) << d->world.Name();
    const CommandRun& run = d->recorder.runs[0];
    EXPECT_EQ(run.type, TourCommandType::startTour);
    EXPECT_EQ(run.fromPeer, "guide");
    // The moment is fixed once by the guide and travels with the command. Both worlds start at
    // kStart and step together, so the same number means the same instant on either device.
    EXPECT_EQ(run.scheduledAt, sentAt + 600);
    EXPECT_GE(run.ranAt, sentAt + 600) << d->world.Name();
    EXPECT_LE(run.ranAt, sentAt + 600 + 17) << d->world.Name() << ": within a frame of the moment";
  }
  EXPECT_TRUE(guest.Logged("received multipeer command startTour from guide"));
}

TEST_F(MultipeerLoopbackTest, ACommandForAnotherDeviceOrFromAStrangerIsNotRun) {
  struct Case {
    // Two names are involved: who the transport says delivered the text, and who the text claims
    // to be from. They must agree, and the deliverer must be connected; the last row fails on the
    // first rule, the one before it on the second.
    const char* name;
    std::string transportSender;
    std::string fromPeer;
    std::string toPeer;
    bool runs;
  } cases[] = {
      {"from the guide to this guest", "guide", "guide", "guest", true},
      {"for another guest", "guide", "guide", "guestB", false},
      {"from a device that is not connected", "stranger", "stranger", "", false},
      {"naming another sender", "guide", "guestB", "", false},
  };
  for (const Case& c : cases) {
    // One guest serves all rows, so the runs of the row before have to go first.
    guest.recorder.runs.clear();
    World::Scope scope(guest.world);
    // Called directly in place of the loopback, because a real connection could not be made to
    // deliver under a stranger's name.
    guest.manager->OnTransportReceived(
        c.transportSender,
        TourCommandData{TourCommandType::pauseAudio, {}, TourCommandSchedule::runNow, c.fromPeer, c.toPeer, 0}
            .ToJson());
    EXPECT_EQ(guest.recorder.runs.size(), c.runs ? 1u : 0u) << c.name;
  }
}

TEST_F(MultipeerLoopbackTest, AnAddressedCommandReachesOnlyItsPeerAndStopsWithTheSession) {
  guide.AddPeer("guest");
  {
    World::Scope scope(guide.world);
    // Addressed to the guest and not run on the sender. The next command has no addressee, so the
    // guest should receive both and the guide should run neither.
    guide.manager->SendSyncedCommand(TourCommandType::setDatabase, {.stringParam = "{}"}, 0, true, "guest", true);
    guide.manager->SendSyncedCommand(TourCommandType::seekVideoImmediately, {}, 0, true, "", false);
  }
  StepBoth(3);
  ASSERT_EQ(guest.recorder.runs.size(), 2u);
  EXPECT_TRUE(guide.recorder.runs.empty());

  {
    World::Scope scope(guest.world);
    guest.manager->Deinitialize(false);
  }
  EXPECT_TRUE(guest.Logged("Stopping Multipeer Session"));
  EXPECT_FALSE(guest.manager->isRunning);
  EXPECT_EQ(guest.manager->connectionPeerId, "");
  // Gives the guide frames in which to learn that the guest has left.
  StepBoth(2);
  EXPECT_TRUE(guide.Logged("Peer guest changed state to not connected"));
  {
    World::Scope scope(guide.world);
    // The guide's table still has the entry added at the start, so the send is attempted as
    // before. That the guest's count stays at 2 shows that its closed session takes nothing more
    // in.
    guide.manager->SendSyncedCommand(TourCommandType::setDatabase, {.stringParam = "{}"}, 0, true, "guest", true);
  }
  StepBoth(3);
  EXPECT_EQ(guest.recorder.runs.size(), 2u);
}

}  // namespace
}  // namespace Mirvel::Multiuser::Testing

namespace Mirvel::Multiuser::Testing {
namespace {

// A guest whose app comes back to the front asks the guide where the tour
// is, in a debug build as in any other; a guide asks nobody.
TEST_F(MultipeerLoopbackTest, AGuestRegainingFocusAsksForTheGuidesSceneStateInEveryBuild) {
  // Entered once for the whole test. The four rounds below last 60 frames each, about 4 s
  // together, so the entries stay within the six-second window.
  guest.AddPeer("guide");
  guide.AddPeer("guest");
  // Grows over the rounds because the guide's recorder is not cleared. The expected totals are 1,
  // 1, 2 and 2, so a question wrongly asked by a guide would show up as one too many.
  int expected = 0;
  for (const bool debug : {true, false}) {
    for (const bool isGuest : {true, false}) {
      SCOPED_TRACE(std::string(debug ? "debug" : "release") + (isGuest ? " guest" : " guide"));
      {
        World::Scope scope(guest.world);
        Logger::SetBuildFlags({.developmentEditor = debug, .debugBuild = debug});
        // The cast gives the two branches a common type: shared pointers to Guest and Guide alone
        // would not fit one conditional expression.
        Data::UserManager::SetCurrentPersona(isGuest ? std::shared_ptr<Data::Persona>(std::make_shared<Data::Guest>())
                                                     : std::make_shared<Data::Guide>());
        // Focus is taken away first so that the next call is a real return to the front and not a
        // repeat of the present state.
        guest.world.SetFocus(false);
        guest.world.SetFocus(true);
      }
      if (isGuest) ++expected;
      StepBoth(60);
      // Counts by type and sender, so other commands that reach the guide in these frames do not
      // disturb the total.
      const auto asked = std::count_if(guide.recorder.runs.begin(), guide.recorder.runs.end(), [](const CommandRun& r) {
        return r.type == TourCommandType::askForGuideSceneState && r.fromPeer == "guest";
      });
      EXPECT_EQ(asked, expected);
      EXPECT_TRUE(guest.recorder.runs.empty()) << "the question does not run on the asker";
    }
  }
}

}  // namespace
}  // namespace Mirvel::Multiuser::Testing
