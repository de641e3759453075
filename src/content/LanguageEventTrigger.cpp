/*
 * Picks one list entry by the current language name and raises its event. Enabling subscribes to
 * language changes, disabling drops the subscription, and Trigger takes the same path by hand.
 */
#include "content/LanguageEventTrigger.h"

#include "content/InteractivePrefab.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::Content {

LanguageEventTrigger::LanguageEventTrigger(const LanguageEventTrigger& other)
    : Engine::Component(other),
      languageEvents(other.languageEvents),
      invokeAgainOnLanguageChanged(other.invokeAgainOnLanguageChanged) {
  // The copied list shares the template's event pointers, so each one set is replaced; otherwise a
  // binding on one instance would fire for all.
  for (LanguageEvent& entry : languageEvents)
    if (entry.response) entry.response = std::make_shared<Engine::Event<>>();
}

void LanguageEventTrigger::OnEnable() {
  languageToken_.Remove();
  if (!invokeAgainOnLanguageChanged) return;
  languageToken_ = Platform::Localization::LocalizationManager::Of(GetWorld()).OnLocalize.Subscribe(
      [self = Weak<LanguageEventTrigger>()] {
        if (LanguageEventTrigger* me = self.Get()) me->OnLocalizeEvent();
      });
}

void LanguageEventTrigger::OnDisable() { languageToken_.Remove(); }

void LanguageEventTrigger::OnLocalizeEvent() {
  if (!Kit::IsAREnabled()) return;
  const std::string name = Platform::Localization::LocalizationManager::Of(GetWorld()).CurrentLanguage();
  if (name.empty() || languageEvents.empty()) return;
  const LanguageEvent* chosen = nullptr;
  for (const LanguageEvent& entry : languageEvents)
    if (entry.language == name) {
      chosen = &entry;
      break;
    }
  // The fallback is for a name no entry matches. A matching entry without a response raises
  // nothing and does not fall back.
  if (!chosen)
    for (const LanguageEvent& entry : languageEvents)
      if (entry.language == LanguageEvent::kFallback) {
        chosen = &entry;
        break;
      }
  // Held while it runs: a handler may edit the list.
  if (std::shared_ptr<Engine::Event<>> response = chosen ? chosen->response : nullptr) response->Raise();
}

}  // namespace Mirvel::Content
