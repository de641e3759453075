/*
 * Decides visibility by passing the renderer's world box to the camera's own test, keeping no
 * state.
 */
#include "frame/RendererExtensions.h"

#include "engine/Camera.h"
#include "engine/MeshRenderer.h"

namespace Mirvel::Helpers {

bool RendererExtensions::IsVisibleFrom(const Engine::Renderer& renderer, const Engine::Camera& camera) {
  return camera.IsVisible(Engine::MeshRenderer::BoundsOf(renderer));
}

}  // namespace Mirvel::Helpers
