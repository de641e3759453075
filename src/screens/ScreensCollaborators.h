// ScreensCollaborators: what the app screens need of parts that live above
// them (the app's cloud backend wrapper), each as the least they call. The
// scene builder sets weak handles; an unset or gone handle gets the neutral
// behaviour written next to it.
// Thread rules: main thread only.
#pragma once

#include "engine/Event.h"

namespace Mirvel::Screens {

// The cloud backend's sign-in. Without it no sign-in is ever reported.
class ICloudSignIn {
 public:
  virtual ~ICloudSignIn() = default;
  // Raised when a sign-in (anonymous or by e-mail) has completed with a
  // signed-in user; the argument is true when that user is anonymous.
  virtual Engine::Event<bool>& OnCloudLoginSucceeded() = 0;
};

}  // namespace Mirvel::Screens
