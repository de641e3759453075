// One visitor's phone on the assembled app, brought into AR at the first
// station's scene, where the capture view can open.
#pragma once

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "engine/World.h"
#include "screens/GlimoViewController.h"
#include "support/RealWaits.h"
#include "TourPhones.h"

namespace Mirvel::App {

struct CapturePhone : TourPhones {
  using TourPhones::Run;
  TourPhone phone{"phone", nullptr};
  CapturePhone() { phones = {&phone}; }
  // Worker results (encoding, copies) come on real threads: wait on the
  // line itself, with a real-time bound.
  bool AwaitLine(const std::string& part, std::size_t from) {
    return phone.d.world.PumpUntil([&] { return !phone.Line(part, from).empty(); }, Testing::kRealWaitSeconds,
                                   kPhoneFrame);
  }
  Screens::GlimoViewController* View() {
    return phone.d.world.FindComponent<Screens::GlimoViewController>(true);
  }
  // From a started phone: in, calibrated and walked up to the first scene.
  bool InARAtTheFirstScene() {
    EnterFirstStation(phone);
    Calibrate({&phone});
    if (Walk(phone, 30) != GuidingLineWalk::Reached) {
      ADD_FAILURE() << "the guiding line was not followed to its end\n" << phone.Dump();
      return false;
    }
    Run(1.0);
    return true;
  }
};

}  // namespace Mirvel::App
