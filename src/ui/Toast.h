// Toast: one toast view: an optional icon and one line of localized text on
// a coloured panel, faded as a whole through its canvas group. InfoOverlay
// takes toasts from its pool, fills them and releases them; nothing else
// should set `id` or `fadeTimeout`.
//
// Owner: its node (made from the overlay's toast template). The label
// follows language changes by itself: each toast listens to the world's
// localization from its wake until it is destroyed. Its alpha tweens die
// with it. Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Scheduler.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"
#include "engine/World.h"

namespace Mirvel::Engine {
class CanvasGroup;
class Image;
class Text;
class Texture2D;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class Toast : public Engine::Component {
 public:
  // Set by the template.
  Engine::WeakPtr<Engine::CanvasGroup> canvasGroup;
  Engine::WeakPtr<Engine::Image> icon;
  Engine::WeakPtr<Engine::Text> label;
  Engine::WeakPtr<Engine::Image> panel;

  // The scheduled removal, if any (owned by the overlay's bookkeeping).
  Engine::ScheduleHandle fadeTimeout;
  // A fresh GUID each time the toast is taken from the pool; empty while pooled.
  std::string id;
  // The localization term shown; empty while pooled.
  std::string currentTerm;

  // The built-in template: a root with a rectangle, canvas group and Toast,
  // a panel (procedural image) holding the icon and the label.
  static Engine::Template DefaultTemplate();

  // Keeps the term and shows its translation in the current language (the
  // term itself when it has none). An empty term clears the label.
  void SetTerm(const std::string& term);
  // With a picture the icon shows it; with none the icon object is hidden.
  void SetIcon(std::shared_ptr<Engine::Texture2D> picture);
  void SetBackgroundColor(glm::vec4 color);
  void SetFontColor(glm::vec4 color);
  void SetIconColor(glm::vec4 color);
  void SetFont(const std::string& font);

  // Moves the canvas group's alpha to `alpha` over `time` seconds and runs
  // onComplete when that tween completes. With time <= 0 the alpha jumps at
  // once and onComplete runs when the tweens next update (the next frame),
  // never inside this call. Returns false, and never calls back, when the
  // toast has no canvas group.
  bool SetAlpha(float alpha, float time, std::function<void()> onComplete);
  float Alpha() const;

 protected:
  void Awake() override;

 private:
  void Relabel();
};

}  // namespace Mirvel::UI
