// The onboarding page's media extras: the remaining-time label and how much
// of a video was watched, the replay control of a one-shot video, the sound
// toggle remembered in "OnboardingMute", the fade-in of the page's buttons,
// and the description's size by screen height.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Button.h"
#include "engine/World.h"
#include "engine/PlayerPreferences.h"
#include "screens/OnboardingSkipButton.h"
#include "screens/OnboardingScreen.h"
#include "screens/OnboardingEventsHandler.h"
#include "engine/Log.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/RawImage.h"
#include "engine/Text.h"
#include "engine/VideoClip.h"
#include "engine/VideoPlayer.h"
#include "frame/Logger.h"
#include "screens/OnboardingScreenMedia.h"
#include "screens/OnboardingText.h"
#include "screens/OnboardingMediaPreloader.h"
#include "engine/AspectRatioFitter.h"
#include "engine/Screen.h"
#include "engine/Texture2D.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/media/ImageEncoder.h"
#include "ui/RawImageAspectFitter.h"
#include "ui/UiTestSupport.h"

namespace Mirvel::Screens {
namespace {

TEST(OnboardingMedia, TheCountdownShowsMinutesAndRoundedSeconds) {
  // Seconds are rounded and padded to two digits: 75.6 leaves 15.6 after one minute and shows as
  // 1:16, while 125.2 shows as 2:05. A negative time shows as 0:00.
  const std::pair<float, const char*> cases[] = {{75.6f, "1:16"}, {5.0f, "0:05"}, {0.0f, "0:00"}, {125.2f, "2:05"}, {-3.0f, "0:00"}};
  for (const auto& [seconds, shown] : cases) EXPECT_EQ(OnboardingScreenMedia::FormatCountdown(seconds), shown) << seconds;
}

// A page with a player, a ten-second clip and its controls, wired the way the media component
// expects. The world owns the nodes and components; the plain pointers here are for the tests to
// look through, and the media component gets weak ones. Playback waits until a test calls
// EnableMedia.
struct MediaRig : Testing::UiScene {
  Engine::VideoPlayer* player = nullptr;
  OnboardingScreenMedia* media = nullptr;
  Engine::Node* replay = nullptr;
  Engine::Node* sound = nullptr;
  Engine::Node* mutedIcon = nullptr;
  Engine::Text* label = nullptr;
  Engine::Button* main = nullptr;
  Engine::Button* skip = nullptr;
  std::vector<std::pair<std::string, int>> sent;

