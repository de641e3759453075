// INavButtonEnvironment: what a navigation button asks of the app to decide
// whether it shows: AR on and calibrated, the current login name and persona
// name, the current station's calibration mode, and the events after which
// it asks again. The app's NavButtonEnvironment (app/WidgetScreens.cpp)
// implements it and registers it for its world.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/TourEnums.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::UI {

class INavButtonEnvironment {
 public:
  virtual ~INavButtonEnvironment() = default;
  virtual bool IsAREnabled() const = 0;
  virtual bool IsCalibrated() const = 0;
  // The signed-in user's e-mail, else the database's login, else "".
  virtual std::string CurrentLoginName() const = 0;
  // "Traveller", "Guide", "Creator", ...; empty without a persona.
  virtual std::string CurrentPersonaName() const = 0;
  // None without a current station.
  virtual std::optional<Data::CalibrationMode> CurrentCalibrationMode() const = 0;
  // Subscribes `check` to the AR, calibration, database, login, persona and
  // AR-state events; the tokens end the subscriptions.
  [[nodiscard]] virtual std::vector<Engine::EventToken> SubscribeToChanges(std::function<void()> check) = 0;

  static void Register(Engine::World& world, Engine::WeakPtr<INavButtonEnvironment> environment);
  static INavButtonEnvironment* Registered(Engine::World& world);
};

}  // namespace Mirvel::UI
