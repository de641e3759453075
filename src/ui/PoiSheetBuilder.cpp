/*
 * Creates the sheet's nodes from the root down, then adds the layout controller and hands it weak
 * references to the finished parts. The handle, the navigation bar and the scroll list are created
 * in the order in which the root's vertical layout stacks them, so reordering the creation
 * reorders the sheet.
 */
#include "ui/PoiSheetBuilder.h"

#include "engine/CanvasGroup.h"
#include "engine/ContentSizeFitter.h"
#include "engine/Node.h"
#include "engine/RectTransform.h"
#include "engine/VerticalLayoutGroup.h"
#include "engine/World.h"
#include "ui/PoiPanelDragHandle.h"
#include "ui/PoiPanelLayoutController.h"
#include "ui/PoiScrollRect.h"
#include "ui/ProceduralImage.h"

namespace Mirvel::UI {

namespace {

Engine::RectTransform* Rect(Engine::World& world, Engine::Node* parent, const std::string& name, glm::vec2 size) {
  auto* rect = world.CreateNode(name, parent)->AddComponent<Engine::RectTransform>();
  rect->SetSizeDelta(size);
  return rect;
}

// Rows keep their own heights; the sheet measures them.
void StackWithoutResizing(Engine::Node& node) {
  auto* layout = node.AddComponent<Engine::VerticalLayoutGroup>();
  layout->SetChildControlHeight(false);
  layout->SetChildForceExpandHeight(false);
}

// A row container as tall as its rows.
void StackRows(Engine::Node& node) {
  StackWithoutResizing(node);
  node.AddComponent<Engine::ContentSizeFitter>()->SetVerticalFit(Engine::ContentSizeFitter::FitMode::PreferredSize);
}

}  // namespace

PoiSheetNodes BuildPoiSheet(Engine::World& world, Engine::Node& canvasNode, const std::string& name, float width,
                            float viewportHeight, float handleHeight) {
  Engine::Node* root = world.CreateNode(name, &canvasNode);
  // Deactivated before any component is added, so the controller cannot wake while its references
  // are still empty.
  root->SetActive(false);
  auto* panel = root->AddComponent<Engine::RectTransform>();
  panel->SetAnchorMin({0.5f, 0.0f});
  panel->SetAnchorMax({0.5f, 0.0f});
  // With the pivot at the panel's top and the anchors on the canvas's bottom edge, an anchored y
  // of 0 puts the whole panel below the canvas, and 300 leaves its upper 300 units in view.
  panel->SetPivot({0.5f, 1.0f});
  panel->SetSizeDelta({width, 0.0f});
  root->AddComponent<Engine::CanvasGroup>();
  StackWithoutResizing(*root);

  // The handle takes a sixth of the sheet's width: 100 for a sheet 600 wide.
  auto* handle = Rect(world, root, "Handle", {width / 6.0f, handleHeight});
  Engine::Node* iconNode = world.CreateNode("Icon", &handle->GetNode());
  iconNode->AddComponent<Engine::RectTransform>();
  auto* icon = iconNode->AddComponent<ProceduralImage>();
  auto* navigationBar = Rect(world, root, "NavigationBar", {width, 0.0f});
  StackRows(navigationBar->GetNode());
  // The viewport keeps the fixed height it is given, while its content starts at 0 and grows with
  // its rows. Rows adding up to 250 in a viewport of 100 leave 150 to scroll.
  auto* viewport = Rect(world, root, "ScrollList", {width, viewportHeight});
  auto* scroll = viewport->GetNode().AddComponent<PoiScrollRect>();
  auto* content = Rect(world, &viewport->GetNode(), "Content", {width, 0.0f});
  StackRows(content->GetNode());
  scroll->content = content->Weak<Engine::RectTransform>();

  auto* controller = root->AddComponent<PoiPanelLayoutController>();
  controller->panel = panel->Weak<Engine::RectTransform>();
  // A canvas made in the same scene build has not woken yet, so it may still
  // lack the rectangle it would give itself.
  auto* canvasRect = canvasNode.GetComponent<Engine::RectTransform>();
  if (!canvasRect) canvasRect = canvasNode.AddComponent<Engine::RectTransform>();
  controller->canvas = canvasRect->Weak<Engine::RectTransform>();
  controller->navBarHandle = handle->Weak<Engine::RectTransform>();
  // The drag handle needs the controller, so it is attached only after the controller exists.
  handle->GetNode().AddComponent<PoiPanelDragHandle>()->sheet = controller->Weak<PoiPanelLayoutController>();
  controller->navBarContent = navigationBar->Weak<Engine::RectTransform>();
  controller->scrollRect = scroll->Weak<PoiScrollRect>();
  controller->dragHandleIcon = icon->Weak<ProceduralImage>();
  // These are plain pointers, valid only as long as the sheet's nodes live.
  return {root, controller, navigationBar, content};
}

}  // namespace Mirvel::UI
