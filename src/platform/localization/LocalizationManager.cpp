/*
 * Picks the current language from what the term sources offer and answers term lookups in it.
 * UpdateSources and SetCurrentLanguage both choose through Choose, which matches against the
 * enabled languages merged from all sources, and both raise OnLocalize when the code has changed.
 * Lookups walk the sources in order and read the column of the current code. Adding a source
 * chooses no language by itself; UpdateSources has to follow once its table is filled.
 */
#include "platform/localization/LocalizationManager.h"

#include <utility>

#include "engine/World.h"

namespace Mirvel::Platform::Localization {

namespace {
// "de-AT" and "de_AT" give "de"; a code without a separator comes back whole.
std::string_view BaseLanguage(std::string_view code) { return code.substr(0, code.find_first_of("-_")); }
}  // namespace

LocalizationManager::LocalizationManager() = default;

// Sources go first, while the manager they report to is still whole.
LocalizationManager::~LocalizationManager() { sources_.clear(); }

LocalizationManager& LocalizationManager::Of(Engine::World& world) { return world.Service<LocalizationManager>(); }

LocalizationManager* LocalizationManager::Current() {
  Engine::World* world = Engine::World::Current();
  return world ? &Of(*world) : nullptr;
}

LanguageSource& LocalizationManager::AddSource(std::string name) {
  // Held by pointer, so references handed out earlier survive when the vector grows.
  sources_.push_back(std::make_unique<LanguageSource>(std::move(name), this));
  return *sources_.back();
}

LanguageSource* LocalizationManager::Source(std::size_t index) const {
  return index < sources_.size() ? sources_[index].get() : nullptr;
}

std::size_t LocalizationManager::UpdateSources() {
  const std::string previous = currentCode_;
  bool available = false;
  for (const LanguageData& l : Languages(true)) {
    if (!currentCode_.empty() && SameLanguageCode(l.code, currentCode_)) {
      available = true;
      // The language may have been renamed while its code stayed, so the name is taken again.
      currentName_ = l.name;
    }
  }
  // Choose runs only when the current language is no longer available, so a valid choice is never
  // overridden by the device language.
  if (!available && !Choose(deviceLanguage_)) {
    const auto enabled = Languages(true);
    currentCode_ = enabled.empty() ? std::string() : enabled.front().code;
    currentName_ = enabled.empty() ? std::string() : enabled.front().name;
  }
  // A changed name alone, or new terms in the same language, raises nothing here.
  if (currentCode_ != previous) LocalizeAll();
  return sources_.size();
}

std::vector<LanguageData> LocalizationManager::Languages(bool enabledOnly) const {
  std::vector<LanguageData> all;
  for (const auto& source : sources_) {
    for (const LanguageData& l : source->Table().Languages()) {
      bool seen = false;
      for (const LanguageData& a : all) seen = seen || SameLanguageCode(a.code, l.code);
      // Duplicates are dropped before the enabled filter, so the first source decides: if it has
      // "de" disabled, a later source with "de" enabled does not bring it back.
      if (!seen) all.push_back(l);
    }
  }
  if (!enabledOnly) return all;
  std::vector<LanguageData> enabled;
  for (LanguageData& l : all)
    if (l.enabled) enabled.push_back(std::move(l));
  return enabled;
}

bool LocalizationManager::SetCurrentLanguage(std::string_view codeOrName) {
  const std::string previous = currentCode_;
  if (!Choose(codeOrName)) return false;
  if (currentCode_ != previous) LocalizeAll();
  return true;
}

// Three passes from strict to loose: code, name, base language. With "en-GB" and "en" on offer,
// "en" picks "en" although "en-GB" comes first, while "en-US" matches neither exactly and takes
// "en-GB", the first with that base.
bool LocalizationManager::Choose(std::string_view wanted) {
  if (wanted.empty()) return false;
  const auto languages = Languages(true);
  const LanguageData* found = nullptr;
  for (const LanguageData& l : languages)
    if (!found && SameLanguageCode(l.code, wanted)) found = &l;
  for (const LanguageData& l : languages)
    if (!found && SameLanguageCode(l.name, wanted)) found = &l;
  for (const LanguageData& l : languages)
    if (!found && SameLanguageCode(BaseLanguage(l.code), BaseLanguage(wanted))) found = &l;
  if (!found) return false;
  currentCode_ = found->code;
  currentName_ = found->name;
  return true;
}

Culture LocalizationManager::CurrentCulture() const {
  // Both codes are compared because the device language is the fallback and can change the culture
  // while the current language stays.
  if (!culture_ || cultureCode_ != currentCode_ || cultureFallback_ != deviceLanguage_) {
    culture_ = Culture::ForLanguageCode(currentCode_, deviceLanguage_);
    cultureCode_ = currentCode_;
    cultureFallback_ = deviceLanguage_;
  }
  return *culture_;
}

std::optional<std::string> LocalizationManager::GetTranslation(std::string_view term) const {
  for (const auto& source : sources_) {
    const TermTable& table = source->Table();
    if (const TermData* t = table.Find(term)) {
      const int column = table.LanguageIndex(currentCode_);
      // The first source that has the term ends the search even when it lacks the language: the
      // result is then an empty text, and later sources are not asked.
      return column < 0 ? std::string() : t->translations[static_cast<std::size_t>(column)];
    }
  }
  return std::nullopt;
}

std::string LocalizationManager::GetTranslationOrTerm(std::string_view term) const {
  auto text = GetTranslation(term);
  // Text is tested before it is read, so an unknown term, an empty translation and the missing
  // marker all end in the term itself.
  return (text && !IsMissingTranslation(*text)) ? std::move(*text) : std::string(term);
}

std::string LocalizationManager::GetTranslationOrEmpty(std::string_view term) const {
  auto text = GetTranslation(term);
  return (text && !IsMissingTranslation(*text)) ? std::move(*text) : std::string();
}

bool LocalizationManager::IsMissingTranslation(std::string_view text) {
  return text.empty() || text.substr(0, kMissingTranslationMarker.size()) == kMissingTranslationMarker;
}

}  // namespace Mirvel::Platform::Localization
