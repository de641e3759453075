// Cluster: gathers station markers that lie close together on the screen
// behind one pin showing how many stations it stands for, and zooms the map
// towards a pin when it is tapped until its stations separate.
//
// Grouping is greedy, in the marker list's order: each marker still shown
// seeds a pin and takes every later shown marker less than
// MinClusteringDistance world units away (the map's world scale follows the
// zoom, so this is closeness on the screen). Rebuilt when a zoom gesture ends
// and when the markers were rebuilt, never per frame; from the zoom
// maxMapZoom - 1 on, every marker stays shown. Pins are pooled and follow
// their seed's geographic position every frame.
//
// One in the map scene; the scene builder sets the pin template and the
// world's StationMarkerLinks. In fade-out mode it disables itself.
// Thread rules: main thread only; start-up and the tap zoom are routines
// owned by the component.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Routine.h"
#include "engine/Scheduler.h"
#include "engine/Text.h"
#include "engine/WeakPtr.h"
#include "frame/ObjectPool.h"
#include "platform/map/Vector2d.h"

namespace Mirvel::Platform::Gestures {
struct Finger;
}

namespace Mirvel::Location {

class Cluster : public Engine::Component {
 public:
  static constexpr float MinClusteringDistance = 16.0f;
  // A tap zoom ends once every gathered marker lies this far from the pin.
  static constexpr float kSeparatedDistance = 17.0f;
  static constexpr float kPinHeight = 0.25f;
  static constexpr double kGlideStep = 0.01;
  static constexpr int kPoolWarmUp = 10;

  // Added to each pin object.
  class ClusterMarker : public Engine::Component {
   public:
    Engine::WeakPtr<Engine::Text> clusterText;
  };

  struct ClusterData {
    Platform::Map::Vector2d Position;  // the seed marker's geographic position
    // The seed and its partners, as the grouping met them (the seed once per partner).
    std::vector<Engine::WeakPtr<Engine::Node>> Markers;
  };

  // A pin with a text and a collider in its children.
  Engine::WeakPtr<Engine::Node> clusterPinPrefab;
  // Clustering starts once this scene is the active one.
  std::string mainSceneName = "Mirvel_Main";

  bool IsInitialized() const { return _isInitialized; }
  // Regroups the markers (only once initialised).
  void SpawnClusters();
  // The tap on a pin: glides and zooms towards it, then regroups.
  void OnClusterClick(ClusterMarker& cluster);

  struct Pin {
    Engine::WeakPtr<ClusterMarker> marker;
    ClusterData data;
    // Where LateUpdate last put the pin and the pose stamp that left: while
    // both hold, placing it again would change nothing but the stamp.
    glm::vec3 placedAt{0.0f};
    std::uint64_t placedStamp = 0;
  };
  const std::vector<Pin>& SpawnedClusterPins() const { return _spawnedClusterPins; }
  std::size_t PooledPinCount() const { return _clusterPool ? _clusterPool->CountInactive() : 0; }

 protected:
  void Start() override;
  void LateUpdate() override;

 private:
  Engine::Routine StartUp();
  Engine::Routine ZoomTowards(Engine::WeakPtr<ClusterMarker> cluster);
  void CreatePool();
  void ReturnAllPins();
  bool IsSpawned(const ClusterMarker* cluster) const;
  const ClusterData* DataOf(const ClusterMarker* cluster) const;
  void OnFingerDown(const Platform::Gestures::Finger& finger);
  void OnFingerUp(const Platform::Gestures::Finger& finger);
  ClusterMarker* PinUnder(const glm::vec2& screen) const;

  std::vector<Pin> _spawnedClusterPins;
  std::optional<Helpers::ObjectPool> _clusterPool;
  bool _isInitialized = false;
  // Counts regroupings: a tap zoom ends when one ran meanwhile, even if its
  // pooled pin came back for a new group.
  std::uint64_t spawnGeneration_ = 0;
  // The pin a finger went down on, by finger id.
  std::optional<std::pair<int, Engine::WeakPtr<ClusterMarker>>> selected_;
  Engine::ScheduleHandle startUpRun_;
};

}  // namespace Mirvel::Location
