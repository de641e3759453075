// AdditionalMediaFulltitleSubtitleUiBehaviour: the layout of a fullscreen
// media screen with a close bar above the picture and a subtitle box below
// it. Each frame it keeps the close bar above the picture's container, the
// container between bar and box, and the box right under the picture as the
// picture is fitted (its width follows the picture's).
// Owner: its node; the layout sets every reference. Thread rules: main thread.
#pragma once

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Canvas;
class CanvasScaler;
class RectTransform;
}  // namespace Mirvel::Engine

namespace Mirvel::Content {

class AdditionalMediaFulltitleSubtitleUiBehaviour : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::Canvas> canvas;
  // Its reference height is the canvas height the layout is made for.
  Engine::WeakPtr<Engine::CanvasScaler> canvasScaler;
  Engine::WeakPtr<Engine::RectTransform> additionalMediaFullscreeneRawImageParent;
  Engine::WeakPtr<Engine::RectTransform> additionalMediaFullscreeneRawImage;
  Engine::WeakPtr<Engine::RectTransform> additionalMediaFullscreeneSubtitleParent;
  Engine::WeakPtr<Engine::RectTransform> additionalMediaFullscreeneCloseButtonParent;
  float addtnlMdaFllscrnCloseButtonParetHeight = 0;
  float addtnlMdaFllscrnSubtitleParentHeight = 0;
  // Its own rectangle, taken when it starts.
  Engine::WeakPtr<Engine::RectTransform> canvasRect;

  // The placement of one frame (Update runs it).
  void Arrange();

 protected:
  void Start() override;
  void Update() override { Arrange(); }
};

}  // namespace Mirvel::Content
