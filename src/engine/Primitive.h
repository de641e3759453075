// CreatePrimitive: a node that shows a basic shape, as scene code makes
// helper boxes and panels: a MeshRenderer with the shape's mesh and a
// default material of its own, and a BoxCollider around the shape (flat for
// a quad), so the shape can be tapped and raycast.
//
// The node is created in the world's build scene like CreateNode, named
// after the shape ("Cube", "Quad"). Thread rules: main thread only.
#pragma once

namespace Mirvel::Engine {

class Node;
class World;

enum class PrimitiveType { Quad, Cube };

Node* CreatePrimitive(World& world, PrimitiveType type, Node* parent = nullptr);

}  // namespace Mirvel::Engine
