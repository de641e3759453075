// AccountScreens: the main scene's accounts: the cloud backend wrapper, the
// login state (UserManager) joined to it and to the tour database, and the
// link the composition root and the content editor use.
// Thread rules: main thread only.
#pragma once

#include <functional>

namespace Mirvel::Data {
class CloudBackendHandler;
class DatabaseManager;
class UserManager;
}  // namespace Mirvel::Data
namespace Mirvel::Editor {
class DeridiriManager;
}
namespace Mirvel::Screens {
class LoginViewController;
}
namespace Mirvel::UI {
class PopupWindow;
}
namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::Location {
class CurrentLocationManager;
class MapController;
}  // namespace Mirvel::Location
namespace Mirvel::Multiuser {
class GuideModeController;
}

namespace Mirvel::App {

class CloudBackendLink;

struct AccountParts {
  Data::UserManager* users = nullptr;
  Data::CloudBackendHandler* cloud = nullptr;
  CloudBackendLink* link = nullptr;
};

// Builds the three under `managers`, joined to each other; the database is
// taken from `databaseManager` when they need it.
AccountParts BuildAccounts(Engine::World& world, Engine::Node& managers,
                           std::function<Data::DatabaseManager*()> databaseManager);

// The login screen under `canvas` (hidden), joined to the accounts, the
// generic popup, the idle screen's login button and the content editor's
// login gate.
Screens::LoginViewController* BuildLoginScreen(Engine::World& world, Engine::Node& canvas, Engine::Node& managers,
                                               const AccountParts& accounts, UI::PopupWindow* popup,
                                               Editor::DeridiriManager* contentScreen);

// What a login and a logout do to the rest of the app: the guided-tour
// connection stopped silently at a login, the location manager's download
// state reset and its followed login cleared, the map rebuilt and zoomed
// after the renewed sign-in of a logout. Any part may be none.
void WireAccountHooks(Engine::World& world, const AccountParts& accounts, Location::CurrentLocationManager* location,
                      Location::MapController* map, Multiuser::GuideModeController* guide);

}  // namespace Mirvel::App
