// The onboarding's video part with its loading spinner and retry panel, on
// a bridge whose play, retry and stop events reach the part as the
// controller passes them on: an address plays only with internet, fetched
// through the app's HTTP client into a file the decoder reads; a player
// error or 500 stalled frames of an address stop it and offer the retry,
// a stored file plays at once, answers for a video already stopped are
// dropped, the sound choice is kept, and the spinner and the panel follow
// the bridge's events.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/IVideoSource.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/VideoClip.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"
#include "screens/OnboardingEventsHandler.h"
#include "screens/OnboardingRetryStreaming.h"
#include "screens/OnboardingScreenMedia.h"
#include "screens/OnboardingVideoPlayer.h"
#include "screens/PermissionOnboardingSpinner.h"
#include "screens/OnboardingTestRig.h"
#include "support/FakeHttpClient.h"
#include "platform/net/NetServices.h"

namespace Mirvel::Screens {
namespace {

constexpr const char* kAddress = "https://videos.example/welcome.mp4";
constexpr const char* kStored = "/data/Welcome.Intro.mp4";
// This address and the next fail at different stages: kBroken is fetched with a 200 but its file
// cannot be opened, while kRefused already fails with a 404. Both have to end at the retry panel.
constexpr const char* kBroken = "https://videos.example/broken.mp4";
constexpr const char* kRefused = "https://videos.example/refused.mp4";
// What the video host sends for kAddress; the scripted decoder plays a
// fetched file holding it.
constexpr const char* kVideoBytes = "a scripted video";

// Accepts a location by its ending and its bytes, whatever folder it lies in. A file that is
// missing reads as empty and compares unequal, so a fetch that wrote nothing is not taken for the
// video.
bool HoldsTheVideo(const std::string& location) {
  if (!location.ends_with(OnboardingVideoPlayer::kStreamFile)) return false;
  std::ifstream in(location, std::ios::binary);
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of reading the file.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes == kVideoBytes;
}

// Ten seconds at 30 frames a second, for the locations it knows.
class ScriptedVideos : public Engine::IVideoSource {
 public:
  // Stands in for the decoder and decides by location alone which videos open; the loop flag and
  // the frames themselves play no part in it.
  Engine::VideoOpenResult Open(const std::string& location, bool) override {
    std::lock_guard lock(mutex_);
    Engine::VideoOpenResult result;
    // Three things open: the stored file, the intro clip's path and a fetched file with the right
    // bytes. "/clips/missing.mp4" and a fetched "not a video" end here with an error text, the
    // status left at its default.
    if (location != kStored && location != "/clips/intro.mp4" && !HoldsTheVideo(location)) {
      result.error = "nothing at " + location;
      return result;
    }
    result.status = Engine::VideoOpenStatus::Ok;
    // The three figures must agree: 300 frames at 30 a second make the 10 seconds that the end and
    // loop tests count on.
    result.info.frameCount = 300;
    result.info.frameRate = 30;
    result.info.durationSeconds = 10;
    result.info.width = 64;
    result.info.height = 36;
    // One audio track, so that the sound test has a track 0 to switch off and on.
    result.info.audioTracks.resize(1);
    return result;
  }

 private:
  std::mutex mutex_;
};

Engine::WorldOptions Settled() {
  Engine::WorldOptions o;
  // The tests wait a fixed number of frames for fetching and opening a video, so work done on
  // other threads has to land within those frames for the results to repeat.
  o.settleWorkersEachFrame = true;
  return o;
}

// A ready scene once constructed: a test raises events on `bridge`, the subscriptions made here
// carry them to `part`, and what the part reports back through the bridge lands in `journal`, the
// spinner and the retry panel. Only the controller is left out, its forwarding being done by the
// rig.
struct VideoRig {
  Engine::World world{Settled()};
  Engine::World::Scope scope{world};
  Engine::VideoPlayer* player = nullptr;
  OnboardingVideoPlayer* part = nullptr;
  OnboardingEventsHandler* bridge = nullptr;
  PermissionOnboardingSpinner* spinner = nullptr;
  OnboardingRetryStreaming* retry = nullptr;
  Engine::Node* retryControl = nullptr;
  std::vector<std::string> journal;
  // Internet checks not yet answered; answered next frame while `answerAtOnce`.
  std::vector<std::function<void(bool)>> pendingChecks;
  // Read when the answer is delivered, not when the check is asked for, so changing it between the
  // two changes the result.
  bool online = true;
  bool answerAtOnce = true;
  // Counts each check when it is asked for, even if its answer is held back or dropped.
  int checks = 0;

