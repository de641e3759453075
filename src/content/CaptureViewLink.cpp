/*
 * Keeps one weak handle to a view controller per world as a world service, so a lookup after the
 * view is gone gives null, not a stale pointer.
 */
#include "content/CaptureViewLink.h"

#include <utility>

#include "engine/World.h"
#include "ui/AbstractViewController.h"

namespace Mirvel::Content {

namespace {

struct Registration {
  Engine::WeakPtr<UI::AbstractViewController> view;
};

}  // namespace

void CaptureViewLink::Register(Engine::World& world, Engine::WeakPtr<UI::AbstractViewController> view) {
  world.Service<Registration>().view = std::move(view);
}

UI::AbstractViewController* CaptureViewLink::Of(Engine::World& world) { return world.Service<Registration>().view.Get(); }

}  // namespace Mirvel::Content
