// PoiDistanceDisplayComponent: hands the formatted distance from the
// visitor's last position to the current station to whatever the scene
// binds to onDistanceChanged. While active it follows the position and the
// current station; it says nothing before the map knows a position or
// while the location service has not started.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <string>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Event.h"

namespace Mirvel::UI {

class PoiDistanceDisplayComponent : public Engine::Component {
 public:
  Engine::Event<const std::string&> onDistanceChanged;

  void SetDistance();
  // The position is not read; the services are.
  void SetDistance(glm::dvec2) { SetDistance(); }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Engine::EventToken locationToken_;
  Engine::EventToken stationToken_;
};

}  // namespace Mirvel::UI
