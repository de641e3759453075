// SettingsScreens: the main scene's settings screen, opened from the map's
// settings button, with its language list, its support entry (the support
// menu and the embedded help desk), the entry that shows the onboarding
// again, the account and logout, the guide-mode and occlusion switches, the
// build information, the log overlay's switch, the maintenance tools and the
// place of the tour's share link; the AR scenes read its occlusion choice. The transcript shows the help desk's doings ("support:").
// Thread rules: main thread only.
#pragma once

#include <functional>

#include "engine/WeakPtr.h"

namespace Mirvel::ARScene {
class ARSceneManager;
}
namespace Mirvel::Data {
class CloudBackendHandler;
class DatabaseManager;
class IDeridiriManager;
class ILoginState;
class UserManager;
}  // namespace Mirvel::Data
namespace Mirvel::General {
class IPopupWindow;
}
namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::Location {
class ContentManager;
class MapController;
}
namespace Mirvel::Multiuser {
class GuideModeController;
}
namespace Mirvel::UI {
class PoiBehaviourBase;
}
namespace Mirvel::Screens {
class OnboardingController;
class SettingsViewController;
}  // namespace Mirvel::Screens

namespace Mirvel::App {

struct SettingsParts {
  ARScene::ARSceneManager* scenes = nullptr;
  Location::MapController* map = nullptr;
  Screens::OnboardingController* onboarding = nullptr;
  Data::UserManager* users = nullptr;
  Data::CloudBackendHandler* cloud = nullptr;
  std::function<Data::DatabaseManager*()> databaseManager;
  Engine::WeakPtr<General::IPopupWindow> popup;
  // For the guide-mode switch, the cache clearing and the content editor's lists.
  Multiuser::GuideModeController* guide = nullptr;
  Location::ContentManager* content = nullptr;
  Engine::WeakPtr<UI::PoiBehaviourBase> sheet;
  Engine::WeakPtr<Data::IDeridiriManager> contentScreen;
};

// Builds the settings and support screens under `canvas` (hidden) and the
// settings button on the map screen.
Screens::SettingsViewController* BuildSettingsScreens(Engine::World& world, Engine::Node& canvas, Engine::Node& managers,
                                                      const SettingsParts& parts);

}  // namespace Mirvel::App
