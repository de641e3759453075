// PoiSheetBuilder: the node tree of one bottom sheet under a canvas: the
// moving panel (anchored to the bottom centre, pivot at its top) with its
// canvas group and vertical layout, the drag handle with its icon, the
// navigation bar, and the scroll list with its content, and the layout
// controller wired to them. The root is left inactive so the caller can add
// the content side (PoiPanelLayoutBinding, then a PoiBehaviourBase) before
// anything wakes; activating it starts the sheet.
// Thread rules: main thread only (scene building).
#pragma once

#include <string>

namespace Mirvel::Engine {
class Node;
class RectTransform;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class PoiPanelLayoutController;

struct PoiSheetNodes {
  Engine::Node* root = nullptr;
  PoiPanelLayoutController* controller = nullptr;
  Engine::RectTransform* navigationBar = nullptr;
  Engine::RectTransform* scrollContent = nullptr;
};

// `canvasNode` is the canvas's node; it is given a RectTransform if it has none.
PoiSheetNodes BuildPoiSheet(Engine::World& world, Engine::Node& canvasNode, const std::string& name, float width,
                            float viewportHeight = 100.0f, float handleHeight = 30.0f);

}  // namespace Mirvel::UI
