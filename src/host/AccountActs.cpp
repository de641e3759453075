/*
 * Drives the login screen and the content editor by calling their own handlers, as a visitor's
 * actions would. Each act finds its component in the world first and answers with a short reason
 * if it is absent. An empty answer means that the request was handed over, not that the login,
 * logout or save succeeded.
 */
#include "host/AccountActs.h"

#include "app/Global.h"
#include "data/DatabaseManager.h"
#include "data/StationRecord.h"
#include "editor/DeridiriManager.h"
#include "engine/InputField.h"
#include "engine/World.h"
#include "screens/LoginViewController.h"

namespace Mirvel::App {

namespace {

Screens::LoginViewController* LoginScreen(Engine::World& world) {
  return world.FindComponent<Screens::LoginViewController>(true);
}

}  // namespace

std::optional<std::string> LogInOnTheLoginScreen(Engine::World& world, const std::string& email,
                                                 const std::string& password, const std::function<void()>& stepFrame) {
  Screens::LoginViewController* screen = LoginScreen(world);
  if (!screen) return "no login screen";
  // Asked before the screen or its fields are touched, so a running attempt keeps what was typed
  // for it.
  if (screen->IsAttemptRunning()) return "a login still under way";
  screen->Show(true, true);
  // The limit is on the world's clock, so stepFrame must be callable and must advance that clock;
  // otherwise the loop would not end while the screen stays hidden.
  const double until = world.GetClock().Time() + 2.0;
  while (!screen->IsVisible() && world.GetClock().Time() < until) stepFrame();
  if (!screen->IsVisible()) return "the login screen did not open";
  Engine::InputField* name = screen->usernameInputField.Get();
  Engine::InputField* secret = screen->passwordInputField.Get();
  if (!name || !secret) return "no user name or password field";
  name->SetText(email);
  secret->SetText(password);
  screen->OnLoginButton();
  return std::nullopt;
}

std::optional<std::string> LogOutOnTheLoginScreen(Engine::World& world) {
  Screens::LoginViewController* screen = LoginScreen(world);
  if (!screen) return "no login screen";
  screen->Logout();
  return std::nullopt;
}

std::optional<std::string> SaveEdits(Engine::World& world) {
  auto* editor = world.FindComponent<Editor::DeridiriManager>(true);
  if (!editor) return "no content editor";
  editor->SaveChanges(true, false, false);
  return std::nullopt;
}

}  // namespace Mirvel::App
