// Services the image scene object takes from subsystems that are not built
// yet, as small interfaces each registered per world (weak: a destroyed
// service reads as none):
//  - IVistaImageSource: the image service. Without one, images come from
//    the content-source chain (Data::UploadDownloadManager, texture kind) and
//    a sprite is made from the texture; there are no caches to drop.
//  - IVistaFullscreenViewer: the fullscreen media viewer. Without one,
//    ShowFullscreen does nothing.
// Thread rules: main thread only; completions arrive on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/WeakPtr.h"

namespace Mirvel::Data {
class SceneObjectRecord;
}
namespace Mirvel::Engine {
class Sprite;
class Texture2D;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::ARScene {

class IVistaImageSource {
 public:
  // Success: both set (the sprite made from the texture when the source had
  // none); failure: neither.
  using ImageDone =
      std::function<void(std::shared_ptr<Engine::Texture2D> texture, std::shared_ptr<Engine::Sprite> sprite)>;

  virtual ~IVistaImageSource() = default;
  // Calls `done` exactly once, possibly before returning.
  virtual void GetImageForObject(const std::shared_ptr<Data::SceneObjectRecord>& record, bool thumbnail,
                                 ImageDone done, std::function<void(float progress)> onProgress) = 0;
  // Forgets what it keeps for `path`, so the next request loads it anew.
  virtual void RemoveImageFromCache(const std::string& path) = 0;

  static void Register(Engine::World& world, Engine::WeakPtr<IVistaImageSource> source);
  // The world's source, valid for the current call; nullptr when none.
  static IVistaImageSource* Registered(Engine::World& world);
  static IVistaImageSource* Registered();
};

class IVistaFullscreenViewer {
 public:
  virtual ~IVistaFullscreenViewer() = default;
  virtual void SetMedia(std::shared_ptr<Engine::Texture2D> texture) = 0;
  virtual void Show() = 0;

  static void Register(Engine::World& world, Engine::WeakPtr<IVistaFullscreenViewer> viewer);
  static IVistaFullscreenViewer* Registered(Engine::World& world);
};

}  // namespace Mirvel::ARScene
