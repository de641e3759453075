// PoiSelectorComponent: the scene selector row: back and next buttons around
// the current scene's title, which slides out and the next title in when the
// scene switches. Next on the last scene finishes the station (except in the
// project "Kelverdune", whose tours finish stations themselves) and closes AR;
// without a current scene in the station's list, next goes to its first scene.
//
// A switch opens the panel's navigation bar first and switches when that
// show completes (shown or refused); a panel that loses the show cannot hold the
// switch back for longer than kShowWaitLimitSeconds. The row is busy from
// the press until the scene change arrives; presses meanwhile are ignored.
// Scene switches go through the guided-tour channel (IPoiSceneRowsEnvironment)
// so every connected device follows.
// Owner: its node (a row instantiated by the panel). Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/WeakPtr.h"
#include "ui/IPoiSceneRowsEnvironment.h"
#include "ui/PoiComponentBase.h"

namespace Mirvel::Engine {
class Button;
class CanvasGroup;
class Image;
class Node;
class RectTransform;
class Text;
class Texture2D;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class PoiSelectorComponent : public PoiComponentBase {
 public:
  static constexpr double kSlideSeconds = 1.0;
  static constexpr double kShowWaitLimitSeconds = 2.0;
  static constexpr const char* kProjectFinishingItsOwnStations = "Kelverdune";

  Engine::WeakPtr<Engine::Button> backButton;
  Engine::WeakPtr<Engine::Image> backButtonImage;
  Engine::WeakPtr<Engine::Button> nextButton;
  Engine::WeakPtr<Engine::Image> nextButtonImage;
  // The finish check mark the next button shows on the last scene.
  std::shared_ptr<Engine::Texture2D> nextButtonLastSceneSprite;
  Engine::WeakPtr<Engine::Text> sceneNameText;

  // Bound to the next and back buttons when the row starts.
  void GoToNextScene();
  void GoToPreviousScene();
  void RefreshData() override;
  // Shows or hides the back button (games that replace it with their own).
  void ToggleBackToMapButton(bool show);
  // The next button's rectangle, where the next-scene hint points.
  Engine::RectTransform* GetNextButtonTransform() const;
  bool IsBusy() const { return _isBusy; }

 protected:
  void Awake() override;
  void Start() override;

 private:
  enum class Direction { Next, Previous };
  void GoTo(Direction direction);
  void AfterSlideOut(Direction direction, IPoiSceneRowsEnvironment::SceneInfo target);
  void Switch(Direction direction, const IPoiSceneRowsEnvironment::SceneInfo& target, std::uint64_t press);
  void FinishStation();
  void OnSceneChanged();
  // Moves the title to world x and fades it, together; done after both.
  void Slide(float toX, float toAlpha, bool easeIn, std::function<void()> done);
  float ParentX() const;
  float ParentWidth() const;
  float TextHalfWidth() const;

  std::shared_ptr<Engine::Texture2D> _nextButtonSprite;
  Engine::WeakPtr<Engine::RectTransform> _sceneNameParentRect;
  bool _isBusy = false;
  Engine::WeakPtr<Engine::CanvasGroup> _backButtonCanvasGroup;
  // Numbers the presses, so a late show completion or a late bound of an
  // earlier press cannot switch twice.
  std::uint64_t press_ = 0;
  std::uint64_t switchedPress_ = 0;
  Engine::EventToken sceneChangeToken_;
};

}  // namespace Mirvel::UI
