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
// While it shows, the map camera's view is drawn into the square texture by
// the software renderer (MiniMapPicture) at most every kRedrawSeconds of
// game time. A change of the screen's size while in AR makes a texture of
// the new size (and, after 0.25 s, a new corner radius).
// Thread rules: main thread only; the corner radius waits 0.25 s.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "location/MiniMapPicture.h"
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
  static constexpr double kRedrawSeconds = 0.1;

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
  // Pictures of loaded tiles; without it the map shows its ground.
  std::function<const Engine::Texture2D*(const Platform::Map::TileId&)> tilePicture;

  // What the last picture showed; raised when that changes (not per draw).
  Engine::Event<const MiniMapPictureCounts&> OnPictureChanged;
  const MiniMapPictureCounts& LastPicture() const { return lastPicture_; }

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
  void LateUpdate() override;

 private:
  void OnARStateChanged(int to);
  // M5: the screen's size changed.
  void OnDimensionsChanged();
  void DrawPicture();
  void MakeRenderTexture();
  void SetCornerRadius();
  float MapSize() const;

  std::shared_ptr<Engine::Texture2D> _renderTexture;
  bool started_ = false;
  // Open until closed; the view's own flag follows its animation.
  bool opened_ = false;
  MiniMapPictureCounts lastPicture_;
  double lastDrawTime_ = -1.0;
  Engine::ScheduleHandle cornerDelay_;
};

}  // namespace Mirvel::Location
