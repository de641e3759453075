// LoadingScreenViewController: the AR loading screen with its progress bar.
// AR start shows it while content is warmed and scenes are built, and reports
// progress through SetProgress; it hides itself whenever AR is switched off.
//
// While `downloading` is set (only a scene sets it), losing focus and
// quitting the app are reported to analytics.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/WeakPtr.h"
#include "engine/WidgetEvent.h"
#include "ui/AbstractViewController.h"

namespace Mirvel::Engine {
class Image;
}

namespace Mirvel::UI {

class LoadingScreenViewController : public AbstractViewController {
 public:
  // The fill shown at progress 0, so the bar never looks empty.
  static constexpr float minProgress = 0.1f;
  static constexpr const char* kMinimizedEvent = "minimized_while_downloading_content";
  static constexpr const char* kExitedEvent = "exited_while_downloading_content";

  // A filled image used as the bar.
  Engine::WeakPtr<Engine::Image> progressBar;
  bool downloading = false;
  // Wired in scenes; the app raises neither.
  Engine::WidgetEvent<> onLoadingComplete;
  Engine::WidgetEvent<> onLoadingStart;

  // Fills the bar to minProgress + (1 - minProgress) * progress (progress 0..1).
  void SetProgress(float progress);

 protected:
  void Awake() override;
  void Start() override;
  void OnApplicationFocus(bool hasFocus) override;
  void OnApplicationQuit() override;

 private:
  void SubscribeToAR();
  bool subscribedToAR_ = false;
};

}  // namespace Mirvel::UI
