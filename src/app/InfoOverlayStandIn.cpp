/*
 * Keeps the toasts in a map from id to term and writes each new one to the transcript.
 */
#include "app/InfoOverlayStandIn.h"

#include "app/Transcript.h"
#include "engine/World.h"
#include "frame/ITermTranslator.h"

namespace Mirvel::App {

void InfoOverlayStandIn::Awake() { General::IToastService::Register(GetWorld(), Weak<General::IToastService>()); }

void InfoOverlayStandIn::ShowTerm(const General::ToastTermRequest& request,
                                  std::function<void(const std::string& id)> onShown) {
  // A term already showing is dropped without calling onShown. Once toast-1 is removed, the same
  // term can be shown again as toast-2, since numbers are not reused.
  for (const auto& [id, term] : toasts_)
    if (term == request.term) return;
  const std::string id = "toast-" + std::to_string(next_++);
  toasts_[id] = request.term;
  Transcript::Of(GetWorld()).Write("toast: " + General::ITermTranslator::Translate(request.term));
  if (onShown) onShown(id);
}

void InfoOverlayStandIn::RemoveToast(const std::string& id, bool) { toasts_.erase(id); }

void InfoOverlayStandIn::RemoveAllToasts() { toasts_.clear(); }

}  // namespace Mirvel::App
