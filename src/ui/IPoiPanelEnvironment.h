// IPoiPanelEnvironment: what the point-of-interest panel reads of the tour
// state and of later subsystems (personas, onboarding, calibration, guided
// tours, the content manager, the map, the location service, the AR scene
// manager, hint bubbles, the audio player). The app implements it and
// registers a weak handle per world; without one the panel builds no rows
// that need tour content and every gate reads its neutral answer.
// Thread rules: main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "frame/StationDisplayType.h"

namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class IPoiPanelEnvironment {
 public:
  using StationDisplayType = General::StationDisplayType;

  // The current scene's texts, already resolved for the current language.
  struct SceneContent {
    std::string audioPath;    // empty: no audio in this language
    std::string date;         // formatted; may be empty
    std::string location;     // translation of the location term, empty when missing
    std::string description;  // translation of the description term, empty when missing
  };

  virtual ~IPoiPanelEnvironment() = default;

  // The app frame and the content manager exist.
  virtual bool HasContentManager() const = 0;
  virtual bool IsGuest() const = 0;
  virtual bool IsOnboardingVisible() const = 0;
  virtual bool IsCalibrationRunning() const = 0;
  virtual bool IsTourStarted() const = 0;
  virtual bool HasCurrentStation() const = 0;
  virtual std::optional<SceneContent> CurrentScene() const = 0;
  // One entry per station marker of the map: whether its station places
  // content freely (home mode) instead of on site.
  virtual std::vector<bool> MapMarkersFreePlacement() const = 0;
  virtual StationDisplayType MapStationDisplayType() const = 0;
  virtual bool IsLocationPermissionDenied() const = 0;
  // The AR scene manager holds an object picked up for placement.
  virtual bool IsObjectPickedUp() const = 0;

  virtual void CancelNextSceneNudge() = 0;
  // Points the next-scene hint at `target` (screen space, 60 s wait).
  virtual void ScheduleNextSceneNudge(Engine::Node& target) = 0;
  virtual void StartAudioAutoplay() = 0;

  // Events the panel follows, read once when it wakes; nullptr where the
  // source does not exist (yet).
  virtual Engine::Event<>* ObjectSelected() { return nullptr; }
  virtual Engine::Event<>* ObjectDeselected() { return nullptr; }
  virtual Engine::Event<>* EditorScreenWillShow() { return nullptr; }
  virtual Engine::Event<>* EditorScreenWillHide() { return nullptr; }
  // Raised with whether the guided tour is now started.
  virtual Engine::Event<bool>* TourStateChanged() { return nullptr; }
  virtual Engine::Event<>* CurrentSceneChanged() { return nullptr; }
  virtual Engine::Event<>* DatabaseChanged() { return nullptr; }
  // Raised when tap-to-place of the current scene has finished (the sheet's
  // layout controller empties its animation queue then).
  virtual Engine::Event<>* SceneContentPlaced() { return nullptr; }
  // The content editor has an object selected.
  virtual bool HasSelectedObject() const { return false; }
  virtual bool IsGuideOrGuest() const { return false; }
  // Releases the cached thumbnails of every station of the database.
  virtual void FreeStationThumbnails() {}
  // The audio player forgets that the current scene's audio is loaded.
  virtual void ForgetCurrentSceneAudioLoaded() {}

  // Replaces the world's registration; an empty handle clears it.
  static void Register(Engine::World& world, Engine::WeakPtr<IPoiPanelEnvironment> environment);
  // The world's environment, for this call only; nullptr when none.
  static IPoiPanelEnvironment* Registered(Engine::World& world);
};

}  // namespace Mirvel::UI
