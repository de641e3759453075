// A tracking AR rig in a world with a UI manager, and the fakes the coaching
// overlay, the marker tutorial and the marker method reach for: the AR
// switch, the calibration manager's flags, the rig set-up (relaying the real
// plane manager), the current station and livestream mode.
#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "support/FakeARSwitch.h"
#include "ar/calibration/MarkerCollaborators.h"
#include "data/StationRecord.h"
#include "engine/Canvas.h"
#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "frame/IARSwitch.h"
#include "location/ICurrentStation.h"
#include "platform/ar/ARRigFixture.h"
#include "ui/UIManager.h"

namespace Mirvel::ARCalibration::Testing {

using Mirvel::Testing::FakeARSwitch;

// Tests set the flags and raise the event themselves. Neither affects the other: raising
// trackingStabilized leaves trackingStable as it was.
class FakeCalibrationState : public Engine::Component, public IMarkerCalibrationState {
 public:
  bool planeDetected = false;
  bool trackingStable = false;
  bool calibrated = false;
  Engine::Event<> trackingStabilized;
  bool IsARPlaneDetected() const override { return planeDetected; }
  bool IsARTrackingStable() const override { return trackingStable; }
  bool IsCalibrated() const override { return calibrated; }
  Engine::Event<>& OnTrackingStabilized() override { return trackingStabilized; }
};

// Offers the rig to the code under test through IMarkerARRig. The parts are whatever was last
// assigned to the field, so they must be filled in before a component asks for them.
class RigSetup : public Engine::Component, public IMarkerARRig {
 public:
  Platform::AR::ARRigParts parts;
  // Carries the plane manager's reports once Relay was called; a test can also raise it directly
  // with a made-up report.
  Engine::Event<const Platform::AR::ARPlanesChangedEventArgs&> relay;

  // Call this once for a manager: a second call would subscribe again and deliver each report
  // twice.
  void Relay(Platform::AR::ARPlaneManager& planes) {
    Own(planes.OnPlanesChanged.Subscribe([this](const Platform::AR::ARPlanesChangedEventArgs& a) { relay.Raise(a); }));
  }
  Engine::Event<const Platform::AR::ARPlanesChangedEventArgs&>& PlanesChangedRelay() override { return relay; }
  Platform::AR::ARTrackedImageManager* TrackedImageManager() const override { return parts.trackedImages; }
  Platform::AR::ARSessionOrigin* SessionOrigin() const override { return parts.origin; }
  Engine::Camera* ARCamera() const override { return parts.camera; }
};

// Holds one record that tests edit in place. An edit raises no change event, so only code that
// reads the station afterwards sees it.
class FakeStation : public Engine::Component, public General::ICurrentStation {
 public:
  std::shared_ptr<Data::StationRecord> station = std::make_shared<Data::StationRecord>();
  std::shared_ptr<Data::StationRecord> CurrentStation() const override { return station; }
  Engine::Event<>& OnCurrentStationChanged() override { return changed; }

 private:
  Engine::Event<> changed;
};

class FakeLivestream : public Engine::Component, public ILivestreamMode {
 public:
  bool on = false;
  bool IsLivestreamModeEnabled() const override { return on; }
};

class MarkerTestRig : public Platform::AR::Testing::ARRigFixture {
 protected:
  // The world belongs to the base fixture, which is constructed before this member and destroyed
  // after it, so the scope ends first.
  Engine::World::Scope scope{world};
  FakeARSwitch* ar = nullptr;
  FakeCalibrationState* state = nullptr;
  RigSetup* setup = nullptr;
  Engine::Node* canvas = nullptr;

  void SetUp() override {
    Engine::Node* services = world.CreateNode("Services");
    ar = services->AddComponent<FakeARSwitch>();
    // AR is on by default; a test for the off state has to clear this.
    ar->enabled = true;
    state = services->AddComponent<FakeCalibrationState>();
    setup = services->AddComponent<RigSetup>();
    // The services are registered here, before a derived SetUp or a test body adds the components
    // that look them up.
    General::IARSwitch::Register(world, ar->Weak<General::IARSwitch>());
    IMarkerCalibrationState::Register(world, state->Weak<IMarkerCalibrationState>());
    IMarkerARRig::Register(world, setup->Weak<IMarkerARRig>());
    canvas = world.CreateNode("Canvas");
    canvas->AddComponent<Engine::Canvas>();
    world.CreateNode("UIManager", canvas)->AddComponent<UI::UIManager>();
    StartTracking();
    // This is a copy, so assigning another part to rig later would not reach setup.
    setup->parts = rig;
    setup->Relay(*rig.planes);
  }

  // A node with a rectangle under the canvas.
  Engine::Node* UiNode(const std::string& name, Engine::Node* parent = nullptr) {
    // Without a parent the node goes directly under the canvas.
    Engine::Node* node = world.CreateNode(name, parent ? parent : canvas);
    node->AddComponent<Engine::RectTransform>();
    return node;
  }
  // Time advances in steps of kFrame, so something due at 2 s may come a frame late. Tests leave a
  // margin around such limits, such as 1.9 and 2.1.
  void Run(double seconds) { world.RunFor(seconds, kFrame); }
};

}  // namespace Mirvel::ARCalibration::Testing
