// The interpreter: each command type's effect by persona (with the early
// stops that skip listeners), the guest following one guide, the database
// command's defensive read, scene steps without a station, and two devices
// over the loopback: a guide entering a station and a joining guest getting
// the scene-state reply in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "GuidedTourRig.h"
#include "ar/scene/SyncedVideoCollaborators.h"
#include "data/DataRoot.h"
#include "data/DatabaseJson.h"
#include "frame/MessageHandler.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "platform/peer/LoopbackPeerNetwork.h"

namespace Mirvel::Multiuser::Testing {
namespace {

using Engine::World;
using P = std::shared_ptr<Data::Persona>;

P Guest() { return std::make_shared<Data::Guest>(); }
P Guide() { return std::make_shared<Data::Guide>(); }
P Creator() { return std::make_shared<Data::Creator>(); }

// Counts the listener calls of one type.
struct ListenerProbe {
  // Listeners are bound weakly through an anchor, here and in the other listener types below, so
  // each of them holds one and returns it from Anchor().
  Engine::WeakAnchor anchor;
  int calls = 0;
  const Engine::WeakAnchor& Anchor() const { return anchor; }
  void On(const TourCommandData&) { ++calls; }
};

// Writes into the device's own log, so that undo steps appear in order among the rig's other
// calls. The log is a plain pointer and must outlive the action.
struct RecordedUndo : UndoAction {
  Log* log;
  explicit RecordedUndo(Log* l) : log(l) {}
  std::int32_t ActionType() const override { return 5; }
  std::string KindName() const override { return "Translate"; }
  void Redo() override { log->push_back("redo"); }
  void Undo() override { log->push_back("undo"); }
  // Left empty because the tests hand this action straight to RunCommand, where it travels as an
  // object and not as text.
  void WriteJson(Data::JsonTextWriter&) const override {}
};

// One row: a persona receives a single command, and the row lists what must follow. Members left
// out of a row mean no setup, no calls, nothing sent, listeners reached and no further check.
struct Case {
  const char* name;
  P persona;
  TourCommandType type;
  TourCommandParam param;
  std::function<void(TourDevice&)> setup;
  // The exact rig calls in order, not a subset: an unexpected extra call fails the row as well.
  Log calls;
  std::vector<std::string> sent;
  // False for the early stops, where the interpreter ends the command before the listeners of its
  // type are called.
  bool listeners = true;
  std::function<void(TourDevice&)> check;
  // Empty: a guest hears its guide, any other persona its own command.
  std::string fromPeer;
  // Empty means a broadcast; a peer id addresses the command to that peer.
  std::string toPeer;
};

// Runs every row on a fresh device, so no state leaks from one command to the next. A row compares
// the rig's calls, the commands sent, the number of listener calls and, where given, the state of
// the device.
TEST(TourCommandInterpreter, EachCommandActsByPersonaAndEarlyStopsSkipListeners) {
  const auto started = [](TourDevice& d) { d.controller->SetIsTourStarted(true); };
  const auto idleUp = [](TourDevice& d) { d.idle->visible = true; };
  // The id is captured by value because the returned check runs long after this call has ended.
  const auto sceneIs = [](std::string id) {
    return [id](TourDevice& d) { EXPECT_EQ(d.CurrentSceneId(), id); };
  };
  const auto stationIs = [](std::string station, std::string scene, bool tourStarted) {
    return [=](TourDevice& d) {
      EXPECT_EQ(d.CurrentStationId(), station);
      EXPECT_EQ(d.CurrentSceneId(), scene);
      EXPECT_EQ(d.controller->isTourStarted(), tourStarted);
    };
  };
  // Both texts bring a station 009, whose presence afterwards shows whether the database was
  // replaced. A guest takes the older text as well: what stops the replacement is a timestamp
  // equal to the loaded one, not an earlier one.
  const auto newer = TourText("2024-03-06T10-00-00Z", "009");
  const auto older = TourText("2023-01-01T10-00-00Z", "009");
  const auto replaced = [](bool yes) {
    return [yes](TourDevice& d) { EXPECT_EQ(d.Station("009") != nullptr, yes); };
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();

  // Several rows sit on an edge. A clip at 0.4 s fades in, while at 0.5 s it plays at its volume.
  // A skip of 0 or NaN becomes 15, and since a positive skip goes back, -30 moves forward.
  // showIdleScreen shows the screen for 1 and hides it for 2 just as for 0.
  const std::vector<Case> cases = {
      {"setDatabase newer on a guest", Guest(), TourCommandType::setDatabase, {.stringParam = newer}, {}, {}, {}, true,
       replaced(true)},
      {"setDatabase older on a guest still replaces", Guest(), TourCommandType::setDatabase, {.stringParam = older}, {},
       {}, {}, true, replaced(true)},
      {"setDatabase with the loaded timestamp stops early", Guest(), TourCommandType::setDatabase,
       {.stringParam = TourText(kTimestamp, "009")}, {}, {}, {}, false, replaced(false)},
      {"setDatabase on a guide", Guide(), TourCommandType::setDatabase, {.stringParam = newer}, {}, {}, {}, true,
       replaced(false)},
      {"startTour on a guide", Guide(), TourCommandType::startTour, {}, {}, {"button hide", "start effect"}, {}, true,
       [](TourDevice& d) { EXPECT_TRUE(d.controller->isTourStarted()); }},
      {"startTour when started: only the button", Guide(), TourCommandType::startTour, {}, started, {"button hide"}},
      {"startTour on a guest", Guest(), TourCommandType::startTour, {}, {}, {"start effect"}},
      {"stopStation when started", Guest(), TourCommandType::stopStation, {}, started,
       {"button hide", "reset calibration 011"}, {}, true,
       [](TourDevice& d) { EXPECT_FALSE(d.controller->isTourStarted()); }},
      {"stopStation when not started", Guest(), TourCommandType::stopStation, {}, {}, {}},
      {"nextScene from the current scene", Guide(), TourCommandType::nextScene, {.stringParam = "10"}, {}, {}, {},
       true,
       [](TourDevice& d) {
         // The device starts at scene 10, which the command names, so one step leads to 11. A
         // guide also stores the new scene and the time of the change.
         EXPECT_EQ(d.CurrentSceneId(), "11");
         EXPECT_EQ(d.Pref(TourCommandInterpreter::kCurrentSceneKey), "11");
         // No frame is stepped between the command and this check, so the stored time can be
         // compared exactly.
         EXPECT_EQ(d.Pref(TourCommandInterpreter::kLastSetKey), std::to_string(d.world.GetClock().UnixMillisNow()));
       }},
      {"nextScene naming another scene jumps there first", Guest(), TourCommandType::nextScene,
       {.stringParam = "11"}, {}, {}, {}, true,
       [](TourDevice& d) {
         // The device stands at 10 but the command names 11, so it goes to 11 first and then one
         // step on to 12. This lets a guest that missed a scene catch up.
         EXPECT_EQ(d.CurrentSceneId(), "12");
         EXPECT_EQ(d.Pref(TourCommandInterpreter::kCurrentSceneKey), "") << "only a guide or creator stores it";
       }},
      {"nextScene at the last active scene is refused", Creator(), TourCommandType::nextScene, {.stringParam = "12"},
       {}, {}, {}, true, sceneIs("12")},
      {"prevScene at the first scene is refused", Guide(), TourCommandType::prevScene, {.stringParam = "10"}, {}, {},
       {}, true, sceneIs("10")},
      {"nextScene without a scene id", Guide(), TourCommandType::nextScene, {}, {}, {}, {}, true, sceneIs("10")},
      {"setCurrentStation to another station", Guest(), TourCommandType::setCurrentStation, {.stringParam = "002"},
       started, {"reset calibration 011", "start AR"}, {}, true, stationIs("002", "20", false)},
      {"setCurrentStation under the idle screen", Guest(), TourCommandType::setCurrentStation, {.stringParam = "002"},
       idleUp, {"reset calibration 011"}, {}, true, stationIs("002", "20", false)},
      {"setCurrentStation to the current one keeps calibration and tour", Guest(), TourCommandType::setCurrentStation,
       {.stringParam = "001"},
       [](TourDevice& d) {
         // Begins at scene 12 with the tour started. Entering the same station again must return
         // to its first scene, 10, without resetting the calibration or stopping the tour.
         d.controller->SetIsTourStarted(true);
         d.content->currentScene = d.Scene("12");
       },
       {"start AR"}, {}, true, stationIs("001", "10", true)},
      {"setCurrentStation without AR does nothing at all", Guest(), TourCommandType::setCurrentStation,
       {.stringParam = "003"}, {}, {}, {}, false, stationIs("001", "10", false)},
      {"setCurrentStation to an unknown station starts AR here", Guest(), TourCommandType::setCurrentStation,
       {.stringParam = "999"}, {}, {"start AR"}, {}, true,
       [](TourDevice& d) { EXPECT_TRUE(d.Logged("Error: can't change to station 999")); }},
      {"setCurrentScene to another scene", Guest(), TourCommandType::setCurrentScene, {.stringParam = "11"}, {}, {},
       {}, true, sceneIs("11")},
      {"setCurrentScene again on a guest asks for the media state", Guest(), TourCommandType::setCurrentScene,
       {.stringParam = "10"}, {}, {"camera look"}, {"askForGuideMediaState to all peers"}},
      {"setCurrentScene again on a guide", Guide(), TourCommandType::setCurrentScene, {.stringParam = "10"}, {}, {}},
      {"askDownloadedStationStatus on a guest", Guest(), TourCommandType::askDownloadedStationStatus, {},
       [](TourDevice& d) { d.scenes->downloaded = {"001", "002"}; }, {},
       {"stationContentDownloaded to all peers", "stationContentDownloaded to all peers"}},
      {"stationContentDownloaded of the current station on a guide", Guide(),
       TourCommandType::stationContentDownloaded, {.stringParam = "001"}, {}, {}, {"pauseAudio to guestA"}, true,
       [](TourDevice& d) {
         // at() throws if there is no entry, so this also shows that the report itself made one
         // for a peer that had not said hello.
         EXPECT_TRUE(d.channel->connectedPeers.at("guestA").downloadedContentPerStation.contains("001"));
       },
       "guestA"},
      {"stationContentDownloaded of another station", Guide(), TourCommandType::stationContentDownloaded,
       {.stringParam = "002"}, {}, {}, {}, true, {}, "guestA"},
      {"showIdleScreen 1 on a guest before the tour", Guest(), TourCommandType::showIdleScreen, {.numParam = 1}, {},
       {"close AR", "idle show"}},
      {"showIdleScreen 1 on a guest during the tour", Guest(), TourCommandType::showIdleScreen, {.numParam = 1},
       started, {"idle show"}},
      {"showIdleScreen 2 hides it like 0", Guest(), TourCommandType::showIdleScreen, {.numParam = 2}, {},
       {"start AR", "panel show 125", "idle hide"}},
      {"showIdleScreen on a guide stops early", Guide(), TourCommandType::showIdleScreen, {.numParam = 1}, {}, {}, {},
       false},
      {"showFullScreenMedia of a video", Guest(), TourCommandType::showFullScreenMedia,
       {.stringParam = "media/intro.mp4", .numParam = 1}, {}, {"media video v", "media title Media.Intro", "media show"}},
      {"showFullScreenMedia of an image", Guest(), TourCommandType::showFullScreenMedia,
       {.stringParam = "media/map.png", .numParam = 1}, {}, {"image request i", "media title Media.Map", "media show"}},
      {"showFullScreenMedia 0 hides it", Guide(), TourCommandType::showFullScreenMedia, {.numParam = 0}, {},
       {"media hide", "idle show"}},
      {"playAudio early in the clip fades in", Guest(), TourCommandType::playAudio, {},
       [](TourDevice& d) { d.audio->time = 0.4f; }, {"fade in 2", "play"}},
      {"playAudio at 0.5 s plays at its volume", Guest(), TourCommandType::playAudio, {},
       [](TourDevice& d) { d.audio->time = 0.5f; }, {"play"}},
      {"playAudio while uncalibrated", Guest(), TourCommandType::playAudio, {},
       [](TourDevice& d) { d.ar->calibrated = false; }, {}},
      {"playAudio for another peer stops early", Guest(), TourCommandType::playAudio, {.stringParam = "guestB"}, {},
       {}, {}, false},
      {"pauseAudio while playing", Guest(), TourCommandType::pauseAudio, {},
       [](TourDevice& d) { d.audio->started = true; }, {"pause"}},
      {"pauseAudio while stopped", Guest(), TourCommandType::pauseAudio, {}, {}, {}},
      {"skipAudioSeconds 0 skips 15 back", Guest(), TourCommandType::skipAudioSeconds, {.floatParam = 0}, {},
       {"skip 15"}},
      {"skipAudioSeconds NaN skips 15 back", Guest(), TourCommandType::skipAudioSeconds, {.floatParam = nan}, {},
       {"skip 15"}},
      {"skipAudioSeconds -30 moves forward", Guest(), TourCommandType::skipAudioSeconds, {.floatParam = -30}, {},
       {"skip -30"}},
      {"seekAndPlayAudio for everyone", Guest(), TourCommandType::seekAndPlayAudio, {.floatParam = 12.5f}, {},
       {"seek 12.500000", "play"}},
      {"seekAndPlayAudio for another peer", Guide(), TourCommandType::seekAndPlayAudio, {.floatParam = 12.5f}, {}, {},
       {}, true, {}, "", "guestA"},
      {"setLiveStreamMode on a guest", Guest(), TourCommandType::setLiveStreamMode, {.numParam = 1}, {}, {"live on"}},
      {"setLiveStreamMode on a guide", Guide(), TourCommandType::setLiveStreamMode, {.numParam = 1}, {}, {}},
      {"askForGuideMediaState on a guide answers the asker", Guide(), TourCommandType::askForGuideMediaState, {},
       [](TourDevice& d) {
         // With the clip running, the answer is a seek for the asker alone. A stopped clip would
         // be answered with a pause, as the audio test further down shows.
         d.audio->started = true;
         d.audio->time = 3;
       },
       {}, {"seekAndPlayAudio to guestA"}, true, {}, "guestA"},
      {"askForGuideMediaState on a guest", Guest(), TourCommandType::askForGuideMediaState, {}, {}, {}, {}, true, {},
       "guestA"},
      {"hello from a new peer on a guide gets the scene-state reply", Guide(), TourCommandType::hello, {}, {}, {},
       {"setLiveStreamMode to guestA", "showIdleScreen to guestA", "stopStation to guestA",
        "askDownloadedStationStatus to guestA"},
       true, [](TourDevice& d) { EXPECT_TRUE(d.channel->connectedPeers.contains("guestA")); }, "guestA"},
      {"hello from a new peer on a guest only makes the entry", Guest(), TourCommandType::hello, {}, {}, {}, {}, true,
       [](TourDevice& d) { EXPECT_TRUE(d.channel->connectedPeers.contains("guestA")); }, "guestA"},
      {"isCalibrated marks the peer", Guide(), TourCommandType::isCalibrated, {}, {}, {}, {}, true,
       [](TourDevice& d) { EXPECT_EQ(d.channel->GetCalibratedPeerCount(), 1); }, "guestA"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TourDevice d(c.persona);
    World::Scope scope(d.world);
    // The device's own id. Rows for a guide or creator are sent from "me", since such a persona
    // obeys leader commands from itself but not from others.
    d.channel->connectionPeerId = "me";
    // Closing AR is announced as a message and not through a logged rig call. Turning it into a
    // log line lets a row check its place among the other calls, such as "close AR" before "idle
    // show".
    auto onClose = [&] { d.log.push_back("close AR"); };
    MessageBus::Messages::Of(d.world).Get<MessageBus::CloseARMsg>().AddListener(
        MessageBus::MessageHandler<>::Callable(onClose));
    ListenerProbe probe;
    // Registered for the row's own type, so the count answers whether this command got as far as
    // its listeners.
    d.channel->AddCommandListener(c.type, TourCommandListener::Bind<&ListenerProbe::On>(Engine::MakeWeak(&probe)));
    if (c.setup) c.setup(d);
    // Cleared after the setup, so that whatever the setup logged does not count as an effect of
    // the command.
    d.log.clear();
    d.MarkLog();

    const bool guest = dynamic_cast<const Data::Guest*>(c.persona.get()) != nullptr;
    // A sender named by the row wins. Otherwise a guest hears "guide", which becomes its leader as
    // the first to lead it, and any other persona hears itself.
    const std::string from = !c.fromPeer.empty() ? c.fromPeer : guest ? "guide" : "me";
    d.channel->RunCommand(TourCommandData{c.type, c.param, TourCommandSchedule::runNow, from, c.toPeer, 0});

    EXPECT_EQ(d.log, c.calls);
    EXPECT_EQ(d.Sent(), c.sent);
    // Exactly one call, so a command that reached its listeners twice would fail too.
    EXPECT_EQ(probe.calls, c.listeners ? 1 : 0);
    if (c.check) c.check(d);
  }
}

// syncDoCommand redoes the action and syncUndoCommand undoes it.
TEST(TourCommandInterpreter, EditCommandsRunTheirUndoAction) {
  TourDevice d(Guest());
  World::Scope scope(d.world);
  auto action = std::make_shared<RecordedUndo>(&d.log);
  d.channel->RunCommand({TourCommandType::syncDoCommand, {.undoActionParam = action}, {}, "guide"});
  d.channel->RunCommand({TourCommandType::syncUndoCommand, {.undoActionParam = action}, {}, "guide"});
  // Without an action there is nothing to undo: the command must pass without a crash and without
  // adding to the log.
  d.channel->RunCommand({TourCommandType::syncUndoCommand, {}, {}, "guide"});
  EXPECT_EQ(d.log, (Log{"redo", "undo"}));
}

// Nothing on the wire names a role, so a guest follows the first peer that
// leads it; another guest cannot then replace its tour or edit its scenes.
TEST(TourCommandInterpreter, AGuestFollowsOnlyTheGuideItFirstHeard) {
  TourDevice d(Guest());
  World::Scope scope(d.world);
  d.channel->connectionPeerId = "guestA";
  ListenerProbe probe;
  // The listeners cover three types that guestB will send. setCurrentStation is not among them, so
  // the guide's own command does not raise the count.
  for (auto type : {TourCommandType::setDatabase, TourCommandType::syncDoCommand, TourCommandType::seekAndPlayVideo})
    d.channel->AddCommandListener(type, TourCommandListener::Bind<&ListenerProbe::On>(Engine::MakeWeak(&probe)));
  auto action = std::make_shared<RecordedUndo>(&d.log);
  const auto run = [&](TourCommandType type, TourCommandParam param, const std::string& from) {
    d.channel->RunCommand({type, std::move(param), TourCommandSchedule::runNow, from});
  };

  // The first leader command settles who is followed. Nothing was linked or announced before it.
  run(TourCommandType::setCurrentStation, {.stringParam = "002"}, "guide");
  EXPECT_EQ(d.interpreter->GuidePeerId(), "guide");
  // The timestamp differs from the loaded one, so the text would be accepted from the guide; here
  // the sender alone makes the difference.
  run(TourCommandType::setDatabase, {.stringParam = TourText("2030-01-01T00-00-00Z", "666")}, "guestB");
  run(TourCommandType::syncDoCommand, {.undoActionParam = action}, "guestB");
  run(TourCommandType::seekAndPlayVideo, {}, "guestB");
  run(TourCommandType::setCurrentStation, {.stringParam = "001"}, "guestB");
  EXPECT_EQ(d.Station("666"), nullptr);
  EXPECT_EQ(d.CurrentStationId(), "002");
  EXPECT_EQ(probe.calls, 0) << "an ignored command reaches no listener";
  // Both entries stem from the guide's station change. guestB's edit left no "redo", and its
  // station command did not restart AR.
  EXPECT_EQ(d.log, (Log{"reset calibration 011", "start AR"}));

  // Its own commands and the guide's still run; questions from other guests are no lead.
  run(TourCommandType::syncDoCommand, {.undoActionParam = action}, "guestA");
  // One run from the guest itself and one from the guide make the two calls expected below; no
  // listener is registered for hello.
  run(TourCommandType::syncDoCommand, {.undoActionParam = action}, "guide");
  run(TourCommandType::hello, {}, "guestB");
  EXPECT_EQ(probe.calls, 2);
  EXPECT_TRUE(d.channel->connectedPeers.contains("guestB"));

  // Once the guide has been silent past the peer timeout, a new guide may lead.
  d.world.RunFor(5.0);
  // Five seconds of silence are not yet enough, so the old guide still leads and the command is
  // ignored.
  run(TourCommandType::setCurrentStation, {.stringParam = "001"}, "guide2");
  EXPECT_EQ(d.CurrentStationId(), "002");
  // This brings the silence to 6.1 s, past the timeout. The guide was last heard before the five
  // seconds, and the refused command from guide2 did not extend its lead.
  d.world.RunFor(1.1);
  run(TourCommandType::setCurrentStation, {.stringParam = "001"}, "guide2");
  EXPECT_EQ(d.CurrentStationId(), "001");
  EXPECT_EQ(d.interpreter->GuidePeerId(), "guide2");
}

// Which guide leads does not hang on which answer comes first: a peer that
// answered this guest (a command addressed to it) is a guide, and of those
// the one linked first leads; a broadcast from a peer that never answered
// (another guest) cannot displace an answering guide.
TEST(TourCommandInterpreter, AGuestFollowsTheAnsweringGuideItLinkedWithFirst) {
  TourDevice d(Guest());
  World::Scope scope(d.world);
  d.channel->connectionPeerId = "guest";
  std::vector<std::string> followed;
  // Collects each change of leader, so that the end of the test can check the number of changes as
  // well as the final one.
  auto token = d.interpreter->OnGuideChanged.Subscribe([&](const std::string& g) { followed.push_back(g); });
  // The linking order is the ranking: guestB, guide, stranger. guestB comes first but never
  // addresses this guest, so its rank must not help it.
  for (const char* peer : {"guestB", "guide", "stranger"}) d.channel->OnPeerConnected.Raise(peer);
  d.channel->OnPeerConnected.Raise("guide");  // linking again keeps its place
  const auto run = [&](const std::string& station, const std::string& from, const std::string& to) {
    d.channel->RunCommand({TourCommandType::setCurrentStation, {.stringParam = station},
                           TourCommandSchedule::runNow, from, to});
  };

  // Addressed to this guest, so it counts as an answer. As the only answering peer so far, the
  // stranger leads despite linking last.
  run("002", "stranger", "guest");
  EXPECT_EQ(d.CurrentStationId(), "002") << "the first answer leads until a better-ranked guide answers";
  run("001", "guide", "");
  EXPECT_EQ(d.CurrentStationId(), "002") << "a broadcast does not mark its sender as a guide";
  // The same command as the broadcast before, now addressed. It marks the sender as a guide, and
  // having linked before the stranger, that sender takes over at once.
  run("001", "guide", "guest");
  EXPECT_EQ(d.CurrentStationId(), "001");
  EXPECT_EQ(d.interpreter->GuidePeerId(), "guide");
  run("002", "stranger", "guest");
  run("002", "stranger", "");
  // A broadcast from the peer that linked first of all. Without the rule about answers it would
  // outrank both guides.
  run("002", "guestB", "");
  EXPECT_EQ(d.CurrentStationId(), "001") << "neither the later-linked guide nor another guest leads";
  // Two changes in total: the refused commands did not make the leader flip back and forth.
  EXPECT_EQ(followed, (std::vector<std::string>{"stranger", "guide"}));
  token.Remove();
}

// A guide answers both a returning guest's hello and its question, and a
// joining guest's answer can restate a live command: each state change is
// carried out once. Live commands always run; a restatement counts only
// from the same guide, with the same parameters, within the answer's span.
TEST(TourCommandInterpreter, ARepeatedTourStateAnswerIsCarriedOutOnce) {
  TourDevice d(Guest());
  World::Scope scope(d.world);
  d.channel->connectionPeerId = "guest";
  ListenerProbe probe;
  for (auto type : {TourCommandType::setCurrentStation, TourCommandType::setCurrentScene})
    d.channel->AddCommandListener(type, TourCommandListener::Bind<&ListenerProbe::On>(Engine::MakeWeak(&probe)));
  const auto run = [&](TourCommandType type, const std::string& id, const std::string& to) {
    d.channel->RunCommand({type, {.stringParam = id}, TourCommandSchedule::runNow, "guide", to});
  };
  const auto station = TourCommandType::setCurrentStation;
  const auto scene = TourCommandType::setCurrentScene;

  run(station, "002", "");
  // One second later is still within the span in which an answer counts as a restatement.
  d.world.RunFor(1.0);
  run(station, "002", "guest");
  EXPECT_EQ(probe.calls, 1) << "the answer restates the live command";
  // The first of the two runs although 20 is already current, since no scene command came before
  // it; on a guest that gives the "camera look". The second repeats it and is dropped.
  run(scene, "20", "guest");
  run(scene, "20", "guest");
  EXPECT_EQ(probe.calls, 2) << "the same answer asked twice";
  // 20 was already current (the station's first scene): named again, once.
  EXPECT_EQ(d.log, (Log{"reset calibration 011", "start AR", "camera look"}));

  // The same station again, but as a broadcast, so it runs although nothing has changed.
  run(station, "002", "");
  EXPECT_EQ(probe.calls, 3) << "a live command always runs";
  // Going to 001 and back raises the count from 3 to 5. The answer for 002 equals the live command
  // before, but the station between them makes it a real change.
  run(station, "001", "guest");
  run(station, "002", "guest");
  EXPECT_EQ(probe.calls, 5) << "another station in between: no restatement";
  // Now the last 002 lies 3.1 s back, outside the span, so the same answer runs once more.
  d.world.RunFor(3.1);
  run(station, "002", "guest");
  EXPECT_EQ(probe.calls, 6) << "a later answer runs";
  EXPECT_EQ(d.CurrentStationId(), "002");
}

// A guest's leader commands must not steer the group's leader: a guide, a
// creator or a traveller follows nobody, while questions and answers from
// any peer are still taken.
TEST(TourCommandInterpreter, AGuideCreatorOrTravellerObeysLeaderCommandsOnlyFromItself) {
  // The traveller is wrapped in P so that all three elements have the same type, which the list in
  // this loop needs.
  for (const P& persona : {Guide(), Creator(), P(std::make_shared<Data::Traveller>())}) {
    SCOPED_TRACE(std::string(persona->Name()));
    TourDevice d(persona);
    World::Scope scope(d.world);
    // The device itself bears the id "guide", so the commands sent from "guide" at the end are its
    // own.
    d.channel->connectionPeerId = "guide";
    // With the tour running, a stopStation that got through would show as a stopped tour.
    d.controller->SetIsTourStarted(true);
    ListenerProbe probe;
    for (auto type : {TourCommandType::stopStation, TourCommandType::syncDoCommand,
                      TourCommandType::seekAndPlayVideo, TourCommandType::validateVideoState,
                      TourCommandType::stationContentDownloaded})
      d.channel->AddCommandListener(type, TourCommandListener::Bind<&ListenerProbe::On>(Engine::MakeWeak(&probe)));
    auto action = std::make_shared<RecordedUndo>(&d.log);
    const auto run = [&](TourCommandType type, TourCommandParam param, const std::string& from) {
      d.channel->RunCommand({type, std::move(param), TourCommandSchedule::runNow, from});
    };
    // Drops whatever the preparation logged, so the empty log expected below speaks of guestA's
    // commands alone.
    d.log.clear();

    run(TourCommandType::stopStation, {}, "guestA");
    run(TourCommandType::setCurrentStation, {.stringParam = "002"}, "guestA");
    run(TourCommandType::setCurrentScene, {.stringParam = "11"}, "guestA");
    run(TourCommandType::nextScene, {.stringParam = "10"}, "guestA");
    run(TourCommandType::syncDoCommand, {.undoActionParam = action}, "guestA");
    run(TourCommandType::seekAndPlayVideo, {.stringParam = "v1"}, "guestA");
    // With no marker in floatParam this is a leader's request and is ignored. The same type with
    // the answer marker is accepted further down, so the type alone does not decide.
    run(TourCommandType::validateVideoState, {.stringParam = "v1"}, "guestA");
    run(TourCommandType::showFullScreenMedia, {.stringParam = "media/intro.mp4", .numParam = 1}, "guestA");
    EXPECT_TRUE(d.controller->isTourStarted()) << "a guest cannot stop the tour";
    EXPECT_EQ(d.CurrentStationId(), "001");
    EXPECT_EQ(d.CurrentSceneId(), "10");
    EXPECT_TRUE(d.log.empty()) << "no reset, no AR start, no edit, no media";
    EXPECT_EQ(probe.calls, 0) << "an ignored command reaches no listener";

    // Answers and questions stay open; its own commands lead it.
    run(TourCommandType::validateVideoState,
        {.stringParam = "v1", .floatParam = ARScene::kValidateVideoAnswerMarker, .numParam = 5}, "guestA");
    // A report about a download is an answer too. With the marked video answer it makes the two
    // expected calls.
    run(TourCommandType::stationContentDownloaded, {.stringParam = "001"}, "guestA");
    EXPECT_EQ(probe.calls, 2);
    // The command refused from guestA now comes from the device itself and stops the tour, which
    // shows that the sender was the reason for the refusal.
    run(TourCommandType::stopStation, {}, "guide");
    EXPECT_FALSE(d.controller->isTourStarted());
    EXPECT_EQ(probe.calls, 3);
  }
}

// The texts go from no JSON at all, through JSON of the wrong shape, to a proper object without
// stations. The last has a timestamp unlike the loaded one, so the missing stations must be what
// stops it.
TEST(TourCommandInterpreter, ADatabaseTextThatIsNoTourReplacesNothing) {
  for (const char* text : {"not json", "{\"timestamp\":", "[]", "null", "{}", "{\"stations\":5}",
                           R"({"timestamp":"2030-01-01T00-00-00Z","stations":[]})"}) {
    SCOPED_TRACE(text);
    TourDevice d(Guest());
    World::Scope scope(d.world);
    const auto before = d.db->GetVarevedodoData();
    int changes = 0;
    auto token = d.db->OnDatabaseChanged.Subscribe([&] { ++changes; });
    d.channel->RunCommand({TourCommandType::setDatabase, {.stringParam = text}, {}, "guide"});
    // Gives work put off to a later frame the chance to run before the checks, so that a late
    // replacement or save would be noticed.
    d.world.StepFrames(3);
    EXPECT_EQ(d.db->GetVarevedodoData(), before);
    EXPECT_EQ(changes, 0);
    // A text that is refused must not reach the disk either, or the next start would load it.
    EXPECT_FALSE(std::filesystem::exists(d.db->persistentFilePath())) << "nothing saved";
    token.Remove();
  }
}

// A guide that reset its database and removed what the reset made sends a
// database without stations: it bears the reset's timestamp, so the guest
// takes it, where it refuses the same emptiness with any other timestamp.
TEST(TourCommandInterpreter, AGuidesResetDatabaseReachesTheGuestEvenWithoutStations) {
  TourDevice guide(Guide(), true, "guide");
  std::string text;
  {
    World::Scope scope(guide.world);
    guide.db->ResetToEmptyDatabase();
    // Iterates over a copy, because removing a station changes the list being walked; the scenes
    // below are handled the same way.
    for (auto station : std::vector(guide.db->stations())) guide.db->RemoveStation(station);
    for (auto scene : std::vector(guide.db->scenes())) guide.db->RemoveScene(scene);
    ASSERT_TRUE(guide.db->stations().empty());
    // Removing the stations and scenes must leave the reset's timestamp in place, since that is
    // what lets the guest accept an empty database.
    ASSERT_TRUE(Data::DatabaseManager::CarriesResetTimestamp(*guide.db->GetVarevedodoData()));
    text = Data::DatabaseJson::Serialize(*guide.db->GetVarevedodoData());
  }
  TourDevice guest(Guest(), true, "guest");
  World::Scope scope(guest.world);
  int changes = 0;
  auto token = guest.db->OnDatabaseChanged.Subscribe([&] { ++changes; });
  // The text is handed over directly, with no network between the two devices.
  guest.channel->RunCommand({TourCommandType::setDatabase, {.stringParam = text}, {}, "guide"});
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(guest.db->stations().empty()) << "the guide's reset replaced the tour";
  // The guest now holds the same timestamp, so the second text counts as already loaded and no
  // change is announced.
  guest.channel->RunCommand({TourCommandType::setDatabase, {.stringParam = text}, {}, "guide"});
  EXPECT_EQ(changes, 1) << "the same reset again stops early";
  token.Remove();

  // Any hour of the first day of year 1 counts as a reset, so 11-00-00 passes too, while the
  // following day does not. A text that is no time is not taken for a reset.
  struct Stamp {
    const char* timestamp;
    bool reset;
  } stamps[] = {{"0001-01-01T00-00-00Z", true},  {"0001-01-01T11-00-00Z", true}, {"0001-01-02T00-00-00Z", false},
                {"2030-01-01T00-00-00Z", false}, {"not a time", false}};
  for (const Stamp& s : stamps) {
    Data::DataRoot root;
    root.timestamp = s.timestamp;
    EXPECT_EQ(Data::DatabaseManager::CarriesResetTimestamp(root), s.reset) << s.timestamp;
  }
  // A root whose timestamp was never set must not pass for a reset, or an empty object would wipe
  // a guest's tour.
  EXPECT_FALSE(Data::DatabaseManager::CarriesResetTimestamp(Data::DataRoot{}));
}

// Each row takes away one thing a scene step relies on. The step must then change nothing, in
// either direction.
TEST(TourCommandInterpreter, SceneStepsNeedACurrentStationSceneAndActiveScenes) {
  struct Step {
    const char* name;
    std::function<void(TourDevice&)> setup;
  } steps[] = {
      {"no current station", [](TourDevice& d) { d.content->currentStation = nullptr; }},
      {"no current scene", [](TourDevice& d) { d.content->currentScene = nullptr; }},
      {"no active scene at the station",
       [](TourDevice& d) {
         for (const auto& s : d.Station("001")->scenes) s->active = false;
       }},
  };
  for (const Step& s : steps)
    for (auto type : {TourCommandType::nextScene, TourCommandType::prevScene}) {
      SCOPED_TRACE(std::string(s.name) + " " + TourCommandTypeName(type));
      TourDevice d(Guide());
      World::Scope scope(d.world);
      s.setup(d);
      // Noted after the setup, because the setup itself may have cleared the station or the scene.
      const std::string station = d.CurrentStationId();
      const std::string scene = d.CurrentSceneId();
      // Names scene 11 while 10 is current, so jumping to the named scene before giving up would
      // show as a change.
      d.channel->RunCommand({type, {.stringParam = "11"}, {}, "me"});
      EXPECT_EQ(d.CurrentStationId(), station);
      EXPECT_EQ(d.CurrentSceneId(), scene);
      // A guide stores its scene after a step that succeeds, so an empty value shows that none
      // did.
      EXPECT_EQ(d.Pref(TourCommandInterpreter::kCurrentSceneKey), "");
    }
}

// With peers connected, the position sent runs 0.6 s ahead to make up for the time until the
// command is carried out: 10.0 becomes 10.6 and 4.0 becomes 4.6. A clip at 0.05 s is sent as it
// is, and so is any position without peers. A stopped clip is answered with a pause unless the
// seek is forced.
TEST(TourCommandInterpreter, AudioStateReplyAddsTheDelayOnlyWithPeers) {
  struct Row {
    bool peers;
    bool started;
    float time;
    bool force;
    std::string sent;
    float position;
  } rows[] = {
      {false, true, 10.0f, false, "seekAndPlayAudio to all peers", 10.0f},
      {true, true, 10.0f, false, "seekAndPlayAudio to all peers", 10.6f},
      {true, false, 0.05f, true, "seekAndPlayAudio to all peers", 0.05f},
      {true, false, 4.0f, true, "seekAndPlayAudio to all peers", 4.6f},
      {true, false, 4.0f, false, "pauseAudio to all peers", 0.0f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.sent + " " + std::to_string(r.time));
    TourDevice d(Guide());
    World::Scope scope(d.world);
    if (r.peers) d.channel->connectedPeers.emplace("guestA", PeerInfo(d.channel->NowUnixSeconds()));
    d.audio->started = r.started;
    d.audio->time = r.time;
    // Stays 0 when no seek arrives, which is what the pauseAudio row expects.
    float seen = 0;
    // Takes the position from the command as it is carried out, so the test sees the value a
    // listener would get.
    struct Seek {
      Engine::WeakAnchor anchor;
      float* out;
      const Engine::WeakAnchor& Anchor() const { return anchor; }
      void On(const TourCommandData& c) { *out = c.param.floatParam; }
    } seek{{}, &seen};
    d.channel->AddCommandListener(TourCommandType::seekAndPlayAudio,
                                  TourCommandListener::Bind<&Seek::On>(Engine::MakeWeak(&seek)));
    d.interpreter->SyncAudioState(r.force, "");
    // Runs longer than the 0.6 s delay, so the scheduled command has been carried out when its
    // position is checked.
    d.world.RunFor(0.7);
    EXPECT_EQ(d.Sent(), std::vector<std::string>{r.sent});
    EXPECT_NEAR(seen, r.position, 1e-4);
  }
  TourDevice silent(Guide());
  World::Scope scope(silent.world);
  // Even a forced sync sends nothing here, so the clip is checked before the force flag matters.
  silent.audio->clip = false;
  silent.interpreter->SyncAudioState(true, "");
  EXPECT_TRUE(silent.Sent().empty()) << "nothing without a clip";
}

// A guide and a guest over the loopback, both on the same wall clock.
class GuidedTourLoopbackTest : public ::testing::Test {
 public:
  const Engine::WeakAnchor& Anchor() const { return anchor; }
  void OnGuestCommand(const TourCommandData& c) { guestRuns.push_back(c.command); }

 protected:
  // Declared before the devices, so it is destroyed after them and outlasts their channels.
  std::shared_ptr<Platform::Peer::LoopbackPeerNetwork> network = Platform::Peer::LoopbackPeerNetwork::Create();
  TourDevice guide{Guide(), true, "guide"};
  TourDevice guest{Guest(), true, "guest"};
  std::vector<TourCommandType> guestRuns;
  Engine::WeakAnchor anchor;

  void SetUp() override {
    network->Attach(guide.world, "guide");
    network->Attach(guest.world, "guest");
    // Both channels use the same service name. Each is initialised within the scope of its own
    // world.
    for (TourDevice* d : {&guide, &guest}) {
      World::Scope scope(d->world);
      d->channel->serviceName = "city-tour";
      d->channel->Initialize(false);
    }
    // Gives both channels a few frames to come up. The tests rely on them running, so the setup
    // ends here if they do not.
    StepBoth(4);
    ASSERT_TRUE(guide.channel->isRunning && guest.channel->isRunning);
    // Covers the command numbers 0 to 26. A command type with a higher number would not be
    // recorded unless this bound is raised.
    for (int t = 0; t <= 26; ++t)
      guest.channel->AddCommandListener(
          static_cast<TourCommandType>(t),
          TourCommandListener::Bind<&GuidedTourLoopbackTest::OnGuestCommand>(Engine::MakeWeak(this)));
  }
  // Each frame advances both worlds by the same amount, the guide first, so their clocks stay
  // together and a moment agreed between them means the same on both.
  void StepBoth(int frames) {
    for (int i = 0; i < frames; ++i) {
      guide.world.Step(kFrame);
      guest.world.Step(kFrame);
    }
  }
  // Steps both devices until `done` or a bound, each frame waiting for their
  // workers (the database text), so worker time takes no frame-clock time
  // and the frame bound holds on any machine.
  bool PumpBoth(const std::function<bool()>& done, int maxFrames = 600) {
    // The condition is tested before each frame, so nothing is stepped if it already holds. It is
    // tested once more on return, so the last allowed frame counts too.
    for (int i = 0; i < maxFrames && !done(); ++i) {
      StepBoth(1);
      guide.world.Workers().WaitIdle();
      guest.world.Workers().WaitIdle();
    }
    return done();
  }
};

TEST_F(GuidedTourLoopbackTest, TheGuestEntersTheGuidesStationAtTheAgreedMoment) {
  // Entered by hand because no hello was exchanged in this test. With a peer known, the command is
  // scheduled ahead instead of running at once.
  guide.channel->connectedPeers.emplace("guest", PeerInfo(guide.channel->NowUnixSeconds()));
  const std::int64_t sentAt = guide.world.GetClock().UnixMillisNow();
  {
    World::Scope scope(guide.world);
    guide.controller->SyncedSetCurrentStation("002");
  }
  // The station and the time are stored when the command is given, before either device has moved.
  EXPECT_EQ(guide.Pref(GuideModeController::kCurrentStationKey), "002");
  EXPECT_EQ(guide.Pref(GuideModeController::kLastSetKey), std::to_string(sentAt));

  // The agreed moment is 600 ms after sending. With sentAt as 0, the loop steps while the guest's
  // clock is below 583, so a frame of at most 17 ms ends at 599 or earlier, and both devices must
  // still be at 001.
  while (guest.world.GetClock().UnixMillisNow() + 17 < sentAt + 600) {
    StepBoth(1);
    ASSERT_EQ(guest.CurrentStationId(), "001") << "moved before the agreed moment";
    ASSERT_EQ(guide.CurrentStationId(), "001") << "moved before the agreed moment";
  }
  // Two frames carry both devices across the agreed moment.
  StepBoth(2);
  for (TourDevice* d : {&guide, &guest}) {
    EXPECT_EQ(d->CurrentStationId(), "002") << d->world.Name();
    EXPECT_EQ(d->CurrentSceneId(), "20") << d->world.Name();
    EXPECT_EQ(d->log, (Log{"reset calibration 011", "start AR"})) << d->world.Name();
  }
  // The guest learned its leader from the command itself.
  EXPECT_EQ(guest.interpreter->GuidePeerId(), "guide");
}

TEST_F(GuidedTourLoopbackTest, AJoiningGuestGetsTheSceneStateInOrder) {
  {
    World::Scope scope(guide.world);
    guide.live->on = true;
    guide.controller->SetIsTourStarted(true);
    // Sets the content directly and not through the controller's synced call, so that nothing is
    // sent before the guest joins.
    guide.content->SetCurrentStation(guide.Station("002"), false);
    guide.content->SetCurrentScene(guide.Scene("20"));
    // Gives the guide a timestamp the guest does not have. With equal ones the setDatabase command
    // would stop early and never reach the recording listener.
    guide.db->GetVarevedodoData()->timestamp = "2024-04-01T08-00-00Z";
  }
  // The guest starts under the idle screen, so the end of the reply has something visible to
  // change.
  guest.idle->visible = true;
  guest.scenes->contentActive = false;
  {
    World::Scope scope(guest.world);
    guest.controller->SyncedHello();  // the guide sees a new peer
  }
  // The database's delay counts from when its text is ready, so only these two chains have a fixed order.
  const std::vector<TourCommandType> first = {TourCommandType::setLiveStreamMode,
                                              TourCommandType::askDownloadedStationStatus};
  // The order matters: the station and scene can only be found once the database is in place, and
  // showIdleScreen comes last, when the guest already stands at the right scene.
  const std::vector<TourCommandType> chain = {TourCommandType::setDatabase, TourCommandType::setCurrentStation,
                                              TourCommandType::setCurrentScene, TourCommandType::startTour,
                                              TourCommandType::showIdleScreen};
  // Waits for eight commands: the guest's own hello, the two of the first chain and the five of
  // the second.
  ASSERT_TRUE(PumpBoth([&] { return guestRuns.size() >= 1 + first.size() + chain.size(); }));
  // Runs on for a while after the last expected command, so that a repeated or surplus one would
  // raise the count.
  StepBoth(60);
  EXPECT_EQ(guestRuns.size(), 1 + first.size() + chain.size()) << "hello and the reply, nothing more";
  // The guest runs its own hello as well, and before any reply can arrive.
  EXPECT_EQ(guestRuns.front(), TourCommandType::hello);
  // Filters the record down to one chain and keeps its order, so that the two chains may
  // interleave freely.
  const auto only = [&](const std::vector<TourCommandType>& kept) {
    std::vector<TourCommandType> runs = guestRuns;
    std::erase_if(runs, [&](TourCommandType t) { return std::find(kept.begin(), kept.end(), t) == kept.end(); });
    return runs;
  };
  EXPECT_EQ(only(first), first);
  EXPECT_EQ(only(chain), chain);
  // The timestamp shows that the guide's database replaced the guest's; the checks after it follow
  // the rest of the reply, from station and scene to the hidden idle screen.
  EXPECT_EQ(guest.db->GetVarevedodoData()->timestamp, "2024-04-01T08-00-00Z");
  EXPECT_EQ(guest.CurrentStationId(), "002");
  EXPECT_EQ(guest.CurrentSceneId(), "20");
  EXPECT_TRUE(guest.controller->isTourStarted());
  EXPECT_TRUE(guest.live->on);
  EXPECT_FALSE(guest.idle->visible);
  EXPECT_TRUE(guide.channel->connectedPeers.contains("guest"));
  EXPECT_EQ(guide.log, Log{}) << "the reply is not run on the guide";
}

}  // namespace
}  // namespace Mirvel::Multiuser::Testing
