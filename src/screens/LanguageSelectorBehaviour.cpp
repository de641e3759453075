#include "screens/LanguageSelectorBehaviour.h"

#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/IAnalytics.h"
#include "platform/localization/LanguageSource.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::Screens {

namespace {

using Platform::Localization::LocalizationManager;

Engine::Node* Child(Engine::Node& entry, const std::string& name) {
  for (Engine::Node* child : entry.Children())
    if (child->Name() == name) return child;
  return nullptr;
}

}  // namespace

std::string LanguageSelectorBehaviour::SpeechLocale(const std::string& langCode) {
  static const std::pair<const char*, const char*> kTable[] = {{"de", "de-DE"}, {"pl", "pl-PL"}, {"hu", "hu-HU"},
                                                               {"sk", "sk-SK"}, {"cs", "cs-CZ"}, {"en", "en-GB"}};
  for (const auto& [code, locale] : kTable)
    if (langCode == code) return locale;
  return {};
}

std::string LanguageSelectorBehaviour::LanguageOwnName(const std::string& langCode) {
  LocalizationManager* localization = LocalizationManager::Current();
  for (std::size_t i = 0; localization && i < localization->SourceCount(); ++i) {
    const auto& table = localization->Source(i)->Table();
    const int index = table.LanguageIndex(langCode);
    const auto* term = table.Find(kLanguageNameTerm);
    if (index < 0 || !term || static_cast<std::size_t>(index) >= term->translations.size()) continue;
    if (!term->translations[static_cast<std::size_t>(index)].empty())
      return term->translations[static_cast<std::size_t>(index)];
  }
  return langCode;
}

void LanguageSelectorBehaviour::OnEnable() {
  if (languageItemList.empty()) CreateLanguageItems();
}

void LanguageSelectorBehaviour::CreateLanguageItems() {
  Engine::Node* container = languageContainer.Get();
  if (!container) container = &GetNode();
  for (const auto& item : languageItemList)
    if (Engine::Node* node = item.Get()) GetWorld().DestroyImmediate(node);
  languageCodeList.clear();
  languageItemList.clear();
  LocalizationManager& localization = LocalizationManager::Of(GetWorld());
  for (const auto& language : localization.Languages(true)) {
    Engine::Node* entry = GetWorld().CreateNode("Language." + language.code, container);
    entry->AddComponent<Engine::RectTransform>();
    auto* button = entry->AddComponent<Engine::Button>();
    Engine::Node* check = GetWorld().CreateNode("Checkmark", entry);
    check->AddComponent<Engine::RectTransform>();
    check->SetActive(language.name == localization.CurrentLanguage());
    Engine::Node* label = GetWorld().CreateNode("Label", entry);
    label->AddComponent<Engine::RectTransform>();
    label->AddComponent<Engine::Text>();
    const std::string code = language.code;
    button->Own(button->OnClick().Subscribe([self = Weak<LanguageSelectorBehaviour>(), code] {
      if (LanguageSelectorBehaviour* s = self.Get()) s->OnSelectLanguage(code);
    }));
    languageCodeList.push_back(code);
    languageItemList.push_back(entry->Weak());
  }
  SetLanguageLabels();
}

void LanguageSelectorBehaviour::SetLanguageLabels() {
  for (std::size_t i = 0; i < languageItemList.size() && i < languageCodeList.size(); ++i) {
    Engine::Node* entry = languageItemList[i].Get();
    Engine::Node* label = entry ? Child(*entry, "Label") : nullptr;
    if (Engine::Text* text = label ? label->GetComponent<Engine::Text>() : nullptr)
      text->SetText(LanguageOwnName(languageCodeList[i]));
  }
}

void LanguageSelectorBehaviour::SetCheckmark(const std::string& selectedCode) {
  for (std::size_t i = 0; i < languageItemList.size() && i < languageCodeList.size(); ++i) {
    Engine::Node* entry = languageItemList[i].Get();
    if (Engine::Node* check = entry ? Child(*entry, "Checkmark") : nullptr)
      check->SetActive(languageCodeList[i] == selectedCode);
  }
}

void LanguageSelectorBehaviour::OnSelectLanguage(const std::string& langCode) {
  LocalizationManager::Of(GetWorld()).SetCurrentLanguage(langCode);
  if (refreshMap) refreshMap();
  if (setSpeechLocale) {
    const std::string locale = SpeechLocale(langCode);
    if (!locale.empty()) setSpeechLocale(locale);
  }
  SetLanguageLabels();
  SetCheckmark(langCode);
  if (General::IAnalytics* analytics = General::IAnalytics::Registered(GetWorld()))
    analytics->SendAnalyticsEvent("changed_language", langCode);
  OnLanguageChanged.Raise(langCode);
}

}  // namespace Mirvel::Screens
