// TestTerms: English translations for a test, given as CSV rows
// ("Key,Type,Desc,English" without the header), in a new term source of the
// world's localization, which then takes them up.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "engine/World.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::Testing {

inline void ImportEnglishTerms(Engine::World& world, const std::string& csvRows) {
  auto& terms = Platform::Localization::LocalizationManager::Of(world);
  std::string error;
  ASSERT_TRUE(terms.AddSource("Terms").ImportCsv("Key,Type,Desc,English [en]\r\n" + csvRows,
                                                 Platform::Localization::TermMergeMode::Replace, error))
      << error;
  terms.UpdateSources();
}

}  // namespace Mirvel::Testing
