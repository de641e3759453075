// Shader: what a material is drawn with, as the render model sees it (nothing
// is compiled or drawn): a name, the render queue its materials take unless
// they set their own, and the properties it declares with their defaults.
//
// A material of a shader offers every declared property from the start:
// HasProperty is true and reads give the declared default until the
// material sets its own value, and a declared name keeps its declared kind.
// Shared through std::shared_ptr<const Shader>; declare everything before
// handing it to materials. Thread rules: main thread only.
#pragma once

#include <map>
#include <optional>
#include <string>

#include <glm/glm.hpp>

namespace Mirvel::Engine {

// The queues transparent and opaque content is sorted by: lower draws first.
namespace RenderQueue {
constexpr int Background = 1000;
constexpr int Geometry = 2000;
constexpr int AlphaTest = 2450;
constexpr int Transparent = 3000;
constexpr int Overlay = 4000;
constexpr int Max = 5000;
}  // namespace RenderQueue

enum class MaterialPropertyKind { Color, Float, Vector, Texture };

class Shader {
 public:
  explicit Shader(std::string name, int renderQueue = RenderQueue::Geometry);

  const std::string& Name() const { return name_; }
  int GetRenderQueue() const { return renderQueue_; }

  // A name declared twice keeps its first kind; the later declaration is
  // refused with a log line.
  void DeclareColor(const std::string& name, const glm::vec4& defaultValue = glm::vec4(1.0f));
  void DeclareFloat(const std::string& name, float defaultValue = 0.0f);
  void DeclareVector(const std::string& name, const glm::vec4& defaultValue = glm::vec4(0.0f));
  void DeclareTexture(const std::string& name);

  std::optional<MaterialPropertyKind> KindOf(const std::string& name) const;
  // Defaults of undeclared names (or of another kind) read as 0.
  glm::vec4 DefaultColor(const std::string& name) const;
  float DefaultFloat(const std::string& name) const;
  glm::vec4 DefaultVector(const std::string& name) const;

 private:
  bool Declare(const std::string& name, MaterialPropertyKind kind);

  std::string name_;
  int renderQueue_;
  std::map<std::string, MaterialPropertyKind> kinds_;
  std::map<std::string, glm::vec4> colors_;
  std::map<std::string, float> floats_;
  std::map<std::string, glm::vec4> vectors_;
};

}  // namespace Mirvel::Engine
