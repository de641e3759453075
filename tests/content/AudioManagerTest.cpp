/*
 * The tests drive the audio player through the AudioRig fixture, which can hold a clip load back
 * until it is released and records the commands sent, the play states reported and the pauses
 * raised. An address is loaded into the main source, a button press sends a command through the
 * guide channel, and the player acts on that command and reports its new state. Run advances the
 * time on which fades, autoplay and the end-of-track watch depend. The intro tests add stations
 * and a second source, which has to be gone before autoplay may start the main one. Lists such as
 * the sent commands are cleared just before the step under test, so that the checks cover that
 * step alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "content/AudioManager.h"
#include "content/AudioTestRig.h"
#include "data/LocalDownloadHandler.h"
#include "support/RealWaits.h"

namespace Mirvel::Content::Testing {
namespace {

namespace fs = std::filesystem;
using AudioManagerTest = AudioRig;

// A 16-bit PCM mono WAV of `frames` samples at `rate`.
std::string Wav(int rate, int frames) {
  std::string out;
  // Writes the low byte first, as WAV requires: 8000 is 0x1F40 and goes out as 40 1F 00 00.
  auto put = [&out](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  // Two bytes per sample, so 4000 frames make 8000 bytes.
  const std::uint32_t data = static_cast<std::uint32_t>(frames) * 2;
  out += "RIFF";
  // The RIFF size leaves out its own 8 leading bytes: the header has 44, so 36 plus the data, 8036
  // for 4000 frames.
  put(36 + data, 4);
  out += "WAVEfmt ";
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(static_cast<std::uint32_t>(rate), 4);
  // Bytes per second: the rate times the 2 bytes of one mono frame, 16000 at a rate of 8000. It
  // must agree with the block size and bit depth that follow.
  put(static_cast<std::uint32_t>(rate) * 2, 4);
  put(2, 2);
  put(16, 2);
  out += "data";
  put(data, 4);
  // The mask keeps samples within 0 to 16383, so they stay positive as signed 16-bit values. The
  // ramp wraps: sample 169 is 16393, which becomes 9.
  for (int i = 0; i < frames; ++i) put(static_cast<std::uint32_t>((i * 97) & 0x3FFF), 2);
  return out;
}

TEST_F(AudioManagerTest, LoadsADecodedFileFromTheBuiltInSourceIntoTheMainSource) {
  const fs::path root = world.DataFolder() / "resources";
  fs::create_directories(root / "Audio");
  // The index names the folder to be found. The unnamed stream closes at the end of the statement,
  // so the text is on disk before the handler is created.
  std::ofstream(root / Data::LocalDownloadHandler::kContentIndexFilePath) << "Audio\n";
  std::ofstream(root / "Audio" / "welcome.wav", std::ios::binary) << Wav(8000, 4000);
  auto local = std::make_shared<Data::LocalDownloadHandler>(root);
  Data::UploadDownloadManager::AddHandler(local);
  int loadedRaised = 0;
  (void)player->OnAudioForCurrentSceneHasLoaded.Subscribe([&] { ++loadedRaised; });

  // Empty until the callback runs, which keeps "no answer yet" apart from "answered false".
  std::optional<bool> answer;
  // The address has no extension, yet it must find welcome.wav.
  player->LoadAudioFromAddress("Audio/welcome", [&](bool ok) { answer = ok; });
  // This load really reads and decodes a file, so the answer does not come within the call and the
  // test waits in real time, with a limit.
  ASSERT_TRUE(world.PumpUntil([&] { return answer.has_value(); }, Mirvel::Testing::kRealWaitSeconds));

  EXPECT_TRUE(*answer);
  ASSERT_NE(main->Clip(), nullptr);
  // 4000 samples at 8000 per second last 0.5 seconds.
  EXPECT_DOUBLE_EQ(main->Clip()->Length(), 0.5);
  EXPECT_EQ(main->Clip()->Channels(), 1);
  EXPECT_TRUE(player->isAudioForCurrentSceneLoaded);
  EXPECT_FALSE(player->isAudioStarted);
  EXPECT_EQ(loadedRaised, 1);
  EXPECT_EQ(playStates, (std::vector<bool>{false}));
}

TEST_F(AudioManagerTest, AnEmptyAddressOrAFailedLoadLeavesTheSourceEmptyAndSaysWhy) {
  struct Case {
    std::string address;
    std::string logged;
  };
  for (const Case& c : {Case{"", AudioManager::kEmptyAddressMessage},
                        Case{"Audio/missing", "Error: Couldn't open audio file at Audio/missing!"}}) {
    SCOPED_TRACE(c.address);
    // Each case starts with a track loaded and playing, so the checks below show that a failed
    // load clears the old clip and both flags instead of leaving them.
    ASSERT_TRUE(Load("Audio/tour"));
    player->PlayAudio();
    std::optional<bool> answer;
    player->LoadAudioFromAddress(c.address, [&](bool ok) { answer = ok; });
    EXPECT_EQ(answer, std::optional<bool>(false));
    EXPECT_FALSE(player->isAudioStarted);
    EXPECT_FALSE(player->isAudioForCurrentSceneLoaded);
    EXPECT_EQ(main->Clip(), nullptr);
    EXPECT_TRUE(SceneLogHas(c.logged));
  }
}

TEST_F(AudioManagerTest, ATrackLeftAbove0sResumesThereOncePausedAndRaisesTheMediaPause) {
  // Needed for the pause counts: outside this project the global pause is not raised.
  settings->projectName = MediaManager::kPausingProject;
  enum class Leave { AROff, OtherAddress };
  struct Case {
    Leave leave;
    float at;
    double resumesAt;
    int pausesRaised;
  };
  for (const Case& c : {Case{Leave::AROff, 42.0f, 42.0, 1}, Case{Leave::OtherAddress, 42.0f, 42.0, 1},
                        Case{Leave::OtherAddress, 0.0f, 0.0, 0}}) {
    // Gives each case its own number: 42, 142 and 100.
    SCOPED_TRACE(static_cast<int>(c.leave) * 100 + static_cast<int>(c.at));
    ASSERT_TRUE(Load("Audio/a"));
    player->PlayAudio();
    player->SeekAudio(c.at);
    if (c.leave == Leave::AROff) {
      ar->Switch(false);
      EXPECT_EQ(main->Clip(), nullptr);
    } else {
      ASSERT_TRUE(Load("Audio/b"));
    }
    // Drops what playing and leaving raised, so only the return to the first address is counted.
    pauses.clear();

    ASSERT_TRUE(Load("Audio/a"));
    EXPECT_DOUBLE_EQ(main->Time(), c.resumesAt);
    EXPECT_FALSE(main->IsPlaying());
    EXPECT_FALSE(player->isAudioStarted);
    // The stored position is used up by the return, so it cannot be applied a second time.
    EXPECT_FALSE(player->audioPausePositions.contains("Audio/a"));
    // The parentheses choose the count-and-value constructor: one copy of the player's id, or an
    // empty list when the count is 0. Braces would make a list of two numbers.
    EXPECT_EQ(pauses, std::vector<int>(c.pausesRaised, player->InstanceId()));
    player->audioPausePositions.clear();
  }
}

TEST_F(AudioManagerTest, ReloadingTheAddressThatPlaysKeepsItPlaying) {
  // Stays set for the whole test, so the reload further down is held back as well and needs its
  // own Release.
  clips->hold["Audio/a"] = true;
  clips->seconds["Audio/a"] = 60.0;
  player->LoadAudioFromAddress("Audio/a");
  clips->Release("Audio/a");
  player->OnAudioPlayButton();
  Run(2.0);
  ASSERT_TRUE(main->IsPlaying());
  const double before = main->Time();
  playStates.clear();

  std::optional<bool> answer;
  player->LoadAudioFromAddress("Audio/a", [&](bool ok) { answer = ok; });
  Run(0.5);
  EXPECT_TRUE(main->IsPlaying()) << "the sound is not cut while the reload runs";
  clips->Release("Audio/a");

  EXPECT_EQ(answer, std::optional<bool>(true));
  EXPECT_TRUE(main->IsPlaying());
  EXPECT_TRUE(player->isAudioStarted);
  // About 2 seconds had played before the reload. A restart from 0 would be behind that value, so
  // this proves that the position carried on.
  EXPECT_GT(main->Time(), before);
  EXPECT_EQ(playStates, (std::vector<bool>{true}));
}

TEST_F(AudioManagerTest, ALoadOvertakenByANewerOneAnswersFalseAndLeavesTheNewTrack) {
  clips->hold["Audio/a"] = true;
  clips->seconds["Audio/a"] = 30.0;
  std::optional<bool> first;
  player->LoadAudioFromAddress("Audio/a", [&](bool ok) { first = ok; });
  // The second load starts and finishes while the first is still held, so the first one's clip
  // arrives last. The lengths, 30 and 20 seconds, tell which track is in the source.
  ASSERT_TRUE(Load("Audio/b", 20.0));
  clips->Release("Audio/a");

  EXPECT_EQ(first, std::optional<bool>(false));
  ASSERT_NE(main->Clip(), nullptr);
  EXPECT_DOUBLE_EQ(main->Clip()->Length(), 20.0);
}

TEST_F(AudioManagerTest, SkipSecondsMovesBackForPositiveAndForwardForNegative) {
  struct Case {
    float skip;
    double at;
    double length;
    double expected;
    bool pauses;
  };
  // The target is the time minus the skip: 30 - 10 = 20, and 20 + 10 = 30 for a skip of -10. 4 -
  // 10 falls below the start and gives 0. 55 + 10 passes 60, so the track returns to 0 and is
  // paused. Landing exactly on an end, 10 - 10 or 50 + 10, does not move it.
  const Case cases[] = {
      {10, 4, 60, 0, false},    {10, 30, 60, 20, false}, {10, 10, 60, 10, false}, {-10, 55, 60, 0, true},
      {-10, 20, 60, 30, false}, {-10, 50, 60, 50, false}, {0, 20, 60, 20, false},
      // An empty track: passed at once, and nothing divides by its length.
      {-10, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "skip " << c.skip << " at " << c.at << " of " << c.length);
    ASSERT_TRUE(Load("Audio/a" + std::to_string(c.length), c.length));
    player->SeekAudio(static_cast<float>(c.at));
    guide->sent.clear();
    player->SkipSeconds(c.skip);
    EXPECT_DOUBLE_EQ(main->Time(), c.expected);
    EXPECT_EQ(guide->Count("pauseAudio"), c.pauses ? 1 : 0);
  }
}

TEST_F(AudioManagerTest, SeekButtonsSendTenSecondSkipsThatEveryDeviceRuns) {
  ASSERT_TRUE(Load("Audio/a"));
  player->SeekAudio(30.0f);
  player->OnAudioSeekBackButton();
  EXPECT_DOUBLE_EQ(main->Time(), 20.0);
  player->OnAudioSeekForwardButton();
  player->OnAudioSeekForwardButton();
  EXPECT_DOUBLE_EQ(main->Time(), 40.0);
  // Forward is sent as -10, following the sign rule of SkipSeconds. The direct SeekAudio at the
  // top is not in the list, as it sends no command.
  EXPECT_EQ(guide->sent, (std::vector<std::string>{"skipAudioSeconds 10", "skipAudioSeconds -10",
                                                   "skipAudioSeconds -10"}));
}

TEST_F(AudioManagerTest, WithoutAControllerPlayWithoutATrackReportsPlayingThenStopped) {
  // With an empty handle the press has no channel to send its command through.
  player->guideSync = {};
  player->OnAudioPlayButton();
  EXPECT_EQ(playStates, (std::vector<bool>{true}));
  EXPECT_FALSE(player->isAudioStarted) << "nothing was sent, so nothing started";
  Run(0.9);
  EXPECT_EQ(playStates, (std::vector<bool>{true}));
  // 1.2 seconds after the press in total, so the correction to "stopped" falls between 0.9 and 1.2
  // seconds.
  Run(0.3);
  EXPECT_EQ(playStates, (std::vector<bool>{true, false}));
}

TEST_F(AudioManagerTest, PlayButtonPlaysThroughTheChannelAndTheWatchReportsTheEndOnce) {
  ASSERT_TRUE(Load("Audio/short", 3.0));
  playStates.clear();
  player->OnAudioPlayButton();
  EXPECT_EQ(guide->sent, (std::vector<std::string>{"seekAndPlayAudio"}));
  EXPECT_TRUE(main->IsPlaying());
  EXPECT_TRUE(player->isAudioStarted);
  Run(2.5);
  EXPECT_EQ(std::count(playStates.begin(), playStates.end(), false), 0);
  // 4.5 seconds in total for a track of 3. The end was passed well before, so a watch that kept
  // reporting it would have added more than one false.
  Run(2.0);
  EXPECT_FALSE(main->IsPlaying());
  EXPECT_EQ(std::count(playStates.begin(), playStates.end(), false), 1);

  player->OnAudioPlayButton();  // started still set: this press pauses
  EXPECT_EQ(guide->Count("pauseAudio"), 1);
  EXPECT_FALSE(player->isAudioStarted);
}

TEST_F(AudioManagerTest, AutoplayStartsUnlessGuideSyncHasMoreThanOnePeer) {
  settings->autoPlaySceneAudio = true;
  scene->autoPlayAudio = true;
  struct Case {
    bool guideSync;
    int peers;
    bool plays;
  };
  // Five peers do not matter while guide sync is off. With it on, one peer still allows autoplay
  // and two prevent it.
  for (const Case& c : {Case{false, 5, true}, Case{true, 1, true}, Case{true, 2, false}}) {
    SCOPED_TRACE(testing::Message() << "sync " << c.guideSync << " peers " << c.peers);
    settings->useMultipeerGuideSync = c.guideSync;
    guide->peers = c.peers;
    ASSERT_TRUE(Load("Audio/a"));
    player->StartAudioAutoplay();
    Run(0.3);
    EXPECT_EQ(main->IsPlaying(), c.plays);
    player->StopAllAudio();
    progress->OnCurrentSceneChanged.Raise();  // the next scene may start by itself
  }
}

TEST_F(AudioManagerTest, AutoplayWaitsForTheLoadAndRunsOncePerSceneOrARChange) {
  settings->autoPlaySceneAudio = true;
  scene->autoPlayAudio = true;
  clips->hold["Audio/a"] = true;
  clips->seconds["Audio/a"] = 60.0;
  player->LoadAudioFromAddress("Audio/a");
  // Requested while the clip is still held, so the request has to outlast the load: nothing plays
  // for 0.5 seconds, and it starts once the clip is released.
  player->StartAudioAutoplay();
  Run(0.5);
  EXPECT_FALSE(main->IsPlaying());
  clips->Release("Audio/a");
  Run(0.3);
  ASSERT_TRUE(main->IsPlaying());

  player->OnAudioPlayButton();  // paused by the visitor
  player->StartAudioAutoplay();
  Run(0.3);
  EXPECT_FALSE(main->IsPlaying()) << "armed once per scene";

  progress->OnCurrentSceneChanged.Raise();
  player->StartAudioAutoplay();
  Run(0.3);
  EXPECT_TRUE(main->IsPlaying());

  player->OnAudioPlayButton();
  ar->Switch(true);
  // Without this the load below would be held back and Load could not succeed.
  clips->hold["Audio/a"] = false;
  ASSERT_TRUE(Load("Audio/a"));
  player->StartAudioAutoplay();
  Run(0.3);
  EXPECT_TRUE(main->IsPlaying()) << "an AR change re-arms it too";
}

TEST_F(AudioManagerTest, StopAllAudioSendsThePauseCommandUnlessTheUserIsAGuest) {
  struct Case {
    std::shared_ptr<Data::Persona> persona;
    int commands;
  };
  for (const Case& c : {Case{std::make_shared<Data::Guest>(), 0}, Case{std::make_shared<Data::Traveller>(), 1},
                        Case{std::make_shared<Data::Guide>(), 1}}) {
    SCOPED_TRACE(std::string(c.persona->Name()));
    Data::UserManager::SetCurrentPersona(c.persona);
    ASSERT_TRUE(Load("Audio/a"));
    player->PlayAudio();
    guide->sent.clear();
    playStates.clear();
    player->StopAllAudio();
    // A guest sends nothing, but the checks below hold for guests too: the player stops on this
    // device and reports it once.
    EXPECT_EQ(guide->Count("pauseAudio"), c.commands);
    EXPECT_FALSE(player->isAudioStarted);
    EXPECT_FALSE(main->IsPlaying());
    EXPECT_EQ(playStates, (std::vector<bool>{false}));
  }
  guide->sent.clear();
  // The loop ended with the guide persona, so a command is expected here.
  player->StopAllAudio();  // nothing plays: still sent
  EXPECT_EQ(guide->Count("pauseAudio"), 1);
}

TEST_F(AudioManagerTest, APauseFromAnotherPlayerStopsTheAudioButItsOwnDoesNot) {
  settings->projectName = MediaManager::kPausingProject;
  ASSERT_TRUE(Load("Audio/a"));
  player->OnAudioPlayButton();
  // Playing raises a global pause that carries the player's own id. The player hears it as well
  // and must recognise the id, or it would stop the track it has just started.
  ASSERT_EQ(pauses, std::vector<int>{player->InstanceId()});
  EXPECT_TRUE(main->IsPlaying());
  EXPECT_EQ(guide->Count("pauseAudio"), 0) << "its own pause is ignored";

  // The offset only makes an id different from the player's own.
  MediaManager::Instance()->TriggerGlobalPause(player->InstanceId() + 1000);
  EXPECT_FALSE(main->IsPlaying());
  EXPECT_FALSE(player->isAudioStarted);
}

TEST_F(AudioManagerTest, OutsideThePausingProjectOnlyADirectPauseReachesThePlayer) {
  settings->projectName = "Elsewhere";
  ASSERT_TRUE(Load("Audio/a"));
  player->OnAudioPlayButton();
  MediaManager::Instance()->TriggerGlobalPause(player->InstanceId() + 1000);
  EXPECT_TRUE(main->IsPlaying());
  EXPECT_TRUE(pauses.empty());

  // Raising the event directly goes round the project check in TriggerGlobalPause. That the audio
  // stops shows that the player itself does not check the project.
  MediaManager::Instance()->OnPauseTriggered.Raise(player->InstanceId() + 1000);
  EXPECT_FALSE(main->IsPlaying());
}

// ---- intro audio ----

class IntroAudioTest : public AudioRig {
 public:
  void SetUp() override {
    // Has to come first, because the settings, clips and database used below come from the base
    // fixture.
    AudioRig::SetUp();
    settings->playIntroAudio = true;
    // The first station is inactive, so the first active one is 002 at index 1. A player that just
    // took the first in the list would fail.
    for (auto [id, active] : {std::pair{"001", false}, std::pair{"002", true}, std::pair{"003", true}}) {
      auto s = std::make_shared<Data::StationRecord>();
      s->stationID = id;
      s->active = active;
      s->introAudio.SetAsset("en", std::string("Intro/") + id);
      clips->seconds[std::string("Intro/") + id] = 20.0;
      database->stations().push_back(s);
    }
    current = database->stations()[1];
    progress->currentStation = current;
  }
  // Null once the intro has been removed, so callers check it before use.
  Engine::AudioSource* Intro() const { return player->introAudioSource.Get(); }
  std::shared_ptr<Data::StationRecord> current;
};

TEST_F(IntroAudioTest, PlaysOnlyForTheFirstActiveStationAndNeverOnceARWasOn) {
  enum class Setup { FirstActive, LaterStation, AROnceOn };
  // AROnceOn has to stay last: having had AR on is not undone, and it would silence the setups
  // after it.
  for (Setup setup : {Setup::FirstActive, Setup::LaterStation, Setup::AROnceOn}) {
    SCOPED_TRACE(static_cast<int>(setup));
    progress->currentStation = database->stations()[setup == Setup::LaterStation ? 2 : 1];
    if (setup == Setup::AROnceOn) ar->Switch(true);
    player->PlayIntroAudio();
    const bool plays = Intro() && Intro()->IsPlaying();
    EXPECT_EQ(plays, setup == Setup::FirstActive);
    // Stopped here so that the next setup does not take a leftover intro for one it started.
    if (Intro()) Intro()->Stop();
    Run(0.7);
  }
}

TEST_F(IntroAudioTest, StartingTheSceneAudioFadesTheIntroOutAndRemovesIt) {
  player->PlayIntroAudio();
  ASSERT_NE(Intro(), nullptr);
  ASSERT_TRUE(Intro()->IsPlaying());
  EXPECT_TRUE(SceneLogHas("intro audio"));
  ASSERT_TRUE(Load("Audio/a"));
  player->OnAudioPlayButton();
  Run(0.25);
  ASSERT_NE(Intro(), nullptr);
  // Half the volume after 0.25 seconds fits a fade of 0.5 seconds, which is over when the next
  // check comes at 0.65.
  EXPECT_NEAR(Intro()->Volume(), 0.5f, 0.1f);
  Run(0.4);
  EXPECT_EQ(Intro(), nullptr);
  // The node has to go too, not just the player's handle to its source.
  EXPECT_EQ(world.FindNode(AudioManager::kIntroNodeName), nullptr);
}

TEST_F(IntroAudioTest, AutoplayIsRetriedEveryTwoAndAHalfSecondsUntilTheIntroStopped) {
  settings->autoPlaySceneAudio = true;
  scene->autoPlayAudio = true;
  ASSERT_TRUE(Load("Audio/a"));
  player->PlayIntroAudio();
  ASSERT_TRUE(Intro() && Intro()->IsPlaying());
  player->StartAudioAutoplay();
  Run(5.4);  // retried at 2.5 and 5.0: the intro still plays
  EXPECT_FALSE(main->IsPlaying());
  // A refused attempt must not use up the one autoplay of the scene, or the later retry would do
  // nothing.
  EXPECT_FALSE(player->hasAutoPlayed);
  player->StopIntroAudio();  // 0.5 s fade to the stop, then the intro's own fade
  // The two fades take about 1 second together, so the intro is gone by now, 6.6 seconds in. Its
  // removal does not start the main track; that waits for the next retry.
  Run(1.2);
  EXPECT_EQ(Intro(), nullptr) << "faded out and removed";
  EXPECT_FALSE(main->IsPlaying());
  // Brings the time to 7.7 seconds, just past the press at about 7.6. The 20-second intro could
  // not have run out by then, so it was StopIntroAudio that cleared the way.
  Run(1.1);  // the retry at 7.5 arms it, the press follows 0.1 s later
  EXPECT_TRUE(main->IsPlaying());
  EXPECT_TRUE(player->hasAutoPlayed);
}

}  // namespace
}  // namespace Mirvel::Content::Testing
