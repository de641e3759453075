/*
 * Answers a request to open a station from its preview. A station tagged both HomeMode and OnSite
 * gets the canvas group with the choice, and any other goes to the preview panel to be entered.
 * The group's alpha doubles as the open or closed state, so a second request while the choice is
 * up closes it. Global is looked up anew on each call, and without one nothing is entered.
 */
#include "app/ModeSelector.h"

#include <algorithm>

#include "app/Global.h"
#include "data/StationRecord.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "frame/SceneNodeUtilities.h"

namespace Mirvel::General {

namespace {
// Global may sit in the same scene and not have woken yet; Instance() finds it there.
// A world without one gets none made.
Global* GlobalIfThere() {
  // Asked first, so the scene is searched only while Global has not woken.
  if (Global::isInstantiated()) return Global::Instance();
  Engine::World* world = Engine::World::Current();
  return world && world->FindComponent<Global>() ? Global::Instance() : nullptr;
}
}  // namespace

void ModeSelector::Awake() {
  if (auto* group = GetNode().GetComponent<Engine::CanvasGroup>()) _canvasGroup = group->Weak<Engine::CanvasGroup>();
  Global* global = GlobalIfThere();
  if (!global) return;
  if (ICurrentStation* content = global->contentManager.Get())
    Listen(content->OnCurrentStationChanged(), [this] {
      Helpers::SceneNodeUtilities::SetCanvasGroupVisibleInteractable(_canvasGroup.Get(), false, false);
    });
}

void ModeSelector::ShowModeSwitcherOrEnterAR() {
  AppStatus* status = AppStatus::Instance();
  if (status && status->appUIState() == AppStatus::AppUIState::onboarding) return;
  Engine::CanvasGroup* group = _canvasGroup.Get();
  if (group && group->Alpha() > 0.1f) {
    // A close still under way swallows further calls, so they neither restart it nor enter the
    // station; the callback clears the flag.
    if (_isHidingUI) return;
    _isHidingUI = true;
    Engine::WeakPtr<ModeSelector> self = Weak<ModeSelector>();
    Helpers::SceneNodeUtilities::SetCanvasGroupVisibleInteractable(group, false, true, [self] {
      if (ModeSelector* s = self.Get()) s->_isHidingUI = false;
    });
    return;
  }
  Global* global = GlobalIfThere();
  ICurrentStation* content = global ? global->contentManager.Get() : nullptr;
  auto station = content ? content->CurrentStation() : nullptr;
  // No station counts as no tags, so a missing Global, content or station ends in
  // EnterCurrentStation, not in the choice.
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
  ICurrentStation* content = global->contentManager.Get();
  if (!preview) return;
  if (content) preview->SetLastPreviewedStation(content->CurrentStation());
  preview->ShowPreviewedStation({});
}

}  // namespace Mirvel::General
