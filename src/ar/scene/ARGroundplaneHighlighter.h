// ARGroundplaneHighlighter: a wallpaper room. While its mode is on, the floor
// the visitor has walked is covered by a mesh (the convex hull of points
// recorded every metre) textured with the selected wallpaper, and every
// vertical plane gets a MirvelVerticalPlaneMeshVisualizer showing the same
// wallpaper. Toggle and SwitchWallpaper are for the template's controls.
//
// An empty wallpaper list shows no wallpaper and switching keeps index 0;
// the walked floor is recorded at the ground plane's height throughout.
// Owner: a content template's root (AR content). Switching off (also on
// disable or destroy) removes every visualizer it made and the floor mesh.
// Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class AudioClip;
class AudioSource;
class Material;
class MeshRenderer;
class Node;
class Texture2D;
}  // namespace Mirvel::Engine
namespace Mirvel::Platform::AR {
class ARPlane;
struct ARPlanesChangedEventArgs;
}  // namespace Mirvel::Platform::AR
namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}

namespace Mirvel::ARScene {

class MirvelVerticalPlaneMeshVisualizer;

class ARGroundplaneHighlighter : public Engine::Component {
 public:
  static constexpr const char* kPlaceWallpaperTerm = "Toast.PlaceWallpaper";
  static constexpr const char* kHighlightTexture = "_Main";
  static constexpr float kToastSeconds = 10.0f;
  static constexpr double kSelectorTurnSeconds = 3.0;

  ARGroundplaneHighlighter() = default;
  // A copy keeps the template's settings and starts switched off.
  ARGroundplaneHighlighter(const ARGroundplaneHighlighter& other);

  // ---- template settings ----
  std::shared_ptr<Engine::Material> highlightMaterial;
  Engine::WeakPtr<Engine::MeshRenderer> paperRoll;
  Engine::WeakPtr<MirvelVerticalPlaneMeshVisualizer> verticalPlaneMeshVisualizerPrefab;
  std::vector<std::shared_ptr<Engine::Texture2D>> wallwapers;
  Engine::WeakPtr<Engine::Node> wallpaperSelector;
  Engine::WeakPtr<Engine::Node> tapTarget;
  Engine::WeakPtr<Engine::Node> closeTarget;
  float pointDistance = 0.5f;
  Engine::WeakPtr<ARCalibration::ARCalibrationManager> arCalibrationManager;
  // The app's one-shot source and the sound played when the mode goes on.
  Engine::WeakPtr<Engine::AudioSource> oneshotAudioSource;
  std::shared_ptr<Engine::AudioClip> switchOnSound;

  // ---- run time ----
  int currentWallpaperIndex = 0;
  bool isActive = false;
  std::vector<glm::vec3> points;
  std::vector<glm::vec3> meshPoints;
  glm::vec3 midPoint{0.0f};
  glm::vec3 playerPosition{0.0f};
  glm::vec3 lastPlayerPosition{0.0f};
  std::vector<Engine::WeakPtr<Platform::AR::ARPlane>> adaptedPlanes;

  void Toggle();
  void SwitchWallpaper();
  // Whether the floor highlight exists (built since the mode went on).
  bool HasHighlight() const { return hasHighlight_; }
  // The selector's turn for an index: 360 for 0, 120 for 2, else 240.
  static float SelectorAngle(int index);
  // The hull of the points in the x-z plane, a counter-clockwise ring of
  // input points; empty when they span no area.
  static std::vector<glm::vec3> ConvexHull(const std::vector<glm::vec3>& input);

 protected:
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnCloned(const Engine::CloneMap& map) override;

 private:
  ARCalibration::ARCalibrationManager* Calibration() const;
  void SwitchOn();
  void SwitchOff();
  void SetTextures();
  void RebuildHighlight();
  void AddVisualizer(Platform::AR::ARPlane& plane);
  void RemoveVisualizer(Platform::AR::ARPlane& plane);
  void OnPlanesChanged(const Platform::AR::ARPlanesChangedEventArgs& args);

  bool hasHighlight_ = false;
  Engine::TweenHandle wallpaperSelectorAnimation_;
  Engine::EventToken planesToken_;
};

}  // namespace Mirvel::ARScene
