// The rig's camera background: the field of view from the frame's
// projection, drawing only while frames carry camera textures, and the
// camera's clear flags kept and given back.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "ARRigFixture.h"
#include "engine/Material.h"
#include "engine/Texture2D.h"
#include "platform/ar/ARCameraBackgroundFixed.h"

namespace Mirvel::Platform::AR::Testing {
namespace {

class ARCameraBackgroundTest : public ARRigFixture {
 protected:
  // The cast gives null when the rig holds no background or one of another type, so each test
  // asserts the result before using it.
  ARCameraBackgroundFixed* Background() const { return dynamic_cast<ARCameraBackgroundFixed*>(rig.cameraBackground); }
};

TEST_F(ARCameraBackgroundTest, TakesOnlyTheVerticalFieldOfViewFromTheProjection) {
  sim.cameraVerticalFieldOfView = 90.0f;  // P[1,1] = 1
  StartTracking();
  ASSERT_TRUE(Background());
  rig.camera->nearClipPlane = 0.25f;
  rig.camera->farClipPlane = 300.0f;
  // Start away from the 90 degrees the frame carries, so the check below can pass only if the
  // frame has written the field of view.
  rig.camera->fieldOfView = 50.0f;
  Frame();
  EXPECT_NEAR(rig.camera->fieldOfView, 90.0f, 1e-3f);
  EXPECT_FLOAT_EQ(rig.camera->nearClipPlane, 0.25f) << "the camera keeps its clip planes";
  EXPECT_FLOAT_EQ(rig.camera->farClipPlane, 300.0f);

  // A projection made for another aspect and other clip planes: only P[1,1] counts.
  ARCameraFrameEventArgs frame;
  // P[1,1] is 1/tan(20°), about 2.747, and 2·atan(1/2.747) gives the 40 degrees back. The aspect
  // enters only P[0,0] and the clip planes only the third row, so neither may show in the camera.
  frame.projectionMatrix = glm::perspective(glm::radians(40.0f), 2.5f, 3.0f, 9.0f);
  // Textures and property names are parallel lists: the name pushed next says where on the
  // material this texture goes.
  frame.textures.push_back(std::make_shared<Engine::Texture2D>(2, 2));
  frame.propertyNames.emplace_back(ARCameraManager::kMainTexName);
  rig.cameraManager->OnFrameReceived.Raise(frame);
  EXPECT_NEAR(rig.camera->fieldOfView, 40.0f, 1e-3f);
  EXPECT_FLOAT_EQ(rig.camera->nearClipPlane, 0.25f);
  EXPECT_EQ(Background()->CurrentMaterial()->GetTexture(ARCameraManager::kMainTexName), frame.textures.front())
      << "the frame's texture is on the material";
}

TEST_F(ARCameraBackgroundTest, DrawsWhileFramesCarryTexturesAndGivesTheClearFlagsBack) {
  GrantCamera();
  MakeRig();
  ASSERT_TRUE(Background());
  // A value other than Nothing, so that giving the flags back can be told from leaving them as
  // they are while drawing.
  rig.camera->clearFlags = Engine::Camera::ClearFlags::SolidColor;
  // The extra 0.05 s spans several frames after initialisation, which gives the count of one start
  // below its meaning.
  world.RunFor(sim.initializingSeconds + 0.05, kFrame);
  ASSERT_TRUE(Background()->backgroundRenderingEnabled()) << "the first textured frame starts it";
  EXPECT_EQ(rig.camera->clearFlags, Engine::Camera::ClearFlags::Nothing);
  EXPECT_EQ(Background()->RenderingStarts(), 1) << "once, not on every frame";

  ARCameraFrameEventArgs bare;
  rig.cameraManager->OnFrameReceived.Raise(bare);
  EXPECT_FALSE(Background()->backgroundRenderingEnabled()) << "a frame without textures stops it";
  EXPECT_EQ(rig.camera->clearFlags, Engine::Camera::ClearFlags::SolidColor);

  Frame();
  EXPECT_TRUE(Background()->backgroundRenderingEnabled()) << "the next textured frame starts it again";
  EXPECT_EQ(Background()->RenderingStarts(), 2);
  EXPECT_EQ(rig.camera->clearFlags, Engine::Camera::ClearFlags::Nothing);

  // No frame is stepped before the checks: disabling must stop the drawing and restore the flags
  // by itself.
  Background()->SetEnabled(false);
  EXPECT_FALSE(Background()->backgroundRenderingEnabled());
  EXPECT_EQ(rig.camera->clearFlags, Engine::Camera::ClearFlags::SolidColor) << "disabled: the flags are back";
  Frame();
  EXPECT_EQ(rig.camera->clearFlags, Engine::Camera::ClearFlags::SolidColor) << "and no frame reaches it any more";
}

}  // namespace
}  // namespace Mirvel::Platform::AR::Testing
