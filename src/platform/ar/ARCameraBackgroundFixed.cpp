/*
 * Turns camera and occlusion frames into material properties and camera settings. OnCameraFrame
 * first starts or stops the background by whether the frame has textures, then writes the
 * textures, the display matrix and the field of view; OnOcclusionFrame writes one depth scale. The
 * drawing flag and the saved clear flags are shared by the start and stop methods, and OnDisable
 * takes the same stop path as a frame without textures.
 */
#include "platform/ar/ARCameraBackgroundFixed.h"

#include <cmath>

#include <glm/gtc/constants.hpp>

#include "engine/Node.h"
#include "platform/ar/ARCameraManager.h"
#include "platform/ar/AROcclusionManager.h"

namespace Mirvel::Platform::AR {

void ARCameraBackgroundFixed::OnEnable() {
  ARCameraBackground::OnEnable();
  m_BackgroundRenderingEnabled = false;
  if (ARCameraManager* camera = GetNode().GetComponent<ARCameraManager>())
    frameTokens_.push_back(
        camera->OnFrameReceived.Subscribe([this](const ARCameraFrameEventArgs& frame) { OnCameraFrame(frame); }));
  if (AROcclusionManager* occlusion = GetNode().GetComponent<AROcclusionManager>())
    frameTokens_.push_back(occlusion->OnFrameReceived.Subscribe(
        [this](const AROcclusionFrameEventArgs& frame) { OnOcclusionFrame(frame); }));
}

void ARCameraBackgroundFixed::OnDisable() {
  for (Engine::EventToken& token : frameTokens_) token.Remove();
  frameTokens_.clear();
  // Harmless when nothing was started: no clear flags are held then, so the camera is left as it
  // is.
  DisableBackgroundRendering();
  ARCameraBackground::OnDisable();
}

void ARCameraBackgroundFixed::OnCameraFrame(const ARCameraFrameEventArgs& frame) {
  if (m_BackgroundRenderingEnabled && frame.textures.empty()) DisableBackgroundRendering();
  else if (!m_BackgroundRenderingEnabled && !frame.textures.empty()) EnableBackgroundRendering();
  if (const std::shared_ptr<Engine::Material> material = CurrentMaterial()) {
    // The two lists are walked in step and the loop ends at the shorter one, so a texture without
    // a name is skipped.
    for (std::size_t i = 0; i < frame.textures.size() && i < frame.propertyNames.size(); ++i)
      material->SetTexture(frame.propertyNames[i], frame.textures[i]);
    if (frame.displayMatrix) {
      // The display matrix as four column vectors, the way shaders read a matrix property.
      for (int c = 0; c < 4; ++c)
        material->SetVector(std::string(k_DisplayTransformName) + std::to_string(c), (*frame.displayMatrix)[c]);
    }
  }
  // Only the field of view: the engine keeps the camera's aspect and clip planes.
  if (frame.projectionMatrix) {
    // This element is the cotangent of half the vertical angle: 1 gives 2 * 45 = 90 degrees, about
    // 1.732 gives 60. A zero, negative or non-finite value leaves the field of view unchanged.
    const float p11 = (*frame.projectionMatrix)[1][1];
    if (std::isfinite(p11) && p11 > 0.0f)
      if (Engine::Camera* camera = GetNode().GetComponent<Engine::Camera>())
        camera->fieldOfView = 2.0f * std::atan(1.0f / p11) * 180.0f / glm::pi<float>();
  }
}

void ARCameraBackgroundFixed::OnOcclusionFrame(const AROcclusionFrameEventArgs&) {
  const std::shared_ptr<Engine::Material> material = CurrentMaterial();
  if (!material) return;
  // The length of the camera's forward axis in world space: the scale the
  // occlusion depth is read with.
  const glm::mat4 toWorld = GetNode().LocalToWorldMatrix();
  // Column 2 is the node's z axis in world space, so an unscaled node gives 1 and one scaled by 2
  // gives 2.
  material->SetFloat(k_CameraForwardScaleName, glm::length(glm::vec3(toWorld[2])));
}

void ARCameraBackgroundFixed::EnableBackgroundRendering() {
  m_BackgroundRenderingEnabled = true;
  ++starts_;
  if (Engine::Camera* camera = GetNode().GetComponent<Engine::Camera>()) {
    // The caller checks the drawing flag first, so this runs once per start. A second run would
    // save Nothing as the flags to restore.
    m_PreviousCameraClearFlags = camera->clearFlags;
    camera->clearFlags = Engine::Camera::ClearFlags::Nothing;
  }
}

void ARCameraBackgroundFixed::DisableBackgroundRendering() {
  m_BackgroundRenderingEnabled = false;
  if (Engine::Camera* camera = GetNode().GetComponent<Engine::Camera>(); camera && m_PreviousCameraClearFlags)
    camera->clearFlags = *m_PreviousCameraClearFlags;
  m_PreviousCameraClearFlags.reset();
}

}  // namespace Mirvel::Platform::AR
