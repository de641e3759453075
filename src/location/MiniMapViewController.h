// MiniMapViewController: the small map in the AR view while the visitor
// walks to the first scene of a station: the map camera zoomed in
// (phoneMapSize / tabletMapSize) and kept on the user, its picture in a
// square texture. It opens when AR is calibrated at the station's first
// scene (or the guided tour starts while in AR) and closes when the scene
// becomes visible, the AR state goes back to init, AR goes off, or the
// visitor presses its back-to-map button. Nothing of it reacts unless the
// project uses the mini map (useMiniMap).
//
// Opening needs all of: hidden now, AR on, useMiniMap, the UI state not map,
// the edit toolbar hidden, the persona's mini-map right (Access::Minimap),
// the guided tour started (a self-guided tour counts as started) and a
// current station that does not use free placement.
//
// The scene builder sets the map controller, the map screen (its camera),
// the texture image and the providers; an unset provider counts as "no".
// Our engine draws nothing: the map camera's picture is a texture of the
// right size that the camera would render into.
// Thread rules: main thread only; the corner radius waits 0.25 s.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/WeakPtr.h"
#include "ui/AbstractViewController.h"

namespace Mirvel::Engine {
class RawImage;
class Texture2D;
}  // namespace Mirvel::Engine

namespace Mirvel::Location {

class MapController;
class MapUIController;
class UserLocationMarkerController;

class MiniMapViewController : public UI::AbstractViewController {
 public:
  static constexpr float kTabletCornerRadius = 60.0f;
  static constexpr double kCornerDelaySeconds = 0.25;

  std::string previousMapStyleURL;
  Engine::WeakPtr<Engine::RawImage> mapTexture;
  float tabletMapSize = 70.0f;
  float phoneMapSize = 45.0f;
  float previousMapCameraSize = 0.0f;
  double navigationStartTime = 0.0;
  float _lastMapCameraYRotation = 0.0f;
  // The corner radius of the mini map's top corners (M9).
  float cornerRadius = 0.0f;

  Engine::WeakPtr<MapController> mapController;
  Engine::WeakPtr<MapUIController> mapUIController;
  // Placed again when the map camera turns.
  Engine::WeakPtr<UserLocationMarkerController> userMarker;
  std::function<bool()> isCalibrating;
  std::function<bool()> isTourStarted;
  std::function<bool()> isEditToolbarShown;
  std::function<bool()> currentSceneIsFirstOfStation;
  std::function<bool()> isCurrentStationUsingFreePlacement;
  // Hides the bottom sheet fully.
  std::function<void()> hideSheet;
  // Shows or hides the markers of every active station but the current one.
  std::function<void(bool)> showOtherStationMarkers;

  void BackToMapButtonClicked();
  // M3: the guided tour's state changed.
  void OnTourStateChanged();
  const std::shared_ptr<Engine::Texture2D>& RenderTexture() const { return _renderTexture; }
  void Open();
  // Also when already closed: the map zooms back and the texture goes.
  void Close();
  bool IsOpen() const { return opened_; }

 protected:
  void Start() override;
  void Update() override;

 private:
  void OnARStateChanged(int to);
  void MakeRenderTexture();
  void SetCornerRadius();
  float MapSize() const;

  std::shared_ptr<Engine::Texture2D> _renderTexture;
  bool started_ = false;
  // Open until closed; the view's own flag follows its animation.
  bool opened_ = false;
};

}  // namespace Mirvel::Location
