// Point-of-interest gaze selection. A point of interest (POI) is a direct
// child of the current scene's root carrying an ARPOISelection; below it a
// SelectionManager turns its gaze and tap state into events for the POI's
// presentation.
//
// ARPOIManager (one per world) finds the POIs of the current scene once per
// visible scene, and each frame, while the scene is shown with AR on, picks
// the gaze target: the candidate whose direction from the AR camera has the
// largest cosine with the view ray through the screen centre, above
// triggerThreshold (ties keep the earlier). A POI with no other POI within
// distanceThreshold (inclusive) is isolated: taken out of the competition and
// reported in view for good. Taps toggle one tap-selected POI at a time.
//
// Owner: the main scene's single instance (created on demand elsewhere, with
// thresholds 0 until a POI copies its own). Thread rules: main thread only.
#pragma once

#include <vector>

#include "engine/Event.h"
#include "engine/Ray.h"
#include "engine/WeakPtr.h"
#include "frame/Singleton.h"

namespace Mirvel::Engine {
class Camera;
class Node;
}  // namespace Mirvel::Engine

namespace Mirvel::ARScene {

class ARPOISelection;

class ARPOIManager : public Helpers::Singleton<ARPOIManager> {
 public:
  float triggerThreshold = 0.0f;
  float distanceThreshold = 0.0f;

  bool UserHasSelectedAPOI() const { return userHasSelectedAPOI; }
  ARPOISelection* SelectedARPOI() const { return selectedARPOI.Get(); }
  // A POI became tap-selected / the tap selection ended.
  Engine::Event<> OnPOISelected;
  Engine::Event<> OnPOIUnselected;

  void GetAndSetPOIs();
  void GetSelection();
  // The AR camera's ray through the screen centre; a default ray without a camera.
  Engine::Ray GetRay();
  Engine::Node* GetObjectTransform() const { return _selection.Get(); }
  void ResetPOIs();
  void OnSelection(ARPOISelection& poi);
  bool IsIsolated(const std::vector<ARPOISelection*>& list, const ARPOISelection& poi) const;
  void TriggerIsolatedPOIs(const std::vector<ARPOISelection*>& isolated);
  std::vector<ARPOISelection*> Candidates() const;
  std::vector<ARPOISelection*> IsolatedPOIs() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  bool userHasSelectedAPOI = false;
  Engine::WeakPtr<ARPOISelection> selectedARPOI;
  std::vector<Engine::WeakPtr<ARPOISelection>> _aRPOIs;
  std::vector<Engine::WeakPtr<ARPOISelection>> _isolatedPOIs;
  Engine::WeakPtr<Engine::Camera> _mainCamera;
  Engine::WeakPtr<Engine::Node> _selection;
  bool _hasSetPOIs = false;
  // The scene's POIs are found again when edit mode ends or an object is let go.
  Engine::EventToken hideToken_;
  Engine::EventToken deselectToken_;
};

}  // namespace Mirvel::ARScene
