// Test helper: a record in which every field differs from its default, so
// a copy, a write or a read that drops or swaps any field shows up.
#pragma once

#include <string>
#include <type_traits>

#include "frame/ProjectConfigurationFields.h"

namespace Mirvel::Testing {

inline General::ProjectConfiguration EveryFieldChanged() {
  using namespace General;
  ProjectConfiguration c;
  int index = 0;
  for (const ProjectConfigurationField& field : ProjectConfigurationFields()) {
    ++index;
    std::visit(
        [&](auto member) {
          auto& value = c.*member;
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::string>) {
            value = "v" + std::to_string(index);
          } else if constexpr (std::is_same_v<T, bool>) {
            value = !value;
          } else if constexpr (std::is_same_v<T, std::int32_t>) {
            value = -index;
          } else if constexpr (std::is_same_v<T, float>) {
            value = 0.1f * static_cast<float>(index);
          } else if constexpr (std::is_same_v<T, AssetReference>) {
            value.name = "asset " + std::to_string(index);
          } else if constexpr (std::is_same_v<T, std::vector<AssetReference>>) {
            value = {AssetReference{"first"}, AssetReference{}, AssetReference{"third"}};
          } else if constexpr (std::is_same_v<T, std::vector<OnboardingState>>) {
            value = {OnboardingState::Complete, OnboardingState::Camera};
          } else {
            value = static_cast<T>(EnumMaxValue<T>());
          }
        },
        field.member);
  }
  // Values that must pass the loader's checks.
  c.projectName = "Changed_Project-1";
  c.mapStartingLon = "-122.4194";
  c.mapStartingLat = "37.7749";
  c.defaultCMSAccessToken = "abcdefghijklmnopqrstuvwxyz012345";
  c.slackWebhookUrl = "https://hooks.example.test/services/T0/B0/x";
  return c;
}

}  // namespace Mirvel::Testing
