// Waits for tests of real threads: the worker pool, the QR decoding thread,
// HTTP transfers and loopback servers. A test waits on the condition itself;
// the bound only ends a broken test instead of hanging it, so it is far
// beyond anything a sound run needs, however loaded the machine. No test
// checks how long a wait took.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "engine/World.h"

namespace Mirvel::Testing {

inline constexpr std::chrono::seconds kRealWaitBound{60};
// The same bound for World::PumpUntil.
inline constexpr double kRealWaitSeconds = 60.0;

// Polls `condition` on the real clock without running a frame, so no
// virtual time passes while a thread works; false once the bound passed.
inline bool WaitOnRealClock(const std::function<bool()>& condition,
                            std::chrono::milliseconds bound = kRealWaitBound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Frames until the world's workers are idle and their replies have run,
// also replies that queue further work (up to `rounds` such steps). Worker
// time takes no virtual time here, so what the test sees next is the same
// on any machine.
inline void SettleWorkers(Engine::World& world, int rounds = 5, double dt = 1.0 / 60.0) {
  for (int round = 0; round < rounds; ++round) {
    world.Workers().WaitIdle();
    world.Step(dt);
  }
}

}  // namespace Mirvel::Testing
