// AROcclusionManager: environment depth and human segmentation, which let
// real things hide virtual ones. On the AR camera's node. A requested mode
// is in force (Current...) only while the manager is enabled and the device
// supports it; the environment depth also yields to a NoOcclusion or
// PreferHumanOcclusion preference when human segmentation is in force.
// While camera frames arrive and any mode is in force, OnFrameReceived gives
// the occlusion textures' names and the background material keywords to
// switch on and off; one more frame follows the last mode going out of
// force (or the manager being disabled), so its keywords are switched off.
// Thread rules: main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "platform/ar/ARTypes.h"

namespace Mirvel::Platform::AR {

struct AROcclusionFrameEventArgs {
  std::vector<std::string> propertyNames;  // the occlusion textures of this frame
  std::vector<std::string> enabledMaterialKeywords;
  std::vector<std::string> disabledMaterialKeywords;
};

class AROcclusionManager : public Engine::Component {
 public:
  static constexpr const char* kEnvironmentDepthKeyword = "MIRVEL_AR_ENVIRONMENT_DEPTH";
  static constexpr const char* kHumanSegmentationKeyword = "MIRVEL_AR_HUMAN_SEGMENTATION";
  static constexpr const char* kEnvironmentDepthTexName = "_EnvironmentDepth";
  static constexpr const char* kHumanStencilTexName = "_HumanStencil";
  static constexpr const char* kHumanDepthTexName = "_HumanDepth";

  EnvironmentDepthMode requestedEnvironmentDepthMode = EnvironmentDepthMode::Disabled;
  OcclusionPreferenceMode requestedOcclusionPreferenceMode = OcclusionPreferenceMode::PreferEnvironmentOcclusion;
  HumanSegmentationStencilMode requestedHumanStencilMode = HumanSegmentationStencilMode::Disabled;
  HumanSegmentationDepthMode requestedHumanDepthMode = HumanSegmentationDepthMode::Disabled;

  EnvironmentDepthMode CurrentEnvironmentDepthMode() const;
  HumanSegmentationStencilMode CurrentHumanStencilMode() const;
  HumanSegmentationDepthMode CurrentHumanDepthMode() const;
  OcclusionPreferenceMode CurrentOcclusionPreferenceMode() const;

  Engine::Event<const AROcclusionFrameEventArgs&> OnFrameReceived;

 protected:
  void Update() override;
  void OnDisable() override;

 private:
  bool HumanInForce() const;

  bool lastFrameHadOcclusion_ = false;
};

}  // namespace Mirvel::Platform::AR
