// ClickHandler: runs one action when the node it sits on is clicked.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <functional>

#include "engine/Component.h"
#include "engine/IEventSystemHandler.h"

namespace Mirvel::UI {

class ClickHandler : public Engine::Component, public Engine::IPointerClickHandler {
 public:
  std::function<void()> onClick;

  void OnPointerClick(Engine::PointerEventData& data) override;
};

}  // namespace Mirvel::UI
