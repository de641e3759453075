// What the video scene object takes from the media subsystem above it (the
// app-wide media pause and the fullscreen viewer), as one small interface
// registered per world. The media subsystem's adapter (Content::
// VideoObjectServices, placed in the main scene) implements it; without one
// a video never pauses others, is never paused, and has no fullscreen mode.
// Thread rules: main thread only.
#pragma once

#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::ARScene {

class SyncedVideoPlayerHandler;

class IVideoObjectServices {
 public:
  virtual ~IVideoObjectServices() = default;
  // A new media instance id, unique among the run's players.
  virtual int NewMediaInstanceId() = 0;
  // The app-wide media pause: raised with the id of the player that starts.
  virtual Engine::Event<int>& MediaPause() = 0;
  // The fullscreen viewer: shown, hidden, handed a scene video's handler,
  // and its start of closing.
  virtual void ShowFullscreenViewer() = 0;
  virtual void HideFullscreenViewer() = 0;
  virtual void SetFullscreenMedia(Engine::WeakPtr<SyncedVideoPlayerHandler> handler) = 0;
  virtual Engine::Event<>& OnFullscreenWillClose() = 0;

  static void Register(Engine::World& world, Engine::WeakPtr<IVideoObjectServices> services);
  static IVideoObjectServices* Registered(Engine::World& world);
};

}  // namespace Mirvel::ARScene
