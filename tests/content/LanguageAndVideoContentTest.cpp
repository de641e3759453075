/*
 * Exercises language switching and video behaviour in a simulated world: a test builds nodes, sets
 * component fields, advances time and then reads back the visible state. The language fixture
 * imports a small term table and starts in English. Changing the language notifies the components
 * synchronously, which is why many checks follow the change without a frame between. Video checks
 * do need time to pass, because a player prepares its clip before size, texture or playing state
 * can be read. The two video fixtures build their objects under an inactive root and activate it
 * last, so the components start with their fields already set.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KitTestRig.h"
#include "ar/scene/WorldUIUpdater.h"
#include "content/ContentLocalization.h"
#include "ui/AbstractViewController.h"
#include "engine/CanvasGroup.h"
#include "engine/Canvas.h"
#include "content/CaptureViewLink.h"
#include "content/ContentPrefabLocalization.h"
#include "content/KitchenMachineLocalizationAudioSwitcher.h"
#include "content/LanguageEventTrigger.h"
#include "content/LoopingVideoBehaviour.h"
#include "content/VideoEventTrigger.h"
#include "engine/AudioClip.h"
#include "engine/AudioSource.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/Primitive.h"
#include "engine/Renderer.h"
#include "engine/VideoClip.h"
#include "engine/VideoPlayer.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::Content {
namespace {

// Describes a clip by its data alone: 100 frames at 25 per second make 4 seconds, longer than the
// single waits in these tests. The defaults give a silent 640 by 360 picture; a test overrides the
// size to get a recognisable aspect ratio, or the audio track count to make the video a sounding
// one.
std::shared_ptr<Engine::VideoClip> Clip(const std::string& name, int width = 640, int height = 360, int audio = 0) {
  auto clip = std::make_shared<Engine::VideoClip>();
  clip->name = name;
  clip->frameCount = 100;
  clip->frameRate = 25;
  clip->width = width;
  clip->height = height;
  clip->audioTrackCount = audio;
  return clip;
}

// A kit world with English, German and French terms loaded.
class LanguageTest : public KitTest {
 protected:
  // Belongs to the world, so it is fetched anew for each test and not deleted here.
  Platform::Localization::LocalizationManager* localization = nullptr;
  void SetUp() override {
    KitTest::SetUp();
    localization = &Platform::Localization::LocalizationManager::Of(world);
    std::string error;
    // The codes in square brackets are what the tests later pass to SetCurrentLanguage. The French
    // name is split into two literals because a hex escape takes in every hex digit that follows:
    // without the break, the "a" of "ais" would become part of \xA7.
    ASSERT_TRUE(localization->AddSource("Terms").ImportCsv("Key,Type,Desc,English [en],Deutsch [de],Fran\xC3\xA7" "ais [fr]\r\n"
                                                           "a,Text,,a,a,a\r\n",
                                                           Platform::Localization::TermMergeMode::Replace, error))
        << error;
    localization->UpdateSources();
    // Asserted, since the tests below take English as their starting point and would mislead if
    // the switch had failed.
    ASSERT_TRUE(localization->SetCurrentLanguage("en"));
  }
};

TEST_F(LanguageTest, PrefabGroupsFollowTheCodeExactlyWithoutAFallback) {
  Engine::Node* root = world.CreateNode("Content");
  Engine::Node* en = world.CreateNode("En", root);
  Engine::Node* de = world.CreateNode("De", root);
  auto* groups = root->AddComponent<ContentPrefabLocalization>();
  // German is listed before English, so a component that simply took the first entry would show
  // the wrong node. The "xx" entry has no nodes and checks that an empty group does no harm.
  groups->localizedContent = {{"de", {de->Weak()}}, {"en", {en->Weak()}}, {"xx", {}}};
  world.Step(0.1);
  EXPECT_TRUE(en->ActiveSelf());
  EXPECT_FALSE(de->ActiveSelf());
  // No frame is stepped from here on: the groups must follow within the language notification
  // itself.
  localization->SetCurrentLanguage("fr");
  EXPECT_FALSE(en->ActiveSelf());
  EXPECT_FALSE(de->ActiveSelf()) << "no entry for fr: every listed node is off";
  localization->SetCurrentLanguage("de");
  EXPECT_TRUE(de->ActiveSelf());
}

TEST_F(LanguageTest, TheLanguageEventFallsBackOnlyInARAndAMatchWithoutResponseRunsNothing) {
  auto* trigger = world.CreateNode("Events")->AddComponent<LanguageEventTrigger>();
  // Entries are matched by language name, "Deutsch", and not by the code "de". A LanguageEvent
  // built from a name alone already carries a response, which the subscriptions below rely on.
  trigger->languageEvents = {{"Deutsch"}, {LanguageEvent::kFallback}};
  std::vector<std::string> ran;
  Engine::EventToken a = trigger->languageEvents[0].response->Subscribe([&] { ran.push_back("Deutsch"); });
  Engine::EventToken b = trigger->languageEvents[1].response->Subscribe([&] { ran.push_back("Fallback"); });
  world.Step(0.1);
  EXPECT_TRUE(ran.empty()) << "enabling does not evaluate";
  // The current language is English and no entry names it, so the fallback entry answers.
  trigger->Trigger();
  EXPECT_EQ(ran, (std::vector<std::string>{"Fallback"}));
  // The change evaluates the list by itself; Trigger is not called again.
  localization->SetCurrentLanguage("de");
  EXPECT_EQ(ran, (std::vector<std::string>{"Fallback", "Deutsch"}));
  // English still has no entry of its own, so this same change would run the fallback if AR were
  // on.
  ar->on = false;
  localization->SetCurrentLanguage("en");
  EXPECT_EQ(ran.size(), 2u) << "outside AR nothing runs";
  ar->on = true;
  // A null response differs from the default one: the entry matches "English" but has nothing to
  // run. The search has to stop at that match, so the count stays at 2.
  trigger->languageEvents.insert(trigger->languageEvents.begin(), LanguageEvent{"English", nullptr});
  trigger->Trigger();
  EXPECT_EQ(ran.size(), 2u) << "the match has no response; the fallback is not tried";
}

TEST_F(LanguageTest, TheAudioSwitcherGivesTheGermanClipForEveryCodeButEnglish) {
  Engine::Node* node = world.CreateNode("Narration");
  auto* source = node->AddComponent<Engine::AudioSource>();
  auto* audio = node->AddComponent<KitchenMachineLocalizationAudioSwitcher>();
  audio->audioSource = source->Weak<Engine::AudioSource>();
  // Eight silent samples are enough, because the test compares which clip object is assigned and
  // plays neither.
  audio->en = std::make_shared<const Engine::AudioClip>("en", 1, 8000, std::vector<float>(8, 0.0f));
  audio->de = std::make_shared<const Engine::AudioClip>("de", 1, 8000, std::vector<float>(8, 0.0f));
  world.Step(0.1);
  EXPECT_EQ(source->Clip(), audio->en);
  // French comes first on purpose. After German the source would already hold the German clip, and
  // the French step would prove nothing.
  for (const char* code : {"fr", "de"}) {
    localization->SetCurrentLanguage(code);
    EXPECT_EQ(source->Clip(), audio->de) << code;
  }
  EXPECT_FALSE(source->IsPlaying()) << "only assigned";
}

TEST_F(LanguageTest, VideoEventsOnceOnlyStayInvokedAndTheBypassMarksNothing) {
  Engine::Node* node = world.CreateNode("Video");
  auto* player = node->AddComponent<Engine::VideoPlayer>();
  // The clip is set before the trigger is added and before Play, so the half second of running
  // below covers both preparation and the start.
  player->SetClip(Clip("v"));
  auto* events = node->AddComponent<VideoEventTrigger>();
  // Limits the start event alone; the stop event keeps its default setting.
  events->onVideoStarted.invokeOnlyOnce = true;
  int started = 0, stopped = 0;
  Engine::EventToken a = events->onVideoStarted.response.Subscribe([&] { ++started; });
  Engine::EventToken b = events->onVideoStopped.response.Subscribe([&] { ++stopped; });
  player->Play();
  world.RunFor(0.5);
  // A pause counts as a stop for the trigger, which watches the playing state of a prepared
  // player.
  player->Pause();
  world.StepFrames(2);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(stopped, 1) << "prepared and no longer playing";
  player->Play();
  world.RunFor(0.2);
  EXPECT_EQ(started, 1) << "once only";
  player->Stop();
  events->onVideoStopped.hasBeenInvoked = false;
  // With the once-only limit lifted and its mark cleared below, the bypass is the one thing left
  // that can hold the start event back. A count still at 1 is therefore owed to the bypass.
  events->SetBypass(true);
  events->onVideoStarted.invokeOnlyOnce = false;
  events->onVideoStarted.hasBeenInvoked = false;
  player->Play();
  world.RunFor(0.2);
  EXPECT_EQ(started, 1);
  EXPECT_FALSE(events->onVideoStarted.hasBeenInvoked) << "bypassed: nothing is marked";
}

// ---- language-dependent video ----

class ContentLocalizationTest : public LanguageTest {
 protected:
  // The pointers below refer to parts of the tree that Make builds; they are null until a test
  // calls it.
  ContentLocalization* content = nullptr;
  Engine::VideoPlayer* player = nullptr;
  Engine::Node* enObject = nullptr;
  Engine::Node* deObject = nullptr;

  // Builds two variants under one root. The given code also names the first clip, so "de" yields
  // "de-clip" and a test can tell from the clip's name which entry was chosen.
  void Make(const std::string& firstCode = "de") {
    // Set up inactive, as a template's copy is.
    Engine::Node* root = world.CreateNode("Localized");
    // Activation comes last, after the references and Initialize, so the content does not start
    // half configured.
    root->SetActive(false);
    Engine::Node* video = Engine::CreatePrimitive(world, Engine::PrimitiveType::Quad, root);
    player = video->AddComponent<Engine::VideoPlayer>();
    // Leaves starting the video to the content component, so that playback seen in a test comes
    // from its logic.
    player->playOnAwake = false;
    enObject = world.CreateNode("EnObject", root);
    deObject = world.CreateNode("DeObject", root);
    // Both objects begin switched off, so one found active later was switched on by the content.
    enObject->SetActive(false);
    deObject->SetActive(false);
    content = root->AddComponent<ContentLocalization>();
    content->videoPlayer = player->Weak<Engine::VideoPlayer>();
    content->videoPlane = video->GetComponent<Engine::Renderer>()->Weak<Engine::Renderer>();
    // Order matters: the first entry is the one taken when no code matches. The English clip is
    // 640 by 480, a ratio of 1.333 against the 1.778 of the default size, so the measured aspect
    // also shows which clip was used.
    content->localizedContent = {{firstCode, Clip(firstCode + "-clip"), {deObject->Weak()}},
                                 {"en", Clip("en-clip", 640, 480), {enObject->Weak()}}};
    content->Initialize(nullptr, nullptr, nullptr);
    root->SetActive(true);
  }
};

TEST_F(ContentLocalizationTest, ALanguageChangeSwitchesTheClipAtOnceAndLeavesTheOldObjectsOn) {
  Make();
  world.Step(0.1);
  EXPECT_EQ(player->Clip()->name, "en-clip");
  EXPECT_TRUE(enObject->ActiveSelf());
  // Kept for comparing addresses only. The language change replaces the handler, so this pointer
  // must not be followed afterwards.
  ARScene::SyncedVideoPlayerHandler* first = content->SyncedPlayer();
  localization->SetCurrentLanguage("de");
  EXPECT_EQ(player->Clip()->name, "de-clip") << "applied in the notification: the next frame shows it";
  EXPECT_TRUE(deObject->ActiveSelf());
  EXPECT_TRUE(enObject->ActiveSelf()) << "the old variant's objects stay on";
  EXPECT_NE(content->SyncedPlayer(), first);
  localization->SetCurrentLanguage("fr");
  EXPECT_EQ(player->Clip()->name, "de-clip") << "no entry: the first one";
}

TEST_F(ContentLocalizationTest, CodesCompareWithTheirCase) {
  // With "EN" first and "en" second, a comparison that ignored case would stop at the first entry
  // and show "EN-clip" for English.
  Make("EN");
  world.Step(0.1);
  EXPECT_EQ(player->Clip()->name, "en-clip");
  localization->SetCurrentLanguage("de");
  EXPECT_EQ(player->Clip()->name, "EN-clip") << "\"EN\" is not \"en\"; for de the first entry is taken";
}

// The world-label updater's table reaches the template's language-dependent
// video: "x" in the last column makes it a fullscreen-only video, and back.
TEST_F(ContentLocalizationTest, TheDisplayOptionsTableSetsTheFullscreenOnlyVideo) {
  Make();
  // The first column of a table row is looked up by node name, so the node needs the name used in
  // the table.
  content->GetNode().SetName("POI_Kitchen");
  auto* updater = world.CreateNode("Updater")->AddComponent<ARScene::WorldUIUpdater>();
  updater->templates = {content->GetNode().Weak()};
  // Both rows have six columns. The row with "x" runs first so that the second one has a set flag
  // to clear; on its own, false could just be the default value.
  for (const auto& [table, only] : {std::pair{"POI_Kitchen;;;;;x", true}, std::pair{"POI_Kitchen;x;;;;", false}}) {
    updater->csvExport = table;
    EXPECT_EQ(updater->DoIt(), ARScene::WorldUIUpdater::ImportResult::Ok);
    EXPECT_EQ(content->onlyFullscreen, only) << table;
  }
}

// The on-surface controls fade out for the capture view (a photo or video
// of the AR view shows none) and are offered again once it closes.
TEST_F(ContentLocalizationTest, TheControlsHideWhileTheCaptureViewShows) {
  auto* capture = world.CreateNode("Capture")->AddComponent<UI::AbstractViewController>();
  // Registered ahead of Make, so the link is already in place when the content becomes active.
  CaptureViewLink::Register(world, capture->Weak<UI::AbstractViewController>());
  Make();
  Engine::Node* controls = world.CreateNode("Controls", &content->GetNode());
  content->uiCanvas = controls->AddComponent<Engine::Canvas>()->Weak<Engine::Canvas>();
  // The node may have gained a group along with its canvas or the content's setup. Reusing that
  // one avoids watching a second group that nothing fades.
  auto* group = controls->GetComponent<Engine::CanvasGroup>();
  if (!group) group = controls->AddComponent<Engine::CanvasGroup>();
  group->SetAlpha(1.0f);
  content->DownloadContent(nullptr, nullptr);
  world.RunFor(0.1);
  capture->OnViewWillBecomeVisible.Raise();
  // Long enough for the whole fade, so the check reads the final alpha and not a value on the way.
  world.RunFor(0.6);
  EXPECT_FLOAT_EQ(group->Alpha(), 0.0f) << "hidden for the capture view";
  CaptureViewLink::Register(world, {});
}

TEST_F(ContentLocalizationTest, TheFirstFrameSetsThePlanesAspectAndAnAbortedMeasurementLeavesNoMark) {
  Make();
  // Activation alone starts the work: within this time the clip is prepared, its first frame
  // shown, the plane scaled and the player paused.
  world.RunFor(0.5);
  EXPECT_FALSE(player->IsPlaying()) << "paused on the first frame";
  // Height is the unit, so x becomes width divided by height: 640 / 480 = 1.333.
  EXPECT_NEAR(player->GetNode().LocalScale().x, 640.0f / 480.0f, 1e-4f);
  EXPECT_FALSE(content->IsMeasuringAspectRatio());
  // Disabled while a measurement waits for preparation: the mark goes with the routine.
  player->SetClip(Clip("slow"));
  content->PlayVideo();
  // A single frame lets the measurement begin but leaves it waiting for preparation, which is the
  // state the disabling has to clean up.
  world.StepFrames(1);
  content->SetEnabled(false);
  EXPECT_FALSE(content->IsMeasuringAspectRatio());
}

TEST_F(ContentLocalizationTest, APreparedVideoWithoutATextureEndsTheMeasurementAndClearsTheMark) {
  Make();
  world.RunFor(0.5);
  // Index 1 is the English entry, the one in use. A width and height of 0 give a player that gets
  // prepared and yet has no texture.
  content->localizedContent[1].videoClip = Clip("no-size", 0, 0);
  // The entry was edited in place, so the content must be reset to take up the new clip before it
  // plays.
  content->ResetPrefab();
  content->PlayVideo();
  world.RunFor(1.0);
  EXPECT_TRUE(player->IsPrepared());
  EXPECT_EQ(player->Texture(), nullptr);
  EXPECT_FALSE(content->IsMeasuringAspectRatio()) << "nothing to measure: the routine ends";
  content->localizedContent[1].videoClip = Clip("sized", 800, 400);
  // If the mark of the textureless clip had stayed set, this measurement would be refused and the
  // old scale kept. As it is, 800 / 400 gives 2.
  content->ResetPrefab();
  world.RunFor(0.5);
  EXPECT_NEAR(player->GetNode().LocalScale().x, 2.0f, 1e-4f) << "a later measurement is not blocked";
}

// ---- looping video ----

class LoopingVideoTest : public KitTest {
 protected:
  LoopingVideoBehaviour* video = nullptr;
  Engine::VideoPlayer* player = nullptr;
  Engine::Node* front = nullptr;

  // Passing false leaves out the named visibility target, so the behaviour has to find a renderer
  // by itself.
  void Make(bool withTarget = true) {
    Engine::Node* root = world.CreateNode("Loop");
    root->SetActive(false);
    // Three units ahead along z: in view while the camera has its identity rotation, behind it
    // after a half turn.
    root->SetPosition(glm::vec3(0.0f, 0.0f, 3.0f));
    front = Engine::CreatePrimitive(world, Engine::PrimitiveType::Quad, root);
    player = front->AddComponent<Engine::VideoPlayer>();
    player->playOnAwake = false;
    player->isLooping = true;
    if (withTarget) world.CreateNode(LoopingVideoBehaviour::kVisibilityTargetName, root)->AddComponent<Engine::Renderer>();
    // Added after the player and the target exist, while the root is still inactive, so its start
    // finds both.
    video = root->AddComponent<LoopingVideoBehaviour>();
    video->front = front->Weak();
    root->SetActive(true);
  }
};

TEST_F(LoopingVideoTest, AnAlphaPackedFullHDVideoIsShownAtHalfItsWidth) {
  Make();
  video->isAlphaPackedVideo = true;
  player->SetClip(Clip("packed", 1920, 1080));
  video->SetAspectRatio();
  // Already true before a frame has run, since the size is known only once the clip is prepared.
  // The scale is set during the run below.
  EXPECT_TRUE(video->IsSettingAspectRatio());
  world.RunFor(0.5);
  // Colour and alpha lie side by side, so just half the width is picture: 960 / 1080 = 0.889.
  EXPECT_NEAR(front->LocalScale().x, 0.5f * 1920.0f / 1080.0f, 1e-4f);
  EXPECT_FLOAT_EQ(front->LocalScale().y, 1.0f);
  EXPECT_FALSE(video->IsSettingAspectRatio());
}

TEST_F(LoopingVideoTest, AWaitEndedByDeactivationDoesNotBlockTheNextOne) {
  Make();
  player->SetClip(Clip("clip", 1000, 500));
  video->SetAspectRatio();
  // Deactivation ends the waiting routine before it can clear its own mark. Were the mark left
  // set, the second SetAspectRatio would return without measuring.
  video->GetNode().SetActive(false);
  EXPECT_FALSE(video->IsSettingAspectRatio());
  video->GetNode().SetActive(true);
  video->SetAspectRatio();
  world.RunFor(0.5);
  // 1000 / 500 = 2, measured by the second wait.
  EXPECT_NEAR(front->LocalScale().x, 2.0f, 1e-4f);
}

TEST_F(LoopingVideoTest, ASilentVideoPausesOutOfViewAndASoundingOneKeepsPlaying) {
  // The number is the clip's audio track count: 0 makes a silent video and 1 a sounding one.
  for (int audio : {0, 1}) {
    Make();
    player->SetClip(Clip("clip", 640, 360, audio));
    world.Step(0.1);
    // Playback and the visibility rule begin with the scene's activation, so this has to come
    // before the camera turns.
    video->OnSceneActivated();
    world.RunFor(0.3);
    EXPECT_TRUE(player->IsPlaying()) << audio;
    // Half a turn about the vertical axis puts the video behind the camera.
    camera->SetRotation(glm::angleAxis(glm::pi<float>(), glm::vec3(0.0f, 1.0f, 0.0f)));
    world.RunFor(0.3);
    EXPECT_EQ(player->IsPlaying(), audio == 1) << audio;
    // glm takes w first, so this is the identity rotation and the video is in view again.
    camera->SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    world.RunFor(0.3);
    EXPECT_TRUE(player->IsPlaying()) << audio;
    video->OnSceneDeactivated();
    camera->SetRotation(glm::angleAxis(glm::pi<float>(), glm::vec3(0.0f, 1.0f, 0.0f)));
    world.RunFor(0.3);
    EXPECT_TRUE(player->IsPlaying()) << "after deactivation visibility neither starts nor pauses it";
    // Both rounds share one world: the old video has to go and the camera has to face forward
    // before Make builds the next.
    world.DestroyImmediate(&video->GetNode());
    camera->SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  }
}

TEST_F(LoopingVideoTest, WithoutANamedTargetTheFirstRendererIsWatchedAndWithoutAPlayerTheObjectGoes) {
  Make(false);
  world.Step(0.1);
  // The quad is the only renderer under the root here, so it must be the one picked.
  EXPECT_EQ(video->visibilityCheckRenderer.Get(), front->GetComponent<Engine::Renderer>());
  Engine::Node* bare = world.CreateNode("Bare");
  bare->AddComponent<LoopingVideoBehaviour>();
  world.Step(0.1);
  // The remaining behaviour is the one from Make; the bare node, having no player, was removed
  // together with its own.
  EXPECT_EQ(world.FindComponents<LoopingVideoBehaviour>(true).size(), 1u);
}

}  // namespace
}  // namespace Mirvel::Content
