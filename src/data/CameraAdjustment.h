// CameraAdjustment: a camera-image look (a preset, or the look stored with a
// scene) made of shader-property values, and CameraAdjustmentProperty, one
// such value. The content editor applies and edits them; the tour database
// stores one per scene, so the records live here with the tour records.
//
// Owner: held by value (a scene holds its adjustment; `properties` holds the
// property values). Thread rules: main thread, like the records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "data/NullableText.h"

namespace Mirvel::Data {

// The control that edits a property; stored as a plain number.
enum class ComponentType : std::int32_t { Slider = 0, Dropdown = 1, ColorSlider = 2, Toggle = 3 };

struct CameraAdjustmentProperty {
  NullableText shaderProperty;
  std::int32_t componentType = 0;  // a ComponentType number
  float value1 = 0.0f;
  float value2 = 0.0f;
  float value3 = 0.0f;
  float value4 = 0.0f;
  // On the last property of an applied list: how many other properties the
  // list has, so undo takes them along.
  std::int32_t numberOfPropertiesInPreset = 0;

  CameraAdjustmentProperty Clone() const { return *this; }
  bool operator==(const CameraAdjustmentProperty&) const = default;
};

struct CameraAdjustment {
  std::optional<std::string> name;  // none for a scene's own look
  glm::vec3 color = glm::vec3(0.0f);
  // None means the neutral defaults; an empty list is a different, stored value.
  std::optional<std::vector<CameraAdjustmentProperty>> properties;
  bool canBeDeleted = true;

  bool operator==(const CameraAdjustment&) const = default;
};

}  // namespace Mirvel::Data