  explicit MediaRig(bool loop, bool debugBuild = false) {
    // The build flags are set through a static call and outlast a single rig, so each rig sets
    // them again and a debug case cannot carry over into the next.
    General::Logger::SetBuildFlags({.developmentEditor = false, .debugBuild = debugBuild});
    player = world.CreateNode("Player")->AddComponent<Engine::VideoPlayer>();
    // Playback must come from the media component, not from the player waking up.
    player->playOnAwake = false;
    Engine::Node* page = world.CreateNode("Welcome.Intro", canvasNode);
    media = page->AddComponent<OnboardingScreenMedia>();
    media->player = player->Weak<Engine::VideoPlayer>();
    media->background = world.CreateNode("Background", page)->AddComponent<Engine::RawImage>()->Weak<Engine::RawImage>();
    auto clip = std::make_shared<Engine::VideoClip>();
    clip->name = "intro";
    // 300 frames at 30 per second make 10 seconds, which is the videoLength set below; the
    // countdown and the watched share are checked against that length.
    clip->frameCount = 300;
    clip->frameRate = 30;
    // One audio track gives the mute test a track 0 to look at.
    clip->audioTrackCount = 1;
    media->backgroundVideoClip = clip;
    media->loop = loop;
    media->videoLength = 10.0f;
    replay = world.CreateNode("Replay", page);
    // Hidden at first, so that finding it active later proves the media component showed it.
    replay->SetActive(false);
    media->replayButton = replay->Weak();
    sound = world.CreateNode("Sound", page);
    sound->AddComponent<Engine::Image>();
    mutedIcon = world.CreateNode("Muted", sound);
    media->muteButtonGameobject = sound->Weak();
    label = world.CreateNode("Remaining", page)->AddComponent<Engine::Text>();
    // Disabled at first for the same reason: the component has to enable the label itself.
    label->SetEnabled(false);
    media->countdownText = label->Weak<Engine::Text>();
    main = world.CreateNode("Next", page)->AddComponent<Engine::Button>();
    // The fade test reads this text's alpha, so the button needs a text below it.
    world.CreateNode("Label", &main->GetNode())->AddComponent<Engine::Text>();
    skip = world.CreateNode("Skip", page)->AddComponent<Engine::Button>();
    media->mainButton = main->Weak<Engine::Button>();
    media->skipButton = skip->Weak<Engine::Button>();
    // The callback keeps the rig's address, so a rig must stay where it was built.
    media->completionAnalytics = [this](const std::string& name, int percent) { sent.emplace_back(name, percent); };
  }
};

TEST(OnboardingMedia, TheLabelCountsDownAndAOneShotVideoOffersAReplayAtItsEnd) {
  MediaRig rig(/*loop=*/false);
  rig.media->EnableMedia();
  // After 4 of 10 seconds, 6 remain, so the label reads 0:06 and the share watched is 40 percent.
  // The check allows 2 percent either way because playback moves in frame steps.
  rig.world.RunFor(4.0, 1.0 / 30);
  EXPECT_TRUE(rig.label->Enabled());
  EXPECT_EQ(rig.label->GetText(), "0:06");
  rig.media->OnNextControl();
  ASSERT_EQ(rig.sent.size(), 1u);
  EXPECT_EQ(rig.sent[0].first, "Welcome.Intro");
  EXPECT_NEAR(rig.sent[0].second, 40, 2);
  EXPECT_FALSE(rig.replay->ActiveSelf());
  // 4 and 7 seconds make 11, which is past the end of the ten-second clip.
  rig.world.RunFor(7.0, 1.0 / 30);
  EXPECT_TRUE(rig.replay->ActiveSelf()) << "a one-shot video ended";
  EXPECT_TRUE(rig.media->videoCompletedOnce);
  rig.media->ReplayVideo();
  EXPECT_FALSE(rig.replay->ActiveSelf());
  // No frame runs after ReplayVideo, so the label must return to the full length within the call.
  EXPECT_EQ(rig.label->GetText(), "0:10");
  // The second run is only about 10 percent through, yet 100 is reported: once the video has
  // completed, a replay does not lower the result.
  rig.world.RunFor(1.0, 1.0 / 30);
  rig.media->OnNextControl();
  EXPECT_EQ(rig.sent.back().second, 100) << "watched to the end once";
  // The count staying at 2 shows that the last OnNextControl sent nothing.
  rig.media->DisableMedia();
  rig.media->OnNextControl();
  EXPECT_EQ(rig.sent.size(), 2u) << "a page no longer shown reports nothing";
}

TEST(OnboardingMedia, TheSoundChoiceIsRememberedAndShownOnTheToggle) {
  MediaRig rig(/*loop=*/true);
  rig.media->EnableMedia();
  EXPECT_FALSE(rig.mutedIcon->ActiveSelf());
  rig.media->ToggleVideoAudio();
  // The preference holds 1 for muted. The default passed is 0, so a missing key reads as sound on.
  EXPECT_EQ(rig.world.Prefs().GetInt(OnboardingScreenMedia::kMutePrefsKey, 0), 1);
  EXPECT_TRUE(rig.mutedIcon->ActiveSelf());
  // The two pictures change places: the toggle's own image goes off while the muted icon, its
  // child, is shown. Disabling the whole node instead would hide the icon too.
  EXPECT_FALSE(rig.sound->GetComponent<Engine::Image>()->Enabled());
  EXPECT_FALSE(rig.player->IsAudioTrackEnabled(0));
  // A later start of the page (a new run reads the same preference) starts muted.
  rig.media->DisableMedia();
  rig.media->EnableMedia();
  EXPECT_TRUE(rig.mutedIcon->ActiveSelf());
  rig.media->ToggleVideoAudio();
  EXPECT_EQ(rig.world.Prefs().GetInt(OnboardingScreenMedia::kMutePrefsKey, 0), 0);
  EXPECT_TRUE(rig.player->IsAudioTrackEnabled(0));
}

TEST(OnboardingMedia, ButtonsFadeInAfterTheirDelayAndOnlyThenTakeTaps) {
  struct Case {
    bool debugBuild;
    OnboardingScreenMedia::ScreenType type;
    // Seconds counted from EnableMedia until each button begins to appear.
    double mainAfter, skipAfter;
  };
  // A video page waits 3 seconds in a release build and half a second in a debug build; a picture
  // page waits 1 second. In each row the skip button follows one second after the main one.
  const Case cases[] = {{false, OnboardingScreenMedia::ScreenType::Video, 3.0, 4.0},
                        {true, OnboardingScreenMedia::ScreenType::Video, 0.5, 1.5},
                        {false, OnboardingScreenMedia::ScreenType::Image, 1.0, 2.0}};
  for (const Case& c : cases) {
    MediaRig rig(true, c.debugBuild);
    rig.media->screenType = c.type;
    rig.media->EnableMedia();
    // After a single frame the buttons must already be transparent and closed to taps, before any
    // delay has run out.
    rig.Frames(1);
    EXPECT_FALSE(rig.main->Interactable());
    EXPECT_EQ(rig.main->GetNode().GetComponentInChildren<Engine::Text>()->Alpha(), 0.0f);
    // The extra 0.35 seconds leaves room for the fade. In the first row the main button is checked
    // at 3.35 seconds, when the skip button, due at 4, must still refuse taps; the next run goes
    // on to 4.35.
    rig.world.RunFor(c.mainAfter + 0.35, 1.0 / 60);
    EXPECT_TRUE(rig.main->Interactable()) << c.mainAfter;
    EXPECT_EQ(rig.main->GetNode().GetComponentInChildren<Engine::Text>()->Alpha(), 1.0f);
    EXPECT_FALSE(rig.skip->Interactable()) << "the skip button comes a second later";
    rig.world.RunFor(c.skipAfter - c.mainAfter, 1.0 / 60);
    EXPECT_TRUE(rig.skip->Interactable()) << c.skipAfter;
    // A picture page has no sound to switch, so its toggle is hidden.
    EXPECT_EQ(rig.sound->ActiveSelf(), c.type == OnboardingScreenMedia::ScreenType::Video);
  }
}

TEST(OnboardingTextScale, TheFontFollowsTheScreenAndTheSharesTheDescription) {
  // The size is the share times the screen height, held between 42 and 80: 0.018 of 2000 is 36 and
  // becomes 42, of 3000 is 54 and stays, of 5000 is 90 and becomes 80.
  const std::pair<int, float> fonts[] = {{2000, 42.0f}, {3000, 54.0f}, {5000, 80.0f}};
  for (const auto& [height, size] : fonts) EXPECT_FLOAT_EQ(OnboardingText::FontSizeFor(0.018f, height), size) << height;
  // Heights are held between 100 and 300 and the shares move evenly between the ends: 200 is
  // halfway, so the panel gets 0.28, midway from 0.2 to 0.36, and the button 0.25, midway from 0.3
  // to 0.2. 50 and 900 give the end values.
  const std::pair<float, std::pair<float, float>> shares[] = {
      {100.0f, {0.2f, 0.3f}}, {50.0f, {0.2f, 0.3f}}, {200.0f, {0.28f, 0.25f}}, {300.0f, {0.36f, 0.2f}}, {900.0f, {0.36f, 0.2f}}};
  for (const auto& [height, share] : shares) {
    const auto [panel, button] = OnboardingText::ShareFor(height);
    EXPECT_FLOAT_EQ(panel, share.first) << height;
    EXPECT_FLOAT_EQ(button, share.second) << height;
  }
}

// The debug skip control shows for a device that finished the onboarding
// before, from a flow's start to its completion, and only in debug builds.
TEST(OnboardingSkipButton, ShowsInDebugBuildsForAFinishedOnboardingUntilItCompletes) {
  for (const bool debug : {true, false}) {
    Testing::UiScene scene;
    General::Logger::SetBuildFlags({.developmentEditor = false, .debugBuild = debug});
    Engine::Node* root = scene.world.CreateNode("Onboarding", scene.canvasNode);
    auto* bridge = root->AddComponent<OnboardingEventsHandler>();
    Engine::Node* node = scene.world.CreateNode("Skip", root);
    // The control starts inactive and is there before the component is added, so the component
    // finds it at set-up.
    scene.world.CreateNode("Control", node)->SetActive(false);
    auto* skip = node->AddComponent<OnboardingSkipButton>();
    scene.Frames(1);
    bridge->OnOnboardingStarted.Raise();
    EXPECT_FALSE(skip->IsControlShown()) << "a first run: nothing to skip to";
    // A stored 0 marks the onboarding as finished. It is written after the first start event, so
    // the component has to read the preference at each start and not just once at set-up.
    scene.world.Prefs().SetInt(OnboardingSkipButton::kShowStartOnboardingKey, 0);
    bridge->OnOnboardingStarted.Raise();
    EXPECT_EQ(skip->IsControlShown(), debug) << (debug ? "debug" : "release");
    bridge->OnOnboardingCompleted.Raise();
    EXPECT_FALSE(skip->IsControlShown());
  }
}

TEST(OnboardingScreen, APageWithoutABridgeSaysSo) {
  Testing::UiScene scene;
  // The scene holds no OnboardingEventsHandler, so the page's first frame has to log the error.
  scene.world.CreateNode("Page", scene.canvasNode)->AddComponent<OnboardingScreen>();
  scene.Frames(1);
  EXPECT_TRUE(Engine::Log::Sink().Contains(OnboardingScreen::kNoBridgeError));
}

// The completion page ends a flow opened for the missing permissions
// ("OnboardingOnlyPermissions" 1) as soon as it is reached; with 0 or no
// value (a full replay) it waits for its control.
TEST(OnboardingScreen, TheCompletionPageEndsOnlyAFlowOpenedForTheMissingPermissions) {
  // -1 means that the preference is not written at all, which must act like 0.
  const std::pair<int, bool> cases[] = {{1, true}, {0, false}, {-1, false}};
  for (const auto& [pref, finishes] : cases) {
    Testing::UiScene scene;
    Engine::Node* root = scene.world.CreateNode("Onboarding", scene.canvasNode);
    auto* bridge = root->AddComponent<OnboardingEventsHandler>();
    auto* page = scene.world.CreateNode("Complete.Page", root)->AddComponent<OnboardingScreen>();
    page->specialScreenType = SpecialScreenType::Complete;
    if (pref >= 0) scene.world.Prefs().SetInt("OnboardingOnlyPermissions", pref);
    int completed = 0;
    auto token = bridge->OnOnboardingCompleted.Subscribe([&completed] { ++completed; });
    // The frame lets the page finish its set-up before it is enabled.
    scene.Frames(1);
    page->EnablePage();
    EXPECT_EQ(completed, finishes ? 1 : 0) << "preference " << pref;
    // The callback refers to the local counter, which goes away before the scene does, so the
    // subscription is removed first.
    token.Remove();
  }
}

// A video page with a preview picture shows it, read from the preview
// preloader's file, before its video plays; a background without its
// aspect fitter is named.
TEST(OnboardingMedia, APreloadedPreviewShowsBeforeTheVideoAndAMissingFitterIsNamed) {
  MediaRig rig(true);
  // The log sink is shared between worlds, so older entries are dropped before the frame that
  // should write this error.
  Engine::Log::Sink().Clear();
  rig.Frames(1);
  EXPECT_TRUE(Engine::Log::Sink().Contains(std::string(OnboardingScreenMedia::kNoFitterError) + "Background"));

  // A second rig is needed because the first has already run its set-up without the fitters; here
  // they are added before the first frame.
  MediaRig page(true);
  Engine::Node& background = page.media->background.Get()->GetNode();
  background.AddComponent<Engine::AspectRatioFitter>();
  background.AddComponent<UI::RawImageAspectFitter>();
  auto* previews = page.world.CreateNode("Previews")->AddComponent<OnboardingMediaPreloader>();
  previews->fileEnding = ".jpg";
  previews->downloadOnStart = false;
  // The entry's name and the file ending make the cache file name Welcome.Intro.jpg, which the
  // test writes itself below. The address must equal the page's screenshotURL, because the path is
  // looked up by address.
  previews->entries.push_back({"Welcome.Intro", "https://pictures.example/welcome.jpg"});
  page.media->imagePreloader = previews->Weak<OnboardingMediaPreloader>();
  page.media->screenshotURL = "https://pictures.example/welcome.jpg";
  page.media->backgroundVideoClip.reset();  // the page waits for its address
  page.media->videoUrlOrI2Term = "https://videos.example/welcome.mp4";
  const std::vector<Engine::Color32> pixels(8 * 4, Engine::Color32{200, 10, 10, 255});
  // The stream is a temporary, so the file is complete and closed when the statement ends. It
  // holds PNG data under a .jpg name, so reading it must go by content and not by the ending.
  std::ofstream(page.world.DataFolder() / "Welcome.Intro.jpg", std::ios::binary)
      << *Platform::Media::EncodePng(pixels, 8, 4);
  page.Frames(1);
  previews->StartPreloading();  // the cached file is entered at once
  ASSERT_FALSE(previews->GetPathFromUrl(page.media->screenshotURL).empty()) << page.world.DataFolder();
  page.media->EnableMedia();
  // This frame lets the reading begin, WaitIdle lets the worker finish, and the frame after it
  // brings the decoded picture to the main thread. Leaving out a step could check the image too
  // early.
  page.Frames(1);
  page.world.Workers().WaitIdle();  // the picture is read and decoded off the main thread
  page.Frames(1);
  Engine::RawImage* image = page.media->background.Get();
  ASSERT_TRUE(image->Texture());
  EXPECT_EQ(image->Texture()->Width(), 8) << "the preview picture";
  EXPECT_TRUE(image->Enabled());
  // 8 wide by 4 high gives 2.
  EXPECT_FLOAT_EQ(background.GetComponent<Engine::AspectRatioFitter>()->AspectRatio(), 2.0f) << "its aspect kept";
}

// On a tablet the picture covers the page, except a clip higher than wide
// on a screen wider than high, which fits inside; a phone keeps the
// fitter's own choice.
TEST(OnboardingMedia, OnATabletTheBackgroundCoversThePageUnlessATallClipMeetsAWideScreen) {
  struct Case {
    const char* name;
    int width, height;
    float dpi;
    int clipWidth, clipHeight;
    bool fit, envelope;
  };
  // The tablet's 2048 by 1536 pixels at 264 dpi measure about 9.7 inches across the diagonal; the
  // phone's 2532 by 1170 at 460 dpi measure about 6.1.
  const Case cases[] = {
      {"tablet, wide screen, tall clip", 2048, 1536, 264, 720, 1280, true, false},
      {"tablet, wide screen, wide clip", 2048, 1536, 264, 1280, 720, false, true},
      {"tablet, tall screen, tall clip", 1536, 2048, 264, 720, 1280, false, true},
      {"phone", 2532, 1170, 460, 720, 1280, false, false},
  };
  for (const Case& c : cases) {
    MediaRig rig(true);
    auto& device = Platform::Device::SimulatedDevice::Of(rig.world);
    // The size goes into both the simulated device and the engine's screen, so that the two agree,
    // and before the first frame, when the fitter is set up.
    device.screenWidth = c.width;
    device.screenHeight = c.height;
    device.dpi = c.dpi;
    Engine::Screen::Of(rig.world).SetSize(c.width, c.height, c.dpi);
    // A copy is resized and put in place of the rig's clip, which keeps the name, frame counts and
    // audio track.
    auto clip = std::make_shared<Engine::VideoClip>(*rig.media->backgroundVideoClip);
    clip->width = c.clipWidth;
    clip->height = c.clipHeight;
    rig.media->backgroundVideoClip = clip;
    Engine::Node& background = rig.media->background.Get()->GetNode();
    background.AddComponent<Engine::AspectRatioFitter>();
    auto* fitter = background.AddComponent<UI::RawImageAspectFitter>();
    // EnableMedia is not called, so the choice between covering and fitting must be made during
    // set-up. On the phone both flags stay false.
    rig.Frames(1);
    EXPECT_EQ(fitter->stretchToFitInParent, c.fit) << c.name;
    EXPECT_EQ(fitter->stretchToEnvelopeParent, c.envelope) << c.name;
  }
}

}  // namespace
}  // namespace Mirvel::Screens
