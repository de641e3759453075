// IVisibilityCheckSource: a scene object that names the renderer whose view
// decides whether the current scene counts as seen. The looping video
// (LoopingVideoBehaviour, src/content) implements it with its screen; the
// AR scene manager asks the first active one under the current scene root,
// before a vista's front picture. Main thread only.
#pragma once

namespace Mirvel::Engine {
class Renderer;
}

namespace Mirvel::ARScene {

class IVisibilityCheckSource {
 public:
  virtual ~IVisibilityCheckSource() = default;
  // The renderer to test against the AR camera's view; nullptr when unset.
  virtual Engine::Renderer* VisibilityCheckRenderer() const = 0;
};

}  // namespace Mirvel::ARScene
