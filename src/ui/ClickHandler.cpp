#include "ui/ClickHandler.h"

namespace Mirvel::UI {

void ClickHandler::OnPointerClick(Engine::PointerEventData&) {
  // Copy first: the action may replace itself.
  auto action = onClick;
  if (action) action();
}

}  // namespace Mirvel::UI
