// The two components of one point of interest (see ARPOIManager.h):
//  - ARPOISelection, on the POI node: its look value, the thresholds it
//    gives the manager, and the tap (OnClick), which in edit mode asks for
//    a new title instead of selecting.
//  - SelectionManager, below it: raises OnObjectSelected when the POI
//    becomes the gaze target (or is isolated) and OnObjectUnSelected when
//    another POI becomes it (a POI stays in view while the gaze rests on
//    empty space); a tap flips its selection and its content node
//    (OnDeselect when it ends); OnSelect when a tap selection is announced
//    while it is selected. TitleGraphicsSelection recolours its title.
// Owner: the POI's nodes in content templates. Thread rules: main thread only.
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class CloneMap;
class Graphic;
class Node;
}  // namespace Mirvel::Engine

namespace Mirvel::ARScene {

class ARPOIManager;
class ARPOISceneObjectBehaviour;
class SelectionManager;

class ARPOISelection : public Engine::Component {
 public:
  float _threshold = 0.97f;
  float _distanceThreshold = 1.0f;
  float LookPercentage = 0.0f;

  // The tap on the POI.
  void OnClick();
  // The retitle popup ("POI Title"): a text field preset with the title,
  // OK passes the text to the POI's AddTitleToPOI, Cancel only closes.
  void SetPOITitle();

  SelectionManager* GetSelectionManager();
  ARPOISceneObjectBehaviour* SceneObject() const { return _aRPOISceneObjectBehaviour.Get(); }

 protected:
  void OnEnable() override;

 private:
  Engine::WeakPtr<ARPOISceneObjectBehaviour> _aRPOISceneObjectBehaviour;
  Engine::WeakPtr<SelectionManager> selectionManager;
};

struct POIGraphic {
  Engine::WeakPtr<Engine::Graphic> TargetGraphic;
  glm::vec4 DefaultColor{1.0f};
  glm::vec4 SelectedColor{1.0f};
};

class SelectionManager : public Engine::Component {
 public:
  SelectionManager() = default;
  // A clone of a template keeps its content node and title graphics; events start without handlers.
  SelectionManager(const SelectionManager& other)
      : Engine::Component(other), _poiObject(other._poiObject), _targetGraphicsUI(other._targetGraphicsUI) {}
  Engine::WeakPtr<Engine::Node> _poiObject;
  std::vector<POIGraphic> _targetGraphicsUI;
  Engine::Event<> OnObjectSelected;
  Engine::Event<> OnObjectUnSelected;
  Engine::Event<> OnSelect;
  Engine::Event<> OnDeselect;
  bool isIsolated = false;

  void OnSelection();
  void TitleGraphicsSelection(bool selected);
  bool IsInPOI() const { return _isInPOI; }
  bool IsSelected() const { return _isSelected; }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnCloned(const Engine::CloneMap& map) override;

 private:
  Engine::WeakPtr<ARPOIManager> _aRPOIManager;
  Engine::WeakPtr<Engine::Node> _poiInPoV;
  bool _isInPOI = false;
  bool _isSelected = false;
  Engine::EventToken selectedToken_, unselectedToken_, canvasToken_;
};

}  // namespace Mirvel::ARScene
