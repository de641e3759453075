// Guided tours on the assembled app: a guide's device and guests' devices,
// each the real main scene in its own world, joined by the in-memory peer
// network. The guide starts the tour, enters a station and steps through
// its scenes; the guests follow at the agreed moments; a guest's leader
// commands change nothing on the guide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/TourPhones.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/Personas.h"
#include "engine/World.h"
#include "frame/Logger.h"
#include "location/ContentManager.h"
#include "multiuser/GuideModeController.h"
#include "multiuser/MultipeerManager.h"
#include "multiuser/SyncedUserLocation.h"
#include "app/ARPhotoCapture.h"
#include "engine/Texture2D.h"
#include "platform/ar/ARSimulation.h"
#include "platform/ar/ARCameraManager.h"
#include <glm/gtx/quaternion.hpp>
#include "platform/media/ImageDecoder.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "platform/peer/LoopbackPeerNetwork.h"

namespace Mirvel::App {
namespace {

constexpr double kFrame = kPhoneFrame;

struct GuidedTourApp : ::testing::Test, TourPhones {
  std::shared_ptr<Platform::Peer::LoopbackPeerNetwork> network = Platform::Peer::LoopbackPeerNetwork::Create();
  TourPhone guide{"guide", std::make_shared<Data::Guide>(), network};
  TourPhone guest{"guest", std::make_shared<Data::Guest>(), network};

  using TourPhones::Run;
  GuidedTourApp() { phones = {&guide, &guest}; }
  template <class Act>
  static auto On(TourPhone& phone, Act act) {
    return phone.On(act);
  }

  // Both phones start; the guide enters station 001 from its map with the
  // Go button, the guest follows; both watch the intro video, answer the
  // caution popup, find the floor and the station's marker: both calibrated.
  void EnterTheStationTogether() {
    guide.Start();
    guest.Start();
    EnterFirstStation(guide);
    Calibrate({&guide, &guest});
  }
  // The guide's start button, pressed as soon as it takes a press: once
  // every connected guest has reported its calibration.
  void StartTheTour() {
    ASSERT_TRUE(RunUntil(guide, "tour: start button shown", 3)) << guide.Dump();
    ASSERT_TRUE(PressWhenItTakes(guide, "StartTour", 3)) << guide.Dump();
    startPressedAt = guide.d.world.GetClock().Time();
    ASSERT_TRUE(RunUntil(guest, "tour: startTour", 2)) << guest.Dump();
  }
  // The guide walks its guiding line and steps to the next scene in the
  // sheet's selector once the scene shows.
  void GuideStepsToTheNextScene(const char* button) {
    ASSERT_EQ(Walk(guide, 30), GuidingLineWalk::Reached) << guide.Dump();
    // The sheet rebuilds its rows for the visible scene (a press on the
    // rows it replaces would be lost) and shows them.
    const std::size_t mark = guide.timed.size();
    ASSERT_TRUE(RunUntil(guide, "panel: rows", 3, mark)) << guide.Dump();
    Run(1.0);
    ASSERT_TRUE(PressWhenItTakes(guide, button, 3)) << guide.Dump();
  }
  std::string SceneOn(TourPhone& phone) {
    return On(phone, [](Engine::World& w) {
      auto* content = w.FindComponent<Location::ContentManager>();
      return content && content->CurrentScene() ? content->CurrentScene()->sceneID.Text() : std::string();
    });
  }

