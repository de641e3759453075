// EnabledStateChecker: tells another party when its node is enabled or
// disabled (the settings screen puts one on the log overlay, so its switch
// follows the overlay when something else closes it). Each action is one
// callback, replaced, never added to, so attaching it again keeps one.
// Owner: the watched node. Thread rules: main thread only.
#pragma once

#include <functional>

#include "engine/Component.h"

namespace Mirvel::Screens {

class EnabledStateChecker : public Engine::Component {
 public:
  std::function<void()> onEnable;
  std::function<void()> onDisable;

 protected:
  void OnEnable() override {
    if (onEnable) onEnable();
  }
  void OnDisable() override {
    if (onDisable) onDisable();
  }
};

}  // namespace Mirvel::Screens
