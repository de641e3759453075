// AccountActs: what a scenario's visitor does with accounts, on the
// assembled app: the login screen's login and logout, and the editor's save. Each answers what stood in the way,
// or none when it was done.
// Thread rules: main thread, with the device's world current.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::App {

// Opens the login screen (stepping frames until it is shown, at most 2 s),
// types the two fields and presses the login button.
std::optional<std::string> LogInOnTheLoginScreen(Engine::World& world, const std::string& email,
                                                 const std::string& password, const std::function<void()>& stepFrame);
std::optional<std::string> LogOutOnTheLoginScreen(Engine::World& world);
std::optional<std::string> SaveEdits(Engine::World& world);

}  // namespace Mirvel::App
