// The web menu overlay in the main scene: WebUIMananger with its host over
// the tour database, the content manager, AR scenes, AR, the localization
// and the system browser. A project that names a menu page
// (webMenuBaseURL, webMenuProject) opens it at start and has the menu
// button (kWebMenuButtonName) that brings it back; otherwise it stays
// without a page until a menu address is given (OpenWebMenu). While the page
// builds a station the bottom sheet is held hidden. Transcript lines:
// "web menu: page shown/hidden",
// "web menu: ran <script>", "web menu: refused ...", "web menu:
// building station 001", "web menu: station shown, page hidden", "web
// menu: home-mode button shown" (at an on-site station loaded from the
// page; hidden on every calibration).
#pragma once

#include <string>

#include "platform/webview/IWebView.h"

namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::General {
class PermissionsManager;
}

namespace Mirvel::Screens {
class WebUIMananger;
}

namespace Mirvel::App {

inline constexpr const char* kHomeModeButtonName = "WebMenuHomeModeButton";
// The control that brings the menu page back over the app (projects with a
// menu page, while the page is hidden).
inline constexpr const char* kWebMenuButtonName = "WebMenuButton";

// The menu under `managers`, its home-mode button on `canvas`.
Screens::WebUIMananger* BuildWebMenu(Engine::World& world, Engine::Node& managers, Engine::Node& canvas,
                                     General::PermissionsManager* permissions);
// Loads the menu page base/language/project over the app; false without
// the web menu, or when it shows a page already.
bool OpenWebMenu(Engine::World& world, const std::string& baseURL, const std::string& project);
// The simulated page sends `message` (an empty origin: the page's own);
// false when no simulated page is open.
bool SendWebMessage(Engine::World& world, Platform::WebView::WebMessage message);

}  // namespace Mirvel::App
