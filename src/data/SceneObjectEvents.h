// SceneObjectEvents: where every change of any scene's object collection is
// announced (with the scene and its collection), also while a database text
// is read; the database manager offers it as its OnSceneObjectsChanged.
//
// Owner: one per world (a world is one device); with no current world nothing
// is announced. Thread rules: main thread. Code that fills scene records on
// another thread holds a Pause, which silences its own thread only.
#pragma once

#include "engine/Event.h"

namespace Mirvel::Data {

class SceneRecord;
class SceneObjectCollection;

class SceneObjectEvents {
 public:
  Engine::Event<SceneRecord&, SceneObjectCollection&> OnSceneObjectsChanged;

  // The current world's instance, made on first use; null without a world.
  static SceneObjectEvents* ForCurrentWorld();
  // Raises the current world's event unless this thread is paused.
  static void Announce(SceneRecord& scene, SceneObjectCollection& objects);

  // While one is alive, changes made on this thread are not announced.
  class [[nodiscard]] Pause {
   public:
    Pause();
    ~Pause();
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;
  };
  static bool IsPausedOnThisThread();
};

}  // namespace Mirvel::Data
