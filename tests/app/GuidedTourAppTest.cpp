// Guided tours on the assembled app: a guide's device and guests' devices,
// each the real main scene in its own world, joined by the in-memory peer
// network. The guide starts the tour, enters a station and steps through
// its scenes; the guests follow at the agreed moments; a guest's leader
// commands change nothing on the guide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppTestDevice.h"
#include "app/Transcript.h"
#include "app/VisitorRoad.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "data/Personas.h"
#include "data/UserManager.h"
#include "engine/World.h"
#include "frame/Logger.h"
#include "frame/ProjectConfiguration.h"
#include "location/ContentManager.h"
#include "multiuser/GuideModeController.h"
#include "multiuser/MultipeerManager.h"
#include "platform/ar/ARSimulation.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/peer/LoopbackPeerNetwork.h"
#include "platform/permissions/IPermissionPlatform.h"
#include "platform/permissions/SimulatedPermissions.h"

namespace Mirvel::App {
namespace {

using Platform::Permissions::SimulatedPermissions;

constexpr double kFrame = 1.0 / 60;

// A phone of the guided tour: the sample project in the guided flow with
// guide sync on, the persona a saved login restores, standing at the first
// station; its transcript lines are kept with the moment they were written.
struct TourPhone {
  TourPhone(const std::string& peerId, std::shared_ptr<Data::Persona> persona,
            const std::shared_ptr<Platform::Peer::LoopbackPeerNetwork>& network)
      : id(peerId), d([](General::ProjectConfiguration& s) {
          s.appFlow = General::AppFlow::Guided;
          s.useMultipeerGuideSync = true;
        }) {
    Engine::World::Scope scope(d.world);
    auto& dialogs = SimulatedPermissions::Of(d.world);
    dialogs.defaultChoice = SimulatedPermissions::Choice::Allow;
    dialogs.SetState(Platform::Permissions::kCamera, SimulatedPermissions::State::Granted);
    Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2085, 16.3725);
    network->Attach(d.world, peerId);
    // What a login restores at start-up, until the login screen exists.
    Data::UserManager::SetCurrentPersona(std::move(persona));
    token = Transcript::Of(d.world).OnLine.Subscribe([this](const std::string& line) {
      char at[16];
      std::snprintf(at, sizeof at, "%.2f ", d.world.GetClock().Time());
      timed.push_back(at + line);
    });
  }
  ~TourPhone() { token.Remove(); }
  void Start() {
    Engine::World::Scope scope(d.world);
    d.LoadTermsNow();
    d.StartMainSceneOnly();
  }
  // The first line since `from` that contains `part`, or empty.
  std::string Line(const std::string& part, std::size_t from = 0) const {
    for (std::size_t i = from; i < timed.size(); ++i)
      if (timed[i].find(part) != std::string::npos) return timed[i];
    return {};
  }
  std::string Dump() const {
    std::string out;
    for (const auto& l : timed) out += "\n  " + l;
    return out;
  }

  std::string id;
  Device d;
  std::vector<std::string> timed;
  Engine::EventToken token;
};

// The moment (world time, seconds) of a transcript line "12.34 text".
double At(const std::string& timedLine) { return timedLine.empty() ? -1.0 : std::stod(timedLine); }

struct GuidedTourApp : ::testing::Test {
  std::shared_ptr<Platform::Peer::LoopbackPeerNetwork> network = Platform::Peer::LoopbackPeerNetwork::Create();
  TourPhone guide{"guide", std::make_shared<Data::Guide>(), network};
  TourPhone guest{"guest", std::make_shared<Data::Guest>(), network};

