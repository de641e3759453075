// Material: the settings a renderer draws with (nothing is drawn here): a
// shader, named colour (RGBA in 0..1), float, vector and texture properties,
// keywords and a render queue.
//
// A property exists once set, or from the start when the material's shader
// declares it (reads then give the shader's default). A name keeps one kind:
// the declared one, else the one it was first set as; setting it as another
// kind is refused with a log line. Materials are shared through
// std::shared_ptr (see Renderer.h). A copy has the same shader and properties
// but a new identity (a fresh weak anchor), so weak handles and tables keyed
// by identity never confuse the two. Textures are shared, never copied.
//
// Thread rules: main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <glm/glm.hpp>

#include "engine/Shader.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {

class Texture2D;

class Material {
 public:
  // The property most shaders sample their picture from.
  static constexpr const char* kMainTexture = "_MainTex";

  explicit Material(std::string name = {}) : name_(std::move(name)) {}
  explicit Material(std::shared_ptr<const Shader> shader, std::string name = {})
      : name_(std::move(name)), shader_(std::move(shader)) {}

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // None for a material made without one; it then declares nothing.
  const std::shared_ptr<const Shader>& GetShader() const { return shader_; }
  // Values set on the material stay; the new shader's declarations apply from now on.
  void SetShader(std::shared_ptr<const Shader> shader) { shader_ = std::move(shader); }

  // True when a property of this name exists (set here or declared by the shader).
  bool HasProperty(const std::string& name) const { return KindOf(name).has_value(); }
  bool HasColor(const std::string& name) const { return KindOf(name) == MaterialPropertyKind::Color; }
  bool HasFloat(const std::string& name) const { return KindOf(name) == MaterialPropertyKind::Float; }
  bool HasVector(const std::string& name) const { return KindOf(name) == MaterialPropertyKind::Vector; }
  bool HasTexture(const std::string& name) const { return KindOf(name) == MaterialPropertyKind::Texture; }

  // Absent values read as the shader's default, else as 0 (transparent
  // black, a zero vector, no texture); test with HasProperty when absence
  // matters.
  glm::vec4 GetColor(const std::string& name) const;
  void SetColor(const std::string& name, const glm::vec4& rgba);
  float GetFloat(const std::string& name) const;
  void SetFloat(const std::string& name, float value);
  // Integers are stored as floats, as shaders read them; GetInt rounds.
  int GetInt(const std::string& name) const;
  void SetInt(const std::string& name, int value) { SetFloat(name, static_cast<float>(value)); }
  glm::vec4 GetVector(const std::string& name) const;
  void SetVector(const std::string& name, const glm::vec4& value);

  // A texture slot holds a texture, or only the name of one that is not
  // loaded (as an imported model names its pictures). Setting a texture
  // replaces both; nullptr clears the texture but the slot stays.
  std::shared_ptr<Texture2D> GetTexture(const std::string& name) const;
  void SetTexture(const std::string& name, std::shared_ptr<Texture2D> texture);
  // The set texture's name, else the name given to SetTextureName; empty
  // for an empty or absent slot.
  std::string GetTextureName(const std::string& name) const;
  void SetTextureName(const std::string& name, std::string textureName);
  std::shared_ptr<Texture2D> MainTexture() const { return GetTexture(kMainTexture); }
  void SetMainTexture(std::shared_ptr<Texture2D> texture) { SetTexture(kMainTexture, std::move(texture)); }

  void EnableKeyword(const std::string& keyword) { keywords_.insert(keyword); }
  void DisableKeyword(const std::string& keyword) { keywords_.erase(keyword); }
  bool IsKeywordEnabled(const std::string& keyword) const { return keywords_.count(keyword) != 0; }
  const std::set<std::string>& ShaderKeywords() const { return keywords_; }

  // The queue set here, else the shader's, else Geometry.
  int GetRenderQueue() const;
  // 0..RenderQueue::Max (outside values are clamped with a log line); -1
  // goes back to the shader's queue.
  void SetRenderQueue(int queue);
  bool HasOwnRenderQueue() const { return renderQueue_ >= 0; }

  const WeakAnchor& Anchor() const { return anchor_; }
  WeakPtr<Material> Weak() { return MakeWeak(this); }

 private:
  struct TextureSlot {
    std::shared_ptr<Texture2D> texture;
    std::string name;
  };

  std::optional<MaterialPropertyKind> KindOf(const std::string& name) const;
  // Whether `name` may hold a `kind`; logs the fix when it may not.
  bool Accepts(const std::string& name, MaterialPropertyKind kind) const;

  std::string name_;
  std::shared_ptr<const Shader> shader_;
  std::map<std::string, glm::vec4> colors_;
  std::map<std::string, float> floats_;
  std::map<std::string, glm::vec4> vectors_;
  std::map<std::string, TextureSlot> textures_;
  std::set<std::string> keywords_;
  int renderQueue_ = -1;
  WeakAnchor anchor_;
};

}  // namespace Mirvel::Engine
