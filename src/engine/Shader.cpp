/*
 * Records what a shader declares: kinds_ holds one kind per name, and separate maps hold the
 * color, float and vector defaults. Each declaration passes through Declare first, so a default is
 * stored only when the name's kind agrees. Lookups use find and so add no entries.
 */
#include "engine/Shader.h"

#include <algorithm>

#include "engine/Log.h"

namespace Mirvel::Engine {

// A queue outside the range moves to the nearer end: 6000 becomes 5000.
Shader::Shader(std::string name, int renderQueue)
    : name_(std::move(name)), renderQueue_(std::clamp(renderQueue, 0, RenderQueue::Max)) {}

bool Shader::Declare(const std::string& name, MaterialPropertyKind kind) {
  // emplace leaves an existing entry alone, so the first kind stays and is the one compared below.
  auto [it, added] = kinds_.emplace(name, kind);
  if (!added && it->second != kind) {
    Log::Warning("Shader \"" + name_ + "\": \"" + name +
                 "\" is already declared as another kind; give the new property its own name.");
    return false;
  }
  return true;
}

void Shader::DeclareColor(const std::string& name, const glm::vec4& defaultValue) {
  // Declaring a name again with the same kind replaces its default.
  if (Declare(name, MaterialPropertyKind::Color)) colors_[name] = defaultValue;
}

void Shader::DeclareFloat(const std::string& name, float defaultValue) {
  if (Declare(name, MaterialPropertyKind::Float)) floats_[name] = defaultValue;
}

void Shader::DeclareVector(const std::string& name, const glm::vec4& defaultValue) {
  if (Declare(name, MaterialPropertyKind::Vector)) vectors_[name] = defaultValue;
}

void Shader::DeclareTexture(const std::string& name) { Declare(name, MaterialPropertyKind::Texture); }

std::optional<MaterialPropertyKind> Shader::KindOf(const std::string& name) const {
  auto it = kinds_.find(name);
  if (it == kinds_.end()) return std::nullopt;
  return it->second;
}

glm::vec4 Shader::DefaultColor(const std::string& name) const {
  auto it = colors_.find(name);
  return it == colors_.end() ? glm::vec4(0.0f) : it->second;
}

float Shader::DefaultFloat(const std::string& name) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? 0.0f : it->second;
}

glm::vec4 Shader::DefaultVector(const std::string& name) const {
  auto it = vectors_.find(name);
  return it == vectors_.end() ? glm::vec4(0.0f) : it->second;
}

}  // namespace Mirvel::Engine
