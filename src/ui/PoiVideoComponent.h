// PoiVideoComponent: the point-of-interest panel's video row (the panel's
// video template): a play button with its label, the play, pause and replay
// pictures, a progress bar and the video player it stands for. It holds
// them for the row's layout only: its refresh does nothing and nothing
// else drives it (scene videos play in AR, not in the panel).
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <memory>

#include "engine/WeakPtr.h"
#include "ui/PoiComponentBase.h"

namespace Mirvel::Engine {
class Image;
class Text;
class Texture2D;
class VideoPlayer;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class PoiVideoComponent : public PoiComponentBase {
 public:
  Engine::WeakPtr<Engine::Image> playButton;
  Engine::WeakPtr<Engine::Text> playButtonText;
  std::shared_ptr<Engine::Texture2D> playSprite;
  std::shared_ptr<Engine::Texture2D> pauseSprite;
  std::shared_ptr<Engine::Texture2D> replaySprite;
  Engine::WeakPtr<Engine::Image> progressBar;
  Engine::WeakPtr<Engine::VideoPlayer> referencedVideoPlayer;

  void RefreshData() override {}
};

}  // namespace Mirvel::UI
