/*
 * Finds the point of interest the camera looks at and keeps track of the one the user has tapped.
 * Once the scene is visible, Update collects the points a single time and then scores them against
 * the view ray on each pass. Points with no close neighbour leave that contest and are reported as
 * selected straight away. Taps come in separately through OnSelection, and disabling the manager
 * clears the lists so that the next visible scene is collected afresh.
 */
#include "ar/scene/ARPOIManager.h"

#include <algorithm>

#include "ar/scene/ARPOISelection.h"
#include "ar/scene/ARSceneManager.h"
#include "ar/scene/SceneCollaborators.h"
#include "ar/scene/SceneAccess.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::ARScene {

namespace {

// Skips entries whose object is gone but leaves them in the list. The raw pointers are for
// immediate use, not for keeping.
template <class T>
std::vector<T*> Live(const std::vector<Engine::WeakPtr<T>>& list) {
  std::vector<T*> out;
  for (const auto& weak : list)
    if (T* t = weak.Get()) out.push_back(t);
  return out;
}

}  // namespace

void ARPOIManager::OnEnable() {
  if (Engine::Camera* camera = SceneAccess::ARCamera()) _mainCamera = camera->Weak<Engine::Camera>();
  userHasSelectedAPOI = false;
}

void ARPOIManager::OnDisable() { ResetPOIs(); }

void ARPOIManager::Update() {
  // The editor may come after the manager: follow it from the first frame it is there.
  if (!hideToken_.IsSet() && ARSceneManager::isInstantiated())
    if (ISceneEditor* editor = ARSceneManager::Instance()->editor.Get()) {
      // Both editor events collect the points again, as editing may have changed which ones stand
      // alone. The weak reference covers a manager that is gone when the event fires.
      auto again = [self = Weak<ARPOIManager>()] {
        if (ARPOIManager* me = self.Get()) me->GetAndSetPOIs();
      };
      hideToken_ = editor->OnHideToolbar().Subscribe(again);
      deselectToken_ = editor->ObjectDeselected().Subscribe(again);
    }
  if (!SceneAccess::IsSceneVisibleWithAR()) return;
  if (!_hasSetPOIs) {
    _hasSetPOIs = true;
    GetAndSetPOIs();
  }
  GetSelection();
}

std::vector<ARPOISelection*> ARPOIManager::Candidates() const { return Live(_aRPOIs); }
std::vector<ARPOISelection*> ARPOIManager::IsolatedPOIs() const { return Live(_isolatedPOIs); }

void ARPOIManager::GetAndSetPOIs() {
  _aRPOIs.clear();
  _isolatedPOIs.clear();
  Engine::Node* root = SceneAccess::CurrentSceneRoot();
  if (!root) return;
  std::vector<ARPOISelection*> candidates;
  // Only direct children of the current scene's root count; points nested deeper are passed over.
  for (ARPOISelection* poi : GetWorld().FindComponents<ARPOISelection>(false))
    if (poi->GetNode().Parent() == root) candidates.push_back(poi);
  for (ARPOISelection* poi : candidates) {
    _aRPOIs.push_back(poi->Weak<ARPOISelection>());
    // Cleared for all before the new check, because a point that stood alone last time may have a
    // neighbour now.
    if (SelectionManager* selection = poi->GetSelectionManager()) selection->isIsolated = false;
  }
  std::vector<ARPOISelection*> isolated;
  for (ARPOISelection* poi : candidates)
    if (IsIsolated(candidates, *poi)) isolated.push_back(poi);
  for (ARPOISelection* poi : isolated) _isolatedPOIs.push_back(poi->Weak<ARPOISelection>());
  if (!isolated.empty()) TriggerIsolatedPOIs(isolated);
}

// A neighbour at exactly the threshold distance counts as close. A single point in the list is
// isolated.
bool ARPOIManager::IsIsolated(const std::vector<ARPOISelection*>& list, const ARPOISelection& poi) const {
  const glm::vec3 at = poi.GetNode().Position();
  for (const ARPOISelection* other : list)
    if (other != &poi && glm::distance(other->GetNode().Position(), at) <= distanceThreshold) return false;
  return true;
}

