// FakeTerms: a term translator for tests: `table` maps terms to their
// translations; a missing or empty entry has no translation.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "engine/Component.h"
#include "frame/ITermTranslator.h"

namespace Mirvel::Testing {

class FakeTerms : public Engine::Component, public General::ITermTranslator {
 public:
  std::map<std::string, std::string> table;
  std::optional<std::string> TranslationOf(const std::string& term) const override {
    auto found = table.find(term);
    if (found == table.end() || found->second.empty()) return std::nullopt;
    return found->second;
  }
};

}  // namespace Mirvel::Testing
