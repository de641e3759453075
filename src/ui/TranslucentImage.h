// The translucent blur: a TranslucentImageSource sits on a camera and keeps a
// blurred, downsampled copy of that camera's picture (`capture`: the AR
// camera's frame, the map's view) while it is enabled; a TranslucentImage is
// an interface image that shows its source's copy through its `material`.
// BlurEnabler switches the sources and the images (Blur for videos). A
// source blurs only while an image that reads it is on screen (active, and
// no canvas group above it fully transparent), at most `blursPerSecond`.
//
// Owner: their nodes. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Image.h"
#include "ui/BlurFilter.h"

namespace Mirvel::Engine {
class CanvasGroup;
class Material;
class Texture2D;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class TranslucentImageSource : public Engine::Component {
 public:
  // The camera's picture; none: nothing to blur this frame.
  std::function<std::shared_ptr<const Engine::Texture2D>()> capture;
  float downsample = 0.25f;
  // At most this many blurs a second: the copy sits behind panels, where a
  // tenth of a second's lag does not show.
  double blursPerSecond = 10.0;
  BlurParameters blur;

  // Asked by a translucent image on screen each frame: without one the
  // source does no work.
  void RequestBlur() { requested_ = true; }
  // The last blurred copy (none before the first).
  const std::shared_ptr<Engine::Texture2D>& Blurred() const { return blurred_; }
  int BlurCount() const { return blurCount_; }

 protected:
  void LateUpdate() override;

 private:
  std::shared_ptr<Engine::Texture2D> blurred_;
  int blurCount_ = 0;
  double lastBlur_ = -1.0e9;
  bool requested_ = false;
};

class TranslucentImage : public Engine::Image {
 public:
  Engine::WeakPtr<TranslucentImageSource> source;
  // Reads the source's copy as "_MainTex"; none: the image shows its colour.
  std::shared_ptr<Engine::Material> material;

 protected:
  void LateUpdate() override;

 private:
  bool OnScreen();

  // The canvas groups on this node and above it, as last found: kept while
  // no group was made or deleted and the chain of nodes is the same (a new
  // parent raises the pose stamp).
  std::vector<Engine::WeakPtr<Engine::CanvasGroup>> groupsAbove_;
  std::uint64_t groupsSeenAt_ = 0;
  std::uint64_t groupsStamp_ = 0;
};

}  // namespace Mirvel::UI