  double startPressedAt = 0;
};

// The guide leads with its own buttons; the guest's phone takes each step at
// the agreed moment, 0.6 s after the guide's press, on both phones at once.
TEST_F(GuidedTourApp, TheGuestFollowsTheGuidesStationTourStartAndScenesAtTheAgreedMoment) {
  EnterTheStationTogether();
  const std::string guideStation = guide.Line("tour: setCurrentStation 001", 0);
  const std::string guestStation = guest.Line("tour: setCurrentStation 001", guest.timed.size() / 2);
  ASSERT_FALSE(guideStation.empty());
  ASSERT_FALSE(guestStation.empty()) << guest.Dump();
  EXPECT_NEAR(At(guideStation), At(guide.Line("gate: station 001 handed over")) + 0.6, 2 * kFrame);
  EXPECT_NEAR(At(guestStation), At(guideStation), 2 * kFrame) << "the guest enters with the guide";
  EXPECT_TRUE(On(guest, [](Engine::World& w) {
    return w.FindNode("StartTour") == nullptr || !w.FindNode("StartTour")->ActiveInHierarchy();
  })) << "only a guide gets the start button";

  // Before the guide starts the tour the guest's guiding line leads nowhere.
  EXPECT_EQ(Walk(guest, 8), GuidingLineWalk::NotReached) << guest.Dump();
  EXPECT_EQ(AppStatus::ARState::directingToScene,
            On(guest, [](Engine::World&) { return AppStatus::Instance()->arState(); }));

  StartTheTour();
  const std::string guideStart = guide.Line("tour: startTour");
  const std::string guestStart = guest.Line("tour: startTour");
  EXPECT_NEAR(At(guideStart), startPressedAt + 0.6, 2 * kFrame);
  EXPECT_NEAR(At(guestStart), At(guideStart), 2 * kFrame);
  EXPECT_FALSE(guide.Line("tour: start button hidden").empty());
  EXPECT_EQ(Walk(guest, 30), GuidingLineWalk::Reached) << "now the line leads the guest" << guest.Dump();

  GuideStepsToTheNextScene("Next");
  ASSERT_TRUE(RunUntil(guest, "tour: nextScene 001", 3)) << guest.Dump();
  const std::string guideNext = guide.Line("tour: nextScene 001");
  EXPECT_NEAR(At(guest.Line("tour: nextScene 001")), At(guideNext), 2 * kFrame);
  EXPECT_EQ(SceneOn(guide), "002");
  EXPECT_EQ(SceneOn(guest), "002");
}

// Each calibrated phone draws the other as an avatar (a head with a nose,
// both meshes the renderer draws) where the other stands in its own content.
TEST_F(GuidedTourApp, EachPhoneDrawsTheOthersAvatarWhereItStands) {
  EnterTheStationTogether();
  Run(1.0);
  auto standing = [](Engine::World& w) {
    auto* poses = w.FindComponent<Multiuser::SyncedUserLocation>();
    return poses->objectsOrigin.Get()->InverseTransformPoint(poses->GetNode().Position());
  };
  for (auto [here, there] : {std::pair{&guide, &guest}, std::pair{&guest, &guide}}) {
    SCOPED_TRACE(here->d.world.Name());
    const glm::vec3 stands = On(*there, standing);
    On(*here, [&](Engine::World& w) {
      Engine::Node* avatar = w.FindNode("UserAvatar");
      ASSERT_TRUE(avatar && avatar->ActiveInHierarchy());
      for (const char* part : {"Head", "Nose"}) {
        Engine::Node* node = avatar->Find(part);
        ASSERT_TRUE(node) << part;
        auto* renderer = node->GetComponent<Engine::MeshRenderer>();
        ASSERT_TRUE(renderer && renderer->Enabled() && renderer->SharedMaterial()) << part;
      }
      auto* poses = w.FindComponent<Multiuser::SyncedUserLocation>();
      const glm::vec3 drawn = poses->objectsOrigin.Get()->InverseTransformPoint(avatar->Position());
      EXPECT_LT(glm::length(drawn - stands), 0.05f);
    });
  }

  // The guest walks its guiding line into the scene and the guide turns to
  // it: the guide's photo of the AR view shows the guest's avatar.
  StartTheTour();
  ASSERT_EQ(Walk(guest, 30), GuidingLineWalk::Reached) << guest.Dump();
  Run(1.0);
  Engine::Node* avatar = guide.On([](Engine::World& w) { return w.FindNode("UserAvatar"); });
  ASSERT_TRUE(avatar);
  auto photo = [&](bool avatarShown) {
    guide.On([&](Engine::World& w) {
      avatar->SetActive(avatarShown);
      // The guide turns to the guest.
      Engine::Node& eye = w.FindComponent<Platform::AR::ARCameraManager>()->GetNode();
      eye.SetRotation(glm::rotation(glm::vec3(0, 0, 1), glm::normalize(avatar->Position() - eye.Position())));
      std::vector<std::uint8_t> rgba;
      for (int i = 0; i < 64 * 48; ++i) rgba.insert(rgba.end(), {30, 160, 60, 255});
      Platform::AR::ARSimulation::Of(w).ShowCameraImage(64, 48, std::move(rgba));
      return TakePhoto(w);
    });
    const std::size_t mark = guide.timed.size();
    EXPECT_TRUE(RunUntil(guide, "photo: saved", 5, mark)) << guide.Dump();
    return guide.On([](Engine::World& w) {
      const auto decoded = Platform::Media::DecodeImageFile(w.FindComponent<ARPhotoCapture>()->lastPhoto->path);
      // Pixels that are not the one-coloured camera image: objects.
      std::size_t objects = 0;
      if (decoded.texture)
        for (const Engine::Color32& p : decoded.texture->GpuPixels())
          if (std::abs(p.r - 30) + std::abs(p.g - 160) + std::abs(p.b - 60) >= 24) ++objects;
      return objects;
    });
  };
  const std::size_t without = photo(false);
  const std::size_t with = photo(true);
  EXPECT_GT(with, without + 100) << "the avatar's pixels";
}

// A guest's phone speaking like a guide (stop, another station, another
// scene, its own video start) changes nothing on the guide's phone.
TEST_F(GuidedTourApp, AGuestsLeaderCommandsChangeNothingOnTheGuide) {
  EnterTheStationTogether();
  StartTheTour();
  const std::size_t mark = guide.timed.size();
  On(guest, [](Engine::World&) {
    auto* channel = Multiuser::MultipeerManager::Instance();
    using T = Multiuser::TourCommandType;
    channel->SendSyncedCommand(T::stopStation, {}, 0.6f);
    channel->SendSyncedCommand(T::setCurrentStation, {.stringParam = "002"}, 0.6f);
    channel->SendSyncedCommand(T::nextScene, {.stringParam = "001"}, 0.6f);
    channel->SendSyncedCommand(T::showIdleScreen, {.numParam = 1}, 0.0f, true);
    return true;
  });
  Run(3);
  for (const char* part : {"tour: stopStation", "tour: setCurrentStation", "tour: nextScene", "ar: off"})
    EXPECT_TRUE(guide.Line(part, mark).empty()) << part << guide.Dump();
  EXPECT_TRUE(On(guide, [](Engine::World& w) {
    return w.FindComponent<Multiuser::GuideModeController>()->isTourStarted();
  })) << "the tour goes on";
  EXPECT_TRUE(On(guide, [](Engine::World& w) {
    return w.FindComponent<ARCalibration::ARCalibrationManager>()->IsCalibrated();
  })) << "and stays calibrated";
  EXPECT_EQ(SceneOn(guide), "001");
  EXPECT_EQ(On(guide, [](Engine::World& w) {
              return w.FindComponent<Location::ContentManager>()->CurrentStation()->stationID.Text();
            }),
            "001");
  EXPECT_FALSE(guest.Line("tour: stopStation", 0).empty()) << "the guest's own phone did run them";
}

// A guest whose app comes back to the front asks where the tour is; the
// guide's reply names the station and scene it shows already, so the guest
// asks for the media state again, and reports the station it has loaded.
TEST_F(GuidedTourApp, AGuestBackInFrontGetsTheTourStateAndReportsItsLoadedStation) {
  EnterTheStationTogether();
  StartTheTour();
  ASSERT_EQ(Walk(guest, 30), GuidingLineWalk::Reached) << guest.Dump();
  Run(1.0);
  const std::size_t guideMark = guide.timed.size();
  const std::size_t guestMark = guest.timed.size();
  guest.On([](Engine::World& w) {
    w.SetFocus(false);
    w.SetFocus(true);
    return true;
  });
  ASSERT_TRUE(RunUntil(guide, "tour: askForGuideSceneState", 2, guideMark)) << guide.Dump();
  ASSERT_TRUE(RunUntil(guest, "tour: setCurrentScene 001", 5, guestMark)) << guest.Dump();
  ASSERT_TRUE(RunUntil(guide, "tour: askForGuideMediaState", 3, guideMark))
      << "the guest, shown the scene it shows, asks again" << guide.Dump();
  ASSERT_TRUE(RunUntil(guide, "tour: stationContentDownloaded 001", 3, guideMark)) << guide.Dump();
  EXPECT_TRUE(On(guide, [](Engine::World&) {
    return Multiuser::MultipeerManager::Instance()->connectedPeers.at("guest").downloadedContentPerStation.contains(
        "001");
  }));
  EXPECT_EQ(SceneOn(guest), "001") << "nothing moved";
  EXPECT_TRUE(guest.Line("ar: off", guestMark).empty());
}

// Back on the station's first scene the intro video plays again on both
// phones. Its clip on the guide is the guide's own, so the guest cannot
// confirm the start: it waits once, then plays to its end.
TEST_F(GuidedTourApp, TheIntroVideoPlaysToItsEndOnTheGuideWhenTheGuestCannotConfirm) {
  EnterTheStationTogether();
  StartTheTour();
  GuideStepsToTheNextScene("Next");
  ASSERT_TRUE(RunUntil(guest, "tour: nextScene 001", 3)) << guide.Dump();
  const std::size_t mark = guide.timed.size();
  GuideStepsToTheNextScene("Back");
  ASSERT_TRUE(RunUntil(guide, "tour: prevScene 002", 3, mark)) << guide.Dump();
  ASSERT_TRUE(RunUntil(guide, "video: playing station001-intro", 5, mark)) << guide.Dump();
  ASSERT_TRUE(RunUntil(guide, "video: ended", 15, mark)) << guide.Dump();
  EXPECT_TRUE(guide.Line("Popup.Error.FailedToPlayVideo", mark).empty());
  EXPECT_TRUE(guide.Line("popup:", mark).empty()) << guide.Dump();
  const auto scenes = On(guide, [](Engine::World&) { return General::Logger::Lines(General::Logger::LogType::Scenes); });
  const auto retried = std::count_if(scenes.begin(), scenes.end(), [](const std::string& l) {
    return l.find("Synced video start not confirmed, retrying") != std::string::npos;
  });
  EXPECT_EQ(retried, 1) << "the start was synchronized, timed out once and then went ahead";
  EXPECT_EQ(SceneOn(guide), "001");
  EXPECT_EQ(SceneOn(guest), "001");
  EXPECT_TRUE(guest.Line("ar: off").empty()) << "the guest's AR stays on through its intro video" << guest.Dump();
}

}  // namespace
}  // namespace Mirvel::App
