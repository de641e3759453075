// The build of the current scene: roots, counting, status and progress, the
// intro video, completion, the failure popup, and builds that overlap.
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/SceneTestRig.h"

namespace Mirvel::ARScene::Testing {
namespace {

using Mode = FakeContent::Mode;

// These fixture helpers only script replies and fill records. Loading starts when a test calls
// Build, PlaceScene or another manager method, so they have to be called before that.
class ARSceneManagerBuildTest : public SceneRig {
 protected:
  // One content template of a plain node and one glTF model, served as told.
  void TwoObjects(Mode templateMode, Mode modelMode) {
    // Mode::Hold keeps a reply back until content->Release is called with the same path, which
    // lets a test look at a half-finished build. Mode::Deliver needs no Release.
    ServeTemplate("Prefabs/Chair", ContentTemplate("Chair", [](Engine::Node&) {}), templateMode);
    ServeModel("Models/Boat", modelMode);
    auto chair = Object("chair");
    chair->prefabPath = "Prefabs/Chair";
    auto boat = Object("boat");
    boat->gltfPath = "Models/Boat";
    Scene()->objects.Add(chair);
    Scene()->objects.Add(boat);
  }
  void IntroVideo(const std::string& path, Mode mode) {
    // The path is both the station's video for kLanguage and the key of the scripted reply, so
    // releasing that path lets a held video through.
    station->introVideoLocalized.SetAsset(kLanguage, path);
    content->replies[path] = {mode, Data::UploadDownloadHandlerStatus::GenericError,
                              [](Data::AssetDownloadResult& r) { r.videoPath = "/videos/intro.mp4"; }, {}};
  }
};

// The model answers at once and the chair is held, so exactly one answer is missing while the
// first group of checks runs.
TEST_F(ARSceneManagerBuildTest, BuildPlacesAnInactiveRootAndCompletesWhenEveryObjectAnswered) {
  TwoObjects(Mode::Hold, Mode::Deliver);
  // The origin and yaw differ from the defaults, so a root left at a zero pose would fail the pose
  // checks.
  Scene()->originRelX = 2.0f;
  Scene()->orientationY = 90.0f;
  Build();

  Engine::Node* root = Root("10");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Tag(), ARSceneManager::kScenePrefabTag);
  EXPECT_EQ(root->Layer(), kLayer);
  EXPECT_FALSE(root->ActiveSelf());
  EXPECT_FLOAT_EQ(root->LocalPosition().x, 2.0f);
  EXPECT_NEAR(root->LocalEulerAngles().y, 90.0f, 1e-3f);
  EXPECT_EQ(manager->currentARSceneGO.Get(), root);
  EXPECT_TRUE(manager->areARscenesInitializing);
  EXPECT_EQ(initializedRaised, 0);
  EXPECT_TRUE(loading->isVisible);

