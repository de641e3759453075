// Results and ResultsData: the outcome shared by every operation of the core
// layer (SDK initialisation, scene clearing, asset loads, calibrations) and by
// every text command. Distinct from the tour-data layer's own result enums.
//
// Plain values, copied freely; no owner, no lifetime rules.
// Thread rules: none (values).
#pragma once

#include <string>
#include <string_view>

namespace Mirvel::Core {

enum class Results : int { Success = 0, Failure = 1, Pending = 2 };

// The enum's own name: "Success", "Failure", "Pending" (log lines print it).
std::string_view ToString(Results results);

struct ResultsData {
  Results results = Results::Success;
  std::string message;

  bool Succeeded() const { return results == Results::Success; }
  static ResultsData Success(std::string message = {}) { return {Results::Success, std::move(message)}; }
  static ResultsData Failure(std::string message = {}) { return {Results::Failure, std::move(message)}; }
};

}  // namespace Mirvel::Core
