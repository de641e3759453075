// IPoiSheetEnvironment: what a bottom sheet's content side needs of later
// subsystems (the content editor, AR calibration, the map camera, the app
// frame). The app implements it and registers a weak handle per world;
// without one there is no editor selection or placement, AR counts as not
// calibrated and there is no map pan, scene-canvas list or editor screen.
// Thread rules: main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Canvas;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class IPoiSheetEnvironment {
 public:
  virtual ~IPoiSheetEnvironment() = default;

  // The content editor places a station on the map (placement mode not None).
  virtual bool IsPlacingStation() const = 0;
  // The name of the object selected in the content editor; none without selection.
  virtual std::optional<std::string> SelectedObjectName() const = 0;
  // The content editor's font (an asset name).
  virtual std::string EditorFont() const = 0;
  // The AR calibration state is calibrated.
  virtual bool IsARCalibrated() const = 0;
  // The map camera's pan event; nullptr while there is no map camera.
  virtual Engine::Event<>* MapPanChanged() = 0;
  // Raised when the content editor's screen becomes invisible; nullptr without editor.
  virtual Engine::Event<>* EditorScreenBecameInvisible() = 0;
  // The app frame's list of scene canvases; nullptr while it does not exist.
  virtual std::vector<Engine::WeakPtr<Engine::Canvas>>* SceneCanvases() = 0;

  // Replaces the world's registration; an empty handle clears it.
  static void Register(Engine::World& world, Engine::WeakPtr<IPoiSheetEnvironment> environment);
  // The world's environment, for this call only; nullptr when none.
  static IPoiSheetEnvironment* Registered(Engine::World& world);
};

}  // namespace Mirvel::UI
