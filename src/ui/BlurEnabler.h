// BlurEnabler: keeps the translucent blur on while at least one panel that
// shows translucent images is open. On a fast device it gives the images
// under its panel's root the proper source (the AR camera's while AR is on,
// else the map camera's) and registers the panel; on a slow one it switches
// the blur off ("_BlurDisabled" = 1) and the images show their own colour
// at 0.9 opacity. The last panel to close switches the sources off.
//
// The shared state (open panels, current source) is one per world
// (BlurState::Of); the app registers where the two known sources are
// (BlurState's providers). Thread rules: main thread only.
#pragma once

#include <functional>
#include <vector>

#include "engine/Component.h"
#include "frame/MobileDeviceInfo.h"

namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class TranslucentImageSource;

struct BlurState {
  static BlurState& Of(Engine::World& world);

  std::vector<Engine::WeakPtr<Engine::Node>> openBlurPanels;
  Engine::WeakPtr<TranslucentImageSource> currentImageSource;
  General::MobileDeviceInfo mobileDeviceInfo;
  // Set by the app once its global services stand: the map camera's source,
  // the AR camera's (none without an AR rig) and whether AR is on.
  std::function<TranslucentImageSource*()> mapCameraSource;
  std::function<TranslucentImageSource*()> arCameraSource;
  std::function<bool()> isAREnabled;
};

class BlurEnabler : public Engine::Component {
 public:
  static constexpr const char* kNoGlobalWarning = "GetProperBlurSource called before Global was loaded!";

  Engine::WeakPtr<Engine::Node> givenTransform;
  bool enableAtStart = true;

  void EnableBlurIfSupported(Engine::Node* t);
  void DisableBlur();
  static TranslucentImageSource* GetProperBlurSource(Engine::World& world);
  static void OnBlurCameraChanged(Engine::World& world, bool updateSource);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
};

}  // namespace Mirvel::UI
