/*
 * Lays a chain of control nodes along the floor between visitor and target, copies them into a
 * line renderer, and places an end marker and a distance label by them. Update runs the frame
 * steps in a fixed order, and CacheValues stores the camera and target positions that the later
 * steps and the next frame's earlier ones read. Target changes are driven by fades: SetTarget
 * retracts the band, and the completion step takes the target and starts the reveal. The band
 * fades share one tween handle, and fadeIn_, fadeOut_ and isAnimating_ also steer layout and
 * label, so an overtaken fade must leave them consistent.
 */
#include "ar/scene/GuidingSplineManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include <glm/gtc/quaternion.hpp>

#include "ar/calibration/ARCalibrationManager.h"
#include "ar/calibration/ARSetupManager.h"
#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "engine/Camera.h"
#include "engine/CanvasGroup.h"
#include "engine/Clock.h"
#include "engine/LineRenderer.h"
#include "engine/Material.h"
#include "engine/MathUtil.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "frame/IARSwitch.h"
#include "location/CurrentLocationManager.h"

namespace Mirvel::ARScene {

namespace {

using General::AppStatus;
using ARState = General::AppStatus::ARState;

// Lengths up to this count as zero before a division, so coinciding points give a zero direction
// instead of NaN.
constexpr float kTiny = 0.00001f;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// World poses of the spline nodes through their parent's world space, worked
// out once for all of them instead of once per read and write of a node's
// pose (each of which walks up to the root). The same arithmetic as the
// node's own calls, so the same numbers; the space is worked out again when
// a node has another parent or the parent's world pose moved on.
class ParentSpace {
 public:
  glm::vec3 Position(const Engine::Node& n) {
    const Engine::Node* parent = n.Parent();
    return parent ? glm::vec3(Of(*parent).toWorld * glm::vec4(n.LocalPosition(), 1.0f)) : n.LocalPosition();
  }
  void SetPosition(Engine::Node& n, const glm::vec3& p) {
    const Engine::Node* parent = n.Parent();
    n.SetLocalPosition(parent ? glm::vec3(Of(*parent).toLocal * glm::vec4(p, 1.0f)) : p);
  }
  glm::quat Rotation(const Engine::Node& n) {
    const Engine::Node* parent = n.Parent();
    // Parent rotation goes on the left: the local rotation applies first, then the parent's.
    // SetRotation solves the same product for the local factor by multiplying with the parent's
    // inverse.
    return parent ? Of(*parent).rotation * n.LocalRotation() : n.LocalRotation();
  }
  void SetRotation(Engine::Node& n, const glm::quat& q) {
    const Engine::Node* parent = n.Parent();
    n.SetLocalRotation(parent ? glm::inverse(Of(*parent).rotation) * q : q);
  }
  glm::vec3 EulerAngles(const Engine::Node& n) { return Engine::Math::QuatToEuler(Rotation(n)); }
  void SetEulerAngles(Engine::Node& n, const glm::vec3& degrees) { SetRotation(n, Engine::Math::EulerToQuat(degrees)); }
  glm::vec3 Forward(const Engine::Node& n) { return Rotation(n) * glm::vec3(0, 0, 1); }
  glm::vec3 Right(const Engine::Node& n) { return Rotation(n) * glm::vec3(1, 0, 0); }

