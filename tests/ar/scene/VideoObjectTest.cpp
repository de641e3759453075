// The video scene object as the default template makes it: loading through
// the content sources with a decoder, the record's alpha-packing kept, the
// surface sized to the picture, autoplay through the synchronized handler
// with the media pause, the controls by persona, and the fullscreen command
// a guest follows.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ar/scene/ARSceneManager.h"
#include "ar/scene/SyncedVideoPlayerHandler.h"
#include "ar/scene/VideoObjectCollaborators.h"
#include "ar/scene/VideoPrefabBehaviour.h"
#include "ar/scene/VideoSources.h"
#include "data/AssetDownloadResult.h"
#include "data/FileVideoClipAsset.h"
#include "data/IUploadDownloadHandler.h"
#include "data/Personas.h"
#include "data/SceneObjectRecord.h"
#include "data/UploadDownloadManager.h"
#include "data/UserManager.h"
#include "engine/BoxCollider.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/IVideoSource.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"

namespace Mirvel::ARScene {
namespace {

using Results = AbstractSceneObjectBehaviour::Results;

// Stands in for a video decoder: Add registers a file's properties and Open looks them up by exact
// name. The mutex guards the map so that Open may run on a different thread from Add.
class Decoder : public Engine::IVideoSource {
 public:
  // The timing values agree with each other: 100 frames at 25 per second last 4 seconds. The pixel
  // aspect defaults to 1:1, meaning square pixels.
  void Add(const std::string& file, int width, int height, std::uint32_t parN = 1, std::uint32_t parD = 1) {
    std::lock_guard lock(mutex_);
    Engine::VideoOpenResult r;
    r.status = Engine::VideoOpenStatus::Ok;
    r.info.frameCount = 100;
    r.info.frameRate = 25;
    r.info.durationSeconds = 4;
    r.info.width = width;
    r.info.height = height;
    r.info.pixelAspectRatioNumerator = parN;
    r.info.pixelAspectRatioDenominator = parD;
    // One opaque white RGBA frame. The cast makes the whole product a size_t, so large frames do
    // not overflow int.
    r.firstFrameRgba.assign(static_cast<std::size_t>(width) * height * 4, 255);
    files_[file] = r;
  }
  Engine::VideoOpenResult Open(const std::string& location, bool) override {
    std::lock_guard lock(mutex_);
    auto it = files_.find(location);
    // An unregistered file yields a default result, whereas Add sets the Ok status explicitly.
    return it == files_.end() ? Engine::VideoOpenResult{} : it->second;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, Engine::VideoOpenResult> files_;
};

// Delivers every asked path as a file clip of that name; "transparent/..."
// paths carry the source's alpha-packing flag.
class ClipSource : public Data::IUploadDownloadHandler {
 public:
  SupportedFeatures GetSupportedFeatures() const override { return {false, true, false, false}; }
  // Calls back before returning, which lets Load check for its answer right after Initialize. A
  // path that starts with "missing" fails with NotFound.
  void DownloadAsset(Data::AssetKind, const std::string& path, Data::OnAssetCompleted onCompleted,
                     Data::OnHandlerFailed onFailed, Data::OnHandlerProgress) override {
    if (path.rfind("missing", 0) == 0) {
      onFailed(Data::UploadDownloadHandlerStatus::NotFound, Data::UploadDownloadError{"not here"});
      return;
    }
    auto clip = std::make_shared<Data::FileVideoClipAsset>();
    clip->name = path;
    // The whole path, including a "transparent/" prefix, becomes the file name, so the decoder
    // needs an entry under exactly that name.
    clip->file = path;
    auto result = std::make_shared<Data::AssetDownloadResult>();
    result->videoClip = clip;
    result->isTransparentVideo = path.rfind("transparent/", 0) == 0;
    onCompleted(result);
  }
  void UploadAsset(const std::string&, const std::optional<std::string>&, Data::OnHandlerDone,
                   Data::OnHandlerFailed onFailed, Data::OnHandlerProgress) override {
    onFailed(Data::UploadDownloadHandlerStatus::GenericError, Data::UploadDownloadError{"no"});
  }
  void ListAllAssets(Data::OnAssetListCompleted onCompleted, Data::OnHandlerFailed, Data::OnHandlerProgress) override {
    onCompleted(std::make_shared<Data::AssetListDownloadResult>());
  }
  void ReloadFileList(Data::OnHandlerDone onCompleted) override { onCompleted(); }
};

// Replaces the services around a video object. It counts viewer calls, hands out increasing media
// ids from 100 and exposes the pause event so that tests can raise it as if another player had
// started.
struct FakeServices : Engine::Component, IVideoObjectServices {
  int nextId = 100;
  Engine::Event<int> pause;
  Engine::Event<> closing;
  int shown = 0, hidden = 0;
  std::vector<int> raised;
  int NewMediaInstanceId() override { return nextId++; }
  Engine::Event<int>& MediaPause() override { return pause; }
  void ShowFullscreenViewer() override { ++shown; }
  // Raises the closing event as part of hiding, so its listeners have already run when the call
  // returns.
  void HideFullscreenViewer() override {
    ++hidden;
    closing.Raise();
  }
  void SetFullscreenMedia(Engine::WeakPtr<SyncedVideoPlayerHandler>) override {}
  Engine::Event<>& OnFullscreenWillClose() override { return closing; }
};

// A command channel without a network: sent commands are dropped, and Hear delivers one to the
// local listeners as if a peer had sent it.
struct LocalChannel : ISyncedVideoChannel {
  Engine::WeakAnchor anchor;
  std::map<SyncedVideoCommandType, Engine::Event<const SyncedVideoCommand&>> listeners;
  int GetCalibratedPeerCount() override { return 1; }
  void SendSyncedCommand(SyncedVideoCommandType, const SyncedVideoCommand&, float, bool, const std::string&,
                         bool) override {}
  Engine::EventToken AddCommandListener(SyncedVideoCommandType type, Listener listener) override {
    return listeners[type].Subscribe(std::move(listener));
  }
  // The number carries the state, 1 to open and 0 to close, and the string names the object meant.
  // Listeners run inside this call, so tests can check the effect on the next line.
  void Hear(std::int64_t num, const std::string& id) {
    SyncedVideoCommand c;
    c.command = SyncedVideoCommandType::showFullscreenARVideo;
    c.stringParam = id;
    c.numParam = num;
    c.fromPeer = "guide-1";
    listeners[c.command].Raise(c);
  }
};

// Worker jobs are settled with each frame, so loading follows the simulated time of the tests and
// not the speed of the machine.
Engine::WorldOptions Settled() {
  Engine::WorldOptions o;
  o.settleWorkersEachFrame = true;
  return o;
}

// Gives each test a fresh world with a decoder, a content source, services and a channel already
// registered. Tests then go through Make and Load to get a video object.
class VideoObjectTest : public ::testing::Test {
 protected:
  Engine::World world{Settled()};
  Engine::World::Scope scope{world};
  std::shared_ptr<Decoder> decoder = std::make_shared<Decoder>();
  FakeServices* services = nullptr;
  LocalChannel channel;
  Engine::Node* root = nullptr;
  Engine::Template videoTemplate;

