// IAnalytics: the least of the analytics service that the app frame needs:
// send one event by name with the service's standard value parameter.
//
// Declared here, implemented by the cloud backend (a later subsystem), which
// registers a weak handle per world; without one, or once it is gone, events
// go nowhere. The implementation decides what is sent (nothing in debug
// builds) and never calls back. Thread rules: main thread only.
#pragma once

#include <string_view>

#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::General {

class IAnalytics {
 public:
  virtual ~IAnalytics() = default;

  virtual void SendAnalyticsEvent(std::string_view name, std::string_view value) = 0;

  // Replaces the world's registration; an empty handle clears it.
  static void Register(Engine::World& world, Engine::WeakPtr<IAnalytics> analytics);
  // The world's analytics, for this call only; nullptr when none.
  static IAnalytics* Registered(Engine::World& world);
};

}  // namespace Mirvel::General
