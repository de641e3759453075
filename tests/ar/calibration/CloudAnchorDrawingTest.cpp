// Where editors see a station's cloud anchors around the content origin.
#include <gtest/gtest.h>

#include "ar/calibration/CloudAnchorDrawing.h"
#include "data/CloudAnchorRecord.h"
#include "data/StationRecord.h"

namespace Mirvel::ARCalibration {
namespace {

std::shared_ptr<Data::CloudAnchorRecord> Anchor(std::shared_ptr<Data::PoseRecord> to, std::shared_ptr<Data::PoseRecord> from) {
  auto a = std::make_shared<Data::CloudAnchorRecord>();
  a->offsetToMain = std::move(to);
  a->offsetFromMain = std::move(from);
  return a;
}

TEST(CloudAnchorDrawingTest, TheMainAnchorSitsOnTheOriginAndTheOthersAtTheirOffsetsHalfSizeAndHalfSeen) {
  Data::StationRecord station;
  EXPECT_TRUE(CloudAnchorInstances({}, {1, 0, 0, 0}, station, 1.0f).empty()) << "no main anchor, nothing drawn";
  station.mainCloudAnchor = Anchor(nullptr, nullptr);
  station.additionalCloudAnchors = {
      Anchor(std::make_shared<Data::PoseRecord>(Data::PoseRecord{0, 0, 2, 90}),
             std::make_shared<Data::PoseRecord>(Data::PoseRecord{-2, 0, 0, 90})),
      nullptr,                        // an empty slot
      Anchor(nullptr, nullptr),       // no offset: not drawn
      Anchor(std::make_shared<Data::PoseRecord>(Data::PoseRecord{1, 0, 0, 0}), nullptr)};
  const glm::vec3 origin(10, 0, 5);
  const glm::quat yaw90 = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
  const auto drawn = CloudAnchorInstances(origin, yaw90, station, 0.2f);
  ASSERT_EQ(drawn.size(), 3u);
  // Main: at the origin, scale 1/0.2, opaque.
  EXPECT_NEAR(drawn[0].matrix[3].x, 10.0f, 1e-5f);
  EXPECT_NEAR(glm::length(glm::vec3(drawn[0].matrix[0])), 5.0f, 1e-4f);
  EXPECT_FLOAT_EQ(drawn[0].baseColor.a, 1.0f);
  // (0, 0, 2) in a frame turned 90 degrees is 2 m east; turned by 90 + 90.
  EXPECT_NEAR(drawn[1].matrix[3].x, 12.0f, 1e-4f);
  EXPECT_NEAR(drawn[1].matrix[3].z, 5.0f, 1e-4f);
  EXPECT_NEAR(glm::length(glm::vec3(drawn[1].matrix[0])), 2.5f, 1e-4f);
  EXPECT_FLOAT_EQ(drawn[1].baseColor.a, 0.5f);
  const glm::vec3 forward = glm::vec3(drawn[1].matrix * glm::vec4(0, 0, 1, 0));
  EXPECT_NEAR(forward.z, -2.5f, 1e-4f) << "yaw 180 faces south";
  // Without an offsetFromMain the turn is the origin's alone.
  const glm::vec3 forwardLast = glm::vec3(drawn[2].matrix * glm::vec4(0, 0, 1, 0));
  EXPECT_NEAR(forwardLast.x, 2.5f, 1e-4f);
  EXPECT_NEAR(drawn[2].matrix[3].z, 4.0f, 1e-4f) << "(1, 0, 0) turned 90 degrees points south";
}

}  // namespace
}  // namespace Mirvel::ARCalibration
