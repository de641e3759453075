// IPanelHandler: what the log needs of a floating tool panel (the UI
// framework's PanelHandler implements it): the event raised when the user
// starts to drag the panel, which collapses expanded log rows.
//
// Owner: the UI framework's panel component; users find it among a node's
// parents (GetComponentInParent<IPanelHandler>) and keep a weak handle.
// Thread rules: main thread only.
#pragma once

#include "engine/Event.h"

namespace Mirvel::General {

class IPanelHandler {
 public:
  virtual ~IPanelHandler() = default;
  virtual Engine::Event<>& OnDraggingStarted() = 0;
};

}  // namespace Mirvel::General
