/*
 * Holds a material's named values in one map per kind and falls back to the shader for colours,
 * floats and vectors that were not set. Property setters go through Accepts, which asks KindOf for
 * the name's present kind and refuses a mismatch. Getters skip that check and search only their
 * own map, without inserting, so a read never brings a property into existence. The render queue
 * follows the same order: own value, then the shader's.
 */
#include "engine/Material.h"

#include <cmath>

#include "engine/Log.h"
#include "engine/Texture2D.h"

namespace Mirvel::Engine {

namespace {

const char* KindWord(MaterialPropertyKind kind) {
  switch (kind) {
    case MaterialPropertyKind::Color:
      return "colour";
    case MaterialPropertyKind::Float:
      return "float";
    case MaterialPropertyKind::Vector:
      return "vector";
    case MaterialPropertyKind::Texture:
      return "texture";
  }
  // Reached only by a value outside the enumerators. With no default case, compilers can warn when
  // a new kind is not handled.
  return "other";
}

const char* SetterOf(MaterialPropertyKind kind) {
  switch (kind) {
    case MaterialPropertyKind::Color:
      return "SetColor";
    case MaterialPropertyKind::Float:
      return "SetFloat";
    case MaterialPropertyKind::Vector:
      return "SetVector";
    case MaterialPropertyKind::Texture:
      return "SetTexture";
  }
  return "another setter";
}

}  // namespace

// The shader is asked first, so its declaration outranks the kind under which a value was stored
// earlier.
std::optional<MaterialPropertyKind> Material::KindOf(const std::string& name) const {
  if (shader_)
    if (auto declared = shader_->KindOf(name)) return declared;
  if (colors_.count(name)) return MaterialPropertyKind::Color;
  if (floats_.count(name)) return MaterialPropertyKind::Float;
  if (vectors_.count(name)) return MaterialPropertyKind::Vector;
  if (textures_.count(name)) return MaterialPropertyKind::Texture;
  return std::nullopt;
}

// An unknown name is accepted as any kind, and the store that follows fixes it. Without a shader,
// SetFloat on a new name makes a later SetColor on that name fail.
bool Material::Accepts(const std::string& name, MaterialPropertyKind kind) const {
  const auto current = KindOf(name);
  if (!current || *current == kind) return true;
  Log::Warning("Material \"" + name_ + "\": \"" + name + "\" is a " + KindWord(*current) + " property; use " +
               SetterOf(*current) + " for it.");
  return false;
}

glm::vec4 Material::GetColor(const std::string& name) const {
  auto it = colors_.find(name);
  if (it != colors_.end()) return it->second;
  return shader_ ? shader_->DefaultColor(name) : glm::vec4(0.0f);
}

void Material::SetColor(const std::string& name, const glm::vec4& rgba) {
  if (Accepts(name, MaterialPropertyKind::Color)) colors_[name] = rgba;
}

float Material::GetFloat(const std::string& name) const {
  auto it = floats_.find(name);
  if (it != floats_.end()) return it->second;
  return shader_ ? shader_->DefaultFloat(name) : 0.0f;
}

void Material::SetFloat(const std::string& name, float value) {
  if (Accepts(name, MaterialPropertyKind::Float)) floats_[name] = value;
}

// Rounding keeps a stored 2.9999 from reading as 2; halves go away from zero, so 2.5 gives 3 and
// -2.5 gives -3. NaN and infinities have no integer value and read as 0.
int Material::GetInt(const std::string& name) const {
  const float value = GetFloat(name);
  return std::isfinite(value) ? static_cast<int>(std::lround(value)) : 0;
}

glm::vec4 Material::GetVector(const std::string& name) const {
  auto it = vectors_.find(name);
  if (it != vectors_.end()) return it->second;
  return shader_ ? shader_->DefaultVector(name) : glm::vec4(0.0f);
}

void Material::SetVector(const std::string& name, const glm::vec4& value) {
  if (Accepts(name, MaterialPropertyKind::Vector)) vectors_[name] = value;
}

// Null can mean an absent slot, a cleared one or one that holds only a name; HasTexture and
// GetTextureName tell them apart.
std::shared_ptr<Texture2D> Material::GetTexture(const std::string& name) const {
  auto it = textures_.find(name);
  return it == textures_.end() ? nullptr : it->second.texture;
}

void Material::SetTexture(const std::string& name, std::shared_ptr<Texture2D> texture) {
  if (Accepts(name, MaterialPropertyKind::Texture)) textures_[name] = TextureSlot{std::move(texture), {}};
}

std::string Material::GetTextureName(const std::string& name) const {
  auto it = textures_.find(name);
  if (it == textures_.end()) return {};
  // The texture's name is read at each call, so renaming the texture shows here.
  return it->second.texture ? it->second.texture->name : it->second.name;
}

void Material::SetTextureName(const std::string& name, std::string textureName) {
  // Replaces the whole slot, so a texture held there is released in favour of the bare name.
  if (Accepts(name, MaterialPropertyKind::Texture)) textures_[name] = TextureSlot{nullptr, std::move(textureName)};
}

int Material::GetRenderQueue() const {
  // Zero is a valid queue of the material's own; only the stored -1 defers to the shader.
  if (renderQueue_ >= 0) return renderQueue_;
  return shader_ ? shader_->GetRenderQueue() : RenderQueue::Geometry;
}

void Material::SetRenderQueue(int queue) {
  // Handled before the range check, which would otherwise warn and turn -1 into 0.
  if (queue == -1) {
    renderQueue_ = -1;
    return;
  }
  if (queue < 0 || queue > RenderQueue::Max) {
    Log::Warning("Material \"" + name_ + "\": render queue " + std::to_string(queue) + " is outside 0.." +
                 std::to_string(RenderQueue::Max) + "; it was clamped (use -1 for the shader's queue).");
    // Any other negative value, such as -5, becomes 0 and thus an own queue, not a return to the
    // shader's.
    queue = queue < 0 ? 0 : RenderQueue::Max;
  }
  renderQueue_ = queue;
}

}  // namespace Mirvel::Engine