 private:
  struct Space {
    glm::mat4 toWorld{1.0f};
    glm::mat4 toLocal{1.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  };
  // Returns a reference into space_, which a later call with another parent or stamp overwrites,
  // so use it before asking again. The first call computes the space in any case, because parent_
  // starts as null.
  const Space& Of(const Engine::Node& parent) {
    const std::uint64_t stamp = parent.WorldPoseStamp();
    if (parent_ != &parent || stamp != stamp_) {
      parent_ = &parent;
      stamp_ = stamp;
      space_.toWorld = parent.LocalToWorldMatrix();
      space_.toLocal = glm::inverse(space_.toWorld);
      space_.rotation = parent.Rotation();
    }
    return space_;
  }
  const Engine::Node* parent_ = nullptr;
  std::uint64_t stamp_ = 0;
  Space space_;
};

glm::vec3 Flat(const glm::vec3& v) { return {v.x, 0.0f, v.z}; }

glm::vec3 UnitOrZero(const glm::vec3& v) {
  const float length = glm::length(v);
  return length > kTiny ? v / length : glm::vec3(0.0f);
}

// Shortest way from start to end, per component, by the clamped factor.
float LerpAngle(float start, float end, float t) {
  // Example: from 350 to 10, fmod gives -340, adding 360 gives 20, and half way the result is 360.
  // The result is not wrapped back into 0..360.
  float d = std::fmod(end - start, 360.0f);
  if (d < 0.0f) d += 360.0f;
  if (d > 180.0f) d -= 360.0f;
  return start + d * Clamp01(t);
}

// The rotation whose forward (+z) axis is `forward`, with `up` as up.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up = {0.0f, 1.0f, 0.0f}) {
  // Needs a forward of nonzero length, since normalizing zero gives NaN; callers test the squared
  // length first.
  const glm::vec3 f = glm::normalize(forward);
  glm::vec3 r = glm::cross(up, f);
  // Looking straight up or down makes up and forward parallel and their cross product vanish, so
  // -z stands in as up. For forward (0, 1, 0) this gives right (1, 0, 0).
  if (glm::dot(r, r) < 1e-12f) r = glm::cross(glm::vec3(0.0f, 0.0f, -1.0f), f);
  r = glm::normalize(r);
  // With r = up x f and u = f x r the three columns are orthonormal and right-handed, which
  // quat_cast needs to yield a pure rotation.
  const glm::vec3 u = glm::cross(f, r);
  return glm::quat_cast(glm::mat3(r, u, f));
}

float YawTowards(const glm::vec3& from, const glm::vec3& to) {
  const glm::vec3 d = to - from;
  // Points directly above each other have no heading, so the yaw is 0. Otherwise yaw is measured
  // from +z towards +x: a step of (1, 0, 0) gives 90 degrees.
  if (std::abs(d.x) < 1e-7f && std::abs(d.z) < 1e-7f) return 0.0f;
  return glm::degrees(std::atan2(d.x, d.z));
}

ARState CurrentARState() {
  AppStatus* status = AppStatus::Instance();
  // Without a status object the state reads as init, which neither the start-look test nor the
  // label placement treats specially.
  return status ? status->arState() : ARState::init;
}

ARCalibration::ARCalibrationManager* CalibrationManager() {
  if (!ARCalibration::ARCalibrationManager::isInstantiated()) return nullptr;
  return ARCalibration::ARCalibrationManager::Instance();
}

}  // namespace

// One SetTarget's interest in the reached event.
struct GuidingSplineManager::Watcher {
  // Moved out of the watcher before it is called, so a second raise finds it empty.
  std::function<void()> onReached;
  Engine::EventToken token;
};

GuidingSplineManager::~GuidingSplineManager() = default;

GuidingSplineManager* GuidingSplineManager::CreateDefault(Engine::World& world, Engine::Node* parent, int nodeCount) {
  // NodesReady rejects fewer than four nodes and StartLookTest reads nodes[3], so a shorter line
  // would stay idle.
  nodeCount = std::max(nodeCount, 4);
  GuidingSplineManager* line = nullptr;
  // The settings must be filled before the node wakes, because Awake reads
  // distanceTextCanvasGroup. Keep creation and assignment together in this one Build call.
  world.Build([&] {
    Engine::Node* root = world.CreateNode("GuidingSpline", parent);
    Engine::Node* nodeParent = world.CreateNode("SplineNodes", root);
    std::vector<Engine::WeakPtr<Engine::Node>> nodes;
    for (int i = 0; i < nodeCount; ++i)
      nodes.push_back(world.CreateNode("SplineNode" + std::to_string(i), nodeParent)->Weak());
    auto material = std::make_shared<Engine::Material>("GuidingLine");
    material->SetFloat(kFadeIn, 0.0f);
    material->SetFloat(kFadeOut, 0.0f);
    material->SetFloat(kStripeOffset, 0.0f);
    material->SetVector(kStartNodePosition, glm::vec4(0.0f));
    material->SetVector(kEndNodePosition, glm::vec4(0.0f));
    auto* band = world.CreateNode("SplineBand", root)->AddComponent<Engine::LineRenderer>();
    band->SetSharedMaterial(material);
    band->startWidth = band->endWidth = 0.3f;
    auto* marker = world.CreateNode("NavigationTargetMarker", root)->AddComponent<Engine::CanvasGroup>();
    Engine::Node* labelNode = world.CreateNode("DistanceText", root);
    auto* label = labelNode->AddComponent<Engine::CanvasGroup>();
    // The text sits on a child of the label node, where Awake's GetComponentInChildren search
    // finds it.
    world.CreateNode("Text", labelNode)->AddComponent<Engine::Text>();

    line = root->AddComponent<GuidingSplineManager>();
    line->nodes = std::move(nodes);
    line->nodeParent = nodeParent->Weak();
    line->splineRenderer = band->Weak<Engine::LineRenderer>();
    line->navigationTarget = marker->Weak<Engine::CanvasGroup>();
    line->distanceTextCanvasGroup = label->Weak<Engine::CanvasGroup>();
  });
  return line;
}

// ---- lifecycle ------------------------------------------------------------

void GuidingSplineManager::Awake() {
  EnsureARSubscription();
  if (Engine::CanvasGroup* group = distanceTextCanvasGroup.Get()) {
    distanceTextTransform_ = group->GetNode().Weak();
    if (auto* text = group->GetNode().GetComponentInChildren<Engine::Text>(true))
      distanceText_ = text->Weak<Engine::Text>();
  }
}

void GuidingSplineManager::OnEnable() {
  // Until Start has stored the private material there is nothing to reset. On later enables the
  // line begins hidden, whatever fade values it was left with.
  if (!splineMaterial_.Get()) return;
  SetFadeIn(0.0f);
  SetFadeOut(0.0f);
  SetLabelAlpha(0.0f);
  SetMarkerAlpha(0.0f);
}

void GuidingSplineManager::Start() {
  EnsureARSubscription();
  if (!arCamera.Get())
    if (Engine::Node* camera = RigCamera()) arCamera = camera->Weak();
  SetLabelAlpha(0.0f);
  // A private copy, so per-frame writes never reach other users of the material.
  if (Engine::LineRenderer* band = splineRenderer.Get())
    if (Engine::Material* material = band->OwnMaterial()) splineMaterial_ = material->Weak();
  // Repeats the zeros of the fields so that they also reach the private material, which the
  // setters could not write to before.
  SetFadeIn(0.0f);
  SetFadeOut(0.0f);
  SetMarkerAlpha(0.0f);
}

// The tweens and the deferred snap end capture this component by raw pointer, so they are stopped
// here along with both event subscriptions.
void GuidingSplineManager::OnDestroy() {
  arToken_.Remove();
  DropWatcher();
  GetWorld().Tweens().Kill(splineFadeTween);
  GetWorld().Tweens().Kill(navigationTargetFadeTween);
  GetWorld().GetScheduler().Abort(snapEnd_);
}

void GuidingSplineManager::Update() {
  EnsureARSubscription();
  // While settingNewTarget_ is set the band keeps its old layout and retracts along it; the label
  // is still placed then, by the fade's own update step. NodesReady has to pass here because the
  // steps below dereference the nodes unchecked.
  if (settingNewTarget_ || !IsAREnabled() || !TourStarted() || !NodesReady()) return;
  Engine::Node* goal = target.Get();
  if (!goal) return;
  // A rig camera replaces the configured arCamera whenever there is one; when there is none, the
  // last camera stays in use.
  if (Engine::Node* rig = RigCamera()) arCamera = rig->Weak();
  if (UsesFreePlacement()) return;
  Engine::Node* camera = arCamera.Get();
  if (!camera) return;

  const float dt = static_cast<float>(GetWorld().GetClock().DeltaTime());
  // The order matters: UpdateMaterial and StartLookTest come before CacheValues and so work with
  // the previous frame's cached positions, while the label and the reached test use this frame's.
  // ReachedTest is last because it starts a new SetTarget, which pauses the following updates.
  UpdateMaterial(dt);
  Layout(*camera, *goal, dt);
  StartLookTest(*camera);
  CacheValues(*camera, *goal);
  UpdateLabelText();
  PlaceLabel();
  ReachedTest();
}

// ---- collaborators --------------------------------------------------------

General::IARSwitch* GuidingSplineManager::Switch() const {
  // A configured switch wins over the registered one. With neither, IsAREnabled answers false and
  // Update does nothing.
  if (General::IARSwitch* s = arSwitch.Get()) return s;
  return General::IARSwitch::Registered();
}

bool GuidingSplineManager::IsAREnabled() const {
  General::IARSwitch* s = Switch();
  return s && s->IsAREnabled();
}

// The calibration manager registers its switch when it wakes, possibly after
// this line did, so the subscription follows whichever switch is current.
void GuidingSplineManager::EnsureARSubscription() {
  General::IARSwitch* s = Switch();
  // Runs every frame, so it returns early while the current switch is already subscribed. With no
  // switch at all, an existing subscription is left as it is.
  if (!s || (s == subscribedSwitch_ && arToken_.IsSet())) return;
  arToken_.Remove();
  subscribedSwitch_ = s;
  // Held weakly so that a change raised after the component has gone is ignored.
  Engine::WeakPtr<GuidingSplineManager> self = Weak<GuidingSplineManager>();
  arToken_ = s->OnARChanged().Subscribe([self](bool on) {
    if (GuidingSplineManager* line = self.Get()) line->OnARChanged(on);
  });
}

std::optional<float> GuidingSplineManager::LowestFloor() const {
  // A set tracking handle is the sole source: if it reports no plane, the calibration manager is
  // not asked as well. RigCamera follows the same precedence.
  if (IGuidingLineAR* ar = arTracking.Get()) return ar->LowestGroundPlaneHeight();
  ARCalibration::ARCalibrationManager* manager = CalibrationManager();
  if (!manager || !manager->lowestGroundPlane.Get()) return std::nullopt;
  return manager->ForceToGroundPlane(glm::vec3(0.0f)).y;
}

Engine::Node* GuidingSplineManager::RigCamera() const {
  if (IGuidingLineAR* ar = arTracking.Get()) return ar->ARCameraNode();
  ARCalibration::ARCalibrationManager* manager = CalibrationManager();
  ARCalibration::ARSetupManager* rig = manager ? manager->ARSetup() : nullptr;
  Engine::Camera* camera = rig ? rig->arCamera.Get() : nullptr;
  return camera ? &camera->GetNode() : nullptr;
}

bool GuidingSplineManager::TourStarted() const {
  IGuidingLineTour* t = tour.Get();
  return !t || t->IsTourStarted();
}

bool GuidingSplineManager::UsesFreePlacement() const {
  Location::ILocationTourContent* content = contentManager.Get();
  // No content, or no current station, counts as not free placement, so the line runs.
  std::shared_ptr<Data::StationRecord> station = content ? content->CurrentStation() : nullptr;
  return station && station->calibrationMode == Data::CalibrationMode::FreePlacement;
}

bool GuidingSplineManager::CurrentSceneHasObjects() const {
  Location::ILocationTourContent* content = contentManager.Get();
  std::shared_ptr<Data::SceneRecord> scene = content ? content->CurrentScene() : nullptr;
  return scene && !scene->objects.empty();
}

// ---- answers --------------------------------------------------------------

Engine::Node* GuidingSplineManager::Target() const {
  Engine::CanvasGroup* marker = navigationTarget.Get();
  return marker ? &marker->GetNode() : nullptr;
}

Engine::Node* GuidingSplineManager::GetStartNode() const { return nodes.size() > 1 ? nodes[1].Get() : nullptr; }

bool GuidingSplineManager::NodesReady() const {
  // The handles are weak, so this is checked again on each frame: a single destroyed node stops
  // the whole line rather than leaving a gap in it.
  if (!nodeParent.Get() || nodes.size() < 4) return false;
  return std::all_of(nodes.begin(), nodes.end(), [](const auto& n) { return n.Get() != nullptr; });
}

// ---- frame steps ----------------------------------------------------------

void GuidingSplineManager::UpdateMaterial(float dt) {
  // Advances by elapsed time, not by frame: at stripeSpeed 1 and a frame of 0.02 s the offset
  // grows by 0.02. It goes on counting even when there is no material to write to.
  stripeOffset_ += stripeSpeed * dt;
  Engine::Material* material = splineMaterial_.Get();
  if (!material) return;
  material->SetFloat(kStripeOffset, stripeOffset_);
  // direction_ points from target to camera, so the start point lies one unit beyond node 0 on the
  // side away from the target.
  material->SetVector(kStartNodePosition, glm::vec4(nodes[0]->Position() + direction_, 0.0f));
  material->SetVector(kEndNodePosition, glm::vec4(cachedTargetPosition, 0.0f));
}

void GuidingSplineManager::UpdateFloorHeight(float dt) {
  // The band lies 0.1 above the plane: a plane at -1.4 gives -1.3. Without a plane the previous
  // target height stays, which is kInitialFloorHeight at first.
  if (std::optional<float> plane = LowestFloor()) targetFloorHeight = *plane + 0.1f;
  // After the snapping phase the height closes a share of 2 * dt of the gap per frame, 4 percent
  // at 0.02 s. The clamp keeps a long frame from overshooting.
  if (hasUpdatedPositionSinceTargetChanged)
    floorHeight += (targetFloorHeight - floorHeight) * Clamp01(2.0f * dt);
  else
    floorHeight = targetFloorHeight;
}

void GuidingSplineManager::Layout(Engine::Node& camera, Engine::Node& goal, float dt) {
  if (dontUpdatePosition) return;
  UpdateFloorHeight(dt);
  const glm::vec3 c = camera.Position();
  const glm::vec3 goalPosition = goal.Position();
  // Visitor and target are both projected to floorHeight, so h is the horizontal distance between
  // them.
  const glm::vec3 p(c.x, floorHeight, c.z);
  const glm::vec3 g(goalPosition.x, floorHeight, goalPosition.z);
  const float h = glm::length(p - g);
  // Points from the target to the visitor, which is why the node positions below subtract it.
  const glm::vec3 dir = h > kTiny ? (p - g) / h : glm::vec3(0.0f);
  const std::size_t n = nodes.size();
  // Sideways swing is 0 up to 5 m and reaches its full size at 25 m; at 15 m it is 0.5.
  const float wiggle = Clamp01((h - 5.0f) / 20.0f);
  // Snapping hides the easing while the band is not (fully) on screen.
  const bool snap = isAnimating_ || (fadeIn_ < 0.05f && fadeOut_ < 0.05f) || fadeOut_ > 0.95f ||
                    !hasUpdatedPositionSinceTargetChanged;
  ParentSpace space;

  // Turns the nodes before moving them, so yaw comes from the positions of the previous layout.
  // Each node but the last faces away from its successor, towards the visitor's end, and the
  // position loop below uses the resulting right axis for the swing.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    Engine::Node& node = *nodes[i];
    const float yaw = YawTowards(space.Position(*nodes[i + 1]), space.Position(node));
    const glm::vec3 e = space.EulerAngles(node);
    if (snap) {
      space.SetEulerAngles(node, {e.x, yaw, e.z});
    } else {
      const float t = 5.0f * dt;
      // Pitch and roll are blended with themselves and so keep their values; yaw alone turns
      // towards its goal.
      space.SetEulerAngles(node, {LerpAngle(e.x, e.x, t), LerpAngle(e.y, yaw, t), LerpAngle(e.z, e.z, t)});
    }
  }

