// CalibrationScreens: the main scene's geospatial and cloud-anchor methods,
// their locate and failure panels, the anchor visual, home mode with its
// checkmark and floor circle, and what these need of the editor
// (CalibrationEditingLink), the AR scenes (HomeModeScenesLink) and the
// editor's gestures (HomeModeGesturesLink). The methods' results go to
// the transcript: a geospatial station's pose stored or resolved, the real
// place the content origin landed on, anchors hosted and found.
// Thread rules: main thread only (scene building).
#pragma once

#include <functional>

#include "ar/calibration/CalibrationEditing.h"
#include "ar/calibration/HomeModeController.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::ARCalibration {
class ARCalibrationManager;
class CloudAnchorCalibration;
class FreePlacementInteraction;
class GeospatialCalibration;
class GeospatialCalibrationAsync;
}  // namespace Mirvel::ARCalibration
namespace Mirvel::ARScene {
class ARSceneManager;
}
namespace Mirvel::Content {
class AudioManager;
}
namespace Mirvel::Editor {
class DeridiriManager;
class EditToolbar;
class ObjectManipulation;
}  // namespace Mirvel::Editor
namespace Mirvel::Engine {
class Camera;
class Node;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::General {
class Global;
class IInfoOverlay;
class IPointOfInterestPanel;
class IPopupWindow;
}  // namespace Mirvel::General
namespace Mirvel::Location {
class ContentManager;
}

namespace Mirvel::App {

// The editor as the calibration methods see it: the edit toolbar (without
// one it never shows and its events never fire); a station a calibration
// wrote into is saved by the content screen.
class CalibrationEditingLink : public Engine::Component, public ARCalibration::ICalibrationEditing {
 public:
  Engine::WeakPtr<Editor::DeridiriManager> contentScreen;
  Engine::WeakPtr<Editor::EditToolbar> editToolbar;
  Engine::WeakPtr<Editor::ObjectManipulation> objectManipulation;

  bool IsEditToolbarShown() const override;
  Engine::Event<>& OnShowToolbar() override;
  Engine::Event<>& OnHideToolbar() override;
  void MarkContentDataChanged() override;
  void HideManipulationButtons() override;

 private:
  Engine::Event<> show_;
  Engine::Event<> hide_;
};

// The AR scenes as home mode sees them.
class HomeModeScenesLink : public Engine::Component, public ARCalibration::IHomeModeScenes {
 public:
  Engine::WeakPtr<ARScene::ARSceneManager> sceneManager;

  Engine::Node* FindCurrentSceneRoot() override;
  void ShowCurrentScene(bool show) override;
  void AddAdminColliders(Engine::Node& node) override;
  std::vector<std::function<void()>> SceneActivations(Engine::Node& root) override;
  Engine::Event<>& OnARScenesInitialized() override;

 private:
  Engine::Event<> none_;
};

// The audio player as home mode starts it.
class HomeModeAudioLink : public Engine::Component, public ARCalibration::IHomeModeSceneAudio {
 public:
  Engine::WeakPtr<Content::AudioManager> audio;

  bool IsAudioForCurrentSceneLoaded() const override;
  bool IsAudioStarted() const override;
  Engine::Event<>& OnAudioForCurrentSceneHasLoaded() override;
  void PressPlayPause() override;

 private:
  Engine::Event<> none_;
};

// The editor's gesture components as home mode puts them on the placed
// scene, taken where present and added where missing.
class HomeModeGesturesLink : public Engine::Component, public ARCalibration::IHomeModeGestures {
 public:
  // The AR camera, whose distance sets how far a drag moves the scene.
  std::function<Engine::Camera*()> arCamera;

  void SetGesturesEnabled(Engine::Node& node, bool enabled) override;
  bool IsScaling(const Engine::Node& node) const override;
};

struct CloudCalibrationParts {
  ARCalibration::ARCalibrationManager* ar = nullptr;
  Location::ContentManager* content = nullptr;
  General::Global* global = nullptr;
  Engine::WeakPtr<General::IInfoOverlay> overlay;
  Engine::WeakPtr<General::IPopupWindow> popup;
  Engine::WeakPtr<Editor::DeridiriManager> contentScreen;
  Engine::WeakPtr<ARScene::ARSceneManager> scenes;
  Engine::WeakPtr<General::IPointOfInterestPanel> panel;
};

struct CloudCalibration {
  ARCalibration::GeospatialCalibrationAsync* geospatial = nullptr;
  ARCalibration::GeospatialCalibration* polledGeospatial = nullptr;
  ARCalibration::CloudAnchorCalibration* cloudAnchors = nullptr;
  CalibrationEditingLink* editing = nullptr;
  ARCalibration::HomeModeController* homeMode = nullptr;
  ARCalibration::FreePlacementInteraction* placement = nullptr;
};

CloudCalibration BuildCloudCalibration(Engine::World& world, Engine::Node& managers, Engine::Node& canvas,
                                       const CloudCalibrationParts& parts);

// The real place (latitude, longitude in degrees) the content origin stands
// on now; false without AR.
bool ContentOriginPlace(Engine::World& world, double& latitude, double& longitude);
// The compass heading, in degrees 0..360, the content origin's forward axis
// points to in the real world (in AR; false otherwise).
bool ContentOriginHeading(Engine::World& world, double& headingDegrees);

}  // namespace Mirvel::App
