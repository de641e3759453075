// ProjectConfigurationFields: the list of ProjectConfiguration's fields in
// declaration order, each with its member name in project files and the
// member it maps to. The loader, the writer and their tests walk this one
// list, so a field cannot be read under one name and written under another.
//
// The list is built once and lives for the process. Thread rules: reading is
// safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "frame/ProjectConfiguration.h"

namespace Mirvel::General {

using ProjectConfigurationMember = std::variant<
    std::string ProjectConfiguration::*, bool ProjectConfiguration::*, std::int32_t ProjectConfiguration::*,
    float ProjectConfiguration::*, AssetReference ProjectConfiguration::*,
    std::vector<AssetReference> ProjectConfiguration::*, AppFlow ProjectConfiguration::*,
    CloudAnchorsMode ProjectConfiguration::*, MarkerHidingMethod ProjectConfiguration::*,
    std::vector<OnboardingState> ProjectConfiguration::*>;

struct ProjectConfigurationField {
  std::string_view name;
  ProjectConfigurationMember member;
  // A token or an address that grants access: never logged, printed or shown,
  // not even in an error about the member.
  bool secret = false;
};

// Every field, in declaration order.
std::span<const ProjectConfigurationField> ProjectConfigurationFields();
// The field of that exact name, or nullptr.
const ProjectConfigurationField* FindProjectConfigurationField(std::string_view name);

// The largest value of each enumeration (all start at 0 and have no gaps).
template <class E>
constexpr std::int32_t EnumMaxValue();
template <>
constexpr std::int32_t EnumMaxValue<AppFlow>() { return 2; }
template <>
constexpr std::int32_t EnumMaxValue<CloudAnchorsMode>() { return 2; }
template <>
constexpr std::int32_t EnumMaxValue<MarkerHidingMethod>() { return 1; }
template <>
constexpr std::int32_t EnumMaxValue<OnboardingState>() { return 4; }

}  // namespace Mirvel::General
