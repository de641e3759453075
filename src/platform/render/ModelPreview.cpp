/*
 * Draws engine objects into a fresh SoftwareRenderer in two ways that share the mesh and sprite
 * helpers. A preview gathers the world bounds of a node tree, wraps them in a sphere and places a
 * camera so that the sphere fits; a camera view takes its matrices from the camera given. Both
 * clear first, set the camera, then draw meshes before sprites, and a background picture goes in
 * ahead of the objects. Post-processing runs on the finished picture, so it changes background and
 * objects alike.
 */
#include "platform/render/ModelPreview.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/Bounds.h"
#include "engine/Camera.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/PostProcessVolume.h"
#include "engine/Sprite.h"
#include "engine/SpriteRenderer.h"
#include "engine/GlobalShaderProperties.h"
#include "engine/World.h"
#include "platform/render/CameraImageLook.h"
#include "platform/render/PostProcessing.h"
#include "platform/render/SoftwareRenderer.h"

namespace Mirvel::Platform::Render {
namespace {

glm::vec4 MaterialColor(const Engine::Renderer& renderer) {
  const auto& material = renderer.SharedMaterial();
  if (!material) return glm::vec4(1.0f);
  if (material->HasColor("_BaseColor")) return material->GetColor("_BaseColor");
  if (material->HasColor("_Color")) return material->GetColor("_Color");
  return glm::vec4(1.0f);
}

const Engine::Texture2D* MaterialTexture(const Engine::Renderer& renderer) {
  const auto& material = renderer.SharedMaterial();
  return material ? material->MainTexture().get() : nullptr;
}

void DrawSprite(SoftwareRenderer& out, const Engine::SpriteRenderer& renderer) {
  if (!renderer.sprite) return;
  const Engine::Bounds local = renderer.LocalBounds();
  const glm::vec3 lo = local.Min();
  const glm::vec3 hi = local.Max();
  const glm::mat4 model = renderer.GetNode().LocalToWorldMatrix();
  // The corners run round the quad from (lo.x, lo.y); the uvs below must keep the same order, or
  // the picture is drawn twisted.
  const glm::vec3 corners[4] = {glm::vec3(model * glm::vec4(lo.x, lo.y, 0.0f, 1.0f)),
                                glm::vec3(model * glm::vec4(hi.x, lo.y, 0.0f, 1.0f)),
                                glm::vec3(model * glm::vec4(hi.x, hi.y, 0.0f, 1.0f)),
                                glm::vec3(model * glm::vec4(lo.x, hi.y, 0.0f, 1.0f))};
  glm::vec4 rect(0.0f, 0.0f, 1.0f, 1.0f);
  // The rectangle holds the lower uv corner in x, y and the upper one in z, w. Without a sprite
  // rectangle the whole texture is shown.
  if (const auto shown = renderer.GetSprite()) rect = shown->UVRect();
  const glm::vec2 uvs[4] = {{rect.x, rect.y}, {rect.z, rect.y}, {rect.z, rect.w}, {rect.x, rect.w}};
  const std::uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
  // Pictures show as they are, unlit.
  out.DrawTriangles(corners, indices, uvs, glm::vec4(1.0f), renderer.sprite.get(), false);
}

void DrawMeshRenderer(SoftwareRenderer& out, const Engine::MeshRenderer& renderer) {
  const glm::mat4 model = renderer.GetNode().LocalToWorldMatrix();
  if (const auto& mesh = renderer.GetMesh()) {
    out.DrawMesh(*mesh, model, MaterialColor(renderer), MaterialTexture(renderer));
    return;
  }
  // A mesh without vertices makes DrawMesh draw its bounds as a box, so the renderer's own bounds
  // stand in for the mesh.
  Engine::Mesh box;
  box.SetBounds(renderer.localBounds);
  out.DrawMesh(box, model, MaterialColor(renderer), nullptr);
}

// Grows the box gathered so far by one more object. The empty optional marks "nothing yet", so the
// first object does not get merged with a box at the origin.
std::optional<Engine::Bounds> WorldBoundsOf(const Engine::Bounds& local, const glm::mat4& model,
                                            std::optional<Engine::Bounds> all) {
  const Engine::Bounds b = local.Transformed(model);
  if (!all) return b;
  all->Encapsulate(b);
  return all;
}

}  // namespace

std::shared_ptr<Engine::Texture2D> RenderModelPreview(const Engine::Node& root, int width, int height,
                                                      const ModelPreviewSettings& settings) {
  SoftwareRenderer out(width, height);
  Engine::Color32 background = settings.backgroundColor;
  if (!settings.transparentBackground) background.a = 255;
  out.Clear(background);

  const auto meshes = root.GetComponentsInChildren<Engine::MeshRenderer>(true);
  const auto sprites = root.GetComponentsInChildren<Engine::SpriteRenderer>(true);
  std::optional<Engine::Bounds> all;
  for (const Engine::MeshRenderer* r : meshes) all = WorldBoundsOf(r->LocalBounds(), r->GetNode().LocalToWorldMatrix(), all);
  for (const Engine::SpriteRenderer* r : sprites)
    if (r->sprite) all = WorldBoundsOf(r->LocalBounds(), r->GetNode().LocalToWorldMatrix(), all);
  // With nothing to frame, the result is the plain background.
  if (!all) return out.ToTexture(settings.readable);

  glm::vec3 direction = settings.viewDirection;
  // Written as a negated comparison so that a NaN length takes the default direction too, before
  // normalize would divide by it.
  if (!(glm::length(direction) > 0.0f)) direction = glm::vec3(-1.0f, -1.0f, 1.0f);
  direction = glm::normalize(direction);
  // Half the diagonal of the box is the radius of a sphere around it, which fits from any
  // direction. The lower limit keeps the near plane and the projection valid when the bounds are a
  // single point.
  const float radius = std::max(0.5f * glm::length(all->size), 1e-4f);
  // Looking almost straight up or down, the y axis is nearly parallel to the view and lookAtLH
  // could not build a side vector from it, so z serves as up.
  const glm::vec3 up = std::abs(direction.y) > 0.999f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
  const float aspect = static_cast<float>(out.Width()) / static_cast<float>(out.Height());
  glm::mat4 projection;
  float distance;
  if (settings.orthographic) {
    distance = radius * 2.0f;
    // The narrower side must still span the sphere. At aspect 0.5 and radius 1 the half height
    // becomes 2 and the half width 2 * 0.5 = 1.
    const float halfHeight = aspect >= 1.0f ? radius : radius / aspect;
    projection = glm::orthoLH_NO(-halfHeight * aspect, halfHeight * aspect, -halfHeight, halfHeight, 0.01f * radius,
                            distance + radius * 2.0f);
  } else {
    const float fov = glm::radians(30.0f);
    // The field of view is vertical, so in an upright picture the horizontal angle is the smaller
    // one and decides the distance.
    const float fit = aspect >= 1.0f ? fov : 2.0f * std::atan(std::tan(fov * 0.5f) * aspect);
    // The sine, not the tangent, makes the view edges touch the sphere: at 30 degrees the eye
    // stands about 3.86 radii away.
    distance = radius / std::sin(fit * 0.5f);
    projection = glm::perspectiveLH_NO(fov, aspect, 0.01f * radius, distance + radius * 2.0f);
  }
  const glm::vec3 eye = all->center - direction * distance;
  const glm::mat4 view = glm::lookAtLH(eye, all->center, up);
  // A light from over the viewer's shoulder shows the faces turned to it.
  out.SetCamera(projection * view, direction + glm::vec3(0.3f, -0.6f, 0.2f));
  for (const Engine::MeshRenderer* r : meshes) DrawMeshRenderer(out, *r);
  for (const Engine::SpriteRenderer* r : sprites) DrawSprite(out, *r);
  return out.ToTexture(settings.readable);
}

CameraViewPicture RenderCameraView(Engine::World& world, const Engine::Camera& camera, int width, int height,
                                   const Engine::Texture2D* background) {
  SoftwareRenderer out(width, height);
  out.Clear({0, 0, 0, 255});
  if (background) {
    // The camera image as the camera-image shader shows it; the objects over it keep their colours.
    const CameraImageLook look = LookFromShaderValues(General::GlobalShaderProperties::Of(world));
    if (!look.IsNeutral()) {
      // The background is const and belongs to the caller, so the look is applied to a copy.
      const Engine::PixelSpan shown = background->GpuPixels();
      std::vector<Engine::Color32> pixels(shown.begin(), shown.end());
      ApplyCameraImageLook(pixels, look);
      out.DrawBackground(Engine::Texture2D(background->Width(), background->Height(), std::move(pixels),
                                           Engine::TextureFormat::RGBA32, false));
    } else {
      out.DrawBackground(*background);
    }
  }
  out.SetCamera(camera.ProjectionMatrix() * camera.WorldToCameraMatrix(), glm::vec3(0.3f, -1.0f, 0.4f));
  for (const Engine::MeshRenderer* r : world.FindComponents<Engine::MeshRenderer>())
    if (r->Enabled()) DrawMeshRenderer(out, *r);
  for (const Engine::SpriteRenderer* r : world.FindComponents<Engine::SpriteRenderer>())
    if (r->Enabled()) DrawSprite(out, *r);
  std::shared_ptr<Engine::Texture2D> picture = out.ToTexture(true);
  // The camera's own volume only: other volumes in the world tune other views.
  const auto* volume = camera.GetNode().GetComponent<Engine::PostProcessVolume>();
  if (picture && volume && volume->Enabled() && volume->profile) {
    std::vector<Engine::Color32> pixels = picture->GpuPixels();
    // The texture's pixels are copied out, changed and set again, because the profile works on a
    // plain pixel list.
    ApplyVolumeProfile(pixels, picture->Width(), picture->Height(), *volume->profile);
    picture->SetPixels32(pixels);
    picture->Apply(false, false);
  }
  return {std::move(picture), out.DrawnPixels()};
}

}  // namespace Mirvel::Platform::Render
