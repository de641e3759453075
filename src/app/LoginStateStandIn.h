// LoginStateStandIn: the login state until the account issue builds it:
// nobody is signed in until SignIn, which raises OnUserLogin.
// Owner: the main scene. Thread rules: main thread only.
#pragma once

#include <string>

#include "data/ILoginState.h"
#include "engine/Component.h"

namespace Mirvel::App {

class LoginStateStandIn : public Engine::Component, public Data::ILoginState {
 public:
  bool IsLoggedIn() const override { return !email_.empty(); }
  std::string LoggedInEmail() const override { return email_; }
  Engine::Event<>& OnUserLogin() override { return onUserLogin_; }
  void SignIn(std::string email);

 private:
  std::string email_;
  Engine::Event<> onUserLogin_;
};

}  // namespace Mirvel::App
