/*
 * Checks how media are kept from playing over each other, and when microphones get listed. A pause
 * travels as an event carrying the sender's instance id: the manager raises it if the active
 * project is the pausing one, and a trigger whose scene is active then pauses its listed players
 * unless the id is its own. The fixture publishes a shared project configuration, so a test can
 * change the project afterwards through the same pointer. The microphone test builds a separate
 * world per case, because configuration, permission answer and device names must be in place
 * before the component starts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/ContentMediaManagerTrigger.h"
#include "content/MediaCollaborators.h"
#include "content/MediaManager.h"
#include "content/MicrophonePlayback.h"
#include "engine/AudioClip.h"
#include "engine/AudioSource.h"
#include "engine/Node.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/Logger.h"
#include "platform/permissions/IPermissionPlatform.h"
#include "platform/permissions/SimulatedPermissions.h"

namespace Mirvel::Content {
namespace {

using Results = ARScene::AbstractSceneObjectBehaviour::Results;

class MediaManagerTest : public ::testing::Test {
 public:
  // Declared first on purpose: members are built in order and destroyed in reverse, so the scope
  // below opens on a finished world and closes before that world goes.
  Engine::World world;
  Engine::World::Scope scope{world};
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  // 3000 samples at 100 per second last 30 seconds, so a source does not run out during a test and
  // look as if it had been paused.
  std::shared_ptr<const Engine::AudioClip> clip =
      std::make_shared<const Engine::AudioClip>("clip", 1, 100, std::vector<float>(3000, 0.1f));

  void SetUp() override {
    General::Logger::SetBuildFlags({.developmentEditor = true, .debugBuild = true});
    // Global pauses are raised for this project name alone, so the tests start with it and one of
    // them changes it.
    settings->projectName = MediaManager::kPausingProject;
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
  }

  // Returns a source that is already playing. The explicit Play, with playOnAwake off, makes the
  // starting state independent of when components wake.
  Engine::AudioSource* PlayingSource(Engine::Node& parent, const std::string& name) {
    auto* source = world.CreateNode(name, &parent)->AddComponent<Engine::AudioSource>();
    source->playOnAwake = false;
    source->SetClip(clip);
    source->Play();
    return source;
  }
};

TEST_F(MediaManagerTest, TheGlobalPauseIsRaisedOnlyInThePausingProject) {
  std::vector<int> heard;
  (void)MediaManager::Instance()->OnPauseTriggered.Subscribe([&](int id) { heard.push_back(id); });
  MediaManager::Instance()->TriggerGlobalPause(7);
  // Changing the published object is enough; the manager looks at the name when a pause is
  // triggered. Only the 7 sent earlier is heard.
  settings->projectName = "Elsewhere";
  MediaManager::Instance()->TriggerGlobalPause(8);
  EXPECT_EQ(heard, std::vector<int>{7});
}

TEST_F(MediaManagerTest, InstanceIdsDifferAndACopyGetsItsOwn) {
  MediaInstanceId a, b;
  MediaInstanceId c(a);
  EXPECT_NE(a.Value(), b.Value());
  EXPECT_NE(c.Value(), a.Value());
  // Assignment must not carry the id over either. Two holders with one id would each take the
  // other's pause for their own and ignore it.
  c = a;
  EXPECT_NE(c.Value(), a.Value());
}

TEST_F(MediaManagerTest, TriggerPausesItsListedPlayersOnAnotherPauseOnlyWhileItsSceneIsActive) {
  Engine::Node* root = world.CreateNode("Content");
  auto* trigger = root->AddComponent<ContentMediaManagerTrigger>();
  Engine::AudioSource* kept = PlayingSource(*root, "kept");
  Engine::AudioSource* gone = PlayingSource(*root, "gone");
  Engine::AudioSource* unlisted = PlayingSource(*root, "unlisted");
  auto* video = world.CreateNode("video", root)->AddComponent<Engine::VideoPlayer>();
  trigger->audioSources = {kept->Weak<Engine::AudioSource>(), gone->Weak<Engine::AudioSource>()};
  // This player has no clip and was not started; the pause has to cope with it.
  trigger->videoPlayers = {video->Weak<Engine::VideoPlayer>()};
  // Leaves an expired reference in the trigger's list, which the pause has to skip and remove.
  world.DestroyImmediate(gone->GetNode().Weak().Get());

  // One more than the trigger's own id stands for some other sender.
  MediaManager::Instance()->OnPauseTriggered.Raise(trigger->InstanceId() + 1);
  EXPECT_TRUE(kept->IsPlaying()) << "not listening before its scene is activated";

  trigger->OnSceneActivated();
  trigger->TriggerGlobalPause();
  EXPECT_TRUE(kept->IsPlaying()) << "its own pause is ignored";

  MediaManager::Instance()->OnPauseTriggered.Raise(trigger->InstanceId() + 1);
  EXPECT_TRUE(kept->IsPaused());
  EXPECT_TRUE(unlisted->IsPlaying());
  // The list held two sources and is tidied while the pause is handled, so it shrinks to one here
  // and not when the node was destroyed.
  EXPECT_EQ(trigger->audioSources.size(), 1u) << "the gone source is dropped";

  // Resumed so that a pause still heard after deactivation would show.
  kept->UnPause();
  trigger->OnSceneDeactivated();
  MediaManager::Instance()->OnPauseTriggered.Raise(trigger->InstanceId() + 1);
  EXPECT_TRUE(kept->IsPlaying());
}

TEST_F(MediaManagerTest, TriggerHasNothingToLoadAndAnswersAtOnce) {
  auto* trigger = world.CreateNode("Content")->AddComponent<ContentMediaManagerTrigger>();
  std::vector<std::string> calls;
  trigger->DownloadContent([&](Results r) { calls.push_back(r == Results::Success ? "success" : "failure"); },
                           [&](float p) { calls.push_back("progress " + std::to_string(static_cast<int>(p))); });
  // Both callbacks run inside the call, full progress ahead of success, so a caller must be ready
  // for them before DownloadContent returns.
  EXPECT_EQ(calls, (std::vector<std::string>{"progress 1", "success"}));
  trigger->DownloadContent({}, {});  // absent callbacks are skipped
}

TEST_F(MediaManagerTest, MicrophonesAreListedOnlyWhenConfiguredAndGranted) {
  using Choice = Platform::Permissions::SimulatedPermissions::Choice;
  struct Case {
    bool configured;
    Choice answer;
    bool listed;
  };
  // Configuration and permission are both required: dropping either one leaves the log empty.
  for (const Case& c : {Case{true, Choice::Allow, true}, Case{true, Choice::Deny, false},
                        Case{false, Choice::Allow, false}}) {
    SCOPED_TRACE(testing::Message() << c.configured << " " << static_cast<int>(c.answer));
    // A fresh world and scope per case keep devices and answers apart.
    Engine::World device;
    Engine::World::Scope deviceScope{device};
    General::Logger::SetBuildFlags({.developmentEditor = true, .debugBuild = true});
    auto config = std::make_shared<General::ProjectConfiguration>();
    config->useUSBMicrophonePlayback = c.configured;
    device.Service<General::ActiveProjectConfiguration>().Publish(config);
    device.Service<MicrophoneDevices>().names = {"USB Mic", "Built-in"};
    // The answer is scripted before the component exists, since it asks for permission once it
    // starts.
    Platform::Permissions::SimulatedPermissions::Of(device).ScriptAnswers(Platform::Permissions::kRecordAudio,
                                                                          {c.answer});
    device.CreateNode("Microphone")->AddComponent<MicrophonePlayback>();
    device.RunFor(0.5);
    const auto lines = General::Logger::Lines(General::Logger::LogType::Logic);
    std::vector<std::string> texts;
    // Cuts the leading time from each line so that the comparison does not depend on the clock.
    for (const std::string& line : lines) texts.push_back(line.substr(General::Logger::timePrefixLength));
    // When listing is allowed, the count comes first and the names follow in device order.
    if (c.listed)
      EXPECT_EQ(texts, (std::vector<std::string>{"available microphones: 2", "USB Mic", "Built-in"}));
    else
      EXPECT_TRUE(texts.empty());
  }
}

}  // namespace
}  // namespace Mirvel::Content