void ARPOIManager::TriggerIsolatedPOIs(const std::vector<ARPOISelection*>& isolated) {
  // Taken out of the candidates so that GetSelection no longer scores them.
  std::erase_if(_aRPOIs, [&](const Engine::WeakPtr<ARPOISelection>& weak) {
    return std::find(isolated.begin(), isolated.end(), weak.Get()) != isolated.end();
  });
  for (ARPOISelection* poi : isolated) {
    SelectionManager* selection = poi->GetSelectionManager();
    if (!selection) continue;
    // Enabled again now that the scene is visible, so its enable step runs.
    selection->SetEnabled(false);
    selection->SetEnabled(true);
    selection->isIsolated = true;
    selection->OnObjectSelected.Raise();
  }
}

Engine::Ray ARPOIManager::GetRay() {
  if (!_mainCamera)
    if (Engine::Camera* camera = SceneAccess::ARCamera()) _mainCamera = camera->Weak<Engine::Camera>();
  Engine::Camera* camera = _mainCamera.Get();
  return camera ? camera->ViewportPointToRay(glm::vec2(0.5f, 0.5f)) : Engine::Ray();
}

void ARPOIManager::GetSelection() {
  const Engine::Ray ray = GetRay();
  _selection = {};
  float best = 0.0f;
  // Normalizing a zero vector would give NaN. A zero direction scores 0 for each point instead, so
  // nothing is selected.
  const glm::vec3 direction = glm::length(ray.direction) > 0.0f ? glm::normalize(ray.direction) : glm::vec3(0.0f);
  bool gone = false;
  for (const auto& weak : _aRPOIs) {
    ARPOISelection* poi = weak.Get();
    if (!poi) {
      gone = true;
      continue;
    }
    const glm::vec3 to = poi->GetNode().Position() - ray.origin;
    const float length = glm::length(to);
    // The cosine of the angle off the view direction: 1 straight ahead, 0.5 at 60 degrees,
    // negative behind. A point at the camera itself scores 0, which avoids dividing by zero.
    const float look = length < 1e-5f ? 0.0f : glm::dot(direction, to / length);
    poi->LookPercentage = look;
    // Both comparisons are strict, so of two equal scores the earlier point in the list wins.
    if (look > best && look > triggerThreshold) {
      _selection = poi->GetNode().Weak();
      best = look;
    }
  }
  // Dead entries are erased after the loop, since erasing inside it would invalidate the
  // iteration.
  if (gone) std::erase_if(_aRPOIs, [](const Engine::WeakPtr<ARPOISelection>& weak) { return !weak.Get(); });
}

void ARPOIManager::ResetPOIs() {
  if (!_hasSetPOIs && _aRPOIs.empty() && _isolatedPOIs.empty()) return;
  _aRPOIs.clear();
  _isolatedPOIs.clear();
  selectedARPOI = {};
  _hasSetPOIs = false;
  userHasSelectedAPOI = false;
}

void ARPOIManager::OnSelection(ARPOISelection& poi) {
  ARPOISelection* selected = selectedARPOI.Get();
  // A second tap on the selected point deselects it and ends here.
  if (userHasSelectedAPOI && selected == &poi) {
    userHasSelectedAPOI = false;
    OnPOIUnselected.Raise();
    selectedARPOI = {};
    return;
  }
  // The earlier one's own tap deselects it (its content hides on the way).
  if (userHasSelectedAPOI && selected) selected->OnClick();
  // Set before the event, so listeners can already read the new point; userHasSelectedAPOI turns
  // true only after they have run.
  selectedARPOI = poi.Weak<ARPOISelection>();
  OnPOISelected.Raise();
  userHasSelectedAPOI = true;
}

}  // namespace Mirvel::ARScene
