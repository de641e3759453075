// AssetReference: a project setting that points at an asset of the project
// (texture, sprite, material, audio clip, text resource, object template,
// theme) by its name. The owner of each asset kind resolves the name when
// it needs the asset; until those owners exist the reference is inert data
// that a project file can carry and write back unchanged.
//
// A value type: copies are independent. An empty name means none.
// Thread rules: none of its own (plain data).
#pragma once

#include <string>

namespace Mirvel::General {

struct AssetReference {
  std::string name;

  bool IsSet() const { return !name.empty(); }
  friend bool operator==(const AssetReference&, const AssetReference&) = default;
};

}  // namespace Mirvel::General
