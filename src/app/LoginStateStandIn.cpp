/*
 * Holds one email; signing in with an empty one signs out silently.
 */
#include "app/LoginStateStandIn.h"

namespace Mirvel::App {

void LoginStateStandIn::SignIn(std::string email) {
  email_ = std::move(email);
  if (!email_.empty()) onUserLogin_.Raise();
}

}  // namespace Mirvel::App
