/*
 * Finds the layout above a row and remembers it as a weak pointer, left empty when no parent
 * component provides one.
 */
#include "ui/PoiComponentBase.h"

#include "engine/Node.h"

namespace Mirvel::UI {

void PoiComponentBase::Awake() {
  IPoiPanelLayout* layout = GetNode().GetComponentInParent<IPoiPanelLayout>(true);
  auto* component = dynamic_cast<Engine::Component*>(layout);
  poiPanelLayoutController = component ? component->Weak<IPoiPanelLayout>() : Engine::WeakPtr<IPoiPanelLayout>();
}

}  // namespace Mirvel::UI
