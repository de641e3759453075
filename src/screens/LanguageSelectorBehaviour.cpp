/*
 * Builds one tappable entry per enabled language and keeps its label and check mark in step with
 * the chosen language. languageCodeList and languageItemList run in parallel: index i in both
 * means the same entry, and the label and check mark passes rely on that. A tap reaches
 * OnSelectLanguage through a weak handle, which switches the language first and then refreshes
 * everything that depends on it. Check marks change through FadeCheckmark, which keeps one running
 * fade per node in checkFades_.
 */
#include "screens/LanguageSelectorBehaviour.h"

#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "engine/Log.h"
#include "engine/Tween.h"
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

// The first node of that name below `entry` in depth order, inactive ones included.
Engine::Node* Child(Engine::Node& entry, const std::string& name) {
  // A child is tested before its own descendants, and its whole subtree before the next sibling,
  // so a match deep under the first child wins over a direct second child.
  for (Engine::Node* child : entry.Children()) {
    if (child->Name() == name) return child;
    if (Engine::Node* below = Child(*child, name)) return below;
  }
  return nullptr;
}

}  // namespace

// Matches the exact code only: "de" gives "de-DE", while "DE" or "de-DE" gives an empty string.
std::string LanguageSelectorBehaviour::SpeechLocale(const std::string& langCode) {
  static const std::pair<const char*, const char*> kTable[] = {{"de", "de-DE"}, {"pl", "pl-PL"}, {"hu", "hu-HU"},
                                                               {"sk", "sk-SK"}, {"cs", "cs-CZ"}, {"en", "en-GB"}};
  for (const auto& [code, locale] : kTable)
    if (langCode == code) return locale;
  return {};
}

