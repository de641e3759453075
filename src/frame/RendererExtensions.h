// RendererExtensions: whether a renderer can be seen by a camera, for scene
// visibility and object behaviours.
//
// Stateless. A renderer's world box comes from Engine::MeshRenderer::BoundsOf
// (a renderer without a mesh box counts as a point at its node).
//
// Thread rules: main thread only.
#pragma once

namespace Mirvel::Engine {
class Camera;
class Renderer;
}  // namespace Mirvel::Engine

namespace Mirvel::Helpers {

class RendererExtensions {
 public:
  // The renderer's world box lies inside the camera's view volume or crosses
  // one of its six planes.
  static bool IsVisibleFrom(const Engine::Renderer& renderer, const Engine::Camera& camera);
};

}  // namespace Mirvel::Helpers
