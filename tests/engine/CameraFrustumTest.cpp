/*
 * Checks the geometry a camera relies on: its view frustum, the conversions between world,
 * viewport and screen, picking rays, and axis-aligned boxes. Most camera tests place points
 * relative to the camera and compare the result with values worked out from the field of view or
 * the orthographic size. Several repeat the same checks in both projections. The last test changes
 * one setting or pose at a time and compares the camera with a newly made one, so that stale
 * matrices show.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/Bounds.h"
#include "engine/Camera.h"
#include "engine/MathUtil.h"
#include "engine/Node.h"
#include "engine/World.h"

namespace Mirvel::Engine {
namespace {

// Compares each component on its own, so a failure names the axis that is off. The tolerance
// leaves room for float rounding through several matrix products.
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A camera placed away from the origin and turned, so that a view matrix that
// ignored the node's pose would fail every case: it stands at (10, 2, 0) and
// looks along -X (yaw 270 degrees). Its right is +Z and its up +Y.
struct CameraFixture : ::testing::Test {
  World world;
  Node* node = world.CreateNode("camera");
  Camera* camera = node->AddComponent<Camera>();
  glm::vec3 forward, right, up;

  // The directions are read after the node is turned and are not refreshed later, so a test that
  // moves or turns this node can no longer rely on InView. 1000 by 500 pixels give an aspect of 2.
  void SetUp() override {
    node->SetPosition({10, 2, 0});
    node->SetEulerAngles({0, 270, 0});
    camera->pixelWidth = 1000;
    camera->pixelHeight = 500;
    forward = node->Forward();
    right = node->Right();
    up = node->Up();
  }
  // Turns camera-relative distances into a world point. Looking along -X from (10, 2, 0),
  // InView(5) is (5, 2, 0), and a right offset of 12 at depth 10 gives (0, 2, 12).
  glm::vec3 InView(float depth, float rightOffset = 0, float upOffset = 0) const {
    return node->Position() + forward * depth + right * rightOffset + up * upOffset;
  }
};

TEST_F(CameraFixture, FrustumSeesBoxesInFrontButNotBesideOrBehind) {
  struct Case {
    const char* name;
    glm::vec3 center;
    glm::vec3 size;
    bool perspective;
    bool orthographic;
  };
  // Perspective: 60 degrees vertical, aspect 2, so at depth 10 the view is
  // +-5.77 high and +-11.5 wide. Orthographic: size 5, so +-5 high and +-10 wide.
  const Case cases[] = {
      {"in front", InView(10), glm::vec3(1), true, true},
      {"beside, far to the right", InView(10, 30), glm::vec3(1), false, false},
      {"behind", InView(-10), glm::vec3(1), false, false},
      {"above the view", InView(10, 0, 20), glm::vec3(1), false, false},
      {"centre outside, edge inside", InView(10, 12), glm::vec3(6), true, true},
      {"beyond the far plane", InView(1200), glm::vec3(1), false, false},
      {"nearer than the near plane", InView(0.1f), glm::vec3(0.1f), false, false},
      {"around the camera", InView(0), glm::vec3(2), true, true},
      // Wider than the orthographic view at this offset, inside the perspective one.
      {"right of the box view only", InView(40, 11), glm::vec3(1), true, false},
  };
  for (bool ortho : {false, true}) {
    camera->orthographic = ortho;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (ortho ? " (orthographic)" : " (perspective)"));
      // Worked rows: the box of size 6 centred 12 to the right begins at 9, inside both half
      // widths of 11.5 and 10. At depth 40 the perspective view is about 46 wide to each side and
      // shows the box at 11, while the orthographic one ends at 10 and misses it, as the box
      // begins at 10.5.
      EXPECT_EQ(camera->IsVisible(Bounds(c.center, c.size)), ortho ? c.orthographic : c.perspective);
    }
  }
}

TEST_F(CameraFixture, PlanesFaceInwardsAndAreNormalised) {
  const Frustum f = camera->GetFrustum();
  const glm::vec3 inside = InView(5);
  for (const Plane& p : f.planes) {
    EXPECT_NEAR(glm::length(p.normal), 1.0f, 1e-5f);
    // With inward normals, a point in view has a positive distance to all planes, which is what
    // lets a containment test check just the sign.
    EXPECT_GT(p.SignedDistance(inside), 0.0f);
  }
  EXPECT_NEAR(f.planes[Frustum::Near].SignedDistance(inside), 5.0f - camera->nearClipPlane, 1e-3f);
  // The tolerance is wider than for the near plane because the far distance is much larger and a
  // float has fewer digits left for the fraction.
  EXPECT_NEAR(f.planes[Frustum::Far].SignedDistance(inside), camera->farClipPlane - 5.0f, 0.05f);
  EXPECT_TRUE(f.Contains(inside));
  EXPECT_FALSE(f.Contains(InView(-5)));
}

TEST_F(CameraFixture, WorldToScreenMapsTheViewEdgesToTheScreenEdges) {
  const float depth = 8;
  // 30 degrees is half of the vertical field of view. At depth 8 the view reaches about 4.62 up
  // and, with aspect 2, about 9.24 to the side.
  const float halfHeight = std::tan(glm::radians(30.0f)) * depth;
  const float halfWidth = halfHeight * 2.0f;
  ExpectNear(camera->WorldToScreenPoint(InView(depth)), {500, 250, depth});
  // The upper right edge maps to (1, 1), so viewport y grows upwards. The z component keeps the
  // distance along the view direction and is not a normalised depth.
  ExpectNear(camera->WorldToViewportPoint(InView(depth, halfWidth, halfHeight)), {1, 1, depth});
  ExpectNear(camera->WorldToViewportPoint(InView(depth, -halfWidth, -halfHeight)), {0, 0, depth});
  EXPECT_LT(camera->WorldToScreenPoint(InView(-3)).z, 0.0f);  // behind: negative depth

  camera->orthographic = true;
  // With the orthographic size of 5 the view reaches 5 up and 10 sideways, so this is the lower
  // right corner. The same offsets at depth 300 land there again, because depth does not shrink
  // the picture.
  ExpectNear(camera->WorldToViewportPoint(InView(3, 10, -5)), {1, 0, 3});
  ExpectNear(camera->WorldToViewportPoint(InView(300, 10, -5)), {1, 0, 300});
}

TEST_F(CameraFixture, ScreenAndWorldPointsRoundTrip) {
  for (bool ortho : {false, true}) {
    camera->orthographic = ortho;
    for (const glm::vec3& p : {InView(4, 1, -1), InView(50, -20, 7), InView(0.5f, 0.1f, 0.2f)}) {
      SCOPED_TRACE(ortho);
      const glm::vec3 screen = camera->WorldToScreenPoint(p);
      // The z from the first conversion is needed to get back: it tells how far along the line of
      // sight the point lies.
      ExpectNear(camera->ScreenToWorldPoint(screen), p, 2e-3f);
      ExpectNear(camera->ViewportToScreenPoint(camera->ScreenToViewportPoint(screen)), screen);
    }
  }
}

TEST_F(CameraFixture, ScreenPointRayPassesThroughThePointShownThere) {
  for (bool ortho : {false, true}) {
    camera->orthographic = ortho;
    SCOPED_TRACE(ortho);
    const glm::vec3 target = InView(20, 3, -2);
    // Drops the depth, so the ray stands for every point shown at that pixel.
    const Ray ray = camera->ScreenPointToRay(glm::vec2(camera->WorldToScreenPoint(target)));
    EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
    // Projects the target onto the ray. If the ray missed the target, the point at this distance
    // would differ from it.
    const float along = glm::dot(target - ray.origin, ray.direction);
    ExpectNear(ray.GetPoint(along), target, 2e-3f);
    // Rays start on the near plane and not at the camera, in both projections, so a distance along
    // the ray is not a distance from the camera.
    EXPECT_NEAR(glm::dot(ray.origin - node->Position(), forward), camera->nearClipPlane, 1e-3f);
  }
  // The loop leaves the camera orthographic, so the centre ray is checked in that projection.
  const Ray centre = camera->ScreenPointToRay({500, 250});
  ExpectNear(centre.direction, forward, 1e-5f);
}

TEST(Bounds, GrowsAroundPointsAndBoxes) {
  // The arguments are centre and size, so this box is the single point (1, 1, 1).
  Bounds b({1, 1, 1}, {0, 0, 0});
  b.Encapsulate(glm::vec3(3, -1, 1));
  ExpectNear(b.Min(), {1, -1, 1});
  ExpectNear(b.Max(), {3, 1, 1});
  // This box spans -0.5 to 0.5 in x and y and -2 to 2 in z. It therefore extends the x minimum and
  // both z limits, while y stays at -1 to 1.
  b.Encapsulate(Bounds({0, 0, 0}, {1, 1, 4}));
  ExpectNear(b.Min(), {-0.5f, -1, -2});
  ExpectNear(b.Max(), {3, 1, 2});
  b.Encapsulate(glm::vec3(0, 0, 0));  // inside: unchanged
  ExpectNear(b.Max(), {3, 1, 2});
}

TEST(Bounds, OverlapAndContainmentCountTouchingFaces) {
  const Bounds a({0, 0, 0}, {2, 2, 2});
  // The first box ends at x = 1 and the other begins there, and touching counts as overlap. Moved
  // by 0.01 they are apart, and the third box begins at z 2.05.
  EXPECT_TRUE(a.Intersects(Bounds({2, 0, 0}, {2, 2, 2})));
  EXPECT_FALSE(a.Intersects(Bounds({2.01f, 0, 0}, {2, 2, 2})));
  EXPECT_FALSE(a.Intersects(Bounds({0, 0, 3}, {2, 2, 1.9f})));
  EXPECT_TRUE(a.Contains({1, -1, 0.5f}));
  EXPECT_FALSE(a.Contains({1, -1.01f, 0.5f}));
}

TEST(Bounds, TransformedBoxEnclosesTheTurnedScaledBox) {
  glm::mat4 m = glm::mat4_cast(Math::EulerToQuat({0, 45, 0}));
  // Scales the first matrix column, which is where the local x axis ends up, so the scaling takes
  // effect before the turn.
  m[0] *= 2.0f;  // scale x by two before turning
  m[3] = glm::vec4(5, 0, 0, 1);
  const Bounds world = Bounds({1, 0, 0}, {1, 1, 1}).Transformed(m);
  const float s = std::sqrt(0.5f);
  // Local centre (1,0,0) scaled to (2,0,0) and turned 45 degrees about Y.
  ExpectNear(world.center, {5 + 2 * s, 0, -2 * s}, 1e-4f);
  // Half size along x and z: 2*0.5*s + 0.5*s.
  ExpectNear(world.size, {3 * s, 1, 3 * s}, 1e-4f);
}

// A camera asked every frame keeps its matrices; each change to what they
// come from must show at once. A camera made fresh in the same pose with the
// same settings is the reference.
TEST(Camera, ProjectionsFollowEveryChangeOfPoseAndSettings) {
  struct Case {
    const char* label;
    std::function<void(World&, Node& rig, Node& node, Camera& camera)> change;
  };
  // The changes reach the camera in different ways: through its own node, through a parent and
  // through its public settings. A cache that watches just some of these fails in the matching
  // row.
  const Case kCases[] = {
      {"the camera moved", [](World&, Node&, Node& n, Camera&) { n.SetLocalPosition({1, 2, -3}); }},
      {"the camera turned", [](World&, Node&, Node& n, Camera&) { n.SetLocalEulerAngles({10, 20, 0}); }},
      {"its parent moved", [](World&, Node& rig, Node&, Camera&) { rig.SetPosition({0, 5, 0}); }},
      {"its parent turned", [](World&, Node& rig, Node&, Camera&) { rig.SetEulerAngles({0, 90, 0}); }},
      {"moved under another parent",
       [](World& w, Node&, Node& n, Camera&) {
         Node* other = w.CreateNode("other");
         other->SetPosition({-4, 0, 0});
         // Passing false keeps the local pose, so the camera ends up in a new place in the world.
         n.SetParent(other, false);
       }},
      {"a wider field of view", [](World&, Node&, Node&, Camera& c) { c.fieldOfView = 90.0f; }},
      {"another screen", [](World&, Node&, Node&, Camera& c) { c.pixelWidth = 500; }},
      {"nearer clip planes", [](World&, Node&, Node&, Camera& c) { c.nearClipPlane = 0.01f; c.farClipPlane = 50.0f; }},
      {"orthographic", [](World&, Node&, Node&, Camera& c) { c.orthographic = true; c.orthographicSize = 3.0f; }},
  };
  const glm::vec3 point{0.5f, 1.0f, 6.0f};
  for (const Case& c : kCases) {
    World world;
    Node* rig = world.CreateNode("rig");
    Node* node = world.CreateNode("camera", rig);
    Camera* camera = node->AddComponent<Camera>();
    camera->pixelWidth = 1000;
    camera->pixelHeight = 500;
    SCOPED_TRACE(c.label);
    // Reading the matrices here fills whatever the camera keeps. Without this read, the change
    // would come before the first calculation and a stale matrix could not show.
    const glm::mat4 before = camera->ProjectionMatrix() * camera->WorldToCameraMatrix();
    c.change(world, *rig, *node, *camera);

    Node* fresh = world.CreateNode("reference");
    // Copies the world pose after the change onto a node without a parent, so the reference does
    // not depend on the hierarchy being tested.
    fresh->SetPosition(node->Position());
    fresh->SetRotation(node->Rotation());
    auto* reference = fresh->AddComponent<Camera>();
    reference->orthographic = camera->orthographic;
    reference->fieldOfView = camera->fieldOfView;
    reference->orthographicSize = camera->orthographicSize;
    reference->nearClipPlane = camera->nearClipPlane;
    reference->farClipPlane = camera->farClipPlane;
    reference->pixelWidth = camera->pixelWidth;
    reference->pixelHeight = camera->pixelHeight;
    const glm::mat4 expected = reference->ProjectionMatrix() * reference->WorldToCameraMatrix();
    // Guards the test itself: if a change left the view as it was, a camera that ignored it would
    // pass.
    ASSERT_NE(before, expected) << "the change must change the view";
    const glm::mat4 now = camera->ProjectionMatrix() * camera->WorldToCameraMatrix();
    for (int col = 0; col < 4; ++col)
      for (int row = 0; row < 4; ++row) EXPECT_NEAR(now[col][row], expected[col][row], 1e-4f) << col << "," << row;
    ExpectNear(camera->WorldToScreenPoint(point), reference->WorldToScreenPoint(point));
    // Also covers the way back from the viewport to the world, which needs the inverse of the
    // current matrices. The round trip loses more precision, hence the wider tolerance.
    ExpectNear(camera->ViewportToWorldPoint(camera->WorldToViewportPoint(point)), point, 1e-2f);
  }
}

}  // namespace
}  // namespace Mirvel::Engine
