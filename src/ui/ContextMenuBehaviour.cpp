/*
 * Turns a list of items into the entries of a bottom sheet and makes each opening start from a
 * hidden one. ShowContextMenu stores the items, then chains Hide, Populate and Show, each step
 * started from the completion callback of the one before. NavigationBarContentInitialization
 * queues one AddEntry call per stored item. The chain carries a weak handle, so a menu destroyed
 * between two steps simply ends it.
 */
#include "ui/ContextMenuBehaviour.h"

#include <utility>

#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/RawImage.h"
#include "engine/Text.h"
#include "ui/IPoiSheetEnvironment.h"
#include "ui/IconRepository.h"

namespace Mirvel::UI {

void ContextMenuBehaviour::Start() {
  // No clearing here: a menu first shown while its node was inactive starts
  // only then, and its entries are already given.
  auto self = Weak<ContextMenuBehaviour>();
  if (auto* env = IPoiSheetEnvironment::Registered(GetWorld()))
    if (Engine::Event<>* hidden = env->EditorScreenBecameInvisible())
      Listen(*hidden, [self] {
        if (auto* s = self.Get()) s->HideContextMenu();
      });
  if (IPoiPanelLayout* controller = PanelLayoutController())
    Listen(controller->OnDragHandleClicked(), [self] {
      if (auto* s = self.Get()) s->HideContextMenu();
    });
}

void ContextMenuBehaviour::ShowContextMenu(std::vector<ContextItem> items) {
  GetNode().SetActive(true);
  contextMenu = std::move(items);
  auto self = Weak<ContextMenuBehaviour>();
  Hide(true, [self] {
    auto* s = self.Get();
    if (!s) return;
    // Hide's finish step has just deactivated the node, so it must be active again before the
    // sheet is filled and shown.
    s->GetNode().SetActive(true);
    s->Populate(Location::NavigationBar, [self] {
      auto* s2 = self.Get();
      if (!s2) return;
      s2->Show(true, false, 50.0f, [self](bool shown) {
        // A refused show completes too; only an open menu announces itself.
        if (auto* s3 = self.Get(); s3 && shown) s3->onContextMenuOpen.Raise();
      });
    });
  });
}

// The node is deactivated and the close event raised before onComplete runs, so reopening raises
// close first and open later. onComplete runs even if the menu is gone by then, which is why
// callers check their own handle.
void ContextMenuBehaviour::Hide(bool, std::function<void()> onComplete) {
  auto self = Weak<ContextMenuBehaviour>();
  auto finish = [self, onComplete = std::move(onComplete)] {
    if (auto* s = self.Get()) {
      s->GetNode().SetActive(false);
      s->onContextMenuClose.Raise();
    }
    if (onComplete) onComplete();
  };
  PoiBehaviourBase::Hide(true, std::move(finish));
}

void ContextMenuBehaviour::NavigationBarContentInitialization() {
  for (const ContextItem& item : contextMenu)
    contentQueue.push_back([this, item] { AddEntry(item); });
}

void ContextMenuBehaviour::AddEntry(const ContextItem& item) {
  if (!contextItemTemplate.build) return;
  Engine::World& world = GetWorld();
  Engine::Node* entry = world.Instantiate(contextItemTemplate);
  if (!entry) return;
  auto* button = entry->GetComponentInChildren<Engine::Button>(true);
  if (!button) {
    world.DestroyImmediate(entry);
    return;
  }
  auto self = Weak<ContextMenuBehaviour>();
  // The action runs before the hide and may destroy the menu, so the handle is resolved only
  // afterwards.
  button->Own(button->OnClick().Subscribe([self, action = item.action] {
    if (action) action();
    if (auto* s = self.Get()) s->Hide(true);
  }));
  // The engine has one text component, rich text included.
  if (auto* text = entry->GetComponentInChildren<Engine::Text>(true)) text->SetText(item.title);
  if (auto* image = entry->GetComponentInChildren<Engine::RawImage>(true)) {
    if (item.icon == General::Icon::None) {
      image->GetNode().SetActive(false);
    } else {
      if (!iconRepository) iconRepository = IconRepository::Default();
      image->SetTexture(iconRepository->GetIcon(item.icon));
      image->GetNode().SetActive(true);
    }
  }
  AddContent(entry, Location::NavigationBar);
  if (separatorTemplate.build) AddContent(world.Instantiate(separatorTemplate), Location::NavigationBar);
}

}  // namespace Mirvel::UI
