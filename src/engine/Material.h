// Material: the settings a renderer draws with (nothing is drawn here): named
// colour properties (RGBA in 0..1), named float properties and keywords.
//
// A property exists once set; a name keeps the kind it was first set as (a
// colour under a float's name, or the reverse, is refused with a log line).
// Materials are shared through std::shared_ptr (see Renderer.h). A copy has
// the same properties but a new identity (a fresh weak anchor), so weak
// handles and tables keyed by identity never confuse the two.
//
// Thread rules: main thread only.
#pragma once

#include <map>
#include <set>
#include <string>

#include <glm/glm.hpp>

#include "engine/WeakPtr.h"

namespace Mirvel::Engine {

class Material {
 public:
  explicit Material(std::string name = {}) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // True when a colour or float property of this name exists.
  bool HasProperty(const std::string& name) const;
  bool HasColor(const std::string& name) const { return colors_.count(name) != 0; }
  bool HasFloat(const std::string& name) const { return floats_.count(name) != 0; }

  // Absent colours read as transparent black, absent floats as 0; test with
  // HasProperty when absence matters.
  glm::vec4 GetColor(const std::string& name) const;
  void SetColor(const std::string& name, const glm::vec4& rgba);
  float GetFloat(const std::string& name) const;
  void SetFloat(const std::string& name, float value);

  void EnableKeyword(const std::string& keyword) { keywords_.insert(keyword); }
  void DisableKeyword(const std::string& keyword) { keywords_.erase(keyword); }
  bool IsKeywordEnabled(const std::string& keyword) const { return keywords_.count(keyword) != 0; }

  const WeakAnchor& Anchor() const { return anchor_; }
  WeakPtr<Material> Weak() { return MakeWeak(this); }

 private:
  std::string name_;
  std::map<std::string, glm::vec4> colors_;
  std::map<std::string, float> floats_;
  std::set<std::string> keywords_;
  WeakAnchor anchor_;
};

}  // namespace Mirvel::Engine
