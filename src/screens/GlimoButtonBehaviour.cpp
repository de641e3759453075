/*
 * Decides when the capture button is visible, fades it as the panel moves, and handles its press.
 * Enabling, a successful calibration and a scene change run the full check again, while a change
 * of AR hides the button until one of them happens. Visibility goes through SetShown; the fade
 * works apart from it, on the canvas group's alpha.
 */
#include "screens/GlimoButtonBehaviour.h"

#include <algorithm>

#include "ar/calibration/ARCalibrationManager.h"
#include "data/CloudBackendHandler.h"
#include "data/SceneRecord.h"
#include "engine/CanvasGroup.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/World.h"
#include "frame/PermissionsManager.h"
#include "location/ContentManager.h"
#include "screens/GlimoViewController.h"
#include "ui/PoiPanelLayoutController.h"
#include "ui/PoiScrollRect.h"

namespace Mirvel::Screens {

void GlimoButtonBehaviour::Awake() {
  if (isPhone)
    if (UI::PoiPanelLayoutController* sheet = panel.Get()) Listen(sheet->OnPanelMoved, [this] { OnPOIPanelMoved(); });
  group_ = GetNode().GetComponent<Engine::CanvasGroup>();
  if (!group_) group_ = GetNode().AddComponent<Engine::CanvasGroup>();
  // Without a capture view a press could open nothing, so the component removes itself before it
  // listens to calibration or scene changes.
  if (!view.Get()) {
    GetWorld().Destroy(this);
    return;
  }
  if (ARCalibration::ARCalibrationManager* calibration = ar.Get()) {
    Listen(calibration->OnCalibrationSuccess(), [this] { CheckIfShouldShowGlimoButton(); });
    // Hides on either value: AR that has just been switched on still has to calibrate before the
    // button returns.
    Listen(calibration->OnARChanged(), [this](bool) { SetShown(false); });
  }
  if (Location::ContentManager* tour = content.Get())
    Listen(tour->OnCurrentSceneChanged, [this] { CheckIfShouldShowGlimoButton(); });
  SetShown(false);
}

void GlimoButtonBehaviour::OnEnable() { CheckIfShouldShowGlimoButton(); }

void GlimoButtonBehaviour::CheckIfShouldShowGlimoButton() {
  ARCalibration::ARCalibrationManager* calibration = ar.Get();
  Location::ContentManager* tour = content.Get();
  // No tour or no current scene counts as a scene that does not allow the mode.
  const bool sceneAllows = tour && tour->currentScene && tour->currentScene->useGlimoMode;
  Engine::World& world = GetWorld();
  const bool permitted = General::PermissionsManager::CheckPermissionIn(world, General::Permission::Album) &&
                         General::PermissionsManager::CheckPermissionIn(world, General::Permission::Microphone);
  SetShown(calibration && calibration->IsAREnabled() && sceneAllows && permitted);
}

void GlimoButtonBehaviour::SetShown(bool shown) {
  Engine::Node* node = button.Get();
  // Returning early when nothing changes means OnShownChanged is raised only for real changes,
  // however often the check runs.
  if (!node || node->ActiveSelf() == shown) return;
  node->SetActive(shown);
  OnShownChanged.Raise(shown);
}

bool GlimoButtonBehaviour::IsShown() const {
  const Engine::Node* node = button.Get();
  return node && node->ActiveSelf();
}

float GlimoButtonBehaviour::Alpha() const { return group_ ? group_->Alpha() : 1.0f; }

// Opaque up to half of the upper bound, then falling evenly to clear at the bound. With an upper
// bound of 800, a height of 400 gives 1, 600 gives 0.5 and 800 gives 0.
float GlimoButtonBehaviour::FadeAlpha(bool panelHasContent, float y, float upper) {
  if (!panelHasContent) return 1.0f;
  const float half = upper / 2.0f;
  // The two are equal when the bound is 0; the test avoids dividing by zero and leaves the button
  // opaque.
  const float t = upper == half ? 0.0f : std::clamp((y - half) / (upper - half), 0.0f, 1.0f);
  return 1.0f - t;
}

void GlimoButtonBehaviour::OnPOIPanelMoved() {
  UI::PoiPanelLayoutController* sheet = panel.Get();
  if (!sheet || !group_) return;
  const UI::PoiScrollRect* list = sheet->scrollRect.Get();
  // A missing list or content node counts as an empty panel, which keeps the button opaque at any
  // height.
  const Engine::RectTransform* items = list ? list->content.Get() : nullptr;
  const bool hasContent = items && items->GetNode().ChildCount() > 0;
  const Engine::RectTransform* rect = sheet->panel.Get();
  group_->SetAlpha(FadeAlpha(hasContent, rect ? rect->AnchoredPosition().y : 0.0f, sheet->GetUpperBound()));
}

void GlimoButtonBehaviour::OnGlimoButtonClick() {
  // Reported before the checks below, so a press counts even when nothing opens.
  if (Data::CloudBackendHandler* cloud = analytics.Get()) cloud->GlimoModeButtonAnalytics();
  GlimoViewController* capture = view.Get();
  if (!capture) return;
  // The album permission is enough here; the microphone is not checked. With
  // permissionBasedOnboarding off, the view opens without either.
  if (General::PermissionsManager::CheckPermissionIn(GetWorld(), General::Permission::Album) ||
      !permissionBasedOnboarding) {
    capture->Show(true, {});
    return;
  }
  if (showForRemainingPermissions) showForRemainingPermissions();
}

}  // namespace Mirvel::Screens