  Engine::Node& first = *nodes[0];
  space.SetPosition(first, snap ? p : space.Position(first) + (p - space.Position(first)) * Clamp01(3.0f * dt));

  // n nodes span n - 1 gaps: 8 nodes over 14 m stand 2 m apart.
  const float segment = glm::length(p - goalPosition) / static_cast<float>(n - 1);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    Engine::Node& node = *nodes[i];
    const float fi = static_cast<float>(i);
    // The sine of 5 * i, in radians, spreads the nodes to both sides of the straight line: about
    // -0.96, -0.54 and 0.65 for nodes 1 to 3. At 14 m wiggle is 0.45, so node 1 shifts by about
    // -0.43 along its right axis.
    const glm::vec3 aim = p - dir * segment * fi + wiggle * std::sin(5.0f * fi) * space.Right(node);
    space.SetPosition(node, snap ? aim : space.Position(node) + (aim - space.Position(node)) * Clamp01(24.0f * dt));
  }

  Engine::Node& last = *nodes[n - 1];
  // Within 5 m the last node holds its place, and the marker takes its height from it, while the
  // marker's x and z go on following the target.
  if (h > 5.0f) space.SetPosition(last, g);

  if (Engine::Node* marker = Target()) {
    const float y = space.Position(last).y;
    marker->SetPosition({goalPosition.x, y, goalPosition.z});
    // Both points share the height y, so the marker turns about the vertical axis and does not
    // tilt up to the camera.
    const glm::vec3 look = glm::vec3(c.x, y, c.z) - marker->Position();
    if (glm::dot(look, look) > 1e-10f) marker->SetRotation(LookRotation(look));
  }

  // The first layout after a target change starts the one-second snapping phase. The IsActive test
  // keeps later frames from scheduling it again, which would pile up calls.
  if (!hasUpdatedPositionSinceTargetChanged && !GetWorld().GetScheduler().IsActive(snapEnd_)) {
    snapEnd_ = GetWorld().GetScheduler().After(
        1.0,
        [this] {
          snapEnd_ = {};
          hasUpdatedPositionSinceTargetChanged = true;
        },
        Anchor().Flag());
  }
  // Comes after all node moves, so the renderer gets this frame's positions.
  SyncBand();
}

