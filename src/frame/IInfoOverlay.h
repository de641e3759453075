// IInfoOverlay: the toast service as the composition root and the app's
// flows see it: IToastService plus replacing a shown toast's text and the
// removal of every toast. Implemented by the UI framework's InfoOverlay;
// declared here so that the app reaches it without the frame, or anything
// below the UI framework, linking to it. Thread rules: main thread only.
#pragma once

#include <string>

#include "frame/IToastService.h"

namespace Mirvel::General {

class IInfoOverlay : public IToastService {
 public:
  // Fades out and drops every toast, over a few frames; toasts asked for
  // meanwhile appear after it.
  virtual void RemoveAllToasts() = 0;
  // Replaces the term of the toast with this id; with timeoutSeconds > 0 it
  // also restarts its time-out. False, and nothing changes, when no toast
  // has the id or the term is empty.
  virtual bool UpdateToastIfExisting(const std::string& id, const std::string& newTerm, float timeoutSeconds) = 0;
};

}  // namespace Mirvel::General