  // This is the last open answer. Completion has to follow inside Release, since no frame runs
  // before the event count is checked; the loading screen is given two frames to go.
  content->Release("Prefabs/Chair");
  EXPECT_EQ(initializedRaised, 1);
  EXPECT_TRUE(manager->areARscenesInitialized);
  EXPECT_FALSE(manager->areARscenesInitializing);
  Frames(2);
  EXPECT_FALSE(loading->isVisible);
  EXPECT_EQ(popup->shows, 0);
  EXPECT_NE(root->Find("chair"), nullptr);
  EXPECT_NE(root->Find("boat"), nullptr);
}

// Which objects answer how, and the scene's status.
struct StatusCase {
  const char* name;
  // False points the object at a path that has no scripted reply, which makes its download fail.
  std::vector<bool> objectsLoad;  // one content template each
  int audio;                      // 0 none, 1 loads, -1 fails, 2 stored for another language only
  DownloadStatus expected;
};

class ARSceneManagerStatusTest : public SceneRig, public ::testing::WithParamInterface<StatusCase> {};

// PlaceScene is called directly, with an empty progress callback, so the status is read from its
// own callback rather than from the popup or the build flags. It has to arrive exactly once.
TEST_P(ARSceneManagerStatusTest, StatusFollowsTheAnswers) {
  const StatusCase& c = GetParam();
  ServeTemplate("Prefabs/Good", ContentTemplate("Good", [](Engine::Node&) {}));
  int i = 0;
  // For {true, false, true}, o0 and o2 get the good template and o1 the missing one. With audio 1
  // as well, three of four downloads succeed, which gives PartialSuccess.
  for (bool loads : c.objectsLoad) {
    auto record = Object("o" + std::to_string(i++));
    record->prefabPath = loads ? "Prefabs/Good" : "Prefabs/Missing";
    Scene()->objects.Add(record);
  }
  if (c.audio != 0) {
    // For -1 the path is set under kLanguage but not served, so the request is made and fails. For
    // 2 the path is stored under "de", so there is nothing to request for kLanguage.
    Scene()->audioFiles.SetAsset(c.audio == 2 ? "de" : kLanguage, "Audio/Scene");
    if (c.audio == 1) Serve("Audio/Scene");
  }
  std::vector<DownloadStatus> statuses;
  manager->PlaceScene(Scene(), glm::vec3(0.0f), glm::quat(1, 0, 0, 0),
                      [&](DownloadStatus s) { statuses.push_back(s); }, {});
  Frames(1);
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0], c.expected);
  // The status alone cannot tell -1 from 2, because both cases end in Failure with one failing
  // object. Whether the audio path was asked for is what separates them.
  const bool audioAsked = std::find(content->asked.begin(), content->asked.end(), "Audio/Scene") != content->asked.end();
  EXPECT_EQ(audioAsked, c.audio == 1 || c.audio == -1);
}

// The rule behind the cases: everything loaded is Success, a mixture is PartialSuccess, nothing
// loaded is Failure. An empty scene has nothing that could fail and so counts as Success.
INSTANTIATE_TEST_SUITE_P(
    Cases, ARSceneManagerStatusTest,
    ::testing::Values(StatusCase{"AllLoad", {true, true}, 1, DownloadStatus::Success},
                      StatusCase{"OneOfThreeFails", {true, false, true}, 1, DownloadStatus::PartialSuccess},
                      StatusCase{"OnlyAudioLoads", {false, false}, 1, DownloadStatus::PartialSuccess},
                      StatusCase{"NothingLoads", {false}, -1, DownloadStatus::Failure},
                      StatusCase{"AudioOfAnotherLanguageIsNotCounted", {false}, 2, DownloadStatus::Failure},
                      StatusCase{"EmptyScene", {}, 0, DownloadStatus::Success}),
    [](const auto& info) { return std::string(info.param.name); });

// Neither record has anything to show: one carries only an audio path, the other no path at all.
// No frame runs after PlaceScene, so the status must be reported before it returns.
TEST_F(ARSceneManagerBuildTest, AudioOnlyObjectsSucceedAtOnceWithoutNodes) {
  auto audioOnly = Object("narration");
  audioOnly->audioPath = "Audio/Narration";
  Scene()->objects.Add(audioOnly);
  Scene()->objects.Add(Object("empty"));
  std::vector<DownloadStatus> statuses;
  Engine::Node* root = manager->PlaceScene(Scene(), glm::vec3(0.0f), glm::quat(1, 0, 0, 0),
                                           [&](DownloadStatus s) { statuses.push_back(s); }, {});
  ASSERT_EQ(statuses, std::vector<DownloadStatus>{DownloadStatus::Success});
  EXPECT_EQ(root->Find("narration"), nullptr);
  EXPECT_TRUE(content->asked.empty());
}

