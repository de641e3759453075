// FakeARSwitch: the world's AR switch for tests: `enabled` is read as is,
// Switch changes it and raises the change.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "frame/IARSwitch.h"

namespace Mirvel::Testing {

class FakeARSwitch : public Engine::Component, public General::IARSwitch {
 public:
  bool enabled = false;
  bool IsAREnabled() const override { return enabled; }
  Engine::Event<bool>& OnARChanged() override { return changed; }
  void Switch(bool on) {
    enabled = on;
    changed.Raise(on);
  }

 private:
  Engine::Event<bool> changed;
};

}  // namespace Mirvel::Testing
