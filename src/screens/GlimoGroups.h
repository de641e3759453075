// The capture view's two screen states. UIGroup: a set of nodes shown and
// hidden together (Toggle does nothing when the state is already so; else
// every present element is switched and OnShow or OnHide raised). Gallery:
// the preview state, a UIGroup with a preview image for photos and a video
// image fed by a video player for videos. A photo is shown only with the
// gallery read permission (PermissionChecker). Each picture keeps its own
// width-to-height ratio inside the preview through its fitter.
// Plain records owned by the capture view; main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class AspectRatioFitter;
class Node;
class RawImage;
class Texture2D;
class VideoPlayer;
}  // namespace Mirvel::Engine

namespace Mirvel::Screens {

struct UIGroup {
  std::vector<Engine::WeakPtr<Engine::Node>> uiElements;
  bool isVisible = false;
  Engine::Event<> OnShow;
  Engine::Event<> OnHide;

  void Toggle(bool state);
  void Enable() { Toggle(true); }
  void Disable() { Toggle(false); }
};

struct Gallery : UIGroup {
  Engine::WeakPtr<Engine::RawImage> previewImage;
  Engine::WeakPtr<Engine::RawImage> videoImage;
  Engine::WeakPtr<Engine::VideoPlayer> videoPlayer;
  Engine::WeakPtr<Engine::AspectRatioFitter> previewFitter;
  Engine::WeakPtr<Engine::AspectRatioFitter> videoFitter;

  void SetPreviewImage(std::shared_ptr<Engine::Texture2D> texture);
  // Width over height; a ratio that is not finite and above 0 is ignored.
  void SetPreviewImageAspectRatio(float ratio);
  void SetVideoAspectRatio(float ratio);
  void ClearPreviewImage();
  // An http(s) address or a file's path.
  void SetVideo(const std::string& url);
  void PlayVideo();
  void PauseVideo();
  void StopVideo();
  bool IsVideoPlaying() const;
};

}  // namespace Mirvel::Screens