// Asks the sources in order and takes the first non-empty translation. The language index is
// looked up again for each source, as it is only valid in that source's own table. Without a
// current manager the loop never runs and the code itself is the label.
std::string LanguageSelectorBehaviour::LanguageOwnName(const std::string& langCode) {
  LocalizationManager* localization = LocalizationManager::Current();
  for (std::size_t i = 0; localization && i < localization->SourceCount(); ++i) {
    const auto& table = localization->Source(i)->Table();
    const int index = table.LanguageIndex(langCode);
    const auto* term = table.Find(kLanguageNameTerm);
    // A term may hold fewer translations than its table has languages, so the index is checked
    // against the term as well.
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
  // The fades go before their nodes. The map is keyed by node address, and a new entry could be
  // created at the address of a destroyed one and pick up its old handle.
  for (auto& [check, fade] : checkFades_) GetWorld().Tweens().Kill(fade);
  checkFades_.clear();
  for (const auto& item : languageItemList)
    if (Engine::Node* node = item.Get()) GetWorld().DestroyImmediate(node);
  languageCodeList.clear();
  languageItemList.clear();
  LocalizationManager& localization = LocalizationManager::Of(GetWorld());
  for (const auto& language : localization.Languages(true)) {
    Engine::Node* entry = MakeEntry(*container, language.code);
    // Skipped before either list grows, so a failed copy can't shift codes against entries.
    if (!entry) continue;
    if (auto* layout = entry->GetComponent<Engine::LayoutElement>()) layout->SetPreferredHeight(kEntryHeight);
    for (const char* hidden : {"Image", "Checkmark", "Arrow"})
      if (Engine::Node* n = Child(*entry, hidden)) n->SetActive(false);
    auto* button = entry->GetComponent<Engine::Button>();
    if (!button) button = entry->AddComponent<Engine::Button>();
    const std::string code = language.code;
    // The button owns this subscription and may outlive the selector, hence the weak handle; the
    // code is captured by value because `language` ends with the loop pass.
    button->Own(button->OnClick().Subscribe([self = Weak<LanguageSelectorBehaviour>(), code] {
      if (LanguageSelectorBehaviour* s = self.Get()) s->OnSelectLanguage(code);
    }));
    languageCodeList.push_back(code);
    languageItemList.push_back(entry->Weak());
    // Compares names, not codes, with the current language. The check mark was hidden above, so
    // FadeCheckmark sees it inactive and fades it in from alpha 0.
    if (language.name == localization.CurrentLanguage())
      if (Engine::Node* check = Child(*entry, "Checkmark")) FadeCheckmark(*check, true);
  }
  SetLanguageLabels();
}

// Returns null only when copying the template fails; the caller then leaves that language out. The
// plain entry has no "Image" or "Arrow", which the caller's lookups tolerate.
Engine::Node* LanguageSelectorBehaviour::MakeEntry(Engine::Node& container, const std::string& code) {
  Engine::Node* entry = nullptr;
  if (const Engine::Node* model = entryTemplate.Get()) {
    entry = GetWorld().Instantiate(*model, &container);
    if (!entry) return nullptr;
    entry->SetName("Language." + code);
    entry->SetActive(true);
    return entry;
  }
  entry = GetWorld().CreateNode("Language." + code, &container);
  entry->AddComponent<Engine::RectTransform>();
  entry->AddComponent<Engine::LayoutElement>();
  entry->AddComponent<Engine::Button>();
  Engine::Node* check = GetWorld().CreateNode("Checkmark", entry);
  check->AddComponent<Engine::RectTransform>();
  check->AddComponent<Engine::Image>();
  Engine::Node* label = GetWorld().CreateNode("Label", entry);
  label->AddComponent<Engine::RectTransform>();
  label->AddComponent<Engine::Text>();
  return entry;
}

// Each fade starts from the alpha the image has now, so a reversal doesn't jump: a mark caught at
// 0.4 while appearing runs from 0.4 to 0 over the full 0.15 s. Without an image the node is simply
// switched on or off.
void LanguageSelectorBehaviour::FadeCheckmark(Engine::Node& check, bool shown) {
  auto* image = check.GetComponent<Engine::Image>();
  if (!image) {
    Engine::Log::Info("Image is null");
    check.SetActive(shown);
    return;
  }
  glm::vec4 colour = image->Color();
  if (shown && !check.ActiveSelf()) {
    // A check mark that appears fades in from clear.
    colour.a = 0.0f;
    image->SetColor(colour);
    check.SetActive(true);
  }
  Engine::WeakPtr<Engine::Image> weak = image->Weak<Engine::Image>();
  Engine::WeakPtr<Engine::Node> node = check.Weak();
  Engine::TweenHandle& fade = checkFades_[&check];
  GetWorld().Tweens().Kill(fade);
  fade = GetWorld()
      .Tweens()
      .Float(colour.a, shown ? 1.0f : 0.0f, kCheckmarkFadeSeconds,
             [weak](float a) {
               if (Engine::Image* i = weak.Get()) {
                 // Reads the colour afresh at each step and replaces only alpha, so a tint set
                 // during the fade survives.
                 glm::vec4 c = i->Color();
                 c.a = a;
                 i->SetColor(c);
               }
             })
      .OnComplete([node, shown] {
        // A leaving mark must stay active until its fade ends, or the fade would not be seen.
        if (Engine::Node* n = node.Get(); n && !shown) n->SetActive(false);
      })
      .SetTarget(Anchor().Flag())
      .Handle();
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
  // Both lists are public, so the loop stops at the shorter one; entries whose node is gone are
  // skipped.
  for (std::size_t i = 0; i < languageItemList.size() && i < languageCodeList.size(); ++i) {
    Engine::Node* entry = languageItemList[i].Get();
    if (!entry) continue;
    Engine::Node* check = Child(*entry, "Checkmark");
    if (!check) {
      Engine::Log::Info("Checkmark is null");
      continue;
    }
    FadeCheckmark(*check, languageCodeList[i] == selectedCode);
  }
}

void LanguageSelectorBehaviour::OnSelectLanguage(const std::string& langCode) {
  // Comes first so that the map redraw, the labels and the listeners of OnLanguageChanged all run
  // after the switch. Tapping the language already in use goes through the same steps.
  LocalizationManager::Of(GetWorld()).SetCurrentLanguage(langCode);
  if (refreshMap) refreshMap();
  if (setSpeechLocale) {
    const std::string locale = SpeechLocale(langCode);
    // A code outside the table leaves the speech voice as it was.
    if (!locale.empty()) setSpeechLocale(locale);
  }
  SetLanguageLabels();
  SetCheckmark(langCode);
  if (General::IAnalytics* analytics = General::IAnalytics::Registered(GetWorld()))
    analytics->SendAnalyticsEvent("changed_language", langCode);
  OnLanguageChanged.Raise(langCode);
}

}  // namespace Mirvel::Screens
