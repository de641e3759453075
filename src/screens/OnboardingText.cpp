#include "screens/OnboardingText.h"

#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/ITermTranslator.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::Screens {

std::string OnboardingText::Compose(const std::string& title, const std::string& description) {
  return "<size=120%><b>" + title + "</b>\n<size=100%><font=\"SF-Pro-Text-Regular SDF\">" + description;
}

void OnboardingText::Start() {
  Layout();
  Listen(Platform::Localization::LocalizationManager::Of(GetWorld()).OnLocalize, [this] { Layout(); });
}

void OnboardingText::Layout() {
  const std::string shownDescription =
      descriptionText.empty() ? General::ITermTranslator::Translate(descriptionTerm) : descriptionText;
  if (Engine::Text* text = description.Get())
    text->SetText(Compose(General::ITermTranslator::Translate(titleLocalization), shownDescription));
  if (Engine::Node* t = title.Get()) t->SetActive(false);
}

}  // namespace Mirvel::Screens
