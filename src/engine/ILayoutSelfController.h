// ILayoutSelfController: a layout controller that sets its own node's
// rectangle (the fitters), so the pass runs it before the node's groups
// place the children inside that rectangle. Thread rules: main thread only.
#pragma once

#include "engine/ILayoutController.h"

namespace Mirvel::Engine {

class ILayoutSelfController : public ILayoutController {};

}  // namespace Mirvel::Engine
