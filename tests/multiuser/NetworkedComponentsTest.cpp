// The networked scene components on a guided-tour device (real tour
// progress, the interpreter that knows which guide this device follows) and
// a fake backend: station-and-scene announcements and who is obeyed, the
// shared event's moments, and user poses with their avatars.
#include <gtest/gtest.h>

#include "GuidedTourRig.h"
#include "PeerLayerFakes.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "multiuser/NetEventTrigger.h"
#include "multiuser/StationAndSceneSync.h"
#include "multiuser/SyncedUserLocation.h"

namespace Mirvel::Multiuser::Testing {
namespace {

using Engine::World;

// Builds the payload of a type 9 message, without the sender and recipient header that Receive
// adds. Strings carry a four-byte length, so ("001", "11") becomes 1 + 7 + 6 + 1 = 15 bytes. The
// order of the Add calls is the wire format.
Bytes StationMessage(const std::string& station, const std::string& scene, bool answer = false) {
  NetSerializer s;
  s.Add(std::uint8_t{9});
  s.Add(station);
  s.Add(scene);
  s.Add(answer);
  return s.GetBuffer();
}

// A tour device with the component under test wired to the fake backend. The raw pointers refer to
// components that live in the device's world, so they are valid only as long as d is.
struct SyncRig {
  TourDevice d;
  FakeBackend* manager = nullptr;
  StationAndSceneSync* sync = nullptr;

