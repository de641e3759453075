// ContextMenuBehaviour: the content editor's context menu, a bottom sheet
// whose navigation bar lists one entry per action (a button with a title and
// an optional icon, each followed by a separator). ShowContextMenu always
// hides an open menu fully first, then rebuilds and shows it; every hide is
// full and deactivates the menu node.
//
// Sits on the sheet's root node next to the layout controller; the scene
// sets the two templates and listens to the open and close events.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/World.h"
#include "ui/Icon.h"
#include "ui/PoiBehaviourBase.h"

namespace Mirvel::UI {

class IconRepository;

class ContextMenuBehaviour : public PoiBehaviourBase {
 public:
  struct ContextItem {
    std::string title;
    General::Icon icon = General::Icon::None;
    std::function<void()> action;
  };

  std::vector<ContextItem> contextMenu;
  // One entry: a button, a text and optionally a raw image. Unset: no entries.
  Engine::Template contextItemTemplate;
  // Placed after every entry. Unset: no separators.
  Engine::Template separatorTemplate;
  // Where entry icons come from; the built-in repository when unset.
  std::shared_ptr<IconRepository> iconRepository;
  Engine::Event<> onContextMenuOpen;
  Engine::Event<> onContextMenuClose;

  void ShowContextMenu(std::vector<ContextItem> items);
  void HideContextMenu() { Hide(true); }

  void EnterPOISearchingState(bool) override {}
  void EnterPOIInspectingState(bool) override {}
  // Always hides fully, whatever `fully` says.
  void Hide(bool fully, std::function<void()> onComplete = {}) override;

 protected:
  void NavigationBarContentInitialization() override;
  void ScrollContentInitialization() override {}
  void Start() override;

 private:
  void AddEntry(const ContextItem& item);
};

}  // namespace Mirvel::UI