  // The video host: kAddress answers the video, kBroken bytes no decoder
  // reads, anything else is refused.
  std::shared_ptr<Platform::Net::FakeHttpClient> http = std::make_shared<Platform::Net::FakeHttpClient>(world.MainQueue());
  int fetches = 0;

  VideoRig() {
    // The decoder and the HTTP client are both installed before the scene is built, so no
    // component can meet the world without them.
    Engine::SetVideoSource(world, std::make_shared<ScriptedVideos>());
    http->SetResponder([this](const Platform::Net::HttpRequest& request) -> std::optional<Platform::Net::HttpResponse> {
      // Counts each request that reaches the host, refused ones included, which lets a test show
      // that nothing was fetched while offline.
      ++fetches;
      if (request.url == kAddress) return Platform::Net::HttpResponse::Answer(200, kVideoBytes);
      if (request.url == kBroken) return Platform::Net::HttpResponse::Answer(200, "not a video");
      return Platform::Net::HttpResponse::Answer(404);
    });
    Platform::Net::NetServices::Of(world).SetHttp(http);
    world.Build([&] {
      Engine::Node* onboarding = world.CreateNode("Onboarding");
      player = onboarding->AddComponent<Engine::VideoPlayer>();
      Engine::Node* graph = world.CreateNode("Permission Onboarding", onboarding);
      bridge = graph->AddComponent<OnboardingEventsHandler>();
      part = onboarding->AddComponent<OnboardingVideoPlayer>();
      // Replaces the part's own connection check, so that the tests decide both the answer and the
      // moment it comes.
      part->checkInternet = [this](std::function<void(bool)> answer) {
        ++checks;
        // Held answers are kept in the order they were asked for and stay in the list after use,
        // so a test picks them with front() or back().
        if (!answerAtOnce) return pendingChecks.push_back(std::move(answer));
        // As the real check: in a later frame.
        static_cast<void>(world.GetScheduler().NextFrame([this, answer = std::move(answer)] { answer(online); }));
      };
      Engine::Node* page = world.CreateNode("Welcome.Intro", graph);
      Engine::Node* spinnerNode = world.CreateNode("LoadingSpinner", page);
      spinnerNode->AddComponent<Engine::Image>();
      spinner = spinnerNode->AddComponent<PermissionOnboardingSpinner>();
      // Only the spinner is handed the bridge here; neither the retry part nor the video part is
      // given one by the rig.
      spinner->eventsHandler = bridge->Weak<OnboardingEventsHandler>();
      Engine::Node* retryNode = world.CreateNode("RetryStreaming", page);
      Engine::Node* panel = world.CreateNode("RetryPanel", retryNode);
      // Only the panel starts inactive. The node above it, which carries the retry part, stays
      // active, so that part can be set up and can hear the event that opens its panel.
      panel->SetActive(false);
      retryControl = world.CreateNode("Retry", panel);
      retry = retryNode->AddComponent<OnboardingRetryStreaming>();
      retry->button = retryControl->Weak();
    });
    // What the controller passes on from the bridge.
    auto weak = part->Weak<OnboardingVideoPlayer>();
    Own(bridge->OnPlayVideo.Subscribe([weak](const std::shared_ptr<const Engine::VideoClip>& clip, bool loop) {
      if (auto* p = weak.Get()) p->PlayClip(clip, loop);
    }));
    Own(bridge->OnPlayVideoUrl.Subscribe([weak](const std::string& address, bool loop) {
      if (auto* p = weak.Get()) p->PlayUrl(address, loop);
    }));
    Own(bridge->OnPlayVideoStorage.Subscribe([weak](const std::string& path, bool loop) {
      if (auto* p = weak.Get()) p->PlayStorage(path, loop);
    }));
    Own(bridge->OnRetryStreaming.Subscribe([weak] {
      if (auto* p = weak.Get()) p->RetryStreaming();
    }));
    Own(bridge->OnStopVideo.Subscribe([weak] {
      if (auto* p = weak.Get()) p->StopVideoPlayer();
    }));
    Own(bridge->OnToggleAudio.Subscribe([weak] {
      if (auto* p = weak.Get()) p->ToggleVideoAudio();
    }));
    // From here on the events are only noted. The journal keeps them in the order raised, which
    // lets a test compare the whole sequence and not just whether something happened.
    Own(bridge->OnStartedLoadingVideo.Subscribe([this] { journal.push_back("loading"); }));
    Own(bridge->OnVideoStarted.Subscribe([this](const std::shared_ptr<Engine::Texture2D>&) { journal.push_back("started"); }));
    Own(bridge->OnVideoStopped.Subscribe([this] { journal.push_back("stopped"); }));
    Own(bridge->OnNoInternetAvailable.Subscribe([this] { journal.push_back("no internet"); }));
    // The flag separates the two ends: "looped" for a video that starts over, "ended" for a
    // one-shot one.
    Own(bridge->OnLoopPointReached.Subscribe([this](bool loop) { journal.push_back(loop ? "looped" : "ended"); }));
    Own(bridge->OnMuteStatusChanged.Subscribe([this] { journal.push_back("mute status"); }));
  }
  void Own(Engine::EventToken token) { tokens.push_back(std::move(token)); }
  // One step lasts as long as one frame of the scripted video, so at normal speed the picture
  // moves on with each step and a stall can be counted in steps.
  void Frames(int n) { world.StepFrames(n, 1.0 / 30); }
  // Past the preparation and the started report.
  void UntilStarted() { world.RunFor(0.4, 1.0 / 30); }
  bool Has(const std::string& entry) const {
    // Finds an entry at any position and says nothing of order or repetition; tests that care
    // compare the journal itself.
    return std::find(journal.begin(), journal.end(), entry) != journal.end();
  }
  // Declared last and so destroyed first, while the world with the bridge and the journal its
  // callbacks write to still exist.
  std::vector<Engine::EventToken> tokens;
};

// The path decides the outcome: the scripted decoder opens "/clips/intro.mp4" and rejects other
// clip paths. Frame count and rate repeat the decoder's own figures.
std::shared_ptr<Engine::VideoClip> Clip(const std::string& path) {
  auto clip = std::make_shared<Engine::VideoClip>();
  clip->name = "intro";
  clip->originalPath = path;
  clip->frameCount = 300;
  clip->frameRate = 30;
  return clip;
}

// Plays one address twice, offline and then online. The second attempt comes from the retry event,
// which carries no address, so the part has to remember the one it was last asked for.
TEST(OnboardingVideoPlayer, AnAddressPlaysOnlyWithInternetAndTheRetryPlaysItOnceTheConnectionIsBack) {
  VideoRig rig;
  rig.online = false;
  // The first flag asks for looping, the second marks a stored file; here the address loops and
  // has to be streamed.
  rig.bridge->PlayVideo(kAddress, true, false);
  EXPECT_TRUE(rig.spinner->IsShown()) << "loading";
  rig.UntilStarted();
  EXPECT_FALSE(rig.player->IsPlaying()) << "no internet: nothing plays";
  // Comparing the whole journal also shows that "started" never came. The stop is reported before
  // the missing connection, and it is the latter that opens the panel.
  EXPECT_EQ(rig.journal, (std::vector<std::string>{"loading", "stopped", "no internet"}));
  EXPECT_TRUE(rig.retry->IsPanelShown());
  EXPECT_TRUE(rig.retryControl->ActiveSelf());

  rig.online = true;
  // Hiding the control and raising the retry are separate calls, so the test makes both where a
  // tap on the screen would.
  rig.retry->HideButton();
  EXPECT_FALSE(rig.retryControl->ActiveSelf()) << "one tap asks once";
  rig.bridge->RetryStreamingButtonClicked();
  EXPECT_FALSE(rig.retry->IsPanelShown()) << "the panel goes with the retry";
  // The second check is asked for inside the click itself: no frame has been stepped since.
  EXPECT_EQ(rig.checks, 2);
  rig.UntilStarted();
  EXPECT_TRUE(rig.player->IsPlaying());
  // Still one fetch after two attempts, because the offline attempt ended at the check and never
  // reached the host.
  EXPECT_EQ(rig.fetches, 1) << "fetched only once the connection was there";
  // The player is given the local copy, not the web address, so what it plays depends on the file
  // written by the fetch.
  EXPECT_EQ(rig.player->Url(), (rig.world.DataFolder() / OnboardingVideoPlayer::kStreamFile).string())
      << "the fetched file plays";
  EXPECT_TRUE(rig.Has("started"));
  EXPECT_FALSE(rig.spinner->IsShown()) << "the video started";
  EXPECT_TRUE(rig.part->IsWatching());
  // With the 0.4 seconds already run, 0.9 seconds have passed since the control was hidden, well
  // beyond its half second.
  rig.world.RunFor(0.5, 1.0 / 30);
  EXPECT_TRUE(rig.retryControl->ActiveSelf()) << "the control comes back after half a second";
}

// Runs each kind of source through the same steps and compares where it ends: playing, at the
// retry panel or in the log.
TEST(OnboardingVideoPlayer, WhatPlaysAtOnceAndWhatAPlayerErrorLeads) {
  struct Case {
    const char* name;
    std::function<void(VideoRig&)> play;
    int checks;
    bool playing;
    bool panel;
    bool logged;
  };
  // The values after each action are checks, playing, panel and logged. The file address shows a
  // mixed path: it is checked once like a web address, yet the host would answer it with 404, so
  // it can only play by being opened directly, with the scheme gone by the time the decoder sees
  // it.
  const Case cases[] = {
      {"a stored file plays without a check", [](VideoRig& r) { r.bridge->PlayVideo(kStored, false, true); }, 0, true,
       false, false},
      {"a file address is streamed after the check",
       [](VideoRig& r) { r.bridge->PlayVideo(std::string("file://") + kStored, false, false); }, 1, true, false, false},
      {"an address that cannot be read offers the retry", [](VideoRig& r) { r.bridge->PlayVideo(kBroken, true, false); },
       1, false, true, false},
      {"an address the host refuses offers the retry", [](VideoRig& r) { r.bridge->PlayVideo(kRefused, true, false); },
       1, false, true, false},
      {"a clip that cannot be read is logged", [](VideoRig& r) { r.bridge->PlayVideo(Clip("/clips/missing.mp4"), true); },
       0, false, false, true},
      {"a clip plays", [](VideoRig& r) { r.bridge->PlayVideo(Clip("/clips/intro.mp4"), true); }, 0, true, false, false},
  };
  for (const Case& c : cases) {
    VideoRig rig;
    // The log outlives each rig, so without clearing it an error from an earlier row could satisfy
    // or spoil a later one.
    Engine::Log::Sink().Clear();
    c.play(rig);
    rig.UntilStarted();
    EXPECT_EQ(rig.checks, c.checks) << c.name;
    EXPECT_EQ(rig.player->IsPlaying(), c.playing) << c.name;
    EXPECT_EQ(rig.retry->IsPanelShown(), c.panel) << c.name;
    EXPECT_EQ(rig.Has("started"), c.playing) << c.name;
    // Only the clip's error is expected in the log. A failing address leads to the retry panel
    // instead, and a clip, having nothing to fetch again, gets no panel.
    EXPECT_EQ(Engine::Log::Sink().Contains("Video error: "), c.logged) << c.name;
  }
}

// Freezes a playing video and watches two limits: a short stall shows the spinner, a long one of
// an address stops the video and opens the panel.
TEST(OnboardingVideoPlayer, AnAddressStalledFor500FramesStopsAndOffersTheRetryAndLessOnlyShowsTheSpinner) {
  struct Case {
    bool clip;
    int stalled;
    bool panel;
  };
  // 499 and 500 sit on either side of the limit. The clip is held for 600 frames to show that the
  // limit does not apply to it at all.
  const Case cases[] = {{false, 499, false}, {false, 500, true}, {true, 600, false}};
  for (const Case& c : cases) {
    VideoRig rig;
    if (c.clip)
      rig.bridge->PlayVideo(Clip("/clips/intro.mp4"), true);
    else
      rig.bridge->PlayVideo(kAddress, true, false);
    rig.UntilStarted();
    // The stall count matters only while the part is watching, so a video that never started would
    // make the rest meaningless; the assertion ends the test there.
    ASSERT_TRUE(rig.part->IsWatching());
    rig.player->SetPlaybackSpeed(0.0f);  // playing, yet the picture stands still
    rig.Frames(5);
    EXPECT_FALSE(rig.spinner->IsShown()) << "four stalled frames are not yet a stall";
    rig.Frames(1);
    EXPECT_TRUE(rig.spinner->IsShown());
    // Brings the steps since the freeze to the row's number: for 500 that is 5, then 1, then 494.
    rig.Frames(c.stalled - 6);
    EXPECT_EQ(rig.retry->IsPanelShown(), c.panel) << c.stalled;
    EXPECT_EQ(rig.player->IsPlaying(), !c.panel) << c.stalled;
    // A stopped video cannot make progress again, so only the rows still playing go on to test the
    // reset.
    if (c.panel) continue;
    rig.player->SetPlaybackSpeed(1.0f);
    rig.Frames(2);
    EXPECT_EQ(rig.part->StalledFrames(), 0) << "progress resets the count";
    EXPECT_FALSE(rig.spinner->IsShown()) << "progress hides the spinner";
    rig.player->SetPlaybackSpeed(0.0f);
    // For the 499 row the two stalls add up to 899 frames, far past 500. The panel can stay closed
    // only if the progress in between set the count back to zero.
    rig.Frames(400);
    EXPECT_FALSE(rig.retry->IsPanelShown()) << "the count starts again from nothing";
  }
}

// (The engine's player never stands playing at its very end: a looping one
// wraps round, a one-shot one stops there.)
TEST(OnboardingVideoPlayer, AOneShotEndEndsTheWatchAndALoopKeepsIt) {
  VideoRig once;
  once.bridge->PlayVideo(kAddress, false, false);
  once.UntilStarted();
  // Together with the 0.4 seconds before, 10.4 seconds have run, enough for the 10 second video to
  // reach its end even with the delay for check and fetch.
  once.world.RunFor(10.0, 1.0 / 30);
  EXPECT_TRUE(once.Has("ended"));
  EXPECT_FALSE(once.part->IsWatching()) << "a one-shot video at its end";
  EXPECT_FALSE(once.retry->IsPanelShown());
  // A finished video stands still as a stalled one does. The count must stay at zero, or the retry
  // panel would open some time after a normal end.
  EXPECT_EQ(once.part->StalledFrames(), 0);

  VideoRig looping;
  looping.bridge->PlayVideo(kAddress, true, false);
  looping.UntilStarted();
  // 10.9 seconds in all, so the video has wrapped round once and is in its second pass. The frame
  // number drops back there, which must not be taken for a stall.
  looping.world.RunFor(10.5, 1.0 / 30);
  EXPECT_TRUE(looping.Has("looped"));
  EXPECT_TRUE(looping.part->IsWatching());
  EXPECT_EQ(looping.part->StalledFrames(), 0) << "the wrap round is progress";
}

// Covers both ways an answer can come too late: after the video was stopped, and after another
// video took its place.
TEST(OnboardingVideoPlayer, AnAnswerForAVideoAlreadyStoppedIsDropped) {
  VideoRig rig;
  // Keeps the answers in the rig, so the test can act between the question and the answer.
  rig.answerAtOnce = false;
  rig.bridge->PlayVideo(kAddress, true, false);
  ASSERT_EQ(rig.pendingChecks.size(), 1u);
  rig.bridge->ResetBackground(0);  // the page is left while the check runs
  // The connection is there, so only the stop in between can keep this video from playing.
  rig.pendingChecks.front()(true);
  rig.UntilStarted();
  EXPECT_FALSE(rig.player->IsPlaying()) << "the page left is not played again";
  rig.bridge->PlayVideo(kAddress, true, false);
  // The stored file asks for no check, so the last held answer still belongs to the address played
  // just before it.
  rig.bridge->PlayVideo(kStored, true, true);
  // The opposite answer this time: a late "offline" must neither open the panel nor stop the
  // stored file that is now playing.
  rig.pendingChecks.back()(false);
  EXPECT_FALSE(rig.retry->IsPanelShown()) << "a stale answer shows no panel either";
  rig.UntilStarted();
  EXPECT_EQ(rig.player->Url(), kStored);
  EXPECT_TRUE(rig.player->IsPlaying());
}

// The first half follows the choice from toggle to preference and track; the second starts a new
// world with the choice already stored and never toggles.
TEST(OnboardingVideoPlayer, TheSoundChoiceIsStoredAndAppliedToTheNextPlayer) {
  {
    VideoRig rig;
    rig.part->ToggleVideoAudio();
    EXPECT_EQ(rig.world.Prefs().GetInt(OnboardingScreenMedia::kMutePrefsKey, 0), 1);
    EXPECT_FALSE(rig.player->IsAudioTrackEnabled(0));
    EXPECT_TRUE(rig.Has("mute status"));
    rig.part->ToggleVideoAudio();
    EXPECT_TRUE(rig.player->IsAudioTrackEnabled(0));
    // The third toggle leaves the sound muted again, so what gets saved is the muted choice.
    rig.part->ToggleVideoAudio();
    rig.world.Prefs().Save();
  }
  // The inner block has ended the first rig, so its scope is gone before this world opens its own.
  Engine::World world;
  Engine::World::Scope scope(world);
  // Set by hand before the build, so this half depends on nothing carried over from the first
  // world and the part finds the value when it is created.
  world.Prefs().SetInt(OnboardingScreenMedia::kMutePrefsKey, 1);
  Engine::VideoPlayer* player = nullptr;
  world.Build([&] {
    Engine::Node* node = world.CreateNode("Onboarding");
    player = node->AddComponent<Engine::VideoPlayer>();
    // There is no bridge in this world, so the part must also be able to set itself up without
    // one.
    node->AddComponent<OnboardingVideoPlayer>();
  });
  // No frame has been stepped: the choice has to be applied during the build, before anything
  // could be heard.
  EXPECT_FALSE(player->IsAudioTrackEnabled(0)) << "muted in an earlier run: a new run starts muted";
  EXPECT_FALSE(player->playOnAwake);
}

// Raises events straight on the bridge and looks only at how the spinner and the panel react. Both
// are shown first, so each row tells which of the two its event hides.
TEST(OnboardingVideoPlayer, TheSpinnerAndThePanelFollowTheBridge) {
  struct Case {
    const char* event;
    std::function<void(OnboardingEventsHandler&)> raise;
    bool spinnerShown;  // after being shown first
    bool panelShown;    // after being shown first
  };
  // A start, the next button and the skip button hide both. Progress or an end hides the spinner
  // alone, a retry hides the panel alone since loading begins anew, and a stop or a count of only
  // 4 hides neither.
  const Case cases[] = {
      {"stalled 4", [](OnboardingEventsHandler& b) { b.VideoIsNotPlaying(4); }, true, true},
      {"started", [](OnboardingEventsHandler& b) { b.VideoStarted(nullptr); }, false, false},
      {"next", [](OnboardingEventsHandler& b) { b.NextButtonClicked(); }, false, false},
      {"skip", [](OnboardingEventsHandler& b) { b.SkipButtonClicked(false); }, false, false},
      {"playing", [](OnboardingEventsHandler& b) { b.VideoIsPlaying(nullptr); }, false, true},
      {"end", [](OnboardingEventsHandler& b) { b.LoopPointReached(false); }, false, true},
      {"retry", [](OnboardingEventsHandler& b) { b.RetryStreamingButtonClicked(); }, true, false},
      {"stopped", [](OnboardingEventsHandler& b) { b.VideoStopped(); }, true, true},
  };
  for (const Case& c : cases) {
    VideoRig rig;
    EXPECT_FALSE(rig.spinner->IsShown()) << "hidden when created";
    EXPECT_FALSE(rig.retry->IsPanelShown());
    // Five stalled frames are enough to show the spinner, while the missing connection opens the
    // panel.
    rig.bridge->VideoIsNotPlaying(5);
    rig.bridge->NoInternetAvailable();
    // Asserted, because a row that expects something hidden would pass without proof if it had
    // never been shown.
    ASSERT_TRUE(rig.spinner->IsShown());
    ASSERT_TRUE(rig.retry->IsPanelShown());
    c.raise(*rig.bridge);
    EXPECT_EQ(rig.spinner->IsShown(), c.spinnerShown) << c.event;
    EXPECT_EQ(rig.retry->IsPanelShown(), c.panelShown) << c.event;
  }
}

// Compares listener counts on the bridge, first across hiding and showing the nodes, then after
// destroying them.
TEST(OnboardingVideoPlayer, TheSpinnerAndThePanelSubscribeOnceAndLeaveNothingBehind) {
  VideoRig rig;
  // The rig and the video part may listen to the same events, so the counts are taken as a
  // baseline and only differences from it are tested.
  std::map<std::string, std::size_t> before = {{"next", rig.bridge->OnNextButton.Count()},
                                                {"skip", rig.bridge->OnSkipButton.Count()},
                                                {"started", rig.bridge->OnVideoStarted.Count()},
                                                {"loading", rig.bridge->OnStartedLoadingVideo.Count()},
                                                {"no internet", rig.bridge->OnNoInternetAvailable.Count()}};
  rig.spinner->GetNode().SetActive(false);
  rig.spinner->GetNode().SetActive(true);
  rig.retry->GetNode().SetActive(false);
  rig.retry->GetNode().SetActive(true);
  EXPECT_EQ(rig.bridge->OnNextButton.Count(), before["next"]) << "showing again subscribes nothing more";
  // Both node pointers are fetched before anything is destroyed, since `spinner` and `retry` go
  // with their nodes and must not be used afterwards.
  Engine::Node* spinnerNode = &rig.spinner->GetNode();
  Engine::Node* retryNode = &rig.retry->GetNode();
  rig.world.DestroyImmediate(spinnerNode);
  rig.world.DestroyImmediate(retryNode);
  // Two fewer, as the spinner and the retry part each held one subscription. The events with a
  // difference of one were heard by only one of the pair.
  EXPECT_EQ(rig.bridge->OnNextButton.Count(), before["next"] - 2);
  EXPECT_EQ(rig.bridge->OnSkipButton.Count(), before["skip"] - 2);
  EXPECT_EQ(rig.bridge->OnVideoStarted.Count(), before["started"] - 2);
  EXPECT_EQ(rig.bridge->OnStartedLoadingVideo.Count(), before["loading"] - 1);
  EXPECT_EQ(rig.bridge->OnNoInternetAvailable.Count(), before["no internet"] - 1);
  // There is no expectation to check here; the call merely has to return, which a handler left
  // behind by a destroyed part could prevent.
  rig.bridge->NoInternetAvailable();  // nothing left to answer it
}

// Uses the full onboarding rig with the real controller, so that the forwarding which VideoRig
// does by hand is tested as well.
TEST(OnboardingVideoPlayer, ThePermissionOnboardingMakesItsOwnWhenTheSceneGivesNoneAndTheBridgeReachesIt) {
  for (const bool permissionMode : {true, false}) {
    Testing::OnboardingRig rig;
    rig.settings->permissionBasedOnboarding = permissionMode;
    rig.settings->showOnboardingAtStart = false;
    rig.Build(Testing::RecordingGraph());
    // Build has assigned the fake; clearing it leaves the controller without a video part when its
    // set-up runs.
    rig.controller->video = {};  // before the set-up on the first frame
    rig.world.StepFrames(1);
    auto* part = rig.onboarding->GetComponent<OnboardingVideoPlayer>();
    EXPECT_EQ(part != nullptr, permissionMode) << "only the permission onboarding plays page videos";
    // Without the permission mode no part is made, so there is nothing further to examine in that
    // round.
    if (!part) continue;
    // The cast brings the part to the interface type the controller holds, so the comparison is
    // between like pointers.
    EXPECT_EQ(rig.controller->video.Get(), static_cast<IOnboardingVideo*>(part));
    EXPECT_EQ(part->eventsHandler.Get(), rig.bridge);
    // Answers inside the call, so the result of playing can be read without stepping a frame, and
    // being offline it needs no video host.
    part->checkInternet = [](std::function<void(bool)> answer) { answer(false); };
    rig.bridge->PlayVideo(kAddress, true, false);
    Engine::VideoPlayer* player = part->player.Get();
    ASSERT_NE(player, nullptr);
    // Before any fetch the player carries the web address itself; the local file's path takes its
    // place only when a fetch succeeds.
    EXPECT_EQ(player->Url(), kAddress) << "the bridge's event reaches the part through the controller";
    EXPECT_FALSE(player->IsPlaying()) << "no internet";
  }
}

}  // namespace
}  // namespace Mirvel::Screens
