// GlobalShaderProperties: the render model's global shader values, which
// every material's shaders read (such as "_BlurDisabled", 1 = blur off). The
// app sets them; nothing is drawn here, so they are plain named floats.
//
// One per world (a world service, Of(world) or Current()). An absent value
// reads as 0, like an unset shader global. Thread rules: main thread only.
#pragma once

#include <map>
#include <string>

#include <glm/glm.hpp>

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::General {

class GlobalShaderProperties {
 public:
  static GlobalShaderProperties& Of(Engine::World& world);
  // The current world's values; nullptr when no world is current.
  static GlobalShaderProperties* Current();

  void SetGlobalFloat(const std::string& name, float value) { floats_[name] = value; }
  float GetGlobalFloat(const std::string& name) const;
  bool HasGlobalFloat(const std::string& name) const { return floats_.count(name) != 0; }
  void SetGlobalInt(const std::string& name, int value) { ints_[name] = value; }
  int GetGlobalInt(const std::string& name) const;
  void SetGlobalColor(const std::string& name, const glm::vec4& value) { colors_[name] = value; }
  glm::vec4 GetGlobalColor(const std::string& name) const;

 private:
  std::map<std::string, float> floats_;
  std::map<std::string, int> ints_;
  std::map<std::string, glm::vec4> colors_;
};

}  // namespace Mirvel::General
