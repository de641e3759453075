// EditorPageMenu: the content screen's page menu, a strip with one tab per
// page (stations, scenes, assets). A tap on a tab, or a swipe over the
// strip, selects a page and the screen shows it; a page the screen shows by
// other means is selected in the strip too.
// Thread rules: main thread only.
#pragma once

#include <string>

namespace Mirvel::Editor {
class DeridiriManager;
}
namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::App {

// Builds the strip under the screen's view, at its top.
void BuildContentPageMenu(Engine::World& world, Engine::Node& view, Editor::DeridiriManager& screen);

// While `editor` shows (an editor that comes in over a page), the page menu
// of `view` is hidden, so it neither covers the editor nor takes its touches.
void HidePageMenuWhileShown(Engine::Node& editor, Engine::Node& view);

// The tab of "stations", "scenes" or "assets"; none for another name or
// without the menu.
Engine::Node* ContentPageTab(Editor::DeridiriManager& screen, const std::string& page);

}  // namespace Mirvel::App
