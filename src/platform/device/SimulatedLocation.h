// SimulatedLocation: the simulated device's location service and compass:
// what the app reads of the device's position and heading, and what tests
// and mirvel scripts do to it (put the device somewhere, turn it, walk it
// along a path at a speed).
//
// One per world (SimulatedLocation::Of(world)), alive as long as the world.
// Everything follows the world's unscaled clock and is worked out when it is
// read, so a run is the same every time and costs nothing while nobody reads.
//
// The service: Start moves it from Stopped to Initializing; startUpDelaySeconds
// later it is Running, or Failed when the fine-location permission of the
// simulated permissions is not granted, location is switched off on the
// device (locationEnabled), or startUpOutcome says so. A running service
// fails when the permission is taken away. Stop goes back to Stopped.
// Positions are double-precision degrees throughout.
// Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <vector>

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Device {

enum class LocationServiceStatus { Stopped, Initializing, Running, Failed };

// One fix as the service reports it.
struct LocationFix {
  double latitude = 0.0;   // degrees
  double longitude = 0.0;  // degrees
  double altitude = 0.0;   // metres
  float horizontalAccuracy = 0.0f;  // metres
  float verticalAccuracy = 0.0f;    // metres
  double timestamp = 0.0;  // seconds since 1970 (UTC) when the fix was taken
};

// The compass; all zero while it is not enabled.
struct CompassReading {
  float magneticHeading = 0.0f;  // degrees clockwise from magnetic north, 0..360
  float trueHeading = 0.0f;      // degrees clockwise from geographic north, 0..360
  float headingAccuracy = 0.0f;  // degrees
  double timestamp = 0.0;
};

struct PathPoint {
  double latitude = 0.0;
  double longitude = 0.0;
};

class SimulatedLocation {
 public:
  enum class StartUpOutcome { Run, Fail, NeverFinish };

  SimulatedLocation() = default;
  SimulatedLocation(const SimulatedLocation&) = delete;
  SimulatedLocation& operator=(const SimulatedLocation&) = delete;

  static SimulatedLocation& Of(Engine::World& world);

  // How the device behaves (set before Start to take effect for it).
  double startUpDelaySeconds = 1.0;
  StartUpOutcome startUpOutcome = StartUpOutcome::Run;
  bool locationEnabled = true;  // the device's own location switch
  float horizontalAccuracy = 5.0f;
  float verticalAccuracy = 3.0f;
  double altitude = 0.0;
  // True heading minus magnetic heading, degrees.
  float magneticDeclination = 0.0f;
  float headingAccuracy = 5.0f;

  // The service, as the app drives it. Start while running or starting
  // changes only the two values; they are kept as asked.
  void Start(float desiredAccuracyMeters, float updateDistanceMeters);
  void Stop();
  LocationServiceStatus Status();
  bool IsRunning() { return Status() == LocationServiceStatus::Running; }
  float DesiredAccuracy() const { return desiredAccuracy_; }
  float UpdateDistance() const { return updateDistance_; }
  // The last fix. A new fix is taken when the device has moved at least the
  // update distance from the last one; all zero until the first fix.
  LocationFix LastFix();
  void EnableCompass(bool enabled) { compassEnabled_ = enabled; }
  bool CompassEnabled() const { return compassEnabled_; }
  CompassReading Compass();

  // The device itself. SetPosition ends a path being followed.
  void SetPosition(double latitude, double longitude);
  void SetHeading(float trueHeadingDegrees);
  // Walks from the first point through the others at `metresPerSecond` of
  // unscaled world time, starting now, and stays at the last point; with
  // faceTravelDirection the heading turns along each leg. Fewer than two
  // points, or a speed not above 0, put the device at the last point given.
  void FollowPath(std::vector<PathPoint> points, double metresPerSecond, bool faceTravelDirection = true);
  bool IsFollowingPath();
  // Where the device is now.
  PathPoint Position();
  float TrueHeading();

  // Great-circle distance in metres (radius 6378137 m) and the initial
  // bearing in degrees 0..360; the platform's own, for walking paths.
  static double DistanceMeters(const PathPoint& a, const PathPoint& b);
  static double BearingDegrees(const PathPoint& a, const PathPoint& b);

 private:
  double Now() const;
  void Advance();
  bool PermissionGranted() const;

  Engine::World* world_ = nullptr;  // the world whose service this is
  LocationServiceStatus status_ = LocationServiceStatus::Stopped;
  double startedAt_ = 0.0;
  float desiredAccuracy_ = 0.0f;
  float updateDistance_ = 0.0f;
  bool compassEnabled_ = false;
  bool hasFix_ = false;
  LocationFix fix_;

  PathPoint position_;
  float heading_ = 0.0f;
  std::vector<PathPoint> path_;
  std::vector<double> legEnds_;  // distance along the path at the end of each leg
  double pathStart_ = 0.0;
  double speed_ = 0.0;
  bool facePath_ = true;
};

}  // namespace Mirvel::Platform::Device