void GuidingSplineManager::SyncBand() {
  Engine::LineRenderer* band = splineRenderer.Get();
  if (!band) return;
  ParentSpace space;
  std::vector<glm::vec3> points;
  points.reserve(nodes.size());
  // Dereferences without a check and relies on the NodesReady test in Update.
  for (const auto& node : nodes) points.push_back(space.Position(*node));
  band->useWorldSpace = true;
  band->SetPositions(std::move(points));
}

void GuidingSplineManager::StartLookTest(Engine::Node& camera) {
  // Continues only while the band is not fully shown, no fade is running and the snapping phase is
  // over, so that node 3 has a settled position to test.
  if (IsVisible() || dontUpdatePosition || !hasUpdatedPositionSinceTargetChanged || isAnimating_) return;
  if (CurrentARState() != ARState::calibrated || !CurrentSceneHasObjects() || UsesFreePlacement()) return;
  // The vector runs from node 3 to the camera, so its negative is the viewing direction to the
  // node. A dot product above 0.5 means the node lies within 60 degrees of the camera's forward
  // axis.
  const glm::vec3 v = UnitOrZero(cachedCameraPosition - nodes[3]->Position());
  if (glm::dot(-v, camera.Forward()) > 0.5f)
    if (AppStatus* status = AppStatus::Instance()) status->SetArState(ARState::directingToScene);
}

