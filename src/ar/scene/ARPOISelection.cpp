/*
 * Turns taps and the manager's gaze target into events for one POI. A tap enters at
 * ARPOISelection::OnClick, which flips the SelectionManager below it and then tells ARPOIManager.
 * Gaze is polled: in each Update the SelectionManager compares the manager's target with its own
 * parent node, so it has to sit directly below the POI node. The manager's two events come back to
 * every enabled SelectionManager that subscribed, and each filters them by its own state.
 */
#include "ar/scene/ARPOISelection.h"

#include "ar/scene/ARPOIManager.h"
#include "ar/scene/ARPOISceneObjectBehaviour.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/SceneAccess.h"
#include "engine/Text.h"
#include "frame/ITermTranslator.h"
#include "ui/IPopupWindow.h"
#include "ui/PromptButton.h"
#include "engine/Canvas.h"
#include "engine/CloneMap.h"
#include "engine/CanvasGroup.h"
#include "engine/Graphic.h"
#include "engine/Node.h"

namespace Mirvel::ARScene {

namespace {

ARPOIManager* Manager() { return ARPOIManager::Instance(); }

}  // namespace

// ---- ARPOISelection ----

void ARPOISelection::OnEnable() {
  // Enabled while the scene is hidden or AR is off, the POI leaves the manager's thresholds alone
  // and its scene-object pointer unset; SetPOITitle then looks the component up itself.
  if (!SceneAccess::IsSceneVisibleWithAR()) return;
  ARPOIManager* manager = Manager();
  if (!manager) return;
  // The last POI enabled this way sets the thresholds.
  manager->triggerThreshold = _threshold;
  manager->distanceThreshold = _distanceThreshold;
  if (auto* object = GetNode().GetComponent<ARPOISceneObjectBehaviour>())
    _aRPOISceneObjectBehaviour = object->Weak<ARPOISceneObjectBehaviour>();
}

SelectionManager* ARPOISelection::GetSelectionManager() {
  if (!selectionManager)
    if (auto* found = GetNode().GetComponentInChildren<SelectionManager>(false))
      selectionManager = found->Weak<SelectionManager>();
  return selectionManager.Get();
}

void ARPOISelection::OnClick() {
  ARPOIManager* manager = Manager();
  if (!manager) return;
  if (SceneAccess::IsEditMode()) {
    SetPOITitle();
    return;
  }
  // The selection flips before the manager hears of the tap, because the handler of OnPOISelected
  // raises OnSelect only where _isSelected is already true.
  if (SelectionManager* selection = GetSelectionManager()) selection->OnSelection();
  manager->OnSelection(*this);
}

void ARPOISelection::SetPOITitle() {
  ARSceneManager* scenes = ARSceneManager::isInstantiated() ? ARSceneManager::Instance() : nullptr;
  General::IPopupWindow* popup = scenes ? scenes->popup.Get() : nullptr;
  if (!popup) return;
  ARPOISceneObjectBehaviour* poi = _aRPOISceneObjectBehaviour.Get();
  if (!poi) poi = GetNode().GetComponent<ARPOISceneObjectBehaviour>();
  Engine::Text* title = poi ? poi->poiTitle.Get() : nullptr;
  // The popup can stay open longer than the POI exists, so the OK handler holds a weak pointer and
  // does nothing once the POI is gone.
  auto weakPoi = poi ? poi->Weak<ARPOISceneObjectBehaviour>() : Engine::WeakPtr<ARPOISceneObjectBehaviour>();
  std::vector<General::PromptButton> buttons;
  buttons.emplace_back(
      General::ITermTranslator::Translate("Button.OK"),
      std::function<void(const std::string&)>([weakPoi](const std::string& text) {
        if (ARPOISceneObjectBehaviour* p = weakPoi.Get()) p->AddTitleToPOI(text);
      }),
      title ? title->GetText() : std::string(), 100.0f);
  buttons.emplace_back(General::ITermTranslator::Translate("Button.Cancel"));
  popup->Show("POI Title", "", std::move(buttons), General::Icon::None);
}

// ---- SelectionManager ----

void SelectionManager::OnCloned(const Engine::CloneMap& map) {
  // The copied pointers still name the template's nodes; mapping them makes the clone switch and
  // recolour its own.
  _poiObject = map.Map(_poiObject);
  for (POIGraphic& g : _targetGraphicsUI) g.TargetGraphic = map.Map(g.TargetGraphic);
}

// OnDeselect is raised after the flip, so its handlers already read IsSelected as false. The
// content node toggles its own active state and does not follow _isSelected: content that starts
// active is hidden by the first tap.
void SelectionManager::OnSelection() {
  const bool was = _isSelected;
  _isSelected = !_isSelected;
  if (was) OnDeselect.Raise();
  if (Engine::Node* content = _poiObject.Get()) content->SetActive(!content->ActiveSelf());
}

void SelectionManager::TitleGraphicsSelection(bool selected) {
  for (const POIGraphic& g : _targetGraphicsUI)
    if (Engine::Graphic* graphic = g.TargetGraphic.Get()) graphic->SetColor(selected ? g.SelectedColor : g.DefaultColor);
}

void SelectionManager::OnEnable() {
  if (!SceneAccess::IsSceneVisibleWithAR()) return;
  ARPOIManager* manager = Manager();
  if (!manager) return;
  // Old subscriptions go first, so that enabling twice does not make one event arrive twice.
  selectedToken_.Remove();
  unselectedToken_.Remove();
  auto self = Weak<SelectionManager>();
  selectedToken_ = manager->OnPOISelected.Subscribe([self] {
    if (SelectionManager* me = self.Get(); me && me->_isSelected) me->OnSelect.Raise();
  });
  // When a tap selection ends, the POIs in view announce themselves again, so their presentation
  // can return to the gazed-at state.
  unselectedToken_ = manager->OnPOIUnselected.Subscribe([self] {
    SelectionManager* me = self.Get();
    if (me && (me->isIsolated || me->_isInPOI)) me->OnObjectSelected.Raise();
  });
  // This handler listens to the component's own event and is kept through OnDisable, so the token
  // check stops a second one from being added on the next enable.
  if (!canvasToken_.IsSet()) {
    Engine::Node* poi = GetNode().Parent();
    Engine::Canvas* worldCanvas = nullptr;
    if (poi)
      for (Engine::Canvas* canvas : poi->GetComponentsInChildren<Engine::Canvas>(true))
        if (canvas->renderMode == Engine::CanvasRenderMode::WorldSpace) {
          worldCanvas = canvas;
          break;
        }
    if (worldCanvas)
      canvasToken_ = OnObjectSelected.Subscribe([weakCanvas = worldCanvas->Weak<Engine::Canvas>()] {
        ARPOIManager* m = ARPOIManager::isInstantiated() ? ARPOIManager::Instance() : nullptr;
        Engine::Canvas* canvas = weakCanvas.Get();
        if (!m || !canvas || !m->UserHasSelectedAPOI()) return;
        canvas->SetEnabled(true);
        if (auto* group = canvas->GetNode().GetComponent<Engine::CanvasGroup>()) group->SetInteractable(true);
      });
  }
}

void SelectionManager::OnDisable() {
  selectedToken_.Remove();
  unselectedToken_.Remove();
}

void SelectionManager::Update() {
  if (!SceneAccess::IsSceneVisibleWithAR() || isIsolated) return;
  ARPOIManager* manager = _aRPOIManager.Get();
  Engine::Node* poiNode = GetNode().Parent();
  // The tap-selected POI skips the gaze check and keeps its in-view state for as long as it stays
  // selected.
  if (manager && manager->UserHasSelectedAPOI())
    if (ARPOISelection* selected = manager->SelectedARPOI(); selected && selected->GetSelectionManager() == this) return;
  // The previous frame's target: a POI leaves view only when another one is looked at.
  if (Engine::Node* seen = _poiInPoV.Get(); seen && seen != poiNode && _isInPOI) {
    _isInPOI = false;
    OnObjectUnSelected.Raise();
  }
  if (!manager) {
    ARPOIManager* found = ARPOIManager::isInstantiated() ? ARPOIManager::Instance() : nullptr;
    if (!found) return;
    _aRPOIManager = found->Weak<ARPOIManager>();
    manager = found;
    // On first meeting the manager the POI is reset to out of view, so listeners start from a
    // known state before this same frame's target is checked.
    _isInPOI = false;
    OnObjectUnSelected.Raise();
  }
  // The target is kept for the next frame's check above. If the gaze moves from A to B in frame
  // 10, B raises OnObjectSelected in frame 10 and A raises OnObjectUnSelected in frame 11.
  Engine::Node* target = manager->GetObjectTransform();
  _poiInPoV = target ? target->Weak() : Engine::WeakPtr<Engine::Node>();
  if (!target) return;
  if (target == poiNode && !_isInPOI) {
    _isInPOI = true;
    OnObjectSelected.Raise();
  }
}

}  // namespace Mirvel::ARScene