  void SetUp() override {
    // A guide is the default persona here; tests about guests replace it before making their
    // object.
    Data::UserManager::SetCurrentPersona(std::make_shared<Data::Guide>());
    Engine::SetVideoSource(world, decoder);
    decoder->Add("walk.mp4", 1280, 720);
    // The ghost video is registered under two names so that the same picture can arrive with or
    // without the source's alpha-packing flag.
    decoder->Add("transparent/ghost.mp4", 1920, 1080);
    decoder->Add("ghost.mp4", 1920, 1080);
    Data::UploadDownloadManager::AddHandler(std::make_shared<ClipSource>());
    services = world.CreateNode("Services")->AddComponent<FakeServices>();
    IVideoObjectServices::Register(world, services->Weak<IVideoObjectServices>());
    ISyncedVideoChannel::Register(world, {&channel, channel.anchor.Flag()});
    // The temporary manager serves only to supply its default video template.
    videoTemplate = ARSceneManager().videoPrefab;
    root = world.CreateNode("scene-root");
    world.StepFrames(1);
  }
  // The current persona is static and outlives the fixture, so it is replaced here to keep a
  // test's choice from reaching the next one.
  void TearDown() override { Data::UserManager::SetCurrentPersona(std::make_shared<Data::Traveller>()); }