// Progress is averaged over distinct paths, not over objects. Objects a and b share one path, so
// the mean is (0 + 0.5) / 2 = 0.25; counting each object would give about 0.33.
TEST_F(ARSceneManagerBuildTest, ProgressIsTheMeanPerAssetPathAndEndsWithTheStatus) {
  ServeTemplate("Prefabs/Shared", ContentTemplate("Shared", [](Engine::Node&) {}), Mode::Hold);
  // The scripted progress values are reported while the reply is still held, so they can be
  // checked before any Release.
  content->replies["Prefabs/Shared"].progress = {0.5f};
  Serve("Audio/Scene", Mode::Hold);
  content->replies["Audio/Scene"].progress = {0.0f};
  for (const char* id : {"a", "b"}) {
    auto record = Object(id);
    record->prefabPath = "Prefabs/Shared";
    Scene()->objects.Add(record);
  }
  Scene()->audioFiles.SetAsset(kLanguage, "Audio/Scene");
  std::vector<float> reported;
  std::vector<DownloadStatus> statuses;
  manager->PlaceScene(Scene(), glm::vec3(0.0f), glm::quat(1, 0, 0, 0), [&](DownloadStatus s) { statuses.push_back(s); },
                      [&](float p) { reported.push_back(p); });
  // Audio 0 first, then the shared path twice at 0.5: one entry beside the audio.
  ASSERT_EQ(reported.size(), 3u);
  EXPECT_FLOAT_EQ(reported[0], 0.0f);
  EXPECT_FLOAT_EQ(reported[2], 0.25f);

  // Both objects have now answered, but the audio is still held, so the status must not come yet.
  content->Release("Prefabs/Shared");
  ASSERT_TRUE(statuses.empty());
  // Clearing the list makes sure the final 1.0 comes from the release of the audio.
  reported.clear();
  content->Release("Audio/Scene");
  ASSERT_EQ(statuses.size(), 1u);
  ASSERT_FALSE(reported.empty());
  EXPECT_FLOAT_EQ(reported.back(), 1.0f);
}

// With nothing to download the build completes at once, so the root must be stored and hidden
// before the event is raised. Subscribers read currentARSceneGO from inside their handler.
TEST_F(ARSceneManagerBuildTest, EmptySceneStoresAndHidesItsRootBeforeTheBuildCompletes) {
  Engine::Node* seenRoot = nullptr;
  // Starts as true so that the final check fails if the handler never runs.
  bool seenActive = true;
  (void)manager->OnARScenesInitialized().Subscribe([&] {
    // The values are taken inside the handler; reading them after Build would not reveal a root
    // that was stored too late.
    seenRoot = manager->currentARSceneGO.Get();
    seenActive = seenRoot && seenRoot->ActiveSelf();
  });
  Build();
  EXPECT_EQ(initializedRaised, 1);
  ASSERT_NE(seenRoot, nullptr);
  EXPECT_EQ(seenRoot, Root("10"));
  EXPECT_FALSE(seenActive);
}

struct PersonaCase {
  const char* name;
  // A maker rather than an instance, so the persona is created when its test runs and not when the
  // cases are listed.
  std::function<std::shared_ptr<Data::Persona>()> make;
  // True means that pressing the button ends the build with AR still open and sends no close
  // message.
  bool staysInAR;
};

class ARSceneManagerFailurePopupTest : public SceneRig, public ::testing::WithParamInterface<PersonaCase> {};

