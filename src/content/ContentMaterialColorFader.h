// ContentMaterialColorFader: a kit appearance action that fades a colour
// property of its renderers' materials from `startColor` to `targetColor`
// over `duration` seconds, optionally switching `rootNode` off afterwards.
// Its fades belong to it: destroying the fader (or its node) kills them, so
// no tween outlives it and writes to materials it no longer owns.
// Owner: its node in a content template. Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "content/InteractivePrefab.h"
#include "engine/Component.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Material;
class Renderer;
}  // namespace Mirvel::Engine

namespace Mirvel::Content {

class ContentMaterialColorFader : public Engine::Component, public IInteractivePrefab {
 public:
  ContentMaterialColorFader() = default;
  ContentMaterialColorFader(const ContentMaterialColorFader& other);

  std::string propertyName = "_BaseColor";
  glm::vec4 startColor{1.0f};
  glm::vec4 targetColor{1.0f};
  std::vector<Engine::WeakPtr<Engine::Renderer>> objectRenderer;
  float duration = 1.0f;
  bool startOnEnable = false;
  float startDelayed = -1.0f;
  bool disableNodeAfterFading = false;
  Engine::WeakPtr<Engine::Node> rootNode;

  void PreparePrefab() override;
  void StartPrefab();
  void StartFading();
  void StopPrefab();
  void ResetPrefab();
  void SetPropertyFloat(float value);

 protected:
  void OnEnable() override;
  void OnDisable() override { StopPrefab(); }
  void OnDestroy() override;
  void OnCloned(const Engine::CloneMap& map) override;

 private:
  struct Slot {
    Engine::WeakPtr<Engine::Renderer> renderer;
    std::size_t index = 0;
  };
  static Engine::Material* MaterialOf(const Slot& slot);

  std::vector<Slot> materials_;
  bool prepared_ = false;
  Engine::ScheduleHandle delayed_;
  Engine::ScheduleHandle switchOff_;
};

}  // namespace Mirvel::Content