  // The object id is built from the path, for example "video-walk.mp4". Fullscreen commands are
  // matched against this id.
  static std::shared_ptr<Data::SceneObjectRecord> Record(const std::string& path) {
    auto r = std::make_shared<Data::SceneObjectRecord>();
    r->objectID = "video-" + path;
    r->videoPath = path;
    return r;
  }

  VideoPrefabBehaviour* Make() {
    Engine::Node* node = world.Instantiate(videoTemplate, root);
    return node->GetComponent<VideoPrefabBehaviour>();
  }

  // Initialize must answer exactly once and before it returns. With no answer the expectation
  // fails and Failure is returned, which avoids reading from an empty list.
  Results Load(VideoPrefabBehaviour* video, std::shared_ptr<Data::SceneObjectRecord> record) {
    std::vector<Results> answers;
    video->Initialize(std::move(record), [&](Results r) { answers.push_back(r); }, {});
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? Results::Failure : answers.front();
  }

  static const Engine::Material* Surface(VideoPrefabBehaviour* v) { return v->frontRenderer.Get()->SharedMaterial().get(); }
};

// Halving for packed frames comes first, then the pixel aspect: 720 becomes 360, and 360 * 4 / 3 =
// 480. An aspect above 1 stretches the width, while one below 1 stretches the height, so 480 * 4 /
// 3 = 640. A zero denominator is treated as square pixels.
TEST(VideoDisplaySize, HalvesAlphaPackedFramesAndAppliesThePixelAspect) {
  struct Case {
    int w, h;
    bool packed;
    std::uint32_t parN, parD;
    glm::ivec2 expected;
  };
  const Case cases[] = {
      {1920, 1080, true, 1, 1, {960, 1080}},   // packed, square pixels
      {720, 576, false, 4, 3, {960, 576}},     // wide pixels widen
      {720, 576, true, 4, 3, {480, 576}},      // packed: the half width, widened once
      {640, 480, false, 3, 4, {640, 640}},     // tall pixels make it taller
      {641, 480, true, 1, 0, {320, 480}},      // unknown aspect; 320.5 rounds to even
      {643, 480, true, 1, 1, {322, 480}},      // 321.5 rounds to even
  };
  for (const Case& c : cases)
    EXPECT_EQ(VideoPrefabBehaviour::DisplaySize(c.w, c.h, c.packed, c.parN, c.parD), c.expected)
        << c.w << "x" << c.h << (c.packed ? " packed" : "") << " par " << c.parN << ":" << c.parD;
}

// Only file: addresses are converted: the scheme and the localhost host are dropped and %20
// becomes a space. Web addresses and plain paths come back unchanged, so a literal %00 in a plain
// path is not decoded.
TEST(VideoSourcesTest, FileAddressesBecomeLocalPaths) {
  EXPECT_EQ(VideoSources::LocalPathOf("https://cms/v.mp4"), "https://cms/v.mp4");
  EXPECT_EQ(VideoSources::LocalPathOf("file:///data/My%20Video.mp4"), "/data/My Video.mp4");
  EXPECT_EQ(VideoSources::LocalPathOf("file://localhost/a.mp4"), "/a.mp4");
  EXPECT_EQ(VideoSources::LocalPathOf("/data/a%00b.mp4"), "/data/a%00b.mp4");
}

// A record with no path is a valid, empty object: it succeeds without a synced handler and with
// its renderer off. A path the source cannot find is a failure instead.
TEST_F(VideoObjectTest, EmptyPathSucceedsAtOnceAndShowsNothing) {
  VideoPrefabBehaviour* video = Make();
  EXPECT_EQ(Load(video, Record("")), Results::Success);
  EXPECT_EQ(video->GetSyncedHandler(), nullptr);
  EXPECT_FALSE(video->frontRenderer.Get()->Enabled());
  EXPECT_EQ(Load(Make(), Record("missing.mp4")), Results::Failure);
}

TEST_F(VideoObjectTest, ShowsTheFirstFrameAtThePicturesAspectAndFadesIn) {
  VideoPrefabBehaviour* video = Make();
  ASSERT_EQ(Load(video, Record("walk.mp4")), Results::Success);
  ASSERT_NE(video->GetSyncedHandler(), nullptr);
  // Time for loading and for the fade to finish, so that the tint alpha can be compared with
  // exactly 1.
  world.RunFor(1.5);
  Engine::VideoPlayer* player = video->GetVideoPlayer();
  EXPECT_TRUE(player->IsPaused()) << "the first frame is shown, not played";
  EXPECT_TRUE(video->frontRenderer.Get()->Enabled());
  // The surface width is the picture's aspect ratio, 1280 / 720, or about 1.78.
  EXPECT_FLOAT_EQ(video->front.Get()->LocalScale().x, 1280.0f / 720.0f);
  EXPECT_EQ(Surface(video)->Name(), "Video");
  EXPECT_FLOAT_EQ(video->frontRenderer.Get()->OwnMaterial()->GetColor("_TintColor").a, 1.0f);
}

// The record's flag stays when the source does not know it; a source's flag
// makes a record's ordinary video alpha-packed.
TEST_F(VideoObjectTest, AlphaPackingFromTheRecordOrTheSourceHalvesTheSurface) {
  // The path decides what the source reports and recordPacked what the record says. Either one is
  // enough to make the video packed, and the last case has neither.
  struct Case {
    const char* path;
    bool recordPacked;
    bool expectPacked;
  };
  for (const Case c : {Case{"ghost.mp4", true, true}, Case{"transparent/ghost.mp4", false, true},
                       Case{"ghost.mp4", false, false}}) {
    VideoPrefabBehaviour* video = Make();
    // Taken before loading, because loading may halve the collider. The later check compares
    // against this value.
    const float colliderWidth = video->GetNode().GetComponent<Engine::BoxCollider>()->size.x;
    auto record = Record(c.path);
    record->isAlphaPackedVideo = c.recordPacked;
    ASSERT_EQ(Load(video, record), Results::Success);
    world.RunFor(1.5);
    EXPECT_EQ(video->isAlphaPackedVideo, c.expectPacked) << c.path;
    EXPECT_EQ(Surface(video)->Name(), c.expectPacked ? "VideoAlphaPacked" : "Video") << c.path;
    EXPECT_FLOAT_EQ(video->GetNode().GetComponent<Engine::BoxCollider>()->size.x,
                    c.expectPacked ? colliderWidth / 2 : colliderWidth);
    // A packed 1920 x 1080 frame shows a picture 960 wide, so the ratio falls from about 1.78 to
    // about 0.89.
    EXPECT_FLOAT_EQ(video->front.Get()->LocalScale().x, c.expectPacked ? 960.0f / 1080.0f : 1920.0f / 1080.0f)
        << c.path;
  }
}

// Loading alone must not start playback, even with autoPlay set. The half second counts from
// OnSceneActivated: at 0.45 s the video is still waiting, and at 0.55 s it plays and has raised
// the pause event once.
TEST_F(VideoObjectTest, AutoplayStartsHalfASecondAfterTheSceneIsShownAndPausesOtherMedia) {
  VideoPrefabBehaviour* video = Make();
  auto record = Record("walk.mp4");
  record->autoPlay = true;
  ASSERT_EQ(Load(video, record), Results::Success);
  world.RunFor(1.0);
  std::vector<int> pausedBy;
  Engine::EventToken token = services->pause.Subscribe([&](int id) { pausedBy.push_back(id); });
  video->OnSceneActivated();
  world.RunFor(0.45);
  EXPECT_FALSE(video->GetVideoPlayer()->IsPlaying());
  EXPECT_TRUE(pausedBy.empty());
  world.RunFor(0.1);
  EXPECT_TRUE(video->GetVideoPlayer()->IsPlaying());
  ASSERT_EQ(pausedBy.size(), 1u);
  // Another player's start pauses this one; its own does not.
  services->pause.Raise(pausedBy.front());
  EXPECT_TRUE(video->GetVideoPlayer()->IsPlaying());
  // An id that does not belong to this player, so the event counts as another player's start and
  // pauses it. The raise just before used its own id and had no effect.
  services->pause.Raise(pausedBy.front() + 1000);
  EXPECT_FALSE(video->GetVideoPlayer()->IsPlaying());
  // The listener refers to the local pausedBy, while services lives as long as the fixture, so it
  // is removed before the list goes away.
  token.Remove();
}

// A guest has no media controls: the canvas stays inactive, and even a direct call of the button's
// handler must not start playback.
TEST_F(VideoObjectTest, WithoutMediaControlsNoControlsAndThePlayButtonDoesNothing) {
  Data::UserManager::SetCurrentPersona(std::make_shared<Data::Guest>());
  VideoPrefabBehaviour* video = Make();
  ASSERT_EQ(Load(video, Record("walk.mp4")), Results::Success);
  world.RunFor(1.0);
  EXPECT_FALSE(video->uiCanvas.Get()->GetNode().ActiveSelf());
  video->OnVideoRePlayButton();
  world.RunFor(0.5);
  EXPECT_FALSE(video->GetVideoPlayer()->IsPlaying());
}

// The same button handler toggles between play and pause. The fade-out depends on playback: it
// runs 3 s after the controls are shown while playing, and does not happen when paused.
TEST_F(VideoObjectTest, ControlsStayWhilePausedAndFadeThreeSecondsAfterPlay) {
  ASSERT_NE(ARSceneManager::Instance(), nullptr) << "the play button works only beside a scene manager";
  VideoPrefabBehaviour* video = Make();
  ASSERT_EQ(Load(video, Record("walk.mp4")), Results::Success);
  world.RunFor(1.0);
  video->OnVideoRePlayButton();  // play
  world.RunFor(0.6);
  Engine::CanvasGroup* group = video->uiCanvas.Get()->GetNode().GetComponent<Engine::CanvasGroup>();
  EXPECT_FLOAT_EQ(group->Alpha(), 1.0f);
  // Together with the 0.6 s above this is 3.7 s after the press, enough for the 3 s wait and the
  // fade.
  world.RunFor(3.1);
  EXPECT_FLOAT_EQ(group->Alpha(), 0.0f) << "faded out 3 s after being shown, while playing";
  video->OnVideoRePlayButton();  // pause
  // Well beyond the 3 s limit, so controls that still faded while paused would be gone by now.
  world.RunFor(5.0);
  EXPECT_FLOAT_EQ(group->Alpha(), 1.0f) << "a paused video keeps its controls";
}

TEST_F(VideoObjectTest, AGuestFollowsTheFullscreenCommandAndAGuideIgnoresIt) {
  for (const bool guest : {true, false}) {
    // The two branches create different pointer types, so one is converted to the base type to
    // give the conditional a common type.
    Data::UserManager::SetCurrentPersona(guest ? std::shared_ptr<Data::Persona>(std::make_shared<Data::Guest>())
                                               : std::make_shared<Data::Guide>());
    VideoPrefabBehaviour* video = Make();
    auto record = Record("walk.mp4");
    ASSERT_EQ(Load(video, record), Results::Success);
    world.RunFor(1.0);
    // The counters keep running over both personas, so each pass compares with its own starting
    // values.
    const int shownBefore = services->shown, hiddenBefore = services->hidden;
    // The second round proves that closing leaves the object ready to follow another open command.
    for (int round = 0; round < 2; ++round) {
      // A command for another object must be ignored. If it were followed, the show count after
      // two rounds would be higher than 2.
      channel.Hear(1, "another-video");
      channel.Hear(1, record->objectID);
      EXPECT_EQ(video->isFullScreen, guest);
      channel.Hear(0, record->objectID);
      EXPECT_FALSE(video->isFullScreen);
    }
    EXPECT_EQ(services->shown - shownBefore, guest ? 2 : 0);
    EXPECT_EQ(services->hidden - hiddenBefore, guest ? 2 : 0);
    // Both passes use the same object id, so the guest's object must be gone before the guide's
    // pass, or it would also answer those commands.
    world.DestroyImmediate(&video->GetNode());
  }
}

}  // namespace
}  // namespace Mirvel::ARScene
