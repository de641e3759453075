/*
 * Checks when environment depth is in force on the simulated rig and that the camera background's
 * material follows it. The mode in force results from the requested mode, the device's support,
 * the occlusion preference and whether the manager is enabled. The first test reads that result
 * directly, while the second steps frames to see it reach the material as a shader keyword.
 */
#include "ARRigFixture.h"
#include "engine/Material.h"
#include "platform/ar/ARCameraBackground.h"
#include "platform/ar/AROcclusionManager.h"

namespace Mirvel::Platform::AR::Testing {
namespace {

class AROcclusionManagerTest : public ARRigFixture {};

TEST_F(AROcclusionManagerTest, TheModeInForceFollowsRequestSupportAndPreference) {
  struct Case {
    const char* name;
    bool supported;
    OcclusionPreferenceMode preference;
    EnvironmentDepthMode expected;
  };
  const Case cases[] = {
      {"supported", true, OcclusionPreferenceMode::PreferEnvironmentOcclusion, EnvironmentDepthMode::Medium},
      {"unsupported", false, OcclusionPreferenceMode::PreferEnvironmentOcclusion, EnvironmentDepthMode::Disabled},
      {"no occlusion wanted", true, OcclusionPreferenceMode::NoOcclusion, EnvironmentDepthMode::Disabled},
  };
  StartTracking();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.environmentDepthSupported = c.supported;
    rig.occlusion->requestedEnvironmentDepthMode = EnvironmentDepthMode::Medium;
    rig.occlusion->requestedOcclusionPreferenceMode = c.preference;
    // Read with no frame in between, so the answer must follow the current settings at once.
    EXPECT_EQ(rig.occlusion->CurrentEnvironmentDepthMode(), c.expected);
  }
  rig.occlusion->SetEnabled(false);
  // Support and preference go back to values that allowed Medium above, so only the disabled
  // manager can explain the result.
  sim.environmentDepthSupported = true;
  rig.occlusion->requestedOcclusionPreferenceMode = OcclusionPreferenceMode::PreferEnvironmentOcclusion;
  EXPECT_EQ(rig.occlusion->CurrentEnvironmentDepthMode(), EnvironmentDepthMode::Disabled) << "manager off";
}

TEST_F(AROcclusionManagerTest, TheBackgroundMaterialKeywordFollowsEnvironmentDepthOnAndOff) {
  StartTracking();
  // The material is fetched once, so every later check looks at this same object.
  const auto material = rig.cameraBackground->CurrentMaterial();
  rig.occlusion->requestedEnvironmentDepthMode = EnvironmentDepthMode::Medium;
  Frame();
  EXPECT_TRUE(material->IsKeywordEnabled(AROcclusionManager::kEnvironmentDepthKeyword));
  rig.occlusion->requestedEnvironmentDepthMode = EnvironmentDepthMode::Disabled;
  Frame();
  EXPECT_FALSE(material->IsKeywordEnabled(AROcclusionManager::kEnvironmentDepthKeyword));
  rig.occlusion->requestedEnvironmentDepthMode = EnvironmentDepthMode::Best;
  Frame();
  rig.occlusion->SetEnabled(false);
  // No frame is stepped here: disabling the manager must clear the keyword itself.
  EXPECT_FALSE(material->IsKeywordEnabled(AROcclusionManager::kEnvironmentDepthKeyword)) << "switched off with the manager";
}

}  // namespace
}  // namespace Mirvel::Platform::AR::Testing
