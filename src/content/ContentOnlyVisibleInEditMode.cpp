/*
 * Shows or hides parts of a subtree according to the persona and the edit toolbar. Decide collects
 * weak references to what is showing, follows the toolbar for a Creator and sets the first state
 * through Apply. A persona change runs Decide again, with new lists and new subscriptions.
 */
#include "content/ContentOnlyVisibleInEditMode.h"

#include <algorithm>
#include <memory>

#include "data/UserManager.h"
#include "engine/Graphic.h"
#include "engine/Node.h"
#include "engine/Renderer.h"

namespace Mirvel::Content {

namespace {

template <class T>
void DropGone(std::vector<Engine::WeakPtr<T>>& list) {
  // remove_if moves the live references to the front in their order, and erase cuts off the rest.
  list.erase(std::remove_if(list.begin(), list.end(), [](const Engine::WeakPtr<T>& w) { return !w.Get(); }),
             list.end());
}

}  // namespace

void ContentOnlyVisibleInEditMode::Decide() {
  // The old subscriptions go first, so a repeated run does not leave two handlers on one event,
  // and a persona that is no longer Creator stops following the toolbar.
  toolbarToken_.Remove();
  hiddenToken_.Remove();
  personaToken_.Remove();
  renderers_.clear();
  graphics_.clear();
  children_.clear();
  // Only what shows now: children hidden by an earlier decision stay out.
  for (Engine::Renderer* r : GetNode().GetComponentsInChildren<Engine::Renderer>(false))
    renderers_.push_back(r->Weak<Engine::Renderer>());
  for (Engine::Graphic* g : GetNode().GetComponentsInChildren<Engine::Graphic>(false))
    graphics_.push_back(g->Weak<Engine::Graphic>());
  for (Engine::Node* child : GetNode().Children())
    if (child->ActiveSelf()) children_.push_back(child->Weak());
  creator_ = Data::UserManager::CurrentPersona()->Name() == "Creator";
  auto self = Weak<ContentOnlyVisibleInEditMode>();
  if (creator_)
    if (Engine::Event<>* shown = Kit::EditToolbarShown()) {
      toolbarToken_ = shown->Subscribe([self] {
        if (auto* me = self.Get()) me->Apply(true);
      });
      if (Engine::Event<>* hidden = Kit::EditToolbarHidden())
        hiddenToken_ = hidden->Subscribe([self] {
          if (auto* me = self.Get()) me->Apply(false);
        });
    }
  // The toolbar may already be up, so the mode is asked directly instead of waiting for an event;
  // other personas get false whatever the mode.
  Apply(creator_ && Kit::IsEditMode());
  personaToken_ = Data::UserManager::OnPersonaChanged().Subscribe([self](std::shared_ptr<Data::Persona>) {
    if (auto* me = self.Get()) me->Decide();
  });
}

void ContentOnlyVisibleInEditMode::Apply(bool visible) {
  visible_ = visible;
  for (const auto& r : renderers_)
    if (Engine::Renderer* renderer = r.Get()) renderer->SetEnabled(visible);
  for (const auto& g : graphics_)
    if (Engine::Graphic* graphic = g.Get()) graphic->SetRendererAlpha(visible ? 1.0f : 0.0f);
  for (const auto& c : children_)
    if (Engine::Node* child = c.Get()) child->SetActive(visible);
  // Pruning waits until the loops are done, since erasing inside them would invalidate their
  // iterators.
  DropGone(renderers_);
  DropGone(graphics_);
  DropGone(children_);
}

void ContentOnlyVisibleInEditMode::OnDestroy() {
  toolbarToken_.Remove();
  hiddenToken_.Remove();
  personaToken_.Remove();
}

}  // namespace Mirvel::Content
