/*
 * Drives the fullscreen media viewer on a virtual clock and checks what it shows, who may control
 * it and what it reports to the app. The fixture builds the viewer with its layout parts, feeds it
 * videos from a fake decoder and collects its events in one journal, so the order of events from
 * different sources can be compared. A test registers a video by name, hands the viewer a clip,
 * image or handler, advances time and then reads the parts. Persona and AR tests add a fake
 * calibration manager, and one adds a recording host, after the viewer is built. The plain tests
 * at the end of their sections need no world and call the viewer's static helpers for picture
 * size, file paths and time text.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/scene/SceneCollaborators.h"
#include "ar/scene/SyncedVideoPlayerHandler.h"
#include "content/FullscreenCollaborators.h"
#include "content/FullscreenMediaController.h"
#include "data/FileVideoClipAsset.h"
#include "data/Personas.h"
#include "data/SceneObjectRecord.h"
#include "data/UserManager.h"
#include "engine/AspectRatioFitter.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/IVideoSource.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/RawImage.h"
#include "engine/RectTransform.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "engine/Texture2D.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "ui/UIManager.h"

namespace Mirvel::Content {
namespace {

// One thirty-second is exact in binary, so adding frames up brings no rounding drift: 0.25 s is
// exactly 8 frames.
constexpr double kFrame = 1.0 / 32.0;

// Videos by file name; called on workers.
class FakeDecoder : public Engine::IVideoSource {
 public:
  // Registers a video at 25 frames a second, so 2.0 s gives 50 frames. The pixel aspect ratio is
  // 1:1 unless given. The lock is needed because Open reads the same map from worker threads.
  void Add(const std::string& location, int width, int height, double seconds, std::uint32_t parNum = 1,
           std::uint32_t parDen = 1) {
    Engine::VideoInfo info;
    info.frameRate = 25;
    info.frameCount = static_cast<std::uint64_t>(seconds * 25);
    info.durationSeconds = seconds;
    info.width = width;
    info.height = height;
    info.pixelAspectRatioNumerator = parNum;
    info.pixelAspectRatioDenominator = parDen;
    std::lock_guard lock(mutex_);
    videos_[location] = info;
  }
  // An unregistered location returns the default result, with neither the Ok status nor any video
  // details filled in.
  Engine::VideoOpenResult Open(const std::string& location, bool) override {
    std::lock_guard lock(mutex_);
    Engine::VideoOpenResult r;
    auto it = videos_.find(location);
    if (it == videos_.end()) return r;
    r.status = Engine::VideoOpenStatus::Ok;
    r.info = it->second;
    return r;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, Engine::VideoInfo> videos_;
};

// Videos are opened on workers, so without this option the frame in which a video becomes ready
// could differ from run to run, and the timed checks below with it.
Engine::WorldOptions Settled() {
  Engine::WorldOptions o;
  o.settleWorkersEachFrame = true;
  return o;
}

// The viewer in a canvas with the layout's parts, shown and hidden at once.
class FullscreenTest : public ::testing::Test {
 protected:
  Engine::World world{Settled()};
  std::shared_ptr<FakeDecoder> decoder = std::make_shared<FakeDecoder>();
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  FullscreenMediaController* viewer = nullptr;
  Engine::RawImage* image = nullptr;
  Engine::AspectRatioFitter* fitter = nullptr;
  Engine::Text* title = nullptr;
  Engine::Text* time = nullptr;
  Engine::CanvasGroup* controls = nullptr;
  Engine::CanvasGroup* playback = nullptr;
  Engine::Slider* slider = nullptr;
  Engine::VideoPlayer* own = nullptr;
  // Written by the viewer's events and, where a test adds one, by RecordingHost. Sharing one list
  // is what lets a test assert their relative order.
  std::vector<std::string> journal;
  std::vector<Engine::EventToken> tokens;

  // The decoder, settings and persona come first, so they are there when the viewer is built.
  // Subscribing has to wait until BuildScene has created the viewer. The last step gives it one
  // frame before a test body runs.
  void SetUp() override {
    Engine::SetVideoSource(world, decoder);
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    Data::UserManager::SetCurrentPersona(std::make_shared<Data::Traveller>());
    world.Build([this] { BuildScene(); });
    tokens.push_back(viewer->OnPlaybackEnded.Subscribe([this] { journal.push_back("playback ended"); }));
    tokens.push_back(viewer->OnViewWillBecomeInvisible.Subscribe([this] { journal.push_back("will hide"); }));
    world.Step(kFrame);
  }

  // Builds the parts the viewer refers to and connects them. The picture and its aspect fitter
  // share one node, since the fitter shapes the rectangle it sits on. The other parts are children
  // of the view with rectangles of their own.
  void BuildScene() {
    Engine::Node* canvas = world.CreateNode("Canvas");
    canvas->AddComponent<Engine::Canvas>();
    world.CreateNode("UIManager", canvas)->AddComponent<UI::UIManager>();
    Engine::Node* view = world.CreateNode("FullscreenMedia", canvas);
    view->AddComponent<Engine::RectTransform>();
    view->AddComponent<Engine::CanvasGroup>();
    auto child = [&](const char* name) {
      Engine::Node* n = world.CreateNode(name, view);
      n->AddComponent<Engine::RectTransform>();
      return n;
    };
    image = child("Picture")->AddComponent<Engine::RawImage>();
    fitter = image->GetNode().AddComponent<Engine::AspectRatioFitter>();
    title = child("Title")->AddComponent<Engine::Text>();
    time = child("Time")->AddComponent<Engine::Text>();
    controls = child("Controls")->AddComponent<Engine::CanvasGroup>();
    playback = child("Playback")->AddComponent<Engine::CanvasGroup>();
    slider = child("Slider")->AddComponent<Engine::Slider>();
    own = child("Player")->AddComponent<Engine::VideoPlayer>();
    // Keeps the player from starting by itself, so playback begins just when the viewer asks for
    // it.
    own->playOnAwake = false;
    viewer = view->AddComponent<FullscreenMediaController>();
    viewer->animationMethod = UI::ViewAnimationMethod::Instant;
    viewer->disableViewNameLogging = true;
    viewer->imageComponent = image->Weak<Engine::RawImage>();
    viewer->aspectFitter = fitter->Weak<Engine::AspectRatioFitter>();
    viewer->mediaTitleText = title->Weak<Engine::Text>();
    viewer->playbackTimeText = time->Weak<Engine::Text>();
    viewer->canvasGroup = controls->Weak<Engine::CanvasGroup>();
    viewer->playbackUICanvasGroup = playback->Weak<Engine::CanvasGroup>();
    viewer->progressSlider = slider->Weak<Engine::Slider>();
    viewer->videoComponent = own->Weak<Engine::VideoPlayer>();
    viewer->stereoMaterial = std::make_shared<Engine::Material>();
  }

  void RunFor(double seconds) { world.RunFor(seconds, kFrame); }
  double Now() const { return world.GetClock().Time(); }
};

// ---- the station's intro video, as scene building plays it ----

struct IntroCase {
  const char* project;
  std::vector<std::string> expected;
  // What isVisible should be once the video has ended.
  bool staysOpen;
};

// The clip lasts 2 s and the test runs 0.25 s and then 2.0 s, so the journal is read about a
// quarter of a second after the end. Both cases use the same viewer, which is why the journal is
// cleared at the start of each and the viewer is hidden at the end.
TEST_F(FullscreenTest, IntroVideoRaisesPlaybackEndedAtItsEndAndClosesUnlessTheProjectKeepsItOpen) {
  const IntroCase cases[] = {
      {"Tour", {"playback ended", "will hide"}, false},
      {FullscreenMediaController::kKeepOpenProject, {"playback ended"}, true},
  };
  decoder->Add("/media/intro.mp4", 64, 32, 2.0);
  for (const IntroCase& c : cases) {
    SCOPED_TRACE(c.project);
    // Changes the settings object that SetUp has already published; both sides share it, so it is
    // not published again.
    settings->projectName = c.project;
    journal.clear();
    ARScene::IIntroVideoViewer* intro = viewer->IntroVideoViewer().Get();
    ASSERT_NE(intro, nullptr);
    bool shown = false;
    // A placeholder title while nothing plays. Starting the clip has to replace it with the
    // asset's name, which is checked below.
    intro->SetTitle("Downloading");
    intro->Show([&] { shown = true; });
    ASSERT_TRUE(shown);
    auto asset = std::make_shared<Data::FileVideoClipAsset>();
    asset->name = "intro";
    asset->file = "/media/intro.mp4";
    intro->PlayVideoClip(asset);
    EXPECT_EQ(title->GetText(), "intro");
    EXPECT_EQ(image->Color(), glm::vec4(0, 0, 0, 1)) << "black until the first frame";
    RunFor(0.25);
    EXPECT_TRUE(viewer->IsPlaying());
    EXPECT_EQ(image->Color(), glm::vec4(1, 1, 1, 1));
    // The picture is 64 by 32 with square pixels, so the ratio is 2.
    EXPECT_FLOAT_EQ(fitter->AspectRatio(), 2.0f);
    EXPECT_TRUE(journal.empty());
    RunFor(2.0);
    EXPECT_EQ(journal, c.expected);
    EXPECT_EQ(viewer->isVisible, c.staysOpen);
    // Closing must also let go of the last picture and title, or the next show would begin with
    // them.
    if (!c.staysOpen) {
      EXPECT_EQ(image->Texture(), nullptr);
      EXPECT_EQ(title->GetText(), "");
    }
    // Closes the viewer in the case where it stayed open. Any event this raises comes after the
    // journal was checked and is cleared by the next case.
    viewer->Hide();
    RunFor(0.1);
  }
}

// ---- the controls layer ----

TEST_F(FullscreenTest, ControlsFadeOutBetweenFourAndFiveSecondsAfterTheLastShowWhileAVideoPlays) {
  // Starting the video counts as a show. The checks then fall at 4.0 s (still full), 5.1 s
  // (fading) and 6.1 s (gone and no longer taking input). The viewer promises a window and not an
  // exact moment, so nothing is asserted between 4 and 5 s.
  decoder->Add("long.mp4", 64, 32, 60.0);
  auto clip = std::make_shared<Engine::VideoClip>();
  clip->name = "long";
  clip->originalPath = "long.mp4";
  RunFor(0.5);  // the controls timer runs from the viewer's start
  viewer->PlayVideoClip(clip);
  const double lastShow = Now();
  RunFor(4.0);
  EXPECT_EQ(controls->Alpha(), 1.0f) << "4 s after the last show";
  RunFor(1.1);
  EXPECT_LT(controls->Alpha(), 1.0f) << "the fade began by 5 s";
  RunFor(1.0);
  EXPECT_EQ(controls->Alpha(), 0.0f);
  EXPECT_FALSE(controls->Interactable());
  EXPECT_GT(Now() - lastShow, 6.0);

  // A show request restarts the wait.
  viewer->ShowControls(true);
  RunFor(1.1);
  EXPECT_EQ(controls->Alpha(), 1.0f);
  EXPECT_TRUE(controls->BlocksRaycasts());
  RunFor(3.0);
  EXPECT_EQ(controls->Alpha(), 1.0f);
}

// Seven seconds is well past the point where a playing video would have lost its controls, so
// their staying proves that the fade depends on playback. The viewer's own video player must be
// off, since it has nothing to show.
TEST_F(FullscreenTest, AStillImageHidesThePlaybackPartAndKeepsTheControls) {
  auto picture = std::make_shared<Engine::Texture2D>(400, 300);
  viewer->SetMedia(picture);
  viewer->Show();
  RunFor(7.0);
  EXPECT_EQ(controls->Alpha(), 1.0f);
  EXPECT_EQ(playback->Alpha(), 0.0f);
  EXPECT_FALSE(own->Enabled());
  EXPECT_EQ(image->Texture(), picture);
  EXPECT_FLOAT_EQ(fitter->AspectRatio(), 400.0f / 300.0f);
}

// ---- who may control the media ----

// The world's AR calibration manager, found the way the viewer finds it (the
// single instance), with switching reduced to a flag and a record.
struct FakeARCalibration : ARCalibration::ARCalibrationManager {
  bool on = true;
  // Holds each call, even one that repeats the current state. That separates a viewer that left AR
  // alone (empty) from one that switched it off (one false).
  std::vector<bool> switches;
  bool IsAREnabled() const override { return on; }
  void SetAREnabled(bool enabled) override {
    switches.push_back(enabled);
    on = enabled;
  }
};

// Writes what the viewer asks of the app into the test's journal.
struct RecordingHost : Engine::Component, IFullscreenHost {
  // Must be set before the viewer calls the host, as the methods use it without a check.
  std::vector<std::string>* journal = nullptr;
  void ShowIdleScreen() override { journal->push_back("idle screen"); }
  void AllowLandscapeRotation() override { journal->push_back("landscape rotation"); }
  void RestoreConfiguredOrientations() override { journal->push_back("orientations restored"); }
  // Answers at once with no thumbnail, so the viewer has to cope with a null picture.
  void GetThumbnailForVideo(const std::string&, ThumbnailDone done) override { done(nullptr); }
  Engine::Camera* ARCamera() override { return nullptr; }
};

struct PersonaCase {
  const char* name;
  std::shared_ptr<Data::Persona> persona;
  bool controls;  // the controls layer shows and takes touches
  // The exact journal expected after showing and after closing; an extra or reordered entry fails
  // the test.
  std::vector<std::string> onShow;
  std::vector<std::string> onClose;
};

// Runs the same round for both personas: show, tap, play, pause, close. The controls are checked
// after each step but the last, because any of them could bring the layer back for a guest. For
// the guest, the idle screen has to come before "will hide", so that it is there when the view
// goes.
TEST_F(FullscreenTest, AGuestSeesNoControlsLosesARAndGetsTheIdleScreenBeforeTheViewCloses) {
  // The guide goes first: only a persona with media controls forgets the
  // handler on hiding, so a guest's video would still be there for the next.
  const PersonaCase cases[] = {
      {"guide", std::make_shared<Data::Guide>(), true, {"landscape rotation"},
       {"will hide", "orientations restored", "hide completed"}},
      {"guest", std::make_shared<Data::Guest>(), false, {},
       {"idle screen", "will hide", "orientations restored", "hide completed"}},
  };
  auto* ar = world.CreateNode("ARCalibration")->AddComponent<FakeARCalibration>();
  auto* host = world.CreateNode("Host")->AddComponent<RecordingHost>();
  host->journal = &journal;
  viewer->host = host->Weak<IFullscreenHost>();
  tokens.push_back(viewer->OnHideFullscreen.Subscribe([this] { journal.push_back("hide completed"); }));
  decoder->Add("walk.mp4", 64, 32, 60.0);
  auto clip = std::make_shared<Engine::VideoClip>();
  clip->name = "walk";
  clip->originalPath = "walk.mp4";
  auto expectControls = [&](bool shown, const char* when) {
    EXPECT_EQ(controls->Alpha(), shown ? 1.0f : 0.0f) << when;
    EXPECT_EQ(controls->Interactable(), shown) << when;
  };

  for (const PersonaCase& c : cases) {
    SCOPED_TRACE(c.name);
    Data::UserManager::SetCurrentPersona(c.persona);
    viewer->GetNode().SetActive(false);  // as a completed hide leaves it
    // The guest's round switches AR off, so the state is put back before each round to keep the
    // cases independent.
    ar->on = true;
    ar->switches.clear();
    journal.clear();

    viewer->ShowView(true);
    RunFor(0.1);
    ASSERT_TRUE(viewer->isVisible);
    // A guide causes no call at all, while a guest causes exactly one, switching AR off.
    EXPECT_EQ(ar->switches, c.controls ? std::vector<bool>{} : std::vector<bool>{false});
    EXPECT_EQ(ar->IsAREnabled(), c.controls);
    EXPECT_EQ(journal, c.onShow);
    expectControls(c.controls, "on show");

    viewer->ShowControls(true);  // what a tap on the view asks
    RunFor(1.1);
    expectControls(c.controls, "after a tap");

    viewer->PlayVideoClip(clip);
    RunFor(0.6);
    EXPECT_TRUE(viewer->IsPlaying());
    expectControls(c.controls, "while a video plays");
    // The video is playing here, so this press pauses it. For the guide the controls have to be up
    // in the paused state as well.
    viewer->PlayPauseButton();
    RunFor(0.1);
    expectControls(c.controls, "after pausing");

    // Drops what showing and playing wrote, so the list compared below holds the entries from
    // closing alone.
    journal.clear();
    viewer->ShowView(false);
    RunFor(0.1);
    EXPECT_FALSE(viewer->isVisible);
    EXPECT_EQ(journal, c.onClose);
  }
  // The persona is set through a static call and not on this fixture, so the default one is put
  // back for whatever runs next.
  Data::UserManager::SetCurrentPersona(std::make_shared<Data::Traveller>());
}

// A guest entering a station watches its intro video in the viewer: that
// is part of the AR start, so AR stays on; the same guest shown other media
// (as the guide's media tiles do) loses AR as before.
TEST_F(FullscreenTest, AGuestKeepsARThroughTheStationsIntroVideoOnly) {
  // Both rounds use the same guest and viewer; the sole difference is the way in. The intro goes
  // through the intro interface, with an empty callback that the viewer must accept, and the other
  // through ShowView. AR has to stay on in the first round and go off in the second.
  auto* ar = world.CreateNode("ARCalibration")->AddComponent<FakeARCalibration>();
  Data::UserManager::SetCurrentPersona(std::make_shared<Data::Guest>());
  for (const bool intro : {true, false}) {
    SCOPED_TRACE(intro ? "intro video" : "other media");
    viewer->GetNode().SetActive(false);  // as a completed hide leaves it
    ar->on = true;
    ar->switches.clear();
    if (intro)
      viewer->IntroVideoViewer().Get()->Show({});
    else
      viewer->ShowView(true);
    RunFor(0.1);
    ASSERT_TRUE(viewer->isVisible);
    EXPECT_EQ(ar->IsAREnabled(), intro);
    EXPECT_EQ(controls->Alpha(), 0.0f) << "no controls for a guest either way";
    viewer->Hide();
    RunFor(0.5);
  }
  Data::UserManager::SetCurrentPersona(std::make_shared<Data::Traveller>());
}

// ---- picture size ----

TEST_F(FullscreenTest, AnotherComponentsAlphaPackedFullHdVideoGetsAspect960To1080) {
  // An alpha-packed video uses half of its width for the picture, so 1920 by 1080 is shown as 960
  // by 1080, a ratio of about 0.89. The viewer learns this from the scene object's record, not
  // from the video itself.
  decoder->Add("packed.mp4", 1920, 1080, 10.0);
  Engine::VideoPlayer* objectPlayer = world.CreateNode("ObjectScreen")->AddComponent<Engine::VideoPlayer>();
  objectPlayer->playOnAwake = false;
  auto clip = std::make_shared<Engine::VideoClip>();
  clip->originalPath = "packed.mp4";
  objectPlayer->SetClip(clip);
  auto record = std::make_shared<Data::SceneObjectRecord>();
  record->objectID = "v1";
  record->isAlphaPackedVideo = true;
  // Lives on the test's stack and is gone before the fixture's world, so the viewer is handed a
  // weak reference and must not keep the handler alive.
  ARScene::SyncedVideoPlayerHandler handler(objectPlayer, record);
  viewer->SetMedia(handler.Weak());
  viewer->Show();
  RunFor(0.2);
  EXPECT_FLOAT_EQ(fitter->AspectRatio(), 960.0f / 1080.0f);
  EXPECT_EQ(viewer->imageMaterial, viewer->stereoMaterial);
  EXPECT_TRUE(viewer->stereoMaterial->IsKeywordEnabled(FullscreenMediaController::kStereoKeyword));
  EXPECT_TRUE(viewer->stereoMaterial->IsKeywordEnabled(FullscreenMediaController::kForceEyeKeyword));
  EXPECT_FALSE(objectPlayer->IsPlaying()) << "it did not play before: paused again at the first frame";
  EXPECT_EQ(viewer->Handler(), &handler);
}

// Input size, pixel aspect as numerator and denominator, whether the width is halved, and the
// expected size.
struct SizeCase {
  int width, height;
  std::uint32_t num, den;
  bool halve;
  float w, h;
};

// Wide pixels stretch the width: 720 x 4/3 = 960. Narrow pixels stretch the height instead of
// shrinking the width: 480 x 9/8 = 540. A zero on either side of the ratio is taken as square
// pixels. Halving 5 gives 2.5, which goes to 2 and not to 3.
TEST(FullscreenPictureSize, PixelAspectAndHalvingRoundHalvesToEven) {
  const SizeCase cases[] = {
      {1920, 1080, 1, 1, true, 960, 1080},  // alpha-packed, square pixels
      {720, 576, 4, 3, false, 960, 576},    // wide pixels widen
      {720, 480, 8, 9, false, 720, 540},    // narrow pixels heighten
      {1920, 1080, 0, 1, false, 1920, 1080},  // unknown numerator: square, no division by zero
      {1920, 1080, 3, 0, false, 1920, 1080},  // unknown denominator
      {5, 3, 1, 1, true, 2, 3},             // 2.5 goes to the even neighbour
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.num) + ":" +
                 std::to_string(c.den));
    // Start at a value no case expects, so an output that is never written fails the comparison.
    float w = -1, h = -1;
    FullscreenMediaController::PictureSize(c.width, c.height, c.num, c.den, c.halve, w, h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
}

// ---- where a video plays from ----

TEST(FullscreenLocalPath, AFileAddressIsReadAsAUriAndAWebAddressStaysAsItIs) {
  // Web addresses keep their escapes and query. File addresses lose the scheme and a localhost
  // host and are decoded once, so %25 becomes a plain percent sign; a bare path is decoded too.
  // Escapes that are incomplete or not hexadecimal stay as written, and so does %00, because a
  // zero byte would end the path early for C functions. The expected "ber" is a separate literal
  // because b and e are hex digits and would otherwise join the \xBC escape.
  const std::pair<std::string, std::string> cases[] = {
      {"https://cdn.example/a%20b.mp4?x=1", "https://cdn.example/a%20b.mp4?x=1"},
      {"file:///data/media/intro%20video.mp4", "/data/media/intro video.mp4"},
      {"file://localhost/data/%C3%BCber.mp4", "/data/\xC3\xBC" "ber.mp4"},
      {"file:///data/100%25.mp4", "/data/100%.mp4"},
      {"/data/plain%2Fslash.mp4", "/data/plain/slash.mp4"},
      {"file:///data/bad%zz%4.mp4", "/data/bad%zz%4.mp4"},
      {"file:///data/cut%00here.mp4", "/data/cut%00here.mp4"},
      {"file:///data/end%", "/data/end%"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(FullscreenMediaController::LocalPathOf(in), out) << in;
}

// ---- the time text ----

TEST(FullscreenTimeText, MinutesAndSecondsOfPositionAndLengthWithoutHours) {
  // Minutes wrap at 60 and the hour is dropped: 3725 s is 62 min 5 s and reads 02:05, and 4000 s
  // reads 06:40. Fractions are cut and not rounded, so 59.99 stays at 00:59 and never shows a
  // sixtieth second.
  EXPECT_EQ(FullscreenMediaController::FormatPlaybackTime(75, 200), "01:15 / 03:20");
  EXPECT_EQ(FullscreenMediaController::FormatPlaybackTime(3725, 4000), "02:05 / 06:40");
  EXPECT_EQ(FullscreenMediaController::FormatPlaybackTime(59.99, 0), "00:59 / 00:00");
}

// The half second lets the video open and start before the seek. Playing on for about 0.1 s after
// a seek to 75 puts the slider near 75.1, with a tolerance wider than one frame (0.031 s), while
// the text still shows the whole second.
TEST_F(FullscreenTest, APlayingVideoWritesItsTimeAndSliderEachFrame) {
  decoder->Add("talk.mp4", 64, 32, 200.0);
  auto clip = std::make_shared<Engine::VideoClip>();
  clip->name = "talk";
  clip->originalPath = "talk.mp4";
  viewer->PlayVideoClip(clip);
  RunFor(0.5);
  viewer->Handler()->Seek(75.0f);
  RunFor(0.1);
  EXPECT_EQ(time->GetText(), "01:15 / 03:20");
  EXPECT_FLOAT_EQ(slider->MaxValue(), 200.0f);
  EXPECT_NEAR(slider->Value(), 75.1f, 0.05f);
}

}  // namespace
}  // namespace Mirvel::Content