// A failed build stops at the popup and stays unfinished until the button is pressed. The test
// checks that waiting state first, then what the press does for each persona.
TEST_P(ARSceneManagerFailurePopupTest, ButtonKeepsOrClosesARByPersona) {
  Data::UserManager::SetCurrentPersona(GetParam().make());
  auto record = Object("missing");
  record->prefabPath = "Prefabs/Missing";
  Scene()->objects.Add(record);
  Build();

  ASSERT_EQ(popup->shows, 1);
  EXPECT_EQ(popup->title, ARSceneManager::kFailedTitleTerm);
  EXPECT_EQ(popup->message, ARSceneManager::kFailedMessageTerm);
  EXPECT_EQ(popup->icon, General::Icon::Warning);
  ASSERT_EQ(popup->buttons.size(), 1u);
  EXPECT_EQ(popup->buttons[0].buttonText, ARSceneManager::kOkayTerm);
  Frames(1);
  EXPECT_FALSE(loading->isVisible);
  // While the popup is open the build counts as running: deletion is refused.
  EXPECT_TRUE(manager->areARscenesInitializing);
  manager->DeleteAllScenes();
  EXPECT_NE(Root("10"), nullptr);

  // Closing AR deletes the scenes, as AR calibration does when it hears the message.
  bool buildingWhenClosed = true;
  onCloseAR = [this, &buildingWhenClosed] {
    ++closeARSent;
    // Sampled before the deletion, because DeleteAllScenes refuses while a build runs, as shown
    // above. If the flag were still set here, the failed root would stay behind.
    buildingWhenClosed = manager->areARscenesInitializing;
    manager->DeleteAllScenes();
  };
  popup->Press();
  EXPECT_FALSE(manager->areARscenesInitializing);
  // Flag and event differ after a failure: for a persona that stays in AR areARscenesInitialized
  // becomes true, yet the initialized event is not raised.
  EXPECT_EQ(manager->areARscenesInitialized, GetParam().staysInAR);
  EXPECT_EQ(closeARSent, GetParam().staysInAR ? 0 : 1);
  EXPECT_EQ(initializedRaised, 0);
  EXPECT_TRUE(manager->downloadedContentPerStation.empty()) << "a failed build loaded no station";
  if (!GetParam().staysInAR) {
    EXPECT_FALSE(buildingWhenClosed) << "the build ends before AR is told to close";
    EXPECT_EQ(Root("10"), nullptr) << "so closing AR deletes the failed root";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Personas, ARSceneManagerFailurePopupTest,
    ::testing::Values(PersonaCase{"Traveller", [] { return std::make_shared<Data::Traveller>(); }, false},
                      PersonaCase{"Guest", [] { return std::make_shared<Data::Guest>(); }, false},
                      PersonaCase{"Guide", [] { return std::make_shared<Data::Guide>(); }, true},
                      PersonaCase{"Creator", [] { return std::make_shared<Data::Creator>(); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing scene takes the same popup route as a failed download, but no root is created for it.
TEST_F(ARSceneManagerBuildTest, NoCurrentSceneShowsTheFailurePopup) {
  progress->currentScene = nullptr;
  Build();
  EXPECT_EQ(popup->shows, 1);
  EXPECT_EQ(RootCount(), 0u);
}

// The scene itself is empty, so only the video keeps the build open. Its download and the start of
// playback are not enough; the build completes when the viewer reports the end.
TEST_F(ARSceneManagerBuildTest, IntroVideoPlaysBeforeTheFirstSceneAndItsEndCompletesTheBuild) {
  IntroVideo("Videos/Intro", Mode::Hold);
  Build();
  EXPECT_TRUE(viewer->shown);
  EXPECT_EQ(viewer->title, ARSceneManager::kDownloadingTerm);
  EXPECT_EQ(initializedRaised, 0);

  content->Release("Videos/Intro");
  EXPECT_EQ(viewer->played, std::vector<std::string>{"path:/videos/intro.mp4"});
  EXPECT_EQ(initializedRaised, 0);
  viewer->ended.Raise();
  EXPECT_EQ(initializedRaised, 1);
  EXPECT_FALSE(viewer->shown);
  // A repeated end signal must not complete the build a second time.
  viewer->ended.Raise();
  EXPECT_EQ(initializedRaised, 1);
  Frames(2);
  EXPECT_FALSE(loading->isVisible);
}

TEST_F(ARSceneManagerBuildTest, SecondSceneOfTheStationHasNoIntroVideo) {
  // The video is ready for delivery, so a viewer that stays closed is due to the scene's position
  // in the station and not to a missing reply.
  IntroVideo("Videos/Intro", Mode::Deliver);
  progress->currentScene = Scene(1);
  Build();
  EXPECT_EQ(viewer->shows, 0);
  EXPECT_EQ(initializedRaised, 1);
}

// Closing the viewer counts as the end of the intro step even while the download is open. The late
// reply still starts playback, but must not raise the event again.
TEST_F(ARSceneManagerBuildTest, ClosingTheViewerBeforeTheVideoArrivesCompletesAndTheVideoStillPlays) {
  IntroVideo("Videos/Intro", Mode::Hold);
  Build();
  viewer->Hide();
  EXPECT_EQ(initializedRaised, 1);
  content->Release("Videos/Intro");
  EXPECT_EQ(viewer->played.size(), 1u);
  EXPECT_EQ(initializedRaised, 1);
}

// AR closing while the intro video plays: the video must not go on over the
// map, nor its end complete a build for an AR that is off.
TEST_F(ARSceneManagerBuildTest, CancellingDuringTheIntroVideoClosesTheViewerAndCompletesNothing) {
  IntroVideo("Videos/Intro", Mode::Deliver);
  Build();
  ASSERT_TRUE(viewer->shown);
  ASSERT_TRUE(manager->areARscenesInitializing);
  // Closing the viewer normally completes the build, so CancelBuild has to close it without
  // triggering that completion.
  manager->CancelBuild();
  EXPECT_FALSE(viewer->shown) << "the viewer (and its video) closed";
  EXPECT_FALSE(manager->areARscenesInitializing);
  EXPECT_FALSE(manager->areARscenesInitialized);
  EXPECT_FALSE(loading->isVisible);
  EXPECT_EQ(initializedRaised, 0) << "its close completes nothing";
  viewer->ended.Raise();
  EXPECT_EQ(initializedRaised, 0);
  EXPECT_EQ(Root("10"), nullptr) << "the build's root is gone";
  EXPECT_FALSE(manager->downloadedContentPerStation.contains(station->stationID)) << "nothing counts as loaded";

  // The next AR start builds again, and CancelBuild without a build does nothing.
  manager->CancelBuild();
  // The cancelled build left no record of the station, so this one starts from the beginning and
  // shows the intro video again.
  Build();
  EXPECT_TRUE(viewer->shown);
  viewer->ended.Raise();
  EXPECT_EQ(initializedRaised, 1);
  EXPECT_NE(Root("10"), nullptr);
  EXPECT_TRUE(manager->downloadedContentPerStation.contains(station->stationID));
  manager->CancelBuild();
  EXPECT_TRUE(manager->areARscenesInitialized) << "a completed build is not undone";
}

// A failed intro video does not fail the build: the event is raised as it would be after a video
// that played.
TEST_F(ARSceneManagerBuildTest, FailedIntroVideoClosesTheViewerAndCompletesTheBuild) {
  IntroVideo("Videos/Intro", Mode::Fail);
  Build();
  EXPECT_FALSE(viewer->shown);
  EXPECT_TRUE(viewer->played.empty());
  EXPECT_EQ(initializedRaised, 1);
  EXPECT_FALSE(manager->areARscenesInitializing);
}

// A station request first deletes, then places. A second request during the deletion must still
// lead to a single root, and one made during placing must leave that root alone.
TEST_F(ARSceneManagerBuildTest, StationRequestDuringPlacingDoesNothingButDuringDeletionRestarts) {
  TwoObjects(Mode::Hold, Mode::Deliver);
  manager->InitializeARContentForCurrentStation(0.0, 0.0, false);
  Frames(1);  // still deleting
  manager->InitializeARContentForCurrentStation(0.0, 0.0, false);
  Run(0.3);
  EXPECT_EQ(RootCount(), 1u);

  manager->InitializeARContentForCurrentStation(0.0, 0.0, false);  // placing: ignored
  Run(0.3);
  EXPECT_EQ(RootCount(), 1u);
  content->Release("Prefabs/Chair");
  EXPECT_EQ(initializedRaised, 1);
}

// Unlike a station request, a direct rebuild is not ignored while placing; it takes over from the
// running build.
TEST_F(ARSceneManagerBuildTest, SceneRebuildWhilePlacingReplacesTheEarlierBuild) {
  TwoObjects(Mode::Hold, Mode::Deliver);
  Build();
  // A weak pointer shows whether the first root was destroyed, which a raw pointer could not do.
  // It is checked straight after the rebuild call, before any time passes.
  Engine::WeakPtr<Engine::Node> first = Root("10")->Weak();

  manager->InitializeContentForCurrentScene();
  EXPECT_FALSE(first) << "the earlier build's root stays beside the new one";
  Run(0.3);
  ASSERT_EQ(RootCount(), 1u);
  Engine::Node* second = Root("10");
  EXPECT_EQ(manager->currentARSceneGO.Get(), second);

  // The earlier build's held answer reaches nobody; the new one completes once.
  content->Release("Prefabs/Chair");
  EXPECT_EQ(initializedRaised, 1);
  EXPECT_EQ(RootCount(), 1u);
}

}  // namespace
}  // namespace Mirvel::ARScene::Testing
