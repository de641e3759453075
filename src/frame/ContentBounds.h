// ContentBounds: an authoring component that measures a content template by
// its renderers and can move it so that its centre sits at the world origin.
//
// `bounds` is the world box around every enabled renderer on an active node
// of the subtree (the node's own included), each taken from
// Engine::MeshRenderer::BoundsOf. It is measured again by RecalculateBounds,
// by Reset (the author resetting the component) and by SetCenterPosition.
//
// A component of the template's root node. Thread rules: main thread only.
#pragma once

#include "engine/Bounds.h"
#include "engine/Component.h"

namespace Mirvel::Helpers {

class ContentBounds : public Engine::Component {
 public:
  ContentBounds() = default;
  ContentBounds(const ContentBounds&) = default;

  Engine::Bounds bounds;

  // Starts from the node's own renderer, else from the first renderer
  // measured, else (no renderer at all) a box of size zero at the node's
  // position, and grows it around every renderer measured.
  void RecalculateBounds();
  // Moves the node to the origin, measures, then moves it to minus the box's
  // centre, so that the content's centre (and `bounds`' centre) lies at the origin.
  void SetCenterPosition();
  // What the authoring tool calls when the author resets the component.
  void Reset() { RecalculateBounds(); }
};

}  // namespace Mirvel::Helpers
