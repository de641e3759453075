/*
 * Runs the video helper components through simulated frames and checks when a player starts, waits
 * or stays stopped. The tests of starting build a node inactive, wire its components and then
 * activate it, so that enabling sees the finished wiring; stepping the world then advances delays
 * and playback. A fake scene manager feeds the world's build status, and its flag holds starts
 * back. The autoplay tests also count active scheduler entries, to see that no start is left
 * waiting, and the last test reads fake text fields.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/Node.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"
#include "frame/ARSceneBuildStatus.h"
#include "frame/DelayedVideoAutoplay.h"
#include "frame/PlayVideoOnEnable.h"
#include "frame/ShowVideoFrame.h"

namespace Mirvel::Helpers {
namespace {

using Engine::Node;
using Engine::VideoPlayer;

// Stands in for the AR scene manager.
class FakeSceneBuilder : public Engine::Component, public IARSceneBuildState {
 public:
  bool building = false;
  bool AreARScenesInitializing() const override { return building; }
};

class FakeTextField : public Engine::Component, public Engine::ITextField {
 public:
  std::string text;
  int writes = 0;
  void SetText(std::string_view t) override {
    text = t;
    ++writes;
  }
};

struct VideoFixture : ::testing::Test {
  Engine::World world;
  FakeSceneBuilder* scenes = world.CreateNode("ARSceneManager")->AddComponent<FakeSceneBuilder>();

  // The status holds the manager weakly, so destroying its node disconnects it; the building flag
  // is read at the time of each question.
  void SetUp() override { ARSceneBuildStatus::Of(world).SetSource(scenes->Weak<IARSceneBuildState>()); }

  // An inactive node with a player that does not start by itself.
  VideoPlayer* Player(Node* node) {
    auto* p = node->AddComponent<VideoPlayer>();
    p->playOnAwake = false;
    // Ten seconds of video, so a test that plays one second of it stays clear of the end.
    p->frameCount = 300;
    p->frameRate = 30;
    return p;
  }
  Node* InactiveNode(const std::string& name) {
    Node* n = world.CreateNode(name);
    n->SetActive(false);
    return n;
  }
};

TEST_F(VideoFixture, PlayVideoOnEnableStartsThePlayerUnlessScenesAreBeingBuilt) {
  enum class Wiring { OwnNode, Assigned, None };
  struct Case {
    const char* name;
    Wiring wiring;
    bool building;
    bool plays;
  };
  const Case cases[] = {
      {"player on its node", Wiring::OwnNode, false, true},
      {"player assigned from elsewhere", Wiring::Assigned, false, true},
      {"no player", Wiring::None, false, false},
      {"while AR scenes are being built", Wiring::OwnNode, true, false},
      {"assigned, while AR scenes are being built", Wiring::Assigned, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenes->building = c.building;
    Node* n = InactiveNode(c.name);
    VideoPlayer* player = nullptr;
    if (c.wiring == Wiring::OwnNode) player = Player(n);
    // For OwnNode the handle stays unset and the helper has to find the player beside it; for
    // Assigned the player sits on another node and the handle is the way there.
    auto* helper = n->AddComponent<PlayVideoOnEnable>();
    if (c.wiring == Wiring::Assigned) {
      player = Player(world.CreateNode("screen"));
      helper->videoPlayer = player->Weak<VideoPlayer>();
    }
    n->SetActive(true);
    // No frame is stepped in between: playing starts within SetActive itself.
    EXPECT_EQ(player && player->IsPlaying(), c.plays);
    if (player) {
      EXPECT_EQ(player->Frame(), c.plays ? 0 : -1);
    }
  }
}

TEST_F(VideoFixture, PlayVideoOnEnablePlaysAgainOnEachEnableButNeverRestartsAPlayingVideo) {
  Node* n = InactiveNode("video");
  VideoPlayer* player = Player(n);
  n->AddComponent<PlayVideoOnEnable>();
  n->SetActive(true);
  world.RunFor(1.0, 1.0 / 30);
  const std::int64_t frame = player->Frame();
  // One second in steps of 1/30 s at 30 frames a second. A restart would show as 0 below instead
  // of 30.
  EXPECT_EQ(frame, 30);
  // Enabling the helper again while the video plays leaves it where it is.
  n->GetComponent<PlayVideoOnEnable>()->SetEnabled(false);
  n->GetComponent<PlayVideoOnEnable>()->SetEnabled(true);
  EXPECT_EQ(player->Frame(), frame);
  // The node switched off and on while scenes are built: stopped, and stays so.
  scenes->building = true;
  n->SetActive(false);
  n->SetActive(true);
  // The player shares the node, so deactivating the node stopped it, while disabling just the
  // helper above did not.
  EXPECT_FALSE(player->IsPlaying());
  scenes->building = false;
  n->SetActive(false);
  n->SetActive(true);
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_EQ(player->Frame(), 0);
}

TEST_F(VideoFixture, WithoutAConnectedSceneManagerNothingIsBeingBuilt) {
  scenes->building = true;
  EXPECT_TRUE(ARSceneBuildStatus::Of(world).AreARScenesInitializing());
  // The flag is still true at this point, so the false answer comes from the lost source. The
  // scenes pointer dangles from here on and must not be used again in this test.
  world.DestroyImmediate(&scenes->GetNode());
  EXPECT_FALSE(ARSceneBuildStatus::Of(world).AreARScenesInitializing());
  Engine::World other;  // another device has its own status
  EXPECT_FALSE(ARSceneBuildStatus::Of(other).AreARScenesInitializing());
}

TEST_F(VideoFixture, DelayedAutoplayStartsAfterTheDelayInsteadOfAtOnce) {
  // Components are added in both orders, since the helper has to clear playOnAwake whichever of
  // the two comes first on the node.
  for (bool helperFirst : {true, false}) {
    SCOPED_TRACE(helperFirst);
    Node* n = InactiveNode("video");
    DelayedVideoAutoplay* helper = helperFirst ? n->AddComponent<DelayedVideoAutoplay>() : nullptr;
    VideoPlayer* player = Player(n);
    player->playOnAwake = true;  // would start in the first frame
    if (!helperFirst) helper = n->AddComponent<DelayedVideoAutoplay>();
    helper->videoPlayer = player->Weak<VideoPlayer>();
    n->SetActive(true);
    EXPECT_FALSE(player->playOnAwake);
    // Quarter-second steps are exact in binary, so the fourth one lands on one second without
    // rounding.
    world.RunFor(0.75, 0.25);
    EXPECT_FALSE(player->IsPlaying());
    world.Step(0.25);  // one second, the default delay
    EXPECT_TRUE(player->IsPlaying());
    world.DestroyImmediate(n);
  }
}

TEST_F(VideoFixture, DelayedAutoplayIsCancelledByDisabling) {
  Node* n = InactiveNode("video");
  VideoPlayer* player = Player(n);
  auto* helper = n->AddComponent<DelayedVideoAutoplay>();
  helper->videoPlayer = player->Weak<VideoPlayer>();
  helper->delayTime = 0.5;
  n->SetActive(true);
  world.RunFor(0.25, 0.125);
  n->SetActive(false);  // before the delay: that start is cancelled
  n->SetActive(true);   // and a new one is due 0.5 s from now
  world.RunFor(0.375, 0.125);
  // By now 0.625 s have passed since the first enable, so a first start that survived would be
  // playing already; the second has run 0.375 of its 0.5 s.
  EXPECT_FALSE(player->IsPlaying());
  world.Step(0.125);
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_EQ(world.GetScheduler().ActiveCount(), 0u);
}

TEST_F(VideoFixture, DelayedAutoplayWaitsForTheScenesToBeBuiltAndThenStartsOnce) {
  Node* n = InactiveNode("video");
  VideoPlayer* player = Player(n);
  auto* helper = n->AddComponent<DelayedVideoAutoplay>();
  helper->videoPlayer = player->Weak<VideoPlayer>();
  helper->delayTime = 0.5;
  scenes->building = true;
  n->SetActive(true);
  world.RunFor(3.0, 0.1);  // well past the delay
  EXPECT_FALSE(player->IsPlaying()) << "not while the scenes are being built";

  scenes->building = false;
  // The delay ran out long ago and is not counted again, so one frame is enough.
  world.Step(0.1);
  EXPECT_TRUE(player->IsPlaying()) << "in the first frame after the building ended";
  EXPECT_EQ(world.GetScheduler().ActiveCount(), 0u) << "nothing left waiting";

  // One start per enable: a later build and its end start nothing again.
  player->Stop();
  scenes->building = true;
  world.RunFor(1.0, 0.1);
  scenes->building = false;
  world.RunFor(1.0, 0.1);
  EXPECT_FALSE(player->IsPlaying());
}

TEST_F(VideoFixture, ADelayedAutoplayWaitingForTheScenesEndsWithItsComponent) {
  enum class End { DisableComponent, DeactivateNode, DestroyComponent, DestroyPlayer };
  struct Case {
    const char* name;
    End end;
  };
  const Case cases[] = {
      {"component disabled", End::DisableComponent},
      {"node deactivated", End::DeactivateNode},
      {"component destroyed", End::DestroyComponent},
      {"player destroyed", End::DestroyPlayer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenes->building = true;
    Node* n = InactiveNode("video");
    Node* screen = world.CreateNode("screen");
    VideoPlayer* player = Player(screen);
    auto* helper = n->AddComponent<DelayedVideoAutoplay>();
    helper->videoPlayer = player->Weak<VideoPlayer>();
    n->SetActive(true);
    world.RunFor(2.0, 0.1);  // the delay is over; the start waits
    switch (c.end) {
      case End::DisableComponent:
        helper->SetEnabled(false);
        break;
      case End::DeactivateNode:
        n->SetActive(false);
        break;
      case End::DestroyComponent:
        world.DestroyImmediate(helper);
        break;
      case End::DestroyPlayer:
        world.DestroyImmediate(screen);
        // Destroying the screen takes the player with it; null keeps the checks and clean-up below
        // from touching it.
        player = nullptr;
        break;
    }
    scenes->building = false;
    world.RunFor(1.0, 0.1);
    if (player) EXPECT_FALSE(player->IsPlaying());
    // Ending the wait must also remove its scheduler entry, even where the player vanished and the
    // helper lives on.
    EXPECT_EQ(world.GetScheduler().ActiveCount(), 0u);
    world.DestroyImmediate(n);
    if (player) world.DestroyImmediate(screen);
  }
}

TEST_F(VideoFixture, ShowVideoFrameWritesFrameAndClockEveryFrame) {
  // Milliseconds: two steps of 0.5 s add 1000 to it, and the later 0.1 s another 100.
  world.GetClock().SetWallClockStart(1700000000000);
  Node* n = world.CreateNode("debug");
  VideoPlayer* player = Player(n);
  player->frameRate = 29.97f;
  auto* fps = n->AddComponent<FakeTextField>();
  auto* clock = n->AddComponent<FakeTextField>();
  auto* show = n->AddComponent<ShowVideoFrame>();
  show->videoPlayer = player->Weak<VideoPlayer>();
  show->fpsText = fps->Weak<Engine::ITextField>();
  world.Step(0.5);
  EXPECT_EQ(fps->writes, 0);  // a field is missing: nothing written
  show->clockText = clock->Weak<Engine::ITextField>();
  world.Step(0.5);
  // The player has not started, hence frame -1, and the rate prints in short form: 29.97 here, 30
  // without decimals later.
  EXPECT_EQ(fps->text, "current frame: -1/300 (FPS: 29.97)");
  EXPECT_EQ(clock->text, "current clock: 1700000001000");
  player->frameRate = 30;
  player->Play();
  world.Step(0.1);
  // 0.1 s at 30 frames a second is frame 3, so the text is written after the player has advanced
  // in the same step.
  EXPECT_EQ(fps->text, "current frame: 3/300 (FPS: 30)");
  EXPECT_EQ(clock->text, "current clock: 1700000001100");
  EXPECT_EQ(fps->writes, 2);
}

}  // namespace
}  // namespace Mirvel::Helpers
