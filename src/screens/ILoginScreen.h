// ILoginScreen: the login screen as the other screens open and watch it.
// The login screen implements it; holders keep a weak handle, and while it
// is unset or gone the login screen counts as hidden, showing it does
// nothing and it never becomes visible.
// Thread rules: main thread only.
#pragma once

#include "engine/Event.h"

namespace Mirvel::Screens {

class ILoginScreen {
 public:
  virtual ~ILoginScreen() = default;
  virtual bool IsVisible() const = 0;
  // Shows the screen, with its back button when asked.
  virtual void Show(bool withBackButton) = 0;
  // Raised each time the screen has become visible.
  virtual Engine::Event<>& OnBecameVisible() = 0;
};

}  // namespace Mirvel::Screens
