/*
 * Shows short messages as pooled toasts, kept oldest first in _toasts, with older ones fainter.
 * ShowTerm takes a view, fills it, appends it and may schedule a time-out. Time-outs and removals
 * by id go through RemoveToast, an optional fade, FinishRemoval and ReleaseToast, which pools or
 * destroys the view. Since views are reused, every showing gets a new id, which late callbacks
 * compare before touching the view. While _isClearingToasts is set, new toasts are deferred and
 * new single removals ignored. Awake must run first because it builds the pool.
 */
#include "ui/InfoOverlay.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <utility>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"

namespace Mirvel::UI {

namespace {

// A random (version 4) GUID in its 36-character hyphenated text form.
std::string NewGuid() {
  static std::mt19937_64 generator{std::random_device{}()};
  // Bits 12 to 15 are cleared and set to 4, the version, so the third group starts with 4. In the
  // low half the top two bits become binary 10, so the fourth group starts with 8, 9, a or b.
  const std::uint64_t high = (generator() & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;
  const std::uint64_t low = (generator() & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
  // 32 hex digits, 4 hyphens and the terminating zero make 37.
  char text[37];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(high >> 32),
                static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
  return text;
}

// Gives an empty text when the label is gone, so the shown and removed events can still be raised.
std::string LabelText(const Toast& toast) {
  const Engine::Text* text = toast.label.Get();
  return text ? text->GetText() : std::string();
}

}  // namespace

void InfoOverlay::Awake() {
  General::IToastService::Register(GetWorld(), Weak<General::IToastService>());
  _toastPool = std::make_unique<Helpers::ObjectPool>(
      [this]() -> Engine::Node* {
        // Created inactive, so a new view is in the same state as a pooled one until the get
        // callback below activates it. A null return reaches ShowTerm through TakeToast, and
        // nothing is shown.
        Engine::Node* node = GetWorld().Instantiate(toastTemplate, &GetNode());
        if (!node) return nullptr;
        node->SetActive(false);
        if (!node->GetComponent<Toast>()) {
          Engine::Log::Error("InfoOverlay: the toast template's root has no Toast; give toastTemplate one.");
          GetWorld().Destroy(node);
          return nullptr;
        }
        return node;
      },
      &GetNode(),
      [this](Engine::Node& node) {
        // Under the overlay before it wakes up again, so it never runs as a scene root.
        node.SetParent(&GetNode(), false);
        node.SetActive(true);
        if (Toast* toast = node.GetComponent<Toast>()) toast->id = NewGuid();
        // Counts views in use, including those still fading out after they left _toasts. The hook
        // below therefore runs each time the count rises from 0 to 1, not just once.
        ++_activeCount;
        if (_activeCount == 1 && onFirstToastTaken) onFirstToastTaken();
      },
      [this](Engine::Node& node) {
        // The count is not lowered here but in ReleaseToast, because surplus views are destroyed
        // without passing through this callback.
        if (Toast* toast = node.GetComponent<Toast>()) ResetToast(*toast);
      });
  FollowARSwitch();
}

// Second attempt, for an AR switch that was not registered yet when Awake ran.
void InfoOverlay::Start() { FollowARSwitch(); }

void InfoOverlay::FollowARSwitch() {
  // Keeps the second attempt from listening twice, which would run the clear-all twice per AR
  // change.
  if (_followsAR) return;
  General::IARSwitch* ar = General::IARSwitch::Registered();
  if (!ar) return;
  Listen(ar->OnARChanged(), [this](bool) { RemoveAllToasts(); });
  _followsAR = true;
}

void InfoOverlay::OnDisable() {
  // A stopped clear-all would leave the overlay deferring every new toast for good.
  if (!_isClearingToasts) return;
  // The nodes are going away with the overlay or the world, so the handles are just dropped:
  // nothing returns to the pool and no removal events are raised.
  if (GetNode().IsDestroying() || GetWorld().IsQuitting()) {
    _toasts.clear();
    _isClearingToasts = false;
    return;
  }
  ReleaseAllOnScreen();
}

// The fallback serves both when no theme hook is set and when the hook does not know the name.
glm::vec4 InfoOverlay::ThemeColor(std::string_view name, glm::vec4 fallback) const {
  if (themeColor)
    if (std::optional<glm::vec4> color = themeColor(name)) return *color;
  return fallback;
}

// Wipes everything one showing left on the view, so that the next one starts from the theme's
// look. Clearing the id also makes late callbacks of the old showing miss, and aborting the
// time-out stops it from coming due on an idle view.
void InfoOverlay::ResetToast(Toast& toast) {
  toast.SetIcon(nullptr);
  toast.SetTerm(std::string());
  toast.SetBackgroundColor(ThemeColor(kBackgroundColorName, kFallbackBackgroundColor));
  const glm::vec4 content = ThemeColor(kForegroundColorName, kFallbackForegroundColor);
  toast.SetFontColor(content);
  toast.SetIconColor(content);
  toast.id.clear();
  GetWorld().GetScheduler().Abort(toast.fadeTimeout);
}

// None before Awake has built the pool, or when the template yields no usable toast.
Toast* InfoOverlay::TakeToast() {
  if (!_toastPool) return nullptr;
  Engine::Node* node = _toastPool->Get();
  return node ? node->GetComponent<Toast>() : nullptr;
}

std::vector<Toast*> InfoOverlay::Toasts() const {
  std::vector<Toast*> toasts;
  toasts.reserve(_toasts.size());
  for (const Engine::WeakPtr<Toast>& weak : _toasts)
    if (Toast* toast = weak.Get()) toasts.push_back(toast);
  return toasts;
}

Toast* InfoOverlay::FindToast(const std::string& id) const {
  // Reset views carry an empty id, so an empty one must not match anything.
  if (id.empty()) return nullptr;
  for (const Engine::WeakPtr<Toast>& weak : _toasts)
    if (Toast* toast = weak.Get(); toast && toast->id == id) return toast;
  return nullptr;
}

void InfoOverlay::ShowTerm(const General::ToastTermRequest& request,
                           std::function<void(const std::string& id)> onShown) {
  std::shared_ptr<Engine::Texture2D> icon;
  if (!request.icon.empty() && iconByName) icon = iconByName(request.icon);
  // Left unset when the request names no colour, so the other overload picks the default. A name
  // the theme does not know gives the fallback colour instead.
  std::optional<glm::vec4> background;
  if (!request.backgroundColor.empty())
    background = ThemeColor(request.backgroundColor, kFallbackBackgroundColor);
  std::optional<glm::vec4> content;
  if (!request.foregroundColor.empty()) content = ThemeColor(request.foregroundColor, kFallbackForegroundColor);
  ShowTerm(request.term, std::move(icon), std::move(onShown), request.timeoutSeconds, background, content,
           request.instantly);
}

void InfoOverlay::ShowTerm(const std::string& term, std::shared_ptr<Engine::Texture2D> icon,
                           std::function<void(const std::string& id)> onShowComplete, float timeout,
                           std::optional<glm::vec4> customBackgroundColor,
                           std::optional<glm::vec4> customContentColor, bool /*instantly*/) {
  // A term already on screen is not shown a second time: the request ends here, without a shown
  // event or a call to onShowComplete.
  for (const Toast* toast : Toasts())
    if (toast->currentTerm == term) return;

  if (_isClearingToasts) {
    // Runs the whole method again after the delay, so the duplicate check is repeated and the
    // request is put off once more if the clearing still goes on. The weak handle covers an
    // overlay that has gone by then.
    auto self = Weak<InfoOverlay>();
    (void)GetWorld().GetScheduler().After(
        kClearingRetrySeconds,
        [self, term, icon, onShowComplete, timeout, customBackgroundColor, customContentColor] {
          if (InfoOverlay* overlay = self.Get())
            overlay->ShowTerm(term, icon, onShowComplete, timeout, customBackgroundColor, customContentColor, false);
        },
        Anchor().Flag());
    return;
  }

  Toast* toast = TakeToast();
  if (!toast) return;
  toast->SetTerm(term);
  toast->SetIcon(std::move(icon));
  toast->SetBackgroundColor(customBackgroundColor.value_or(ThemeColor(kBackgroundColorName, kFallbackBackgroundColor)));
  const glm::vec4 content = customContentColor.value_or(ThemeColor(kForegroundColorName, kFallbackForegroundColor));
  toast->SetFontColor(content);
  toast->SetIconColor(content);
  toast->GetNode().SetAsLastSibling();
  // Appending keeps the list in order of age, which the alpha calculation relies on.
  _toasts.push_back(toast->Weak<Toast>());
  SetToastsAlphaBasedOnHierarchy(false);
  // Zero or a negative value means no time-out: the toast stays until something removes it.
  if (timeout > 0.0f) ScheduleTimeout(*toast, timeout);

  // Copied out: a handler may remove this toast and so clear its id.
  const std::string id = toast->id;
  OnToastShown.Raise(id, LabelText(*toast));
  if (onShowComplete) onShowComplete(id);
}

void InfoOverlay::ScheduleTimeout(Toast& toast, float timeout) {
  Engine::Scheduler& scheduler = GetWorld().GetScheduler();
  // A view has at most one time-out running; a new one replaces it, which is how
  // UpdateToastIfExisting extends a toast.
  scheduler.Abort(toast.fadeTimeout);
  auto self = Weak<InfoOverlay>();
  auto weak = toast.Weak<Toast>();
  // Bound to this showing's id: the view may be back on screen for another
  // term by the time an old time-out comes due.
  toast.fadeTimeout = scheduler.After(
      timeout,
      [self, weak, id = toast.id] {
        InfoOverlay* overlay = self.Get();
        Toast* t = weak.Get();
        if (!overlay || !t || t->id != id) return;
        t->fadeTimeout = {};
        // A toast that is already fading out still has its id but is no longer in _toasts, so this
        // check keeps the time-out from starting a second removal.
        if (overlay->FindToast(id) == t) overlay->RemoveToast(*t, false, {});
      },
      toast.Anchor().Flag());
}

void InfoOverlay::RemoveToast(const std::string& id, bool instantly) {
  if (Toast* toast = FindToast(id)) RemoveToast(*toast, instantly, {});
}

void InfoOverlay::RemoveToast(Toast& toast, bool instantly, std::function<void()> onComplete) {
  // The clear-all will release this toast itself. onComplete is not called in this case.
  if (_isClearingToasts) return;
  // Leaves the list before the fade starts, so FindToast no longer returns it and the remaining
  // toasts are ranked without it.
  std::erase_if(_toasts, [&toast](const Engine::WeakPtr<Toast>& weak) { return !weak || weak.Get() == &toast; });
  auto weak = toast.Weak<Toast>();
  // Copied because releasing the view clears its id, and because the fade may end after the view
  // has been taken for another showing.
  const std::string id = toast.id;
  if (!instantly) {
    auto self = Weak<InfoOverlay>();
    std::function<void()> finish = [self, weak, id, onComplete] {
      if (InfoOverlay* overlay = self.Get()) overlay->FinishRemoval(weak, id, onComplete);
    };
    // Without a canvas group there is no fade to wait for.
    if (toast.SetAlpha(0.0f, 0.0f, finish)) return;
  }
  FinishRemoval(weak, id, std::move(onComplete));
}

void InfoOverlay::FinishRemoval(Engine::WeakPtr<Toast> toast, const std::string& id,
                                std::function<void()> onComplete) {
  // The view may have been destroyed during the fade. The remaining toasts still get their new
  // alphas and onComplete still runs.
  if (Toast* t = toast.Get()) ReleaseToast(*t, id);
  SetToastsAlphaBasedOnHierarchy(false);
  if (onComplete) onComplete();
}

bool InfoOverlay::ReleaseToast(Toast& toast, const std::string& id) {
  // A second removal of the same showing (a time-out racing a removal by id)
  // finds the id gone, or another showing's, and leaves the view alone.
  if (id.empty() || toast.id != id) return false;
  GetWorld().GetScheduler().Abort(toast.fadeTimeout);
  // Read before the release, since ResetToast empties the term.
  const std::string text = LabelText(toast);
  if (_activeCount > 0) --_activeCount;
  Engine::Node& node = toast.GetNode();
  // At most kPoolMaxSize idle views are kept. Beyond that the view is reset by hand, as the pool's
  // release callback does not run for it, and then destroyed.
  if (_toastPool && _toastPool->CountInactive() < kPoolMaxSize) {
    _toastPool->Release(&node);
  } else {
    ResetToast(toast);
    node.SetActive(false);
    GetWorld().Destroy(&node);
  }
  OnToastRemoved.Raise(id, text);
  return true;
}

// Changes the text in place: the toast keeps its id, so a caller's id stays valid. A time-out of
// zero or less leaves the one already running untouched.
bool InfoOverlay::UpdateToastIfExisting(const std::string& id, const std::string& newTerm, float timeout) {
  Toast* toast = FindToast(id);
  if (!toast || newTerm.empty()) return false;
  toast->SetTerm(newTerm);
  if (timeout > 0.0f) {
    ScheduleTimeout(*toast, timeout);
    SetToastsAlphaBasedOnHierarchy(false);
  }
  return true;
}

void InfoOverlay::SetToastsAlphaBasedOnHierarchy(bool /*instantly*/) {
  // A clear-all owns the alphas until it ends; giving faded toasts their
  // age alpha back would show them again.
  if (_isClearingToasts) return;
  // Dead handles go first; otherwise they would count in the ranking and be dereferenced in the
  // loop.
  std::erase_if(_toasts, [](const Engine::WeakPtr<Toast>& weak) { return !weak; });
  const std::size_t count = _toasts.size();
  for (std::size_t index = 0; index < count; ++index) {
    const std::size_t rank = count - 1 - index;  // 0 = newest
    // With three toasts the ranks from oldest to newest are 2, 1 and 0, giving alphas 1/3, 2/3 and
    // 1. The newest is always fully opaque and the oldest stays above 0.
    const float alpha = 1.0f - static_cast<float>(rank) / static_cast<float>(count);
    _toasts[index]->SetAlpha(alpha, 0.0f, {});
  }
}

void InfoOverlay::RemoveAllToasts() {
  if (_isClearingToasts) return;
  if (!IsActiveAndEnabled()) {
    // No routine can run; nothing of it would be seen anyway.
    _isClearingToasts = true;
    ReleaseAllOnScreen();
    return;
  }
  _clearing = StartRoutine(ClearAllToasts());
}

Engine::Routine InfoOverlay::ClearAllToasts() {
  _isClearingToasts = true;
  // The list does not grow or shrink during the waits, because ShowTerm defers, RemoveToast
  // returns early and the alpha update leaves before its cleanup.
  for (std::size_t index = 0; index < _toasts.size(); ++index) {
    Engine::WeakPtr<Toast> weak = _toasts[index];
    Toast* toast = weak.Get();
    if (!toast) continue;
    // Shared with the fade's callback, which may still run after this routine was stopped and its
    // locals are gone.
    auto faded = std::make_shared<bool>(false);
    if (!toast->SetAlpha(0.0f, 0.0f, [faded] { *faded = true; })) continue;
    // The fade completes in the tween pass; waiting for the end of the frame
    // lets the next toast start in the same frame, so one goes per frame.
    while (!*faded && weak) co_await Engine::Wait::EndOfFrame();
  }
  // Views are released together only after the last fade, so until then the faded ones stay in the
  // list at alpha 0.
  ReleaseAllOnScreen();
}

void InfoOverlay::ReleaseAllOnScreen() {
  // Works on a list of its own, so handlers of the removal event cannot disturb the loop. The
  // clear below makes the moved-from member reliably empty.
  std::vector<Engine::WeakPtr<Toast>> toasts = std::move(_toasts);
  _toasts.clear();
  for (const Engine::WeakPtr<Toast>& weak : toasts)
    if (Toast* toast = weak.Get()) ReleaseToast(*toast, toast->id);
  // Reset only after the last release, so a toast that a removal handler asks for is deferred
  // rather than shown in the middle of the clearing.
  _isClearingToasts = false;
}

}  // namespace Mirvel::UI
