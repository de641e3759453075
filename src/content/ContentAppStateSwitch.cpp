/*
 * Listens to the edit toolbar's shown and hidden events while enabled. Either one leads to
 * UpdateEditState, which asks Kit::IsEditMode() which event to raise and does not rely on which
 * toolbar event came.
 */
#include "content/ContentAppStateSwitch.h"

namespace Mirvel::Content {

void ContentAppStateSwitch::OnEnable() {
  if (Engine::Event<>* shown = Kit::EditToolbarShown()) {
    auto self = Weak<ContentAppStateSwitch>();
    editToken_ = shown->Subscribe([self] {
      if (auto* me = self.Get()) me->UpdateEditState();
    });
    if (Engine::Event<>* hidden = Kit::EditToolbarHidden())
      hideToken_ = hidden->Subscribe([self] {
        if (auto* me = self.Get()) me->UpdateEditState();
      });
  }
  // Reports the present state once, as the subscriptions only tell of later changes.
  UpdateEditState();
}

void ContentAppStateSwitch::OnDisable() {
  editToken_.Remove();
  hideToken_.Remove();
  onExitEditMode.Raise(false);
}

void ContentAppStateSwitch::UpdateEditState() {
  if (Kit::IsEditMode())
    onEnterEditMode.Raise(true);
  else
    onExitEditMode.Raise(false);
}

void ContentAppStateSwitch::DownloadContent(OnComplete onComplete, OnProgress onProgress) {
  if (onProgress) onProgress(1.0f);
  if (onComplete) onComplete(Results::Success);
}

}  // namespace Mirvel::Content
