// ModelPreview: pictures of 3D content drawn by the SoftwareRenderer: a
// preview of one node tree (thumbnails of content templates and glTF
// models), framed so that the whole tree fits, and a camera's view of a
// world over a background picture (photos of the AR view).
//
// What is drawn: MeshRenderers (their meshes, or their boxes when a mesh
// keeps no vertices) in their material's "_BaseColor" (else "_Color", else
// white) times its main texture, and SpriteRenderers as textured quads.
// There are no particle systems in the engine, so none are drawn.
//
// Pure over the objects given; main thread (they are engine objects).
#pragma once

#include <memory>

#include <glm/glm.hpp>

#include "engine/Texture2D.h"

namespace Mirvel::Engine {
class Camera;
class Node;
class World;
}  // namespace Mirvel::Engine

namespace Mirvel::Platform::Render {

struct ModelPreviewSettings {
  // The direction the preview camera looks in.
  glm::vec3 viewDirection{-1.0f, -1.0f, 1.0f};
  // With it the background is backgroundColor as given (its alpha 0 for a
  // see-through picture); without it the background colour is opaque.
  bool transparentBackground = true;
  Engine::Color32 backgroundColor{255, 255, 255, 0};
  bool orthographic = true;
  bool readable = true;
};

// The tree under `root` (itself included, inactive parts too: templates are
// kept inactive) at width x height pixels (clamped into the texture limits).
// The tree is read, never cloned or changed.
std::shared_ptr<Engine::Texture2D> RenderModelPreview(const Engine::Node& root, int width, int height,
                                                      const ModelPreviewSettings& settings = {});

struct CameraViewPicture {
  std::shared_ptr<Engine::Texture2D> texture;  // readable
  std::int64_t objectPixels = 0;               // pixels the world's objects covered
};
// What `camera` sees of the active, enabled renderers of the world's loaded
// scenes, over `background` stretched to the picture (opaque black without one).
// The background gets the world's camera-image look (CameraImageLook.h); an
// enabled post-processing volume on the camera's node is applied to it all.
CameraViewPicture RenderCameraView(Engine::World& world, const Engine::Camera& camera, int width, int height,
                                   const Engine::Texture2D* background);

}  // namespace Mirvel::Platform::Render
