/*
 * Fills a scene cell by resolving the record's title term through the world's localization manager
 * when SetData runs; the text is set once per call.
 */
#include "ui/SelectorCellView.h"

#include "data/SceneRecord.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::UI {

void SelectorCellView::SetData(const SelectorData& data) {
  Engine::Text* text = cellText.Get();
  if (!text || !data.sceneRecord) return;
  text->SetText(Platform::Localization::LocalizationManager::Of(GetWorld()).GetTranslationOrTerm(
      data.sceneRecord->titleTerm));
}

}  // namespace Mirvel::UI
