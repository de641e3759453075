// FullscreenCollaborators: what the fullscreen media viewer needs of parts
// built elsewhere or later (the idle screen of guided tours, the screen
// orientation rules of the composition root, the image service's video
// thumbnails and the AR rig's camera), as the least it calls. The scene
// builder sets a weak handle on the viewer; an unset or gone one gets the
// neutral behaviour written next to each call.
// Thread rules: main thread only; completions run on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Mirvel::Engine {
class Camera;
class Texture2D;
}  // namespace Mirvel::Engine

namespace Mirvel::Content {

class IFullscreenHost {
 public:
  using ThumbnailDone = std::function<void(std::shared_ptr<Engine::Texture2D> texture)>;

  virtual ~IFullscreenHost() = default;
  // A guest's idle screen, faded in. Without a host nothing is shown.
  virtual void ShowIdleScreen() = 0;
  // Automatic rotation with both landscape orientations allowed, while a
  // video is watched. Without a host the orientation stays.
  virtual void AllowLandscapeRotation() = 0;
  // Back to the orientations the project configures.
  virtual void RestoreConfiguredOrientations() = 0;
  // The video's thumbnail (frame 1, not square, cache or file or decoded);
  // `done` runs once, possibly inside the call, with none when there is
  // none. Without a host the last frame stays.
  virtual void GetThumbnailForVideo(const std::string& videoPath, ThumbnailDone done) = 0;
  // The AR camera while AR is on; none otherwise (and without a host), so
  // the viewer draws as a screen overlay.
  virtual Engine::Camera* ARCamera() = 0;
};

}  // namespace Mirvel::Content
