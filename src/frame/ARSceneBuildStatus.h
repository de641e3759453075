// ARSceneBuildStatus: one per world (ARSceneBuildStatus::Of(world)): where
// the video helpers ask whether AR scenes are being built, so that they do
// not start playback meanwhile. The AR scene manager connects itself with
// SetSource when it wakes; until it does, or once it is gone, nothing is
// being built.
//
// Holds the source by weak handle only. Thread rules: main thread only.
#pragma once

#include "engine/WeakPtr.h"
#include "frame/IARSceneBuildState.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Helpers {

class ARSceneBuildStatus {
 public:
  static ARSceneBuildStatus& Of(Engine::World& world);

  // Replaces the previous source; an empty handle disconnects.
  void SetSource(Engine::WeakPtr<IARSceneBuildState> source) { source_ = std::move(source); }
  // The source's areARscenesInitializing; false without a live source.
  bool AreARScenesInitializing() const;

 private:
  Engine::WeakPtr<IARSceneBuildState> source_;
};

}  // namespace Mirvel::Helpers
