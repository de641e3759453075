// IInfoOverlay: the toasts, with the removal of every toast that the mode
// choice needs beyond IToastService. Implemented by the UI framework (a
// stand-in until then). Thread rules: main thread only.
#pragma once

#include "frame/IToastService.h"

namespace Mirvel::General {

class IInfoOverlay : public IToastService {
 public:
  virtual void RemoveAllToasts() = 0;
};

}  // namespace Mirvel::General