  // The scope opened here ends with the constructor, so a test that uses the rig opens its own
  // scope on d.world.
  explicit SyncRig(std::shared_ptr<Data::Persona> persona) : d(std::move(persona)) {
    World::Scope scope(d.world);
    d.world.Build([&] {
      manager = d.world.CreateNode("network")->AddComponent<FakeBackend>();
      // Set before the service starts. It is the sender id in what this device sends, seen as 02
      // 6d 65 in the expected bytes.
      manager->id = "me";
      sync = d.world.CreateNode("sync")->AddComponent<StationAndSceneSync>();
      sync->networkManager = manager->Weak<NetworkManagerBase>();
      sync->contentManager = d.content->Weak<Location::ContentManager>();
      sync->arCalibration = d.ar->Weak<IGuideAR>();
      sync->guideModeController = d.controller->Weak<GuideModeController>();
      sync->interpreter = d.interpreter->Weak<TourCommandInterpreter>();
      Data::DatabaseManager* raw = d.db.get();
      sync->databaseManager = [raw] { return raw; };
    });
    // Started after the build, when the sync already exists and can hear the start announcement.
    manager->StartService();
  }
  // Runs a command in the guide's name, which is what makes the interpreter regard that guide as
  // followed. Scene "10" is the one the device already shows, so the scene stays as it was.
  void FollowGuide(const std::string& guide) {
    d.channel->RunCommand({TourCommandType::setCurrentScene, {.stringParam = "10"}, TourCommandSchedule::runNow, guide});
  }
  // The transport sender equals the sender in the header, because a packet where the two differ is
  // dropped. The single step lets the manager drain its queue and deliver the message.
  void Receive(const std::string& from, const Bytes& payload) {
    manager->Receive(Framed(from, "", payload), from);
    d.world.Step(kFrame);
  }
};

TEST(StationAndSceneSync, AnnouncesSceneChangesOnceWhileTheLayerRuns) {
  SyncRig r(std::make_shared<Data::Guide>());
  World::Scope scope(r.d.world);
  // The rig's start of the layer subscribed it.
  auto& started = MessageBus::Messages::Of(r.d.world).Get<MessageBus::OnMultiUserStartedMsg>();
  started.Send();
  started.Send();  // starts without a stop
  r.d.content->SetCurrentScene(r.d.Scene("12"));
  ASSERT_EQ(r.manager->sent.size(), 1u) << "subscribed once";
  // Sender "me", no recipient, type 9, station "001", scene "12", and a last byte of 0 for "not an
  // answer".
  EXPECT_EQ(Hex(r.manager->sent[0].first), "02 6d 65 00 09 03 00 00 00 30 30 31 02 00 00 00 31 32 00");
  EXPECT_EQ(r.manager->sent[0].second, PacketReliability::ReliableOrdered);
  MessageBus::Messages::Of(r.d.world).Get<MessageBus::OnMultiUserStoppedMsg>().Send();
  // After the stop a scene change must send nothing, so the count stays at the one packet from
  // before.
  r.d.content->SetCurrentScene(r.d.Scene("10"));
  EXPECT_EQ(r.manager->sent.size(), 1u);
}

// A station change steers the device: only the followed guide is obeyed.
TEST(StationAndSceneSync, AGuestFollowsOnlyTheGuideItFollows) {
  // Sends nearly the same message under changing conditions. The scene has to stay "10" until
  // sender, followed guide and answer flag all fit, so a failing step points at the one condition
  // that differs.
  SyncRig r(std::make_shared<Data::Guest>());
  World::Scope scope(r.d.world);
  r.Receive("guide", StationMessage("001", "11"));
  EXPECT_EQ(r.d.CurrentSceneId(), "10") << "no guide followed yet";
  r.FollowGuide("guide");
  r.Receive("guestB", StationMessage("001", "11"));
  EXPECT_EQ(r.d.CurrentSceneId(), "10") << "another guest";
  r.Receive("guide", StationMessage("001", "11", /*answer=*/true));
  EXPECT_EQ(r.d.CurrentSceneId(), "10") << "a flagged answer";
  r.Receive("guide", StationMessage("001", "11"));
  EXPECT_EQ(r.d.CurrentSceneId(), "11");
  // AR on, another station: calibration reset, station and scene made current.
  r.d.log.clear();
  r.Receive("guide", StationMessage("002", "20"));
  EXPECT_EQ(r.d.CurrentStationId(), "002");
  EXPECT_EQ(r.d.CurrentSceneId(), "20");
  EXPECT_EQ(r.d.log, (Log{"reset calibration 011"}));
}

TEST(StationAndSceneSync, WithAROffTheStationOpensByCommandAndTheSceneFollowsCalibration) {
  SyncRig r(std::make_shared<Data::Guest>());
  World::Scope scope(r.d.world);
  r.FollowGuide("guide");
  r.d.ar->on = false;
  r.Receive("guide", StationMessage("002", "20"));
  // The station is opened through a command, which gets a second of frames to finish.
  r.d.world.RunFor(1.0, kFrame);
  EXPECT_EQ(r.d.CurrentStationId(), "002");
  // Moves the device away from the announced scene, so that a return to "20" can come only from
  // the calibration event.
  r.d.content->SetCurrentScene(r.d.Scene("10"), false, false);
  r.d.ar->calibrationSucceeded.Raise();
  EXPECT_EQ(r.d.CurrentSceneId(), "20");
  r.d.content->SetCurrentScene(r.d.Scene("10"), false, false);
  // The scene that was waiting was used up by the first event, so a second one leaves the device
  // where it is.
  r.d.ar->calibrationSucceeded.Raise();
  EXPECT_EQ(r.d.CurrentSceneId(), "10") << "once";
}

TEST(StationAndSceneSync, IgnoresOwnUnreadableAndStationlessMessages) {
  SyncRig r(std::make_shared<Data::Guest>());
  World::Scope scope(r.d.world);
  r.FollowGuide("guide");
  r.Receive("me", StationMessage("001", "11"));
  EXPECT_EQ(r.d.CurrentSceneId(), "10") << "its own";
  Bytes cut = StationMessage("001", "11");
  // Cuts 15 bytes to 12: type, station and the scene's length remain, but the two scene characters
  // and the flag are gone. The length then promises more than is left and the read fails.
  cut.resize(cut.size() - 3);
  r.Receive("guide", cut);
  EXPECT_EQ(r.d.CurrentSceneId(), "10") << "cut";
  // The same message from the followed guide would normally be obeyed. Without a current station
  // it must be ignored and must not dereference null.
  r.d.content->currentStation = nullptr;
  r.Receive("guide", StationMessage("001", "11"));
  EXPECT_EQ(r.d.CurrentSceneId(), "10") << "no current station";
}

TEST(NetEventTrigger, FiresHereAfterTheSyncDelayAndOnPeersOnTheirStationAndScene) {
  SyncRig r(std::make_shared<Data::Guide>());
  World::Scope scope(r.d.world);
  NetEventTrigger* trigger = nullptr;
  r.d.world.Build([&] {
    trigger = r.d.world.CreateNode("door")->AddComponent<NetEventTrigger>();
    trigger->identifier = "door";
    trigger->contentManager = r.d.content->Weak<Location::ContentManager>();
    trigger->networkManager = r.manager->Weak<NetworkManagerBase>();
  });
  int fired = 0;
  auto token = trigger->onTrigger.Subscribe([&] { ++fired; });
  trigger->Trigger();
  EXPECT_EQ(fired, 1) << "alone: at once, nothing sent";
  EXPECT_TRUE(r.manager->sent.empty());
  // Any packet from a new sender enters it in the user table. From here on the device is not
  // alone, so Trigger sends and waits instead of firing at once.
  r.Receive("u1", {0x0a});  // someone joins
  // Both here and on the peers at the first whole second 0.3 s on, which the
  // wire's time text carries exactly.
  for (const auto& [at, fires] : {std::pair<std::int64_t, std::int64_t>{1'000'000, 1'001'000},
                                  {1'000'700, 1'001'000}, {1'000'701, 1'002'000}, {999'999, 1'001'000}})
    EXPECT_EQ(NetEventTrigger::FireMomentAfter(at), fires) << at;
  const std::int64_t now = r.d.world.GetClock().UnixMillisNow();
  // Adds 300 ms and rounds up to a whole second: 1'000'700 gives exactly 1'001'000, while
  // 1'000'701 gives 1'001'001 and so 1'002'000. Clock and trigger share the same frame, so this
  // prediction matches what Trigger computes.
  const std::int64_t fireAt = NetEventTrigger::FireMomentAfter(now);
  trigger->Trigger();
  ASSERT_EQ(r.manager->sent.size(), 1u);
  const auto packet = PeerPacket::Read(r.manager->sent[0].first);
  // Ten bytes take 29 characters of hex: type 3, the length 4 with "door", and 13, the length (19)
  // of the time text that follows. The time itself varies and is checked separately.
  EXPECT_EQ(Hex(packet->payload).substr(0, 29), "03 04 00 00 00 64 6f 6f 72 13");
  {
    // Fields can only be read in order, so type and identifier are read and discarded to reach the
    // time.
    NetSerializer read;
    (void)read.GetByte(packet->payload);
    (void)read.GetString(packet->payload);
    std::int64_t wire = 0;
    ASSERT_TRUE(NetworkManagerBase::ParseConnectTime(read.GetString(packet->payload), wire));
    EXPECT_EQ(wire, fireAt) << "read back to the millisecond";
  }
  // Stops 50 ms short of the moment to show that nothing fires early; the next 0.1 s crosses it.
  // The wait is at least 300 ms, so the duration stays positive.
  r.d.world.RunFor(static_cast<double>(fireAt - now) / 1000.0 - 0.05, kFrame);
  EXPECT_EQ(fired, 1);
  r.d.world.RunFor(0.1, kFrame);
  EXPECT_EQ(fired, 2);

  struct Case {
    const char* name;
    const char* item;
    const char* station;
    const char* scene;
    bool fires;
  };
  // The device stands at station "001", scene "10". Each failing row changes one field, so each of
  // the three checks is proven on its own.
  const Case cases[] = {{"the same", "door", "001", "10", true},
                        {"another item", "gate", "001", "10", false},
                        {"another station", "door", "002", "10", false},
                        {"another scene", "door", "001", "11", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetSerializer s;
    s.Add(std::uint8_t{3});
    s.Add(std::string(c.item));
    // With a moment two seconds ago the event is due on arrival, and a frame or two is enough to
    // see whether it fires.
    s.Add(NetworkManagerBase::ConnectTimeText(r.d.world.GetClock().UnixMillisNow() - 2000));  // already past
    s.Add(std::string(c.station));
    s.Add(std::string(c.scene));
    const int before = fired;
    r.Receive("u1", s.GetBuffer());
    r.d.world.Step(kFrame);
    EXPECT_EQ(fired - before, c.fires ? 1 : 0);
  }
}

TEST(SyncedUserLocation, AvatarsAppearOnceCalibratedAtTheFirstPoseAndGlideAfter) {
  SyncRig r(std::make_shared<Data::Guest>());
  World::Scope scope(r.d.world);
  SyncedUserLocation* poses = nullptr;
  r.d.world.Build([&] {
    poses = r.d.world.CreateNode("viewpoint")->AddComponent<SyncedUserLocation>();
    poses->networkManager = r.manager->Weak<NetworkManagerBase>();
    poses->objectsOrigin = r.d.origin->Weak();
    poses->arCalibration = r.d.ar->Weak<IGuideAR>();
    poses->userTemplate = Engine::Template{"Avatar", [](Engine::World&, Engine::Node&) {}};
  });
  // Moves the origin off the world's zero, so that a missing conversion between the two spaces
  // would show as an error of 10 in x.
  r.d.origin->SetPosition({10, 0, 0});
  // Its own poses go out every 0.1 s, in the origin's space.
  r.manager->sent.clear();
  r.d.world.RunFor(0.35, kFrame);
  ASSERT_GE(r.manager->sent.size(), 3u);
  // After type 1 come position and forward as six floats. The viewpoint at world x 0 is at -10
  // seen from the origin, which is 00 00 20 c1; forward is (0, 0, 1).
  EXPECT_EQ(Hex(r.manager->sent[0].first), "02 6d 65 00 01 00 00 20 c1 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                                           "00 00 00 80 3f");
  EXPECT_EQ(r.manager->sent[0].second, PacketReliability::UnreliableUnordered);

  NetSerializer s;
  s.Add(std::uint8_t{1});
  // Position (1, 0, 2) and forward (0, 0, 1) in the origin's space, so the avatar belongs at world
  // (11, 0, 2).
  for (float f : {1.0f, 0.0f, 2.0f, 0.0f, 0.0f, 1.0f}) s.Add(f);
  const Bytes pose = s.GetBuffer();
  r.Receive("u1", pose);
  Bytes bad = pose;
  // Byte 0 is the type and bytes 1 to 4 are x. With byte 1 still 00 they read as 0x7FFFFF00, a
  // NaN, and the whole pose must be refused: u2 gets no entry.
  bad[2] = 0xFF, bad[3] = 0xFF, bad[4] = 0x7F;  // not a number
  r.Receive("u2", bad);
  ASSERT_EQ(poses->Users().size(), 1u);
  EXPECT_EQ(poses->Users().at("u1").position, glm::vec3(11, 0, 2));
  Engine::Node* avatar = poses->Users().at("u1").go.Get();
  ASSERT_TRUE(avatar);
  EXPECT_TRUE(poses->Users().at("u1").initialized) << "the rig's AR is calibrated";
  EXPECT_EQ(avatar->Position(), glm::vec3(11, 0, 2)) << "at the first pose at once";
  EXPECT_TRUE(avatar->ActiveSelf());
  // Later poses are glided to, a fraction of the way each frame.
  s.Add(std::uint8_t{1});
  // The serializer can be filled again because GetBuffer emptied it. The new target is x 3 in the
  // origin's space, 13 in the world, now facing along x.
  for (float f : {3.0f, 0.0f, 2.0f, 1.0f, 0.0f, 0.0f}) s.Add(f);
  r.Receive("u1", s.GetBuffer());
  // One frame after the pose the avatar must have left 11 without reaching 13; two seconds later
  // it has all but arrived.
  EXPECT_GT(avatar->Position().x, 11.0f);
  EXPECT_LT(avatar->Position().x, 13.0f);
  r.d.world.RunFor(2.0, kFrame);
  EXPECT_NEAR(avatar->Position().x, 13.0f, 1e-3f);
  EXPECT_NEAR(avatar->Forward().x, 1.0f, 1e-3f);
}

}  // namespace
}  // namespace Mirvel::Multiuser::Testing
