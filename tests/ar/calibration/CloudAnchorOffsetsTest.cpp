// The offsets an additional cloud anchor keeps to the station's main anchor,
// and the origin they give back when only that anchor is found.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "ar/calibration/CloudAnchorCalibration.h"
#include "data/PoseRecord.h"
#include "engine/MathUtil.h"

namespace Mirvel::ARCalibration {
namespace {

glm::quat Yaw(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0)); }

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(CloudAnchorOffsetsTest, AnAnchorTwoMetresEastOfAnOriginTurnedNinetyDegrees) {
  // x east, y up, z north: the origin faces east, the anchor north.
  const glm::vec3 origin(5.0f, 0.0f, -3.0f);
  const AnchorOffsets offsets = ComputeAnchorOffsets(origin, Yaw(90), origin + glm::vec3(2, 0, 0), Yaw(0));
  ExpectNear(offsets.offsetToMain, {0, 0, 2}, 1e-5f);
  ExpectNear(offsets.offsetFromMain, {-2, 0, 0}, 1e-5f);
  EXPECT_NEAR(offsets.angleOffsetY, 90.0f, 1e-4f);
}

TEST(CloudAnchorOffsetsTest, FindingOnlyTheAdditionalAnchorPutsTheOriginBackToTheMillimetre) {
  struct Case {
    glm::vec3 origin;
    float originYaw;
    glm::vec3 anchor;
    float anchorYaw;
  };
  std::mt19937 random(7);
  std::uniform_real_distribution<float> metres(-30.0f, 30.0f), degrees(0.0f, 359.9f);
  std::vector<Case> cases = {{{0, 0, 0}, 90, {2, 0, 0}, 0},
                             {{1, 0.2f, 4}, 350, {-3, -0.1f, 7}, 10},  // yaws across north
                             {{0, 0, 0}, 0, {0, 0, 12}, 180}};
  for (int i = 0; i < 20; ++i)
    cases.push_back({{metres(random), 0.0f, metres(random)}, degrees(random), {metres(random), 0.3f, metres(random)},
                     degrees(random)});
  for (const Case& c : cases) {
    const AnchorOffsets offsets = ComputeAnchorOffsets(c.origin, Yaw(c.originYaw), c.anchor, Yaw(c.anchorYaw));
    Data::PoseRecord fromMain{offsets.offsetFromMain.x, offsets.offsetFromMain.y, offsets.offsetFromMain.z,
                              offsets.angleOffsetY};
    // Found later somewhere else in a session whose axes are turned: the same turn and shift apply to all.
    const glm::quat frame = Yaw(123.0f);
    const glm::vec3 shift(40.0f, 1.0f, -15.0f);
    const CalibrationData data =
        OriginFromAdditionalAnchor(frame * c.anchor + shift, frame * Yaw(c.anchorYaw), fromMain);
    ExpectNear(data.position, frame * c.origin + shift, 1e-3f);
    const float expectedYaw = Engine::Math::WrapDegrees(c.originYaw + 123.0f);
    const float yaw = Engine::Math::WrapDegrees(Engine::Math::QuatToEuler(data.rotation).y);
    EXPECT_NEAR(std::remainder(yaw - expectedYaw, 360.0f), 0.0f, 0.01f) << c.originYaw << " " << c.anchorYaw;
  }
}

}  // namespace
}  // namespace Mirvel::ARCalibration
