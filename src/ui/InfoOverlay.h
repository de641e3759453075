// InfoOverlay: the scene's one toast manager. It shows a toast per
// localization term (at most one per term at a time), stacks them newest on
// top with older ones fading by age (alpha 1 - rank/n, newest rank 0),
// removes them after a time-out or by id, replaces their text in place, and
// clears them all whenever AR is switched on or off. Toast views come from a
// pool of the toast template, kept under the overlay's node.
//
// Ids: a fresh GUID each time a toast is taken from the pool, so an id, and
// every time-out or fade scheduled for it, names one showing of a toast and
// never the next use of the same view.
//
// Owner: the main scene (Global.infoOverlay); registers itself as the
// world's IToastService when it wakes. Time-outs use the world's scheduler,
// fades its tweens; a clear-all is a routine of this component. Nothing
// blocks: callers get completions. Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/WeakPtr.h"
#include "engine/World.h"
#include "frame/IARSwitch.h"
#include "frame/IInfoOverlay.h"
#include "frame/ObjectPool.h"
#include "ui/Toast.h"

namespace Mirvel::Engine {
class Texture2D;
}

namespace Mirvel::UI {

class InfoOverlay : public Engine::Component, public General::IInfoOverlay {
 public:
  static constexpr const char* kBackgroundColorName = "InfoOverlayHighlightColorBackground";
  static constexpr const char* kForegroundColorName = "InfoOverlayHighlightColorForeground";
  // Used when no theme colour lookup is set (or it knows no such colour).
  static constexpr glm::vec4 kFallbackBackgroundColor{0.1f, 0.1f, 0.1f, 1.0f};
  static constexpr glm::vec4 kFallbackForegroundColor{1.0f, 1.0f, 1.0f, 1.0f};
  static constexpr double kClearingRetrySeconds = 0.25;
  static constexpr std::size_t kPoolMaxSize = 10000;

  // Set in the scene. Read when a toast view is first made.
  Engine::Template toastTemplate = Toast::DefaultTemplate();
  // Theme colours by name (the theme is the theming components' business);
  // none, or no such colour, gives the fallback colours above.
  std::function<std::optional<glm::vec4>(std::string_view colorName)> themeColor;
  // Pictures of named icons ("NoInternet") for IToastService requests; none
  // shows no icon.
  std::function<std::shared_ptr<Engine::Texture2D>(const std::string& iconName)> iconByName;
  // Called when a toast is taken while no other toast view is in use (none
  // on screen or fading out): the toast sound. Whether a clip is configured
  // and which screens mute it is the callee's business.
  std::function<void()> onFirstToastTaken;

  // Raised with the id and the shown text when a toast appears, and when it
  // has gone (back to the pool), for transcripts and analytics.
  Engine::Event<const std::string& /*id*/, const std::string& /*text*/> OnToastShown;
  Engine::Event<const std::string& /*id*/, const std::string& /*text*/> OnToastRemoved;

  // Shows a toast for `term`. onShowComplete gets the new toast's id, now,
  // or 0.25 s later (again while a clear-all runs). Nothing happens, and no
  // callback, when a toast on screen already shows the term. timeout <= 0
  // keeps the toast until it is removed. Colours not given come from the
  // theme. `instantly` changes nothing: alpha changes are always immediate.
  void ShowTerm(const std::string& term, std::shared_ptr<Engine::Texture2D> icon,
                std::function<void(const std::string& id)> onShowComplete, float timeout,
                std::optional<glm::vec4> customBackgroundColor = std::nullopt,
                std::optional<glm::vec4> customContentColor = std::nullopt, bool instantly = false);
  // IToastService: the icon by name, the colours by theme name (empty: the default ones).
  void ShowTerm(const General::ToastTermRequest& request,
                std::function<void(const std::string& id)> onShown) override;

  // Removes the toast on screen with this id; nothing when there is none.
  void RemoveToast(const std::string& id, bool instantly) override;
  // Takes the toast off the stack; not instantly it first fades to 0 (one
  // frame). Then it goes back to the pool, the others get their alpha by
  // age and onComplete runs. Ignored (no callback) while a clear-all runs.
  void RemoveToast(Toast& toast, bool instantly, std::function<void()> onComplete);
  bool UpdateToastIfExisting(const std::string& id, const std::string& newTerm, float timeout) override;
  // Fades the toasts out one per frame, oldest first, then releases them
  // all. Nothing when a clear-all is already running.
  void RemoveAllToasts() override;
  void SetToastsAlphaBasedOnHierarchy(bool instantly);

  // The toasts on screen, oldest first (leaving ones excluded).
  std::vector<Toast*> Toasts() const;
  Toast* FindToast(const std::string& id) const;
  bool IsClearingToasts() const { return _isClearingToasts; }
  // Toast views in use: on screen or fading out.
  std::size_t ActiveCount() const { return _activeCount; }
  std::size_t PooledCount() const { return _toastPool ? _toastPool->CountInactive() : 0; }

 protected:
  void Awake() override;
  void Start() override;
  void OnDisable() override;

 private:
  Toast* TakeToast();
  // Back to the pool when `toast` still carries `id` (a stale removal of an
  // earlier showing does nothing). Returns whether it released.
  bool ReleaseToast(Toast& toast, const std::string& id);
  void FinishRemoval(Engine::WeakPtr<Toast> toast, const std::string& id, std::function<void()> onComplete);
  void ScheduleTimeout(Toast& toast, float timeout);
  void ResetToast(Toast& toast);
  glm::vec4 ThemeColor(std::string_view name, glm::vec4 fallback) const;
  // Subscribes to the world's AR switch once one is registered (tried at
  // wake and at start, so the AR manager may wake after the overlay).
  void FollowARSwitch();
  Engine::Routine ClearAllToasts();
  void ReleaseAllOnScreen();

  std::vector<Engine::WeakPtr<Toast>> _toasts;  // oldest first
  bool _isClearingToasts = false;
  std::unique_ptr<Helpers::ObjectPool> _toastPool;
  std::size_t _activeCount = 0;
  Engine::ScheduleHandle _clearing;
  bool _followsAR = false;
};

}  // namespace Mirvel::UI
