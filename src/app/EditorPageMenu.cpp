/*
 * Builds a strip of three tabs on the content screen and keeps the lit tab and the shown page in
 * step. Touches go through PageMenuFinger to the scroll menu, whose page change calls ShowPage;
 * the screen's own page loads come back through a second listener that selects the matching tab.
 * Each direction does nothing when both sides already agree, which stops them from calling each
 * other endlessly. The strip is found again by its node name, so it must be built before the hider
 * or the tab lookup can use it.
 */
#include "app/EditorPageMenu.h"

#include <glm/glm.hpp>

#include "app/AppScenes.h"
#include "editor/DeridiriManager.h"
#include "engine/Component.h"
#include "engine/IEventSystemHandler.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/PointerEventData.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "ui/ScrollWidgets.h"

namespace Mirvel::App {

namespace {

using Screen = Editor::DeridiriManager;

// The order matters: a tab's place here is its page number, which ShowPage casts to
// DeridiriScreenType, and ContentPageTab uses the same index.
constexpr const char* kTabs[] = {"StationsTab", "ScenesTab", "AssetsTab"};

// The strip's finger: down and drags feed the menu, the lift selects (the
// page under a tap, or the one nearest the middle after a swipe).
class PageMenuFinger : public Engine::Component,
                       public Engine::IPointerDownHandler,
                       public Engine::IPointerUpHandler,
                       public Engine::IBeginDragHandler,
                       public Engine::IDragHandler,
                       public Engine::IEndDragHandler {
 public:
  Engine::WeakPtr<UI::HorizontalScrollMenu> menu;

  void OnPointerDown(Engine::PointerEventData& data) override {
    if (UI::HorizontalScrollMenu* m = menu.Get()) m->OnFingerDown(data.position);
  }
  void OnBeginDrag(Engine::PointerEventData& data) override { OnDrag(data); }
  void OnDrag(Engine::PointerEventData& data) override {
    if (UI::HorizontalScrollMenu* m = menu.Get()) m->OnFingerDrag(data.position);
  }
  void OnEndDrag(Engine::PointerEventData& data) override { OnDrag(data); }
  void OnPointerUp(Engine::PointerEventData& data) override {
    UI::HorizontalScrollMenu* m = menu.Get();
    if (!m) return;
    // The lift position is fed in first, so the selection works from where the finger ended.
    m->OnFingerDrag(data.position);
    m->SelectPageItem();
  }
};

// On an editor's node: the menu goes while the editor shows.
class PageMenuHider : public Engine::Component {
 public:
  // Editors are not counted: the first one disabled shows the strip again, so editors sharing it
  // should not overlap.
  Engine::WeakPtr<Engine::Node> strip;
  void OnEnable() override {
    if (Engine::Node* s = strip.Get()) s->SetActive(false);
  }
  void OnDisable() override {
    if (Engine::Node* s = strip.Get()) s->SetActive(true);
  }
};

// The page number is the active screen's type, not its index in the list. It is -1 when no screen
// is active or the index is out of range, such as 2 in a list of two.
int ShownPage(const Screen& screen) {
  if (!screen.currentlyActiveScreen || *screen.currentlyActiveScreen >= screen.screens.size()) return -1;
  return static_cast<int>(screen.screens[*screen.currentlyActiveScreen].type);
}

void ShowPage(Screen& screen, int page) {
  if (page == ShownPage(screen)) return;
  switch (static_cast<Screen::DeridiriScreenType>(page)) {
    case Screen::DeridiriScreenType::Stations: return screen.GoToStationsScreen();
    case Screen::DeridiriScreenType::Scenes: return screen.GoToSceneScreen();
    case Screen::DeridiriScreenType::Objects: return screen.GoToObjectsScreen();
  }
}

}  // namespace

void BuildContentPageMenu(Engine::World& world, Engine::Node& view, Editor::DeridiriManager& screen) {
  Engine::Node* strip = UiNode(world, view, "PageMenu");
  // High on the screen, clear of the controls about its middle.
  strip->GetComponent<Engine::RectTransform>()->SetGeometry({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {960, 110}, {0, 800});
  auto* menu = strip->AddComponent<UI::HorizontalScrollMenu>();
  // Three tabs fit the screen: the strip stays put and the chosen tab is lit.
  menu->enableScrolling = false;
  int index = 0;
  for (const char* name : kTabs) {
    Engine::Node* tab = UiNode(world, *strip, name);
    // Centred pivots: the menu measures a tab by its middle.
    tab->GetComponent<Engine::RectTransform>()->SetGeometry({0, 0.5f}, {0, 0.5f}, {0.5f, 0.5f}, {300, 100},
                                                           {170.0f + 320.0f * static_cast<float>(index++), 0});
    tab->AddComponent<Engine::Image>();
    auto* label = UiNode(world, *tab, "Label")->AddComponent<Engine::Text>();
    // index was already raised above, so it counts from 1 here.
    label->SetText(index == 1 ? "Stations" : index == 2 ? "Scenes" : "Assets");
    label->SetRaycastTarget(false);
    UI::HorizontalScrollMenu::Page page;
    page.selectionTransform = tab->Weak();
    menu->pages.push_back(std::move(page));
  }
  strip->AddComponent<PageMenuFinger>()->menu = menu->Weak<UI::HorizontalScrollMenu>();
  auto weakScreen = screen.Weak<Screen>();
  auto weakMenu = menu->Weak<UI::HorizontalScrollMenu>();
  menu->Listen(menu->OnPageChanged, [weakScreen, weakMenu] {
    Screen* s = weakScreen.Get();
    UI::HorizontalScrollMenu* m = weakMenu.Get();
    // A page change while the screen is closed is ignored.
    if (s && m && s->isOpen) ShowPage(*s, m->currentlySelectedPage);
  });
  // Every page the screen shows, by a tab or by its other controls.
  menu->Listen(screen.OnLoadPageComplete, [weakScreen, weakMenu] {
    Screen* s = weakScreen.Get();
    UI::HorizontalScrollMenu* m = weakMenu.Get();
    if (!s || !m) return;
    // If the screen moves to page 2 while tab 0 is lit, tab 2 is selected; should that raise
    // OnPageChanged, ShowPage finds page 2 already shown and returns.
    if (const int page = ShownPage(*s); page >= 0 && page != m->currentlySelectedPage) m->SelectPageItem(page);
  });
}

// Does nothing when the view has no strip yet, so call it after BuildContentPageMenu.
void HidePageMenuWhileShown(Engine::Node& editor, Engine::Node& view) {
  Engine::Node* strip = view.Find("PageMenu");
  if (!strip) return;
  editor.AddComponent<PageMenuHider>()->strip = strip->Weak();
}

// Null for an unknown page name, a view that is gone or a strip not built; "assets" gives index 2,
// the AssetsTab node.
Engine::Node* ContentPageTab(Editor::DeridiriManager& screen, const std::string& page) {
  Engine::Node* view = screen.view.Get();
  Engine::Node* strip = view ? view->Find("PageMenu") : nullptr;
  const int index = page == "stations" ? 0 : page == "scenes" ? 1 : page == "assets" ? 2 : -1;
  if (!strip || index < 0) return nullptr;
  return strip->Find(kTabs[index]);
}

}  // namespace Mirvel::App