void GuidingSplineManager::CacheValues(Engine::Node& camera, Engine::Node& goal) {
  // With positions frozen the cached values freeze too, so the label and the reached test go on
  // with the last ones.
  if (dontUpdatePosition) return;
  cachedCameraPosition = camera.Position();
  cachedTargetPosition = goal.Position();
  direction_ = UnitOrZero(cachedCameraPosition - cachedTargetPosition);
}

void GuidingSplineManager::UpdateLabelText() {
  // Shows the full 3D distance, whereas ReachedTest measures horizontally: a camera 1.5 above a
  // target and 2 m away reads as 2.5 here and as 2 there.
  if (Engine::Text* text = distanceText_.Get())
    text->SetText(Location::CurrentLocationManager::FormatDistance(
        static_cast<double>(glm::length(cachedCameraPosition - cachedTargetPosition)), distanceLabel_));
}

// Called from Update and from each step of a band fade, so the label follows the fade even while
// Update returns early. That is why it checks the nodes itself.
void GuidingSplineManager::PlaceLabel() {
  Engine::CanvasGroup* group = distanceTextCanvasGroup.Get();
  if (!group || !NodesReady()) return;
  const float dt = static_cast<float>(GetWorld().GetClock().DeltaTime());
  const ARState state = CurrentARState();
  // Once the scene is visible the label loses 1 of alpha per second and is no longer moved or
  // turned.
  if (state == ARState::sceneVisible) {
    group->SetAlpha(std::max(0.0f, group->Alpha() - dt));
    return;
  }
  const std::size_t n = nodes.size();
  ParentSpace space;
  const glm::vec3 a = space.Position(*nodes[0]);
  const glm::vec3 n1 = space.Position(*nodes[1]);
  const glm::vec3 l = space.Position(*nodes[n - 1]);
  const Engine::Node* marker = Target();
  const glm::vec3 m = marker ? marker->Position() : cachedTargetPosition;
  const float toMarker = glm::length(a - m);

  // How far ahead of node 0 the label floats: 0.25 up to 2 m from the marker, 1.3 from 3 m on, and
  // 0.775 at 2.5 m.
  distanceTextPosition = Clamp01(toMarker - 2.0f) * 1.05f + 0.25f;

  // Close to the visitor the label fades with the line's near end.
  const float u = Clamp01(glm::length(a - l) - 2.0f);
  // While directing to the scene, with the band's ends 2.5 m apart, u is 0.5; a fully revealed
  // band then gives alpha 0.5 instead of 1.
  const float alpha =
      Clamp01(u < 1.0f && state == ARState::directingToScene ? u * fadeIn_ - fadeOut_ : fadeIn_ - fadeOut_);
  group->SetAlpha(alpha);

  // Weight of the nodes' mean direction over that of the first segment: 0 from 10 m on, 0.5 at 5.5
  // m and 1 at 1 m or nearer.
  const float w = Clamp01((10.0f - toMarker) / 9.0f);
  glm::vec3 meanForward(0.0f);
  for (const auto& node : nodes) meanForward += space.Forward(*node);
  meanForward /= static_cast<float>(n);
  const glm::vec3 along = UnitOrZero(a - n1);
  const glm::vec3 d = along + (meanForward - along) * w;
  const glm::vec3 aimed = a + glm::vec3(0.0f, 0.05f, 0.0f) - d * distanceTextPosition;
  // The share of the gap closed per call, larger near the target. At w 0 and dt 0.01 it is 0.5;
  // with alpha 0.5 the expression below leaves (1 - 0.5) * 0.5, a quarter of the gap.
  const float k = Clamp01((w + 1.0f) * 50.0f * dt);
  Engine::Node& label = group->GetNode();
  const glm::vec3 b = label.Position();
  // An invisible label jumps; a visible one eases.
  label.SetPosition(aimed + (b + (aimed - b) * k - aimed) * Clamp01(alpha));

  // Blends what the label faces along: up to 2 m the direction from the marker to the camera, from
  // 3 m on the one from node 1 to the camera.
  const float s = Clamp01(toMarker - 2.0f);
  const glm::vec3 fromMarker = UnitOrZero(Flat(cachedCameraPosition - m));
  const glm::vec3 fromStart =
      UnitOrZero(glm::vec3(cachedCameraPosition.x, m.y, cachedCameraPosition.z) - n1);
  const glm::vec3 look = fromMarker + (fromStart - fromMarker) * s;
  // The two directions can cancel out or both be zero; the label then keeps its rotation, as
  // LookRotation cannot take a zero vector.
  if (glm::dot(look, look) >= 1e-10f) label.SetRotation(LookRotation(look));
}

