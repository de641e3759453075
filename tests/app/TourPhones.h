// Phones for the app's multi-step tests: each the real main scene of the
// sample project in its own world, stepped together frame by frame, with
// its transcript lines kept with the moment they were written, and the
// visitor's acts done in the right world.
#pragma once

#include "data/Personas.h"
#include "multiuser/GuideIndicatorController.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppTestDevice.h"
#include "app/Transcript.h"
#include "host/VisitorRoad.h"
#include "data/Persona.h"
#include "data/UserManager.h"
#include "engine/World.h"
#include "frame/ProjectConfiguration.h"
#include "platform/ar/ARSimulation.h"
#include "platform/device/SimulatedLocation.h"
#include "platform/peer/LoopbackPeerNetwork.h"
#include "platform/permissions/IPermissionPlatform.h"
#include "platform/permissions/SimulatedPermissions.h"

namespace Mirvel::App {

inline constexpr double kPhoneFrame = 1.0 / 60;

// One phone, standing at the sample tour's first station with every
// permission granted. With a network it joins it as `peerId`, in the guided
// flow with guide sync on; the persona is what a login would restore at
// start-up (none: the app flow's default).
struct TourPhone {
  TourPhone(std::string peerId, std::shared_ptr<Data::Persona> persona,
            const std::shared_ptr<Platform::Peer::LoopbackPeerNetwork>& network = nullptr)
      : id(std::move(peerId)), guided(network != nullptr), d([guided = network != nullptr](General::ProjectConfiguration& s) {
          if (!guided) return;
          s.appFlow = General::AppFlow::Guided;
          s.useMultipeerGuideSync = true;
        }) {
    using Platform::Permissions::SimulatedPermissions;
    Engine::World::Scope scope(d.world);
    auto& dialogs = SimulatedPermissions::Of(d.world);
    dialogs.defaultChoice = SimulatedPermissions::Choice::Allow;
    dialogs.SetState(Platform::Permissions::kCamera, SimulatedPermissions::State::Granted);
    Platform::Device::SimulatedLocation::Of(d.world).SetPosition(48.2085, 16.3725);
    if (network) network->Attach(d.world, id);
    // Until the login screen exists, set as a saved login restores it.
    if (persona) Data::UserManager::SetCurrentPersona(std::move(persona));
    token = Transcript::Of(d.world).OnLine.Subscribe([this](const std::string& line) {
      char at[16];
      std::snprintf(at, sizeof at, "%.2f ", d.world.GetClock().Time());
      timed.push_back(at + line);
    });
  }
  ~TourPhone() { token.Remove(); }
  TourPhone(const TourPhone&) = delete;
  TourPhone& operator=(const TourPhone&) = delete;

  void Start() {
    Engine::World::Scope scope(d.world);
    d.LoadTermsNow();
    d.StartMainSceneOnly();
    // A guide says on its status display how many guests it expects; while
    // it expects none its peer connection stays off.
    if (guided && dynamic_cast<const Data::Guide*>(Data::UserManager::CurrentPersona().get()))
      if (auto* display = d.world.FindComponent<Multiuser::GuideIndicatorController>(true))
        display->SetExpectedGuests(expectedGuests);
  }
  // What a guided guide's status display expects (the tests' groups have one guest).
  int expectedGuests = 1;
  // The first line since `from` that contains `part`, or empty.
  std::string Line(const std::string& part, std::size_t from = 0) const {
    for (std::size_t i = from; i < timed.size(); ++i)
      if (timed[i].find(part) != std::string::npos) return timed[i];
    return {};
  }
  std::string Dump() const {
    std::string out = "\n" + id + ":";
    for (const auto& l : timed) out += "\n  " + l;
    return out;
  }
  template <class Act>
  auto On(Act act) {
    Engine::World::Scope scope(d.world);
    return act(d.world);
  }

  std::string id;
  bool guided = false;
  Device d;
  std::vector<std::string> timed;
  Engine::EventToken token;
};

// The moment (world time, seconds) of a kept line "12.34 text".
inline double At(const std::string& timedLine) { return timedLine.empty() ? -1.0 : std::stod(timedLine); }

// The phones of one test, stepped together.
struct TourPhones {
  std::vector<TourPhone*> phones;

  void Run(double seconds) {
    const int frames = static_cast<int>(seconds / kPhoneFrame + 0.5);
    for (int i = 0; i < frames; ++i)
      for (TourPhone* p : phones) p->d.world.Step(kPhoneFrame);
  }
  // Runs until `phone` has written a line with `part` (at most `seconds`).
  bool RunUntil(TourPhone& phone, const std::string& part, double seconds, std::size_t from = 0) {
    for (double waited = 0; waited < seconds && phone.Line(part, from).empty(); waited += kPhoneFrame)
      Run(kPhoneFrame);
    return !phone.Line(part, from).empty();
  }
  // Presses the button once it is shown and interactable (at most `seconds`).
  bool PressWhenItTakes(TourPhone& phone, const std::string& button, double seconds) {
    for (double waited = 0; waited < seconds; waited += kPhoneFrame) {
      if (phone.On([&](Engine::World& w) { return PressButton(w, button); })) return true;
      Run(kPhoneFrame);
    }
    return false;
  }
  // `walker` follows its guiding line while the other phones' time goes on.
  GuidingLineWalk Walk(TourPhone& walker, double maxSeconds) {
    return walker.On([&](Engine::World& w) {
      return FollowTheGuidingLine(w, kPhoneFrame, 1.4, maxSeconds, [&] {
        for (TourPhone* p : phones)
          if (p != &walker) p->d.world.Step(kPhoneFrame);
      });
    });
  }
  // On the map of `visitor`: taps station 001 and presses Go.
  void EnterFirstStation(TourPhone& visitor) {
    ASSERT_TRUE(RunUntil(visitor, "map: 3 station markers placed", 10)) << visitor.Dump();
    ASSERT_TRUE(visitor.On([](Engine::World& w) { return TapStationMarker(w, "001", kPhoneFrame); }));
    Run(1.5);
    ASSERT_TRUE(visitor.On([](Engine::World& w) { return PressButton(w, "Go"); }));
  }
  // Past the intro video and the caution popup, the floor and the marker
  // found: `phone` is calibrated.
  void Calibrate(const std::vector<TourPhone*>& which) {
    for (TourPhone* p : which) {
      ASSERT_TRUE(RunUntil(*p, "popup: Watch your step", 15)) << p->Dump();
      ASSERT_TRUE(p->On([](Engine::World& w) { return AnswerPopup(w, "OK"); })) << p->id;
    }
    for (TourPhone* p : which) ASSERT_TRUE(RunUntil(*p, "ar: coaching shown", 5)) << p->Dump();
    for (TourPhone* p : which)
      p->On([](Engine::World& w) { return Platform::AR::ARSimulation::Of(w).AddFloorBelowCamera(1.2f); });
    for (TourPhone* p : which) ASSERT_TRUE(RunUntil(*p, "ar: marker tutorial shown", 5)) << p->Dump();
    for (TourPhone* p : which)
      p->On([](Engine::World& w) {
        auto& ar = Platform::AR::ARSimulation::Of(w);
        ar.ShowMarker("station-marker", ar.InFrontOfCamera(0.5f));
        return true;
      });
    for (TourPhone* p : which) ASSERT_TRUE(RunUntil(*p, "ar: calibrated", 5)) << p->Dump();
    for (TourPhone* p : which)
      p->On([](Engine::World& w) {
        Platform::AR::ARSimulation::Of(w).HideMarker("station-marker");
        return true;
      });
  }
};

}  // namespace Mirvel::App
