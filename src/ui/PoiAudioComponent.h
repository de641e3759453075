// PoiAudioComponent: the scene audio row of the point-of-interest panel:
// play/pause, 10 s skips, a progress fill and the remaining time. The audio
// itself belongs to the app's audio player (IPoiSceneRowsEnvironment); the
// row loads the scene's clip when the scene is visible (or onboarding shows),
// retries a failed load every second for as long as it exists, may start
// playback once on its own, and unloads the clip when it goes. A current
// scene change destroys the row: the panel's rebuild makes a new one.
// Owner: its node (a row instantiated by the panel). Thread rules: main thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "ui/PoiComponentBase.h"

namespace Mirvel::Engine {
class Button;
class Image;
class Node;
class Text;
class Texture2D;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class PoiAudioComponent : public PoiComponentBase {
 public:
  // Its child image shows the play or the pause sprite.
  Engine::WeakPtr<Engine::Button> playButton;
  std::shared_ptr<Engine::Texture2D> playSprite;
  // Shown instead of the play button while no clip is ready.
  Engine::WeakPtr<Engine::Node> spinningIcon;
  std::shared_ptr<Engine::Texture2D> pauseSprite;
  Engine::WeakPtr<Engine::Button> forwardButton;
  Engine::WeakPtr<Engine::Button> backwardsButton;
  Engine::WeakPtr<Engine::Image> progressBar;  // filled, 0..1
  Engine::WeakPtr<Engine::Text> audioRemainingTimeText;
  // Asset address of the scene audio; when empty at start, the address the
  // panel put on the row's PoiRow.
  std::string audioPath;

  static constexpr double kSkipSeconds = 10.0;
  static constexpr double kRetrySeconds = 1.0;
  static constexpr double kAutoPlayDelaySeconds = 1.0;

  void OnPlayButton();
  void OnForwardButton();
  void OnBackwardsButton();
  // Loads audioPath through the audio player; see the header comment.
  void LoadAudio();
  void RefreshData() override;

  // Remaining time as the progress routine writes it ("-3:07",
  // "-01h 02:05") or, without the minus, as a time event does.
  static std::string FormatRemaining(double seconds, bool withMinus);

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  void OnPlayStateChanged(bool playing);
  void OnAudioTimeChanged();
  void OnLoaded(bool loaded);
  void MaybeAutoPlay();
  void SetFillFromSource();
  // One step of the progress routine; false when it has to end.
  bool ProgressStep();
  Engine::Routine ProgressRoutine();
  bool SceneVisibleOrOnboarding() const;

  Engine::ScheduleHandle progressRoutine_;
  Engine::ScheduleHandle retry_;
  Engine::EventToken arStateToken_;
};

}  // namespace Mirvel::UI
