/*
 * Keeps terms and languages in two vectors in spreadsheet order, with index_ mapping a key to its
 * position in terms_. Terms are looked up through index_, languages by a linear scan of their
 * codes. A new language widens the existing terms and a new term is sized to the languages, so a
 * column number from LanguageIndex is valid in every term. MergeFrom is built on these same
 * operations, and anything that shifts positions in terms_ must rebuild index_.
 */
#include "platform/localization/TermTable.h"

#include <algorithm>
#include <utility>

namespace Mirvel::Platform::Localization {

namespace {
// Folds only A to Z, so "de-AT" equals "DE-at" while bytes outside ASCII must match exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool SameLanguageCode(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

int TermTable::LanguageIndex(std::string_view code) const {
  for (std::size_t i = 0; i < languages_.size(); ++i)
    if (SameLanguageCode(languages_[i].code, code)) return static_cast<int>(i);
  return -1;
}

std::size_t TermTable::SetLanguage(const LanguageData& language) {
  const int existing = LanguageIndex(language.code);
  if (existing >= 0) {
    // The stored code keeps its first spelling; the column stays where it is, so translations need
    // no move.
    languages_[existing].name = language.name;
    languages_[existing].enabled = language.enabled;
    return static_cast<std::size_t>(existing);
  }
  languages_.push_back(language);
  for (TermData& t : terms_) t.translations.resize(languages_.size());
  return languages_.size() - 1;
}

const TermData* TermTable::Find(std::string_view key) const {
  auto it = index_.find(std::string(key));
  return it == index_.end() ? nullptr : &terms_[it->second];
}

bool TermTable::Add(const std::string& key, const std::string& type) {
  TermData term;
  term.key = key;
  term.type = type;
  return Add(std::move(term));
}

bool TermTable::Add(TermData term) {
  if (term.key.empty() || index_.count(term.key)) return false;
  term.translations.resize(languages_.size());
  // Taken before push_back, while terms_.size() is still the new term's position.
  index_.emplace(term.key, terms_.size());
  terms_.push_back(std::move(term));
  return true;
}

bool TermTable::Remove(std::string_view key) {
  auto it = index_.find(std::string(key));
  if (it == index_.end()) return false;
  terms_.erase(terms_.begin() + static_cast<std::ptrdiff_t>(it->second));
  // Positions after the removed term moved; a rebuild is simpler than patching.
  RebuildIndex();
  return true;
}

bool TermTable::SetTranslation(std::string_view key, std::string_view languageCode, std::string text) {
  auto it = index_.find(std::string(key));
  const int column = LanguageIndex(languageCode);
  if (it == index_.end() || column < 0) return false;
  terms_[it->second].translations[static_cast<std::size_t>(column)] = std::move(text);
  return true;
}

void TermTable::MergeFrom(const TermTable& incoming) {
  // column[j] is the place here of incoming language j. With en, fr here and de, en incoming, de
  // is appended at 2 and en is found at 0, giving {2, 0}.
  std::vector<std::size_t> column(incoming.languages_.size());
  for (std::size_t j = 0; j < incoming.languages_.size(); ++j) column[j] = SetLanguage(incoming.languages_[j]);
  for (const TermData& in : incoming.terms_) {
    auto it = index_.find(in.key);
    if (it == index_.end()) {
      // Add pads the new term to all languages, so the copying below can write to any mapped
      // column.
      Add(TermData{in.key, in.type, in.description, {}});
      it = index_.find(in.key);
    }
    TermData& here = terms_[it->second];
    if (!in.type.empty()) here.type = in.type;
    if (!in.description.empty()) here.description = in.description;
    for (std::size_t j = 0; j < in.translations.size() && j < column.size(); ++j)
      if (!in.translations[j].empty()) here.translations[column[j]] = in.translations[j];
  }
}

void TermTable::RebuildIndex() {
  index_.clear();
  for (std::size_t i = 0; i < terms_.size(); ++i) index_.emplace(terms_[i].key, i);
}

bool operator==(const TermTable& a, const TermTable& b) {
  auto sameLanguage = [](const LanguageData& x, const LanguageData& y) {
    return x.name == y.name && x.code == y.code && x.enabled == y.enabled;
  };
  auto sameTerm = [](const TermData& x, const TermData& y) {
    return x.key == y.key && x.type == y.type && x.description == y.description && x.translations == y.translations;
  };
  // The four-iterator form also compares lengths. Order counts, and codes are compared exactly
  // here, so "en" and "EN" make two tables differ; index_ is left out because it follows from
  // terms_.
  return std::equal(a.languages_.begin(), a.languages_.end(), b.languages_.begin(), b.languages_.end(), sameLanguage) &&
         std::equal(a.terms_.begin(), a.terms_.end(), b.terms_.begin(), b.terms_.end(), sameTerm);
}

}  // namespace Mirvel::Platform::Localization
