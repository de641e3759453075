// PanelHandleBinding: the touch side of a floating panel's header or resize
// corner, standing where a scene's event triggers would stand. On the
// header a drag moves the panel (SetDragState, Drag) and a tap is counted
// (CountTap, so a double tap puts the panel back at its default place); on
// the corner a drag resizes it. Each finished drag remembers the panel's
// size and place for the orientation (SaveSizeAndPosition).
//
// The panel is its PanelHandler among the binding's parents, looked up at
// each event, so a binding outlives a removed handler harmlessly. The node
// needs a graphic that receives touches. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/IEventSystemHandler.h"

namespace Mirvel::UI {

class PanelHandler;

class PanelHandleBinding : public Engine::Component,
                           public Engine::IBeginDragHandler,
                           public Engine::IDragHandler,
                           public Engine::IEndDragHandler,
                           public Engine::IPointerClickHandler {
 public:
  enum class Role { Header = 0, ResizeCorner = 1 };
  Role role = Role::Header;

  void OnBeginDrag(Engine::PointerEventData& data) override;
  void OnDrag(Engine::PointerEventData& data) override;
  void OnEndDrag(Engine::PointerEventData& data) override;
  void OnPointerClick(Engine::PointerEventData& data) override;

 private:
  PanelHandler* Panel();
};

}  // namespace Mirvel::UI
