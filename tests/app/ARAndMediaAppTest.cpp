// AR and media on the assembled app: closing AR in the middle of a
// station's intro video, what a station's visit holds once AR is closed,
// and a no-AR station's media shown fullscreen by the guided-tour command
// its preview panel's tiles send, with guide sync off and on.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/images/ImageManager.h"
#include "app/TourPhones.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/VistaPrefabBehaviour.h"
#include "content/FullscreenMediaController.h"
#include "data/DatabaseManager.h"
#include "data/LocalDownloadHandler.h"
#include "data/Personas.h"
#include "data/SceneObjectRecord.h"
#include "data/StationRecord.h"
#include "data/UploadDownloadManager.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/SpriteRenderer.h"
#include "engine/RawImage.h"
#include "engine/Text.h"
#include "engine/VideoPlayer.h"
#include "multiuser/GuideModeController.h"
#include "platform/ar/ARPlane.h"
#include "platform/ar/ARPlaneManager.h"
#include "platform/peer/LoopbackPeerNetwork.h"

namespace Mirvel::App {
namespace {

constexpr const char* kPicture = "content/images/placeholder.png";
constexpr const char* kVideo = "content/video/station001-intro.mp4";

struct OnePhone : ::testing::Test, TourPhones {
  using TourPhones::Run;
  TourPhone phone{"phone", nullptr};
  OnePhone() { phones = {&phone}; }
};

std::size_t ThumbnailCount(Engine::World& w) {
  auto* images = w.FindComponent<Data::ImageManager>();
  return images->ObjectItemThumbnails().size() + images->SquareThumbnails().size();
}

Content::FullscreenMediaController* Viewer(Engine::World& w) {
  return w.FindComponent<Content::FullscreenMediaController>(true);
}

// AR closed while the station's intro video plays: the video stops with
// the viewer, and no scene is built for an AR that is off; the next entry
// builds the station again.
TEST_F(OnePhone, ClosingARDuringTheIntroVideoStopsItAndBuildsNothing) {
  phone.Start();
  EnterFirstStation(phone);
  ASSERT_TRUE(RunUntil(phone, "video: playing station001-intro", 5)) << phone.Dump();
  Run(1.0);
  const std::size_t mark = phone.timed.size();
  ASSERT_TRUE(phone.On([](Engine::World& w) { return CloseAR(w); }));
  Run(10.0);
  EXPECT_FALSE(phone.Line("ar: off", mark).empty()) << phone.Dump();
  EXPECT_FALSE(phone.Line("screen: FullscreenMedia hidden", mark).empty()) << phone.Dump();
  EXPECT_TRUE(phone.Line("scenes: built", mark).empty()) << "no build after AR is off" << phone.Dump();
  phone.On([](Engine::World& w) {
    Content::FullscreenMediaController* viewer = Viewer(w);
    Engine::VideoPlayer* player = viewer ? viewer->videoComponent.Get() : nullptr;
    EXPECT_TRUE(player && !player->IsPlaying()) << "the intro video stopped";
    auto* scenes = w.FindComponent<ARScene::ARSceneManager>();
    EXPECT_FALSE(scenes->areARscenesInitialized);
    EXPECT_FALSE(scenes->areARscenesInitializing);
    return true;
  });

  const std::size_t again = phone.timed.size();
  ASSERT_TRUE(PressWhenItTakes(phone, "Go", 5)) << phone.Dump();
  EXPECT_TRUE(RunUntil(phone, "scenes: built", 15, again)) << "entering again builds the station" << phone.Dump();
}

// Entering AR drops the thumbnails; after a visit, closing AR leaves
// nothing of the station in memory: no scene root, no picture of its scene,
// no full-size image and no built-in template.
TEST_F(OnePhone, ClosingARReleasesWhatTheStationsVisitHeld) {
  phone.Start();
  // A panel's thumbnail on the map (a video's first frame: a picture as
  // small as the placeholder is its own thumbnail and is kept with the full
  // pictures); AR coming on lets the thumbnails go.
  phone.On([](Engine::World& w) {
    Data::SceneObjectRecord tile;
    tile.videoPath = kVideo;
    w.FindComponent<Data::ImageManager>()->GetImageForObject(tile, true, {});
    return true;
  });
  Run(1.0);
  EXPECT_EQ(phone.On([](Engine::World& w) { return ThumbnailCount(w); }), 1u);
  EnterFirstStation(phone);
  ASSERT_TRUE(RunUntil(phone, "ar: on", 3)) << phone.Dump();
  EXPECT_EQ(phone.On([](Engine::World& w) { return ThumbnailCount(w); }), 0u);
  Calibrate({&phone});
  ASSERT_EQ(Walk(phone, 30), GuidingLineWalk::Reached) << phone.Dump();
  // A picture shown fullscreen while AR is on, as a guide's media tile does.
  phone.On([](Engine::World& w) {
    auto* db = General::Global::Instance()->databaseManager.get();
    auto picture = std::make_shared<Data::SceneObjectRecord>();
    picture->objectID = "picture";
    picture->imagePath = kPicture;
    db->stations()[1]->noARObjects.push_back(picture);
    w.FindComponent<Multiuser::GuideModeController>()->SendShowFullScreenMedia(kPicture, 0.0f);
    return true;
  });
  Run(1.0);
  std::weak_ptr<Engine::Texture2D> scenePicture;
  phone.On([&](Engine::World& w) {
    EXPECT_EQ(w.FindComponent<Data::ImageManager>()->SceneVistas().size(), 1u);
    EXPECT_GT(ARScene::VistaPrefabBehaviour::TextureRefCount(kPicture), 0);
    if (Engine::Node* object = w.FindNode("sample-image-001")) {
      for (Engine::SpriteRenderer* r : object->GetComponentsInChildren<Engine::SpriteRenderer>(true))
        if (r->sprite) scenePicture = r->sprite;
      for (Engine::MeshRenderer* r : object->GetComponentsInChildren<Engine::MeshRenderer>(true))
        if (r->SharedMaterial() && r->SharedMaterial()->MainTexture()) scenePicture = r->SharedMaterial()->MainTexture();
    }
    return true;
  });
  ASSERT_FALSE(scenePicture.expired()) << "the scene shows its picture";

  const std::size_t mark = phone.timed.size();
  ASSERT_TRUE(phone.On([](Engine::World& w) { return CloseAR(w); }));
  ASSERT_TRUE(RunUntil(phone, "ar: off", 2, mark));
  Run(1.0);
  phone.On([&](Engine::World& w) {
    EXPECT_TRUE(w.FindNode("001") == nullptr) << "the scene root is gone";
    EXPECT_EQ(ARScene::VistaPrefabBehaviour::TextureRefCount(kPicture), 0);
    EXPECT_EQ(w.FindComponent<Data::ImageManager>()->SceneVistas().size(), 0u) << "the full-size images";
    auto local = Data::UploadDownloadManager::FindHandler<Data::LocalDownloadHandler>();
    EXPECT_TRUE(local);
    if (local) EXPECT_EQ(local->HeldTemplateMemory().templates, 0u);
    return true;
  });
  Run(1.0);
  EXPECT_TRUE(scenePicture.expired()) << "nothing holds the scene's picture";
}

// A guide's plane visuals: hidden, the tracked planes' renderers go off, the
// plane template is kept aside so new planes come without it, and a plane
// that arrives with a template meanwhile is hidden on arrival; shown again,
// all are drawn and the template is back.
TEST(GuideModeOnTheApp, HiddenPlanesKeepTheirTemplateAsideAndHideNewArrivals) {
  TourPhone phone{"guide", std::make_shared<Data::Guide>()};
  TourPhones phones{{&phone}};
  phone.Start();
  phones.EnterFirstStation(phone);
  phones.Calibrate({&phone});
  phones.Run(6.0);  // past the plane detection that follows a calibration
  const Engine::Template drawnPlane{"DrawnPlane",
                                    [](Engine::World&, Engine::Node& root) { root.AddComponent<Engine::MeshRenderer>(); }};
  const auto planes = [&] {
    return phone.On([](Engine::World& w) {
      return w.FindComponent<ARCalibration::ARCalibrationManager>()->ARSetup()->arPlaneManager.Get();
    });
  };
  const auto guide = [&] {
    return phone.On([](Engine::World& w) { return w.FindComponent<Multiuser::GuideModeController>(); });
  };
  const auto drawn = [&] {
    int on = 0;
    for (Platform::AR::ARPlane* plane : planes()->Trackables())
      for (Engine::MeshRenderer* r : plane->GetNode().GetComponentsInChildren<Engine::MeshRenderer>(true))
        on += r->Enabled() ? 1 : 0;
    return on;
  };
  const auto addFloor = [&](float below) {
    phone.On([&](Engine::World& w) { return Platform::AR::ARSimulation::Of(w).AddFloorBelowCamera(below); });
    phones.Run(0.5);
  };
  ASSERT_NE(planes(), nullptr);
  planes()->trackablePrefab = drawnPlane;
  planes()->SetEnabled(true);
  addFloor(2.0f);
  ASSERT_EQ(drawn(), 1) << "a plane made from the template is drawn";

  guide()->ShowPlanes(false);
  EXPECT_EQ(drawn(), 0);
  EXPECT_FALSE(planes()->trackablePrefab.build) << "the template is kept aside";
  guide()->ShowPlanes(true);
  EXPECT_TRUE(planes()->trackablePrefab.build) << "and put back";
  EXPECT_EQ(drawn(), 1);

  guide()->ShowPlanes(false);
  planes()->trackablePrefab = drawnPlane;  // a template that came while hidden
  addFloor(3.0f);
  EXPECT_EQ(drawn(), 0) << "the new plane is hidden on arrival";
  guide()->ShowPlanes(true);
  EXPECT_EQ(drawn(), 2);
}

// The command a no-AR station's media tile sends shows the picture or plays
// the video fullscreen on every device, whether guide sync is on or off.
struct MediaTileCase {
  const char* name;
  bool guideSync;
  const char* path;
  bool video;
};

class FullscreenMediaCommand : public ::testing::TestWithParam<MediaTileCase>, public TourPhones {
 public:
  using TourPhones::Run;
};

TEST_P(FullscreenMediaCommand, ShowsTheStationsNoARMediaOnEveryDevice) {
  const MediaTileCase& c = GetParam();
  auto network = Platform::Peer::LoopbackPeerNetwork::Create();
  TourPhone guide("guide", std::make_shared<Data::Guide>(), c.guideSync ? network : nullptr);
  TourPhone guest("guest", std::make_shared<Data::Guest>(), network);
  phones = {&guide};
  if (c.guideSync) phones.push_back(&guest);
  for (TourPhone* p : phones) {
    p->Start();
    p->On([](Engine::World&) {
      auto* db = General::Global::Instance()->databaseManager.get();
      auto picture = std::make_shared<Data::SceneObjectRecord>();
      picture->objectID = "picture";
      picture->imagePath = kPicture;
      picture->titleTerm = "A picture";
      auto video = std::make_shared<Data::SceneObjectRecord>();
      video->objectID = "film";
      video->videoPath = kVideo;
      video->titleTerm = "A film";
      db->stations()[2]->noARObjects = {picture, video};
      return true;
    });
  }
  Run(4.0);
  const std::size_t guestMark = guest.timed.size();
  guide.On([&](Engine::World& w) {
    auto* controller = w.FindComponent<Multiuser::GuideModeController>();
    controller->SendShowFullScreenMedia(c.path, controller->DefaultSyncDelay() + 0.3f);
    return true;
  });
  Run(2.0);
  for (TourPhone* p : phones) {
    SCOPED_TRACE(p->id);
    EXPECT_FALSE(p->Line("tour: showFullScreenMedia " + std::string(c.path), p == &guest ? guestMark : 0).empty())
        << p->Dump();
    p->On([&](Engine::World& w) {
      Content::FullscreenMediaController* viewer = Viewer(w);
      EXPECT_NE(viewer, nullptr);
      if (!viewer) return false;
      EXPECT_TRUE(viewer->isVisible);
      EXPECT_EQ(viewer->mediaTitleText->GetText(), c.video ? "A film" : "A picture");
      if (c.video) {
        EXPECT_TRUE(viewer->videoComponent->IsPlaying()) << p->Dump();
      } else {
        EXPECT_NE(viewer->imageComponent->Texture(), nullptr) << "the picture is shown";
      }
      return true;
    });
  }
}

INSTANTIATE_TEST_SUITE_P(Tiles, FullscreenMediaCommand,
                         ::testing::Values(MediaTileCase{"PictureAlone", false, kPicture, false},
                                           MediaTileCase{"VideoAlone", false, kVideo, true},
                                           MediaTileCase{"PictureWithAGuest", true, kPicture, false},
                                           MediaTileCase{"VideoWithAGuest", true, kVideo, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Mirvel::App