void GuidingSplineManager::ReachedTest() {
  const float horizontal = glm::length(Flat(cachedCameraPosition - cachedTargetPosition));
  const float trigger = targetTriggerDistance_;
  // The comparison is strict, so a visitor at exactly the trigger distance has not arrived yet. A
  // trigger of 0 needs its own test because no distance is below 0.
  const bool reached = (trigger > 0.0f && horizontal < trigger) || trigger == 0.0f;
  if (!reached) return;
  // Must be raised before SetTarget below, which drops the watcher that carries the callback.
  OnTargetReached.Raise();
  FadeOutSplineFromCameraToTarget();
  SetTarget({}, kDefaultTriggerDistance, {});
}

// ---- targets --------------------------------------------------------------

void GuidingSplineManager::SetTarget(Engine::WeakPtr<Engine::Node> newTarget, float triggerDistance,
                                     std::function<void()> onTargetReached) {
  EnsureARSubscription();
  // Only the newest call's callback may run: an older one would act on a
  // target the line no longer leads to.
  DropWatcher();
  // Pauses Update until the retraction has completed or ResetFades clears the flag. The old target
  // stays in place meanwhile and is replaced in the completion step.
  settingNewTarget_ = true;
  FadeOutSplineFromTargetToCamera(
      [this, newTarget = std::move(newTarget), triggerDistance, onTargetReached = std::move(onTargetReached)] {
        target = newTarget;
        settingNewTarget_ = false;
        targetTriggerDistance_ = triggerDistance;
        // An empty handle, or a node destroyed during the retraction, ends here: no watcher is
        // made and the band stays retracted.
        if (!target.Get()) return;
        auto watcher = std::make_shared<Watcher>();
        watcher->onReached = onTargetReached;
        // The handler holds the watcher weakly, which leaves watcher_ as its owner: once that is
        // dropped, lock() answers null and the callback cannot run.
        std::weak_ptr<Watcher> weakWatcher = watcher;
        Engine::WeakPtr<GuidingSplineManager> self = Weak<GuidingSplineManager>();
        watcher->token = OnTargetReached.Subscribe([self, weakWatcher] {
          std::shared_ptr<Watcher> w = weakWatcher.lock();
          GuidingSplineManager* line = self.Get();
          if (!w || !line) return;
          // Moved out first: the callback may set a new target and so drop this watcher.
          std::function<void()> callback = std::move(w->onReached);
          w->token.Remove();
          if (line->watcher_ == w) line->watcher_.reset();
          if (callback && line->IsAREnabled()) callback();
        });
        watcher_ = std::move(watcher);
        // Has to precede the reveal, so that the nodes jump to the new path instead of sliding
        // over from the old one.
        RestartSnapping();
        FadeInSplineFromCameraToTarget(false);
      });
}

