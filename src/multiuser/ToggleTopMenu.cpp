/*
 * Shows or hides a menu through the CanvasGroup of its node and asks before leaving for the map.
 * Start has to find the group first; it then sets the state once and subscribes to AR and persona
 * changes, each of which works the state out afresh in UpdateVisibilityState. OnDestroy removes
 * both subscriptions.
 */
#include "multiuser/ToggleTopMenu.h"

#include "data/Personas.h"
#include "data/UserManager.h"
#include "engine/CanvasGroup.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/MessageTypes.h"
#include "frame/Messages.h"
#include "frame/ProjectConfiguration.h"
#include "multiuser/GuideIndicatorController.h"
#include "ui/IPopupWindow.h"

namespace Mirvel::Multiuser {

void ToggleTopMenu::Start() {
  auto* group = GetNode().GetComponent<Engine::CanvasGroup>();
  if (!group) {
    Engine::Log::Error("ToggleTopMenu: CanvasGroup not found!");
    return;
  }
  _canvasGroup = group->Weak<Engine::CanvasGroup>();
  UpdateVisibilityState();
  if (IGuideAR* ar = arCalibration.Get())
    arToken_ = ar->OnARChanged().Subscribe([weak = Weak<ToggleTopMenu>()](bool) {
      if (ToggleTopMenu* self = weak.Get()) self->UpdateVisibilityState();
    });
  personaToken_ = Data::UserManager::OnPersonaChanged().Subscribe(
      [weak = Weak<ToggleTopMenu>()](std::shared_ptr<Data::Persona>) {
        if (ToggleTopMenu* self = weak.Get()) self->UpdateVisibilityState();
      });
}

void ToggleTopMenu::OnDestroy() {
  arToken_.Remove();
  personaToken_.Remove();
}

void ToggleTopMenu::UpdateVisibilityState() {
  Engine::CanvasGroup* group = _canvasGroup.Get();
  // Before Start has found the group, a call from outside changes nothing.
  if (!group) return;
  auto settings = General::ActiveProjectConfiguration::Current();
  const IGuideAR* ar = arCalibration.Get();
  const bool visible = Data::UserManager::CurrentPersona()->Can(Data::Access::EditTools) && ar && ar->IsAREnabled() &&
                       !(settings && settings->projectName == "QTV");
  // The three settings change together: a transparent group that still blocked raycasts would
  // swallow taps meant for what lies below.
  group->SetAlpha(visible ? 1.0f : 0.0f);
  group->SetInteractable(visible);
  group->SetBlocksRaycasts(visible);
}

bool ToggleTopMenu::IsVisible() const {
  const Engine::CanvasGroup* group = _canvasGroup.Get();
  return group && group->Alpha() == 1.0f && group->Interactable();
}

void ToggleTopMenu::AskGoBackToMap() {
  // The popup may keep this callback until a button is pressed, so it holds the menu weakly.
  auto closeAR = [weak = Weak<ToggleTopMenu>()] {
    if (ToggleTopMenu* self = weak.Get())
      MessageBus::Messages::Of(self->GetWorld()).Get<MessageBus::CloseARMsg>().Send();
  };
  const GuideIndicatorController* display = guideIndicator.Get();
  General::IPopupWindow* window = popup.Get();
  // Asking needs an expected guest and a popup; if either is missing AR closes at once, so the way
  // back never depends on the popup.
  if (!display || display->expectedGuestsCount <= 0 || !window) {
    closeAR();
    return;
  }
  window->Show("Popup.ExitToMap.Title", "Popup.ExitToMap.Message",
               {General::PromptButton("Button.Yes", closeAR), General::PromptButton("Button.No")},
               General::Icon::NoARStation);
}

}  // namespace Mirvel::Multiuser
