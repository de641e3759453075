// SubscribeOnce: a handler that removes itself from the event when it runs,
// so it runs at most once. Handlers run on the event's snapshot, so removing
// inside the run is safe.
// Thread rules: as the event's (main thread).
#pragma once

#include <memory>
#include <utility>

#include "engine/Event.h"

namespace Mirvel::Editor {

template <class F>
void SubscribeOnce(Engine::Event<>& event, F handler) {
  auto token = std::make_shared<Engine::EventToken>();
  *token = event.Subscribe([token, handler = std::move(handler)] {
    token->Remove();
    handler();
  });
}

}  // namespace Mirvel::Editor
