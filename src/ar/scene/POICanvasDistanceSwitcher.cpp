/*
 * Shows a point-of-interest panel either in the world or as a screen overlay, depending on the
 * camera's distance. Awake clones the world panel, turns the clone into an overlay canvas and
 * keeps weak references to the parts of both. Update then chooses between them each frame, and
 * does nothing while the camera or one of the required parts is missing.
 */
#include "ar/scene/POICanvasDistanceSwitcher.h"

#include <glm/glm.hpp>

#include "ar/scene/ARPOISceneObjectBehaviour.h"
#include "ar/scene/ARRigCamera.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/ScreenCanvasPositioner.h"
#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/CloneMap.h"
#include "engine/CanvasGroup.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/World.h"

namespace Mirvel::ARScene {

namespace {
// Update asks for a state every frame; the check passes only real changes on to SetEnabled.
void SetCanvasOn(Engine::Canvas& canvas, bool on) {
  if (canvas.Enabled() != on) canvas.SetEnabled(on);
}
}  // namespace

void POICanvasDistanceSwitcher::OnCloned(const Engine::CloneMap& map) { poi = map.Map(poi); }

void POICanvasDistanceSwitcher::Awake() {
  auto* world = GetNode().GetComponentInChildren<Engine::Canvas>(true);
  if (!world) return;
  _worldSpaceCanvasComponent = world->Weak<Engine::Canvas>();
  Engine::Node& panel = world->GetNode();
  if (auto* rect = panel.GetComponent<Engine::RectTransform>()) _worldSpaceCanvasTransform = rect->Weak<Engine::RectTransform>();
  if (auto* group = panel.GetComponent<Engine::CanvasGroup>())
    _worldSpaceCanvasGroupComponent = group->Weak<Engine::CanvasGroup>();
  Engine::Node* copy = GetWorld().Instantiate(panel, panel.Parent());
  if (!copy) return;
  // A panel on the switcher's own node copies the switcher too; the copy
  // must not copy itself again.
  for (auto* nested : copy->GetComponentsInChildren<POICanvasDistanceSwitcher>(true))
    GetWorld().DestroyImmediate(nested);
  copy->SetName(panel.Name() + "-Screen");
  copy->SetPosition(panel.Position());
  copy->SetRotation(panel.Rotation());
  if (auto* rect = copy->GetComponent<Engine::RectTransform>()) rect->SetSizeDelta({kScreenCopySize, kScreenCopySize});
  auto* screen = copy->GetComponent<Engine::Canvas>();
  if (!screen) return;
  screen->renderMode = Engine::CanvasRenderMode::ScreenSpaceOverlay;
  screen->UpdateRootRect();
  // The copy starts hidden until an Update finds the camera beyond the threshold.
  screen->SetEnabled(false);
  _screenSpaceCanvasComponent = screen->Weak<Engine::Canvas>();
  // The copy's first child is what Update moves on screen. Without a child, or without a
  // RectTransform on the first one, the container stays unset and Update never switches.
  const std::vector<Engine::Node*> children = copy->Children();
  if (!children.empty())
    if (auto* rect = children.front()->GetComponent<Engine::RectTransform>())
      _screenSpaceContainerTransform = rect->Weak<Engine::RectTransform>();
}

void POICanvasDistanceSwitcher::Update() {
  Engine::Camera* camera = ARRigCamera(arCamera);
  Engine::Canvas* world = _worldSpaceCanvasComponent.Get();
  Engine::RectTransform* worldRect = _worldSpaceCanvasTransform.Get();
  Engine::Canvas* screen = _screenSpaceCanvasComponent.Get();
  Engine::RectTransform* container = _screenSpaceContainerTransform.Get();
  if (!camera || !world || !worldRect || !screen || !container) return;
  // A set isActive replaces the whole default test. While inactive, both canvases keep their last
  // state.
  const bool active = isActive ? isActive()
                               : IsAROn() && ARSceneManager::isInstantiated() &&
                                     ARSceneManager::Instance()->isCurrentSceneVisible;
  if (!active) return;
  Engine::CanvasGroup* group = _worldSpaceCanvasGroupComponent.Get();
  // Only the overlay is turned off here; the world canvas stays as it is. A panel without a canvas
  // group counts as interactable.
  if (group && !group->Interactable()) {
    SetCanvasOn(*screen, false);
    return;
  }
  const ARPOISceneObjectBehaviour* owner = poi.Get();
  // With a threshold of 5, a distance of 5 shows the world panel and 5.1 the overlay. Without a
  // point of interest the threshold is 0, so any distance above zero selects the overlay.
  const float threshold = owner ? owner->DistanceThreshold() : 0.0f;
  const float distance = glm::distance(camera->GetNode().Position(), GetNode().Position());
  if (threshold >= distance) {
    SetCanvasOn(*world, true);
    SetCanvasOn(*screen, false);
    return;
  }
  SetCanvasOn(*world, false);
  SetCanvasOn(*screen, true);
  // Recomputed every frame in the far state, so the overlay follows the panel as the camera moves.
  container->GetNode().SetPosition(ScreenCanvasPositioner::CalculateOnScreenPosition(*camera, worldRect->GetNode()));
}

}  // namespace Mirvel::ARScene
