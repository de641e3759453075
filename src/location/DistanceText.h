// DistanceText: the last distance text a label made and what it depends on
// (CurrentLocationManager::FormatDistance fills it), so that a label asking
// every frame formats only when its text changes.
#pragma once

#include <string>

namespace Mirvel::Location {

struct DistanceText {
  std::string text;
  std::string culture;
  long long tenths = 0;
  bool kilometres = false;
  bool valid = false;
};

}  // namespace Mirvel::Location
