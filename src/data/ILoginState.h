// ILoginState: who is signed in, as the tour data needs it: whether a user is
// signed in, that user's e-mail (from the user preferences) and the sign-in
// event. The login and user-preferences code implements it (on UserManager);
// without one, nobody is signed in.
//
// Owner: the login component; holders keep a weak handle.
// Thread rules: main thread only.
#pragma once

#include <string>

#include "engine/Event.h"

namespace Mirvel::Data {

class ILoginState {
 public:
  virtual ~ILoginState() = default;
  virtual bool IsLoggedIn() const = 0;
  // The signed-in user's e-mail; empty while nobody is signed in.
  virtual std::string LoggedInEmail() const = 0;
  // Raised after each successful sign-in, once the state above says so.
  virtual Engine::Event<>& OnUserLogin() = 0;
};

}  // namespace Mirvel::Data