  // Both phones step together, frame by frame.
  void Run(double seconds) {
    const int frames = static_cast<int>(seconds / kFrame + 0.5);
    for (int i = 0; i < frames; ++i) {
      guide.d.world.Step(kFrame);
      guest.d.world.Step(kFrame);
    }
  }
  double Now() const { return guide.d.world.GetClock().Time(); }
  // Runs until `phone` has written a line with `part` (at most `seconds`).
  bool RunUntil(TourPhone& phone, const std::string& part, double seconds, std::size_t from = 0) {
    for (double waited = 0; waited < seconds; waited += kFrame) {
      if (!phone.Line(part, from).empty()) return true;
      Run(kFrame);
    }
    return !phone.Line(part, from).empty();
  }
  template <class Act>
  auto On(TourPhone& phone, Act act) {
    Engine::World::Scope scope(phone.d.world);
    return act(phone.d.world);
  }
  GuidingLineWalk Walk(TourPhone& walker, double maxSeconds) {
    TourPhone& other = &walker == &guide ? guest : guide;
    return On(walker, [&](Engine::World& w) {
      return FollowTheGuidingLine(w, kFrame, 1.4, maxSeconds, [&] { other.d.world.Step(kFrame); });
    });
  }

  // Both phones start; the guide enters station 001 from its map with the
  // Go button, the guest follows; both watch the intro video, answer the
  // caution popup, find the floor and the station's marker: both calibrated.
  void EnterTheStationTogether() {
    guide.Start();
    guest.Start();
    ASSERT_TRUE(RunUntil(guide, "map: 3 station markers placed", 10)) << guide.Dump();
    ASSERT_TRUE(On(guide, [](Engine::World& w) { return TapStationMarker(w, "001", kFrame); }));
    Run(1.5);
    ASSERT_TRUE(On(guide, [](Engine::World& w) { return PressButton(w, "Go"); }));
    goPressedAt = Now();
    for (TourPhone* p : {&guide, &guest}) {
      ASSERT_TRUE(RunUntil(*p, "popup: Watch your step", 15)) << p->id << p->Dump();
      ASSERT_TRUE(On(*p, [](Engine::World& w) { return AnswerPopup(w, "OK"); })) << p->id;
    }
    for (TourPhone* p : {&guide, &guest}) ASSERT_TRUE(RunUntil(*p, "ar: coaching shown", 5)) << p->id << p->Dump();
    for (TourPhone* p : {&guide, &guest})
      On(*p, [](Engine::World& w) { return Platform::AR::ARSimulation::Of(w).AddFloorBelowCamera(1.2f); });
    for (TourPhone* p : {&guide, &guest}) ASSERT_TRUE(RunUntil(*p, "ar: marker tutorial shown", 5)) << p->id;
    for (TourPhone* p : {&guide, &guest})
      On(*p, [](Engine::World& w) {
        auto& ar = Platform::AR::ARSimulation::Of(w);
        ar.ShowMarker("station-marker", ar.InFrontOfCamera(0.5f));
        return true;
      });
    for (TourPhone* p : {&guide, &guest}) ASSERT_TRUE(RunUntil(*p, "ar: calibrated", 5)) << p->id << p->Dump();
    for (TourPhone* p : {&guide, &guest})
      On(*p, [](Engine::World& w) {
        Platform::AR::ARSimulation::Of(w).HideMarker("station-marker");
        return true;
      });
  }
  // The guide's start button, pressed as soon as it takes a press: once
  // every connected guest has reported its calibration.
  void StartTheTour() {
    ASSERT_TRUE(RunUntil(guide, "tour: start button shown", 3)) << guide.Dump();
    ASSERT_TRUE(PressWhenItTakes(guide, "StartTour", 3)) << guide.Dump();
    startPressedAt = Now();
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
  // Presses the button once it is shown and interactable (at most `seconds`).
  bool PressWhenItTakes(TourPhone& phone, const std::string& button, double seconds) {
    for (double waited = 0; waited < seconds; waited += kFrame) {
      if (On(phone, [&](Engine::World& w) { return PressButton(w, button); })) return true;
      Run(kFrame);
    }
    return false;
  }
  std::string SceneOn(TourPhone& phone) {
    return On(phone, [](Engine::World& w) {
      auto* content = w.FindComponent<Location::ContentManager>();
      return content && content->CurrentScene() ? content->CurrentScene()->sceneID.Text() : std::string();
    });
  }

  double goPressedAt = 0;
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
}

}  // namespace
}  // namespace Mirvel::App
