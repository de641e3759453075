// IARSceneBuildState: what the frame's helpers need to know of the AR scene
// manager (the AR scenes subsystem implements it): whether the AR scenes of
// the current station are being built. Declared here so that the frame does
// not depend on that subsystem; it is reached through ARSceneBuildStatus.
//
// Thread rules: main thread only.
#pragma once

namespace Mirvel::Helpers {

class IARSceneBuildState {
 public:
  virtual ~IARSceneBuildState() = default;
  // The manager's areARscenesInitializing flag.
  virtual bool AreARScenesInitializing() const = 0;
};

}  // namespace Mirvel::Helpers
