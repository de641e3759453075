/*
 * Keeps the keywords of the material in use in step with the frames. While enabled it listens to
 * the camera and occlusion managers found on its own node, either of which may be absent, and both
 * events go through ApplyKeywords. The two subscriptions share one token list, which OnDisable
 * empties so that enabling again does not subscribe twice.
 */
#include "platform/ar/ARCameraBackground.h"

#include "engine/Node.h"
#include "platform/ar/ARCameraManager.h"
#include "platform/ar/AROcclusionManager.h"

namespace Mirvel::Platform::AR {

ARCameraBackground::ARCameraBackground() : defaultMaterial_(std::make_shared<Engine::Material>("ARCameraBackground")) {}

std::shared_ptr<Engine::Material> ARCameraBackground::CurrentMaterial() const {
  return useCustomMaterial && customMaterial ? customMaterial : defaultMaterial_;
}

void ARCameraBackground::ApplyKeywords(const std::vector<std::string>& enabled, const std::vector<std::string>& disabled) {
  // Looked up on every call, so a switch of material takes effect at the next frame. A keyword
  // named in both lists ends up off, because disabling runs last.
  const std::shared_ptr<Engine::Material> material = CurrentMaterial();
  for (const std::string& keyword : enabled) material->EnableKeyword(keyword);
  for (const std::string& keyword : disabled) material->DisableKeyword(keyword);
}

void ARCameraBackground::OnEnable() {
  if (ARCameraManager* camera = GetNode().GetComponent<ARCameraManager>())
    tokens_.push_back(camera->OnFrameReceived.Subscribe([this](const ARCameraFrameEventArgs& frame) {
      ApplyKeywords(frame.enabledMaterialKeywords, frame.disabledMaterialKeywords);
    }));
  if (AROcclusionManager* occlusion = GetNode().GetComponent<AROcclusionManager>())
    tokens_.push_back(occlusion->OnFrameReceived.Subscribe([this](const AROcclusionFrameEventArgs& frame) {
      ApplyKeywords(frame.enabledMaterialKeywords, frame.disabledMaterialKeywords);
    }));
}

void ARCameraBackground::OnDisable() {
  for (Engine::EventToken& token : tokens_) token.Remove();
  tokens_.clear();
}

}  // namespace Mirvel::Platform::AR
