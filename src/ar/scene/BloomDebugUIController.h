// BloomDebugUIController: a scene object that tunes its scene's image
// effects in AR: a panel of five sliders (bloom intensity and threshold, the
// colour filter's hue and saturation, post exposure) applied at once to its
// volume, and saved as JSON in its own record's arTitle so the values come
// back when the scene is built again. Loading and saving happen only for the
// account that owns the loaded tour data; others tune without saving.
//
// BloomDebugUIMenuItem is one slider row of the panel.
// Owner: a content template's node. The save check runs (1 s, then every
// 1 s) only while the component is active. Thread rules: main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <glm/vec4.hpp>

#include "ar/scene/AbstractSceneObjectBehaviour.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class CanvasGroup;
class Node;
class PostProcessVolume;
class Slider;
class Text;
}  // namespace Mirvel::Engine
namespace Mirvel::Data {
class ILoginState;
}
namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}

namespace Mirvel::ARScene {

class BloomDebugUIMenuItem : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::Text> label;
  Engine::WeakPtr<Engine::Slider> slider;

 protected:
  void OnCloned(const Engine::CloneMap& map) override;
};

class BloomDebugUIController : public AbstractSceneObjectBehaviour {
 public:
  struct PostProcessingSettings {
    float bloomIntensity = 0;
    float bloomThreshold = 0;
    float colorFilterHue = 0;
    float colorFilterSaturation = 0;
    float postExposure = 0;

    // Indented JSON, the five keys in this order.
    std::string ToJson() const;
    // Nothing unless an object with all five keys as finite numbers.
    static std::optional<PostProcessingSettings> FromJson(std::string_view text);
  };

  BloomDebugUIController() = default;
  BloomDebugUIController(const BloomDebugUIController& other);

  Engine::WeakPtr<Engine::PostProcessVolume> volume;
  Engine::WeakPtr<BloomDebugUIMenuItem> menuItemTemplate;
  Engine::WeakPtr<Engine::Node> menuContainer;
  Engine::WeakPtr<ARCalibration::ARCalibrationManager> arCalibrationManager;
  Engine::WeakPtr<Data::ILoginState> loginState;

  void DownloadContent(OnComplete onComplete, OnProgress onProgress) override;
  void OnAddedToScene() override {}
  void OnSceneActivated() override {}
  void OnSceneDeactivated() override {}

  void LoadValues();
  void SaveValues();
  void Init();
  // Whether a slider moved since the last save.
  bool ValueChanged() const { return _valueChanged; }

  static float GetHue(const glm::vec4& color);
  static float GetSaturation(const glm::vec4& color);
  static glm::vec4 ShiftHue(const glm::vec4& color, float hue);
  static glm::vec4 ShiftSaturation(const glm::vec4& color, float saturation);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnDestroy() override;
  void OnCloned(const Engine::CloneMap& map) override;

 private:
  ARCalibration::ARCalibrationManager* Calibration() const;
  bool IsOwner() const;
  void AddRow(const char* label, float maximum, float value, std::function<void(float)> apply);
  void SetInteractable(bool interactable);

  Engine::WeakPtr<Engine::CanvasGroup> _canvasGroup;
  bool _valueChanged = false;
  Engine::ScheduleHandle _valueChangedCheck;
  Engine::EventToken showToken_;
  Engine::EventToken hideToken_;
};

}  // namespace Mirvel::ARScene
