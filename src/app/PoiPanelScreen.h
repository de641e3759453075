// PoiPanelScreen: builds the main scene's point-of-interest panel (the
// bottom sheet with its layout controller and PoiBehaviour) under the given
// canvas, gives it the app's view of the tour (PoiPanelEnvironment), and
// writes the panel's state to the transcript: each opening with its height
// and whether only the navigation bar shows, each closing, and the rows of
// every rebuild.
// Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "ui/IPoiPanelEnvironment.h"
#include "ui/IPoiSheetEnvironment.h"

namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}
namespace Mirvel::Content {
class AudioManager;
}
namespace Mirvel::General {
class IOnboardingController;
}
namespace Mirvel::Location {
class ContentManager;
class MapController;
class MapLocationService;
class StationMarkerSet;
}  // namespace Mirvel::Location
namespace Mirvel::UI {
class PoiBehaviour;
}

namespace Mirvel::App {

class PoiSceneRowsEnvironment;

// The panel's and the sheet's questions, answered from the app's parts;
// what is not built yet gives the neutral answer (no editor, no guided tour:
// a visitor's tour counts as started with the first calibration).
class PoiPanelEnvironment : public Engine::Component, public UI::IPoiPanelEnvironment, public UI::IPoiSheetEnvironment {
 public:
  Engine::WeakPtr<Location::ContentManager> contentManager;
  Engine::WeakPtr<Location::MapController> mapController;
  Engine::WeakPtr<Location::StationMarkerSet> markerSet;
  Engine::WeakPtr<Location::MapLocationService> locationService;
  Engine::WeakPtr<General::IOnboardingController> onboarding;
  Engine::WeakPtr<ARCalibration::ARCalibrationManager> arCalibration;
  Engine::WeakPtr<Content::AudioManager> audio;

  bool HasContentManager() const override;
  bool IsGuest() const override;
  bool IsOnboardingVisible() const override;
  bool IsCalibrationRunning() const override;
  // A visitor's tour counts as started with the first calibration.
  bool IsTourStarted() const override { return IsARCalibrated(); }
  bool HasCurrentStation() const override;
  std::optional<SceneContent> CurrentScene() const override;
  std::vector<bool> MapMarkersFreePlacement() const override;
  StationDisplayType MapStationDisplayType() const override;
  bool IsLocationPermissionDenied() const override;
  bool IsObjectPickedUp() const override { return false; }
  // Global's next-scene hint (HintScreens.cpp).
  void CancelNextSceneNudge() override;
  void ScheduleNextSceneNudge(Engine::Node& target) override;
  void StartAudioAutoplay() override;
  Engine::Event<>* CurrentSceneChanged() override;
  Engine::Event<>* DatabaseChanged() override { return &databaseChanged_; }
  Engine::Event<>* SceneContentPlaced() override { return &sceneContentPlaced_; }
  // The AR scene manager is built after the sheet wakes: its placement event
  // is relayed from then on.
  void FollowSceneContentPlaced(Engine::Event<>& placed);
  bool IsGuideOrGuest() const override;

  bool IsPlacingStation() const override { return false; }
  std::optional<std::string> SelectedObjectName() const override { return std::nullopt; }
  std::string EditorFont() const override { return {}; }
  bool IsARCalibrated() const override;
  Engine::Event<>* MapPanChanged() override;
  Engine::Event<>* EditorScreenBecameInvisible() override { return nullptr; }
  std::vector<Engine::WeakPtr<Engine::Canvas>>* SceneCanvases() override;

 protected:
  // The database appears during the start-up; its change event is relayed
  // from then on.
  void Update() override;

 private:
  Engine::Event<> databaseChanged_;
  Engine::Event<> sceneContentPlaced_;
  bool databaseFollowed_ = false;
};

struct PoiPanelParts {
  UI::PoiBehaviour* panel = nullptr;
  PoiPanelEnvironment* environment = nullptr;
  PoiSceneRowsEnvironment* sceneRows = nullptr;
  // Inactive: set the environment's references, then activate it.
  Engine::Node* sheet = nullptr;
};

// The environment is registered for the world, so the panel finds it when
// the sheet is activated.
PoiPanelParts BuildPoiPanel(Engine::World& world, Engine::Node& canvas, Engine::Node& managers);

}  // namespace Mirvel::App
