/*
 * Compares each entry's language code with the current one, at start and at each localize event,
 * and switches the entry's nodes to match.
 */
#include "content/ContentPrefabLocalization.h"

#include "engine/CloneMap.h"
#include "engine/Node.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::Content {

// The copied list still refers to the source's nodes; without this mapping a clone would switch
// those.
void ContentPrefabLocalization::OnCloned(const Engine::CloneMap& map) {
  for (ContentPrefabLocalizationEntry& entry : localizedContent)
    for (auto& node : entry.prefabs) node = map.Map(node);
}

void ContentPrefabLocalization::Start() {
  Own(Platform::Localization::LocalizationManager::Of(GetWorld()).OnLocalize.Subscribe(
      [self = Weak<ContentPrefabLocalization>()] {
        if (ContentPrefabLocalization* me = self.Get()) me->OnLocalizeEvent();
      }));
  OnLocalizeEvent();
}

void ContentPrefabLocalization::OnLocalizeEvent() {
  const std::string code = Platform::Localization::LocalizationManager::Of(GetWorld()).CurrentLanguageCode();
  // Entries apply in order, so for a node listed under two languages the later entry decides.
  for (const ContentPrefabLocalizationEntry& entry : localizedContent) {
    const bool on = entry.languageCode == code;
    for (const auto& node : entry.prefabs)
      if (Engine::Node* n = node.Get()) n->SetActive(on);
  }
}

}  // namespace Mirvel::Content