void GuidingSplineManager::FadeOutGuidingLine() { SetTarget({}, kDefaultTriggerDistance, {}); }

void GuidingSplineManager::DropWatcher() {
  if (!watcher_) return;
  watcher_->token.Remove();
  watcher_.reset();
}

void GuidingSplineManager::RestartSnapping() {
  hasUpdatedPositionSinceTargetChanged = false;
  // A pending end from an earlier target would cut this target's first second short.
  GetWorld().GetScheduler().Abort(snapEnd_);
}

// ---- fades ----------------------------------------------------------------

void GuidingSplineManager::SetFadeIn(float value) {
  // The field is the value the logic reads; the material gets a copy, so fades still progress when
  // there is no material.
  fadeIn_ = value;
  if (Engine::Material* material = splineMaterial_.Get()) material->SetFloat(kFadeIn, value);
}

void GuidingSplineManager::SetFadeOut(float value) {
  fadeOut_ = value;
  if (Engine::Material* material = splineMaterial_.Get()) material->SetFloat(kFadeOut, value);
}

void GuidingSplineManager::SetLabelAlpha(float value) {
  if (Engine::CanvasGroup* group = distanceTextCanvasGroup.Get()) group->SetAlpha(value);
}

void GuidingSplineManager::SetMarkerAlpha(float value) {
  if (Engine::CanvasGroup* marker = navigationTarget.Get()) marker->SetAlpha(value);
}

void GuidingSplineManager::FadeFar(float endValue, double duration, std::function<void()> onComplete) {
  Engine::TweenManager& tweens = GetWorld().Tweens();
  // FadeFar and FadeClose share this handle, so starting either stops the other, and the stopped
  // one's completion step does not run.
  tweens.Kill(splineFadeTween);
  // A band hidden from its near end by an earlier FadeClose would stay hidden however far fadeIn_
  // rises, so that leftover is cleared first.
  if (fadeOut_ > 0.75f) SetFadeOut(0.0f);
  splineFadeTween = tweens.Float(fadeIn_, endValue, duration, [this](float v) { SetFadeIn(v); })
                        .SetEase(Engine::Ease::OutExpo)
                        .SetTarget(Anchor().Flag())
                        .OnUpdate([this] { PlaceLabel(); })
                        .OnComplete([this, endValue, onComplete = std::move(onComplete)] {
                          // Cleared before onComplete, which may start another fade and store its
                          // handle here; clearing afterwards would lose that handle.
                          splineFadeTween = {};
                          if (endValue == 0.0f) SetLabelAlpha(0.0f);
                          if (onComplete) onComplete();
                        })
                        .Handle();
}

