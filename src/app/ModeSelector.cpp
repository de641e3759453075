#include "app/ModeSelector.h"

#include <algorithm>

#include "app/Global.h"
#include "data/StationRecord.h"
#include "engine/Node.h"
#include "frame/AppStatus.h"
#include "frame/SceneNodeUtilities.h"

namespace Mirvel::General {

namespace {
Global* GlobalIfThere() { return Global::isInstantiated() ? Global::Instance() : nullptr; }
}  // namespace

void ModeSelector::Awake() {
  if (auto* group = GetNode().GetComponent<Engine::CanvasGroup>()) _canvasGroup = group->Weak<Engine::CanvasGroup>();
  Global* global = GlobalIfThere();
  if (!global) return;
  if (ICurrentContent* content = global->contentManager.Get())
    Listen(content->OnCurrentStationChanged(), [this] {
      Helpers::SceneNodeUtilities::SetCanvasGroupVisibleInteractable(_canvasGroup.Get(), false, false);
    });
}

void ModeSelector::ShowModeSwitcherOrEnterAR() {
  AppStatus* status = AppStatus::Instance();
  if (status && status->appUIState() == AppStatus::AppUIState::onboarding) return;
  Engine::CanvasGroup* group = _canvasGroup.Get();
  if (group && group->Alpha() > 0.1f) {
    if (_isHidingUI) return;
    _isHidingUI = true;
    Engine::WeakPtr<ModeSelector> self = Weak<ModeSelector>();
    Helpers::SceneNodeUtilities::SetCanvasGroupVisibleInteractable(group, false, true, [self] {
      if (ModeSelector* s = self.Get()) s->_isHidingUI = false;
    });
    return;
  }
  Global* global = GlobalIfThere();
  ICurrentContent* content = global ? global->contentManager.Get() : nullptr;
  auto station = content ? content->CurrentStation() : nullptr;
  auto has = [&](Data::Tag t) { return station && std::find(station->tags.begin(), station->tags.end(), t) != station->tags.end(); };
  if (has(Data::Tag::HomeMode) && has(Data::Tag::OnSite))
    Helpers::SceneNodeUtilities::SetCanvasGroupVisibleInteractable(group, true, true);
  else
    EnterCurrentStation();
  ++clicks_;
}

void ModeSelector::StartAR(bool) {
  ++clicks_;
  EnterCurrentStation();
}

void ModeSelector::EnterCurrentStation() {
  Global* global = GlobalIfThere();
  if (!global) return;
  IPreviewPanelController* preview = global->previewPanelController.Get();
  ICurrentContent* content = global->contentManager.Get();
  if (!preview) return;
  if (content) preview->SetLastPreviewedStation(content->CurrentStation());
  preview->ShowPreviewedStation({});
}

}  // namespace Mirvel::General
