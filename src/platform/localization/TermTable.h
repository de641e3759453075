// TermTable: the terms of one source, with one translation column per
// language, kept in the order the spreadsheet lists them so that an export
// reproduces that order.
//
// Owner: a LanguageSource (or a caller that parses a spreadsheet text).
// Invariant: every term has exactly one translation per language, in the
// order of Languages(); keys are unique. Language codes compare without
// regard to ASCII case.
//
// Thread rules: a plain value; not shared between threads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Mirvel::Platform::Localization {

struct LanguageData {
  std::string name;  // as shown to people, "English"
  std::string code;  // BCP 47 tag, "en", "de-AT"
  bool enabled = true;
};

struct TermData {
  std::string key;
  std::string type;
  std::string description;
  std::vector<std::string> translations;  // one per language of the table
};

class TermTable {
 public:
  static constexpr const char* kDefaultTermType = "Text";

  const std::vector<LanguageData>& Languages() const { return languages_; }
  const std::vector<TermData>& Terms() const { return terms_; }
  std::size_t TermCount() const { return terms_.size(); }

  // Index of the language with this code, or -1.
  int LanguageIndex(std::string_view code) const;
  // Appends a language (every term gets an empty translation for it), or
  // updates name and enabled flag when the code is already there. Returns its index.
  std::size_t SetLanguage(const LanguageData& language);

  const TermData* Find(std::string_view key) const;
  // Appends a term with no translations. False when the key is empty or taken.
  bool Add(const std::string& key, const std::string& type = kDefaultTermType);
  // Appends a complete term; its translations are padded or cut to the
  // table's languages. False when the key is empty or taken.
  bool Add(TermData term);
  bool Remove(std::string_view key);
  // Writes one translation of an existing term in an existing language.
  // False (nothing changed) when either is missing.
  bool SetTranslation(std::string_view key, std::string_view languageCode, std::string text);

  // Takes `incoming` over this table: its languages are added or update name
  // and enabled flag; its terms are added, and for terms already here every
  // non-empty cell (type, description, translation) replaces the one here.
  // Empty cells and whatever `incoming` lacks stay as they were, so a merge
  // never wipes a translation that one side has and the other has not yet.
  void MergeFrom(const TermTable& incoming);

  friend bool operator==(const TermTable& a, const TermTable& b);

 private:
  void RebuildIndex();

  std::vector<LanguageData> languages_;
  std::vector<TermData> terms_;
  std::unordered_map<std::string, std::size_t> index_;
};

bool SameLanguageCode(std::string_view a, std::string_view b);

}  // namespace Mirvel::Platform::Localization
