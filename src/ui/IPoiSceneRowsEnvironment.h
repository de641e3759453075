// IPoiSceneRowsEnvironment: what the scene rows of the point-of-interest
// panel (progress dots, selector, audio player, texts) need of later
// subsystems: the current station's scenes from tour progress, the audio
// player of the scene audio, the guided-tour channel that switches scenes
// in step on every device, the next-scene hint and the onboarding screen.
// Scene texts arrive already resolved for the current language.
//
// The app implements it and registers a weak handle per world; without one
// the rows show nothing that needs tour content and their buttons do nothing.
// Completions run exactly once, on the main thread, possibly at once.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class IPoiSceneRowsEnvironment {
 public:
  struct SceneInfo {
    std::string sceneID;
    std::string title;        // translation of the title term, else the term itself
    std::string date;         // formatted for the current language; may be empty
    std::string location;     // translation of the location term, empty when missing
    std::string description;  // translation of the description term, empty when missing
    bool autoPlayAudio = false;
  };
  // Where the main audio source is in its clip, in seconds.
  struct AudioPosition {
    double time = 0.0;
    double length = 0.0;
  };

  virtual ~IPoiSceneRowsEnvironment() = default;

  // Tour progress. The app frame and the content manager exist.
  virtual bool HasContentManager() const = 0;
  // The current station's scenes in their order; none without a current
  // station or without its scene list.
  virtual std::optional<std::vector<SceneInfo>> CurrentStationScenes() const = 0;
  virtual std::optional<SceneInfo> CurrentScene() const = 0;
  // Raised after the current scene changed; nullptr while there is no content manager.
  virtual Engine::Event<>* CurrentSceneChanged() = 0;
  // Marks the current station finished (tour progress decides what follows).
  virtual void FinishCurrentStation() = 0;
  virtual bool IsOnboardingVisible() const = 0;

  // Guided tour: switch to the next or previous scene on this device and on
  // every connected one.
  virtual void SyncedNextScene() = 0;
  virtual void SyncedPrevScene() = 0;
  // Guide sync is on and more than one peer is connected.
  virtual bool IsGuideSyncedWithOthers() const = 0;
  virtual void CancelNextSceneNudge() = 0;

  // Audio player of the scene audio. The app frame and the audio manager exist.
  virtual bool HasAudioPlayer() const = 0;
  // Loads the clip at the asset address into the main audio source; done
  // (may be empty) gets whether it worked.
  virtual void LoadAudioFromAddress(const std::string& address, std::function<void(bool loaded)> done) = 0;
  // Toggles play and pause, as the play button does.
  virtual void TogglePlay() = 0;
  // Moves the playback position; positive seconds go forward.
  virtual void SkipAudio(double seconds) = 0;
  // None while there is no main audio source or it has no clip.
  virtual std::optional<AudioPosition> MainSourcePosition() const = 0;
  // Playback of the scene audio was started (and not forgotten since).
  virtual bool IsAudioStarted() const = 0;
  // Clears the main source's clip and forgets that the scene audio is loaded
  // and started.
  virtual void UnloadSceneAudio() = 0;
  // Raised with whether it now plays, and with the new playback time.
  virtual Engine::Event<bool>* PlayStateChanged() = 0;
  virtual Engine::Event<double>* AudioTimeChanged() = 0;

  // Replaces the world's registration; an empty handle clears it.
  static void Register(Engine::World& world, Engine::WeakPtr<IPoiSceneRowsEnvironment> environment);
  // The world's environment, for this call only; nullptr when none.
  static IPoiSceneRowsEnvironment* Registered(Engine::World& world);
};

}  // namespace Mirvel::UI
