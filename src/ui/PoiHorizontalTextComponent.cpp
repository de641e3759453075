/*
 * Copies the current scene's date and location into two texts; without an environment or a scene
 * it returns early and the old texts stay.
 */
#include "ui/PoiHorizontalTextComponent.h"

#include "engine/Text.h"
#include "ui/IPoiSceneRowsEnvironment.h"

namespace Mirvel::UI {

void PoiHorizontalTextComponent::RefreshData() {
  auto* env = IPoiSceneRowsEnvironment::Registered(GetWorld());
  auto scene = env ? env->CurrentScene() : std::nullopt;
  if (!scene) return;
  if (auto* left = leftAlignedText.Get()) left->SetText(scene->date);
  if (auto* right = rightAlignedText.Get()) right->SetText(scene->location);
}

}  // namespace Mirvel::UI
