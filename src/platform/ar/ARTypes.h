// The AR framework's value types: poses, trackable ids, tracking states,
// session states, plane alignment and classification, raycast hit kinds and
// light estimates. Plain values shared by the session, its managers and the
// simulated environment that drives them.
//
// Space: "session space" is the tracking space the session reports in (its
// origin is where the device was when tracking began, +Y up, +Z the initial
// facing). The rig's session origin node maps it into the world; a
// trackable's node carries its session-space pose as its local pose.
// Thread rules: none (values).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace Mirvel::Platform::AR {

struct Pose {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};

  glm::vec3 Forward() const { return rotation * glm::vec3(0, 0, 1); }
  glm::vec3 Up() const { return rotation * glm::vec3(0, 1, 0); }
  glm::vec3 Right() const { return rotation * glm::vec3(1, 0, 0); }
  // This pose seen from a parent whose pose is `parent`.
  Pose In(const Pose& parent) const { return {parent.position + parent.rotation * position, parent.rotation * rotation}; }
  Pose Inverse() const;
  friend bool operator==(const Pose&, const Pose&) = default;
};

// Never 0 for a live trackable; ids are not reused within a world.
using TrackableId = std::uint64_t;
inline constexpr TrackableId kInvalidTrackableId = 0;

// Ordered: None < Limited < Tracking.
enum class TrackingState { None = 0, Limited = 1, Tracking = 2 };

// The session's life, in the order a healthy start goes through it.
enum class ARSessionState {
  None,                  // no session yet
  Unsupported,           // this device cannot run AR
  CheckingAvailability,  // asking whether AR is supported
  NeedsInstall,          // supported once the AR services are installed
  Installing,            // installing them
  Ready,                 // supported, not running (disabled or paused)
  SessionInitializing,   // running, camera on, not tracking yet (or tracking lost)
  SessionTracking        // running and tracking
};
const char* ToString(ARSessionState state);

// Why a running session is not tracking.
enum class NotTrackingReason { None, Initializing, Relocalizing, InsufficientLight, InsufficientFeatures, ExcessiveMotion, CameraUnavailable };

enum class PlaneAlignment { None, HorizontalUp, HorizontalDown, Vertical, NotAxisAligned };
bool IsHorizontal(PlaneAlignment alignment);
// The alignment of a plane whose up (normal) direction is `normal`; within
// about 10 degrees of an axis counts as aligned.
PlaneAlignment AlignmentOfNormal(const glm::vec3& normal);

// A point in plane space inside a boundary polygon (even-odd rule; a point
// on an edge may fall either way).
bool BoundaryContains(const std::vector<glm::vec2>& boundary, glm::vec2 point);

enum class PlaneClassification { None, Wall, Floor, Ceiling, Table, Seat, Door, Window };

// Which plane alignments the plane manager reports (bit flags).
enum class PlaneDetectionMode : unsigned { None = 0, Horizontal = 1, Vertical = 2, Everything = 3 };
inline PlaneDetectionMode operator|(PlaneDetectionMode a, PlaneDetectionMode b) {
  return static_cast<PlaneDetectionMode>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
inline bool Includes(PlaneDetectionMode mode, PlaneDetectionMode part) {
  return (static_cast<unsigned>(mode) & static_cast<unsigned>(part)) != 0;
}

// What a raycast may hit (bit flags).
enum class TrackableType : unsigned {
  None = 0,
  PlaneWithinPolygon = 1,   // a detected plane, inside its boundary polygon
  PlaneWithinBounds = 2,    // a detected plane, inside its boundary's rectangle
  PlaneWithinInfinity = 4,  // a detected plane's infinite extension
  PlaneEstimated = 8,       // a surface the camera sees but no plane was detected for (yet)
  Planes = 15,
  All = 15
};
inline TrackableType operator|(TrackableType a, TrackableType b) {
  return static_cast<TrackableType>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
inline bool Includes(TrackableType mask, TrackableType type) {
  return (static_cast<unsigned>(mask) & static_cast<unsigned>(type)) != 0;
}

// Which light estimates the camera manager asks for (bit flags).
enum class LightEstimation : unsigned {
  None = 0,
  AmbientIntensity = 1,
  AmbientColor = 2,
  AmbientSphericalHarmonics = 4,
  MainLightDirection = 8,
  MainLightIntensity = 16,
  Everything = 31
};
inline LightEstimation operator|(LightEstimation a, LightEstimation b) {
  return static_cast<LightEstimation>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
inline bool Includes(LightEstimation mask, LightEstimation part) {
  return (static_cast<unsigned>(mask) & static_cast<unsigned>(part)) != 0;
}

// One frame's light estimate: a value is present only when it was asked for
// and the environment provides it.
struct LightEstimate {
  std::optional<float> averageBrightness;         // 0..1
  std::optional<float> averageColorTemperature;   // kelvin
  std::optional<glm::vec4> colorCorrection;       // linear RGBA scale
  std::optional<float> averageMainLightBrightness;
  std::optional<glm::vec3> mainLightDirection;    // session space, the way the light travels
  std::optional<glm::vec4> mainLightColor;
  std::optional<float> mainLightIntensityLumens;
  std::optional<std::array<float, 27>> ambientSphericalHarmonics;  // 9 coefficients x RGB
};

// Occlusion settings, as requested of the occlusion manager and as in force.
enum class EnvironmentDepthMode { Disabled, Fastest, Medium, Best };
enum class HumanSegmentationStencilMode { Disabled, Fastest, Best };
enum class HumanSegmentationDepthMode { Disabled, Fastest, Best };
enum class OcclusionPreferenceMode { PreferEnvironmentOcclusion, PreferHumanOcclusion, NoOcclusion };

}  // namespace Mirvel::Platform::AR