void GuidingSplineManager::FadeClose(float endValue, double duration, std::function<void()> onComplete) {
  Engine::TweenManager& tweens = GetWorld().Tweens();
  tweens.Kill(splineFadeTween);
  // This fade acts through fadeOut_ and needs the band revealed underneath. Both callers set
  // isAnimating_ first, so fadeIn_ goes to 1 for either of them.
  if (fadeIn_ < 0.25f || isAnimating_) SetFadeIn(1.0f);
  splineFadeTween = tweens.Float(fadeOut_, endValue, duration, [this](float v) { SetFadeOut(v); })
                        .SetTarget(Anchor().Flag())
                        .OnUpdate([this] { PlaceLabel(); })
                        .OnComplete([this, endValue, onComplete = std::move(onComplete)] {
                          splineFadeTween = {};
                          if (std::abs(endValue - 1.0f) <= 0.1f) SetLabelAlpha(0.0f);
                          if (onComplete) onComplete();
                        })
                        .Handle();
}

void GuidingSplineManager::FadeMarker(float endValue, double duration, std::function<void()> onComplete) {
  Engine::CanvasGroup* marker = navigationTarget.Get();
  // Without a marker onComplete does not run either, so callers that wait for it test
  // navigationTarget beforehand.
  if (!marker) return;
  Engine::TweenManager& tweens = GetWorld().Tweens();
  tweens.Kill(navigationTargetFadeTween);
  // The setter looks the marker up again at each step, so a marker destroyed during the fade is
  // simply skipped.
  Engine::WeakPtr<Engine::CanvasGroup> weakMarker = navigationTarget;
  navigationTargetFadeTween = tweens
                                  .Float(marker->Alpha(), endValue, duration,
                                         [weakMarker](float v) {
                                           if (Engine::CanvasGroup* m = weakMarker.Get()) m->SetAlpha(v);
                                         })
                                  .SetTarget(Anchor().Flag())
                                  .OnComplete([this, onComplete = std::move(onComplete)] {
                                    navigationTargetFadeTween = {};
                                    if (onComplete) onComplete();
                                  })
                                  .Handle();
}

void GuidingSplineManager::FadeInSplineFromCameraToTarget(bool /*forceFadeIn*/) {
  // Stays set until the marker has followed the band, or until the band is done if there is no
  // marker. Layout snaps the nodes all that time.
  isAnimating_ = true;
  FadeFar(1.0f, 2.0, [this] {
    if (!navigationTarget.Get()) {
      isAnimating_ = false;
      return;
    }
    FadeMarker(1.0f, 1.0, [this] { isAnimating_ = false; });
  });
}

void GuidingSplineManager::FadeOutSplineFromTargetToCamera(std::function<void()> onComplete) {
  isAnimating_ = true;
  FadeMarker(0.0f, 1.0, {});
  FadeFar(0.0f, 2.0, [this, onComplete = std::move(onComplete)] {
    // Cleared before onComplete, because SetTarget's completion step starts the reveal, which sets
    // it again.
    isAnimating_ = false;
    if (onComplete) onComplete();
  });
}

void GuidingSplineManager::FadeInSplineFromTargetToCamera() {
  // Set before FadeClose, which reads it to decide whether to show the band in full first.
  isAnimating_ = true;
  FadeMarker(1.0f, 1.0, {});
  FadeClose(0.0f, 2.0, [this] { isAnimating_ = false; });
}

void GuidingSplineManager::FadeOutSplineFromCameraToTarget() {
  isAnimating_ = true;
  FadeClose(1.0f, 0.5, [this] {
    if (!navigationTarget.Get()) {
      isAnimating_ = false;
      return;
    }
    FadeMarker(0.0f, 1.0, [this] {
      isAnimating_ = false;
      // Puts both fade values back to 0, so the next reveal starts from a hidden band.
      ResetFades();
    });
  });
}

// The argument is not needed: ResetFades asks the current switch for its state.
void GuidingSplineManager::OnARChanged(bool /*on*/) { ResetFades(); }

void GuidingSplineManager::ResetFades() {
  // A fade left running would finish its steps on a reset line (a retraction
  // would take its target after AR was switched off), so every reset stops
  // both fades; nothing is animating afterwards.
  Engine::TweenManager& tweens = GetWorld().Tweens();
  tweens.Kill(splineFadeTween);
  tweens.Kill(navigationTargetFadeTween);
  isAnimating_ = false;
  // The killed retraction would have cleared this flag on completing; left set, it would keep
  // Update returning early.
  settingNewTarget_ = false;
  SetFadeIn(0.0f);
  SetFadeOut(0.0f);
  SetLabelAlpha(0.0f);
  // With AR off the line's node is inactive, so its return depends on the switch's event reaching
  // this method, not on Update.
  if (IsAREnabled()) {
    GetNode().SetActive(true);
  } else {
    target.Reset();
    DropWatcher();
    GetNode().SetActive(false);
  }
  SetMarkerAlpha(0.0f);
}

}  // namespace Mirvel::ARScene
