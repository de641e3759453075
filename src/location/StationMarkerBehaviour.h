// StationMarkerBehaviour: one station's marker on the map. It colours its
// renderer by its tour state (Neutral, Next = the station to go to, Visited)
// with an optional outline, shows the station's number, its title or a
// tour-progress label, a lock icon while the station is not unlocked and, on
// the current station's marker only, the walking time from the user. It
// follows the map (re-placed after a pan, a zoom, a database change, a
// rebuild or an AR change, and only until the camera settles), turns with
// the map camera in the AR mini map, hides when zoomed out (fade-out mode)
// or gathered into a cluster pin, and answers a tap: a short flash, a toast
// for a locked station, spoken feedback in accessibility mode, then its
// station becomes current and the bottom sheet opens.
//
// A component inside the marker template's subtree; the marker set takes
// markers from its pool and sets station, position and number. References
// into the template (renderer, labels, icons, visible part) are carried to a
// clone by their place in the subtree. Collaborators come from the world's
// StationMarkerLinks; a missing one skips its step. Keep Weak() beyond the
// current call. Thread rules: main thread only; the flash and the delayed
// current-station event are deferred calls owned by the marker.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Collider.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/Scheduler.h"
#include "engine/Text.h"
#include "engine/WeakPtr.h"
#include "location/ContentManagerCollaborators.h"
#include "location/IStationMarkers.h"
#include "location/LocationCollaborators.h"
#include "location/StationMarkerCollaborators.h"
#include "platform/map/Vector2d.h"

namespace Mirvel::Data {
class StationRecord;
}
namespace Mirvel::General {
class ActiveProjectConfiguration;
struct ProjectConfiguration;
}  // namespace Mirvel::General

namespace Mirvel::Location {

class Cluster;

enum class StationClusterState : int { None = 0, InProcess = 1, InCluster = 2 };
// Carried by the marker; nothing reads it.
enum class StationMarkerStyle : int { AR = 0, NoAR = 1 };

class StationMarkerBehaviour : public Engine::Component, public IStationMarker, public IProgressMarker {
 public:
  static constexpr const char* kBaseColor = "_BaseColor";
  static constexpr const char* kOutlineColor = "_OutlineColor";
  static constexpr const char* kOutlineStrength = "_OutlineStrength";
  // A state colour this transparent or more switches the renderer off.
  static constexpr float kHiddenAlpha = 0.1f;
  static constexpr double kWalkingMetresPerSecond = 1.4;
  static constexpr double kHighlightSeconds = 0.1;
  static constexpr float kHighlightFactor = 1.2f;
  static constexpr double kCurrentStationEventDelay = 0.25;
  static constexpr const char* kNotUnlockedTerm = "Info.StationNotUnlocked";
  static constexpr float kNotUnlockedToastSeconds = 3.0f;

  StationMarkerBehaviour() = default;
  // Carries the settings and, for references into the template's subtree,
  // where they sit, so the clone finds its own when it wakes.
  StationMarkerBehaviour(const StationMarkerBehaviour& other);

  // Template settings.
  glm::vec4 markerNeutralColor{1.0f};
  glm::vec4 markerVisitedColor{1.0f};
  glm::vec4 markerNextColor{1.0f};
  bool useMarkerOutline = false;
  glm::vec4 markerOutlineColor{1.0f};
  float markerOutlineStrength = 0.0f;
  float spawnScale = 1.0f;
  StationMarkerStyle markerStyle = StationMarkerStyle::AR;

  // Template references; each may be unset.
  Engine::WeakPtr<Engine::Renderer> markerRenderer;
  // The visible part (ShowMarker switches it).
  Engine::WeakPtr<Engine::Node> parent;
  Engine::WeakPtr<Engine::Text> numberLabelText;
  Engine::WeakPtr<Engine::Node> distanceLabelParent;
  Engine::WeakPtr<Engine::Text> distanceLabelText;
  // The localized title: shows the translation of `titleTerm` while enabled.
  Engine::WeakPtr<Engine::Text> stationTitleTerm;
  // The plain title, for a station whose title has no translation.
  Engine::WeakPtr<Engine::Text> stationTitleText;
  Engine::WeakPtr<Engine::Node> notVisitedIcon;
  Engine::WeakPtr<Engine::Node> selectedIcon;
  // The node that follows the map; the own node when unset (the marker set
  // points it at the pooled object).
  Engine::WeakPtr<Engine::Node> markerTransform;
  // Found among the marker's children (inactive ones included) when unset.
  Engine::WeakPtr<Engine::Collider> touchCollider;
  // The tap's selectable component, switched with the collider.
  Engine::WeakPtr<Engine::Component> selectComponent;

  // Set by the marker set.
  std::shared_ptr<Data::StationRecord> station;
  Platform::Map::Vector2d stationMarkerLocation;  // x latitude, y longitude
  // 1-based position of the station in the database; 0 until set.
  int stationNumber = 0;
  bool isFirstStation = false;
  // The term the localized title shows: a tour-progress label
  // ("stationMarkerLabelFirst" ...) or the station's title; empty: none.
  std::string titleTerm;

  StationMarkerState markerState = StationMarkerState::Neutral;
  StationMarkerState previousMarkerState = StationMarkerState::Neutral;
  bool markerIsVisible = true;
  bool shouldUpdateMarker = true;
  bool useUserRotation = false;
  bool isHighlighted = false;
  glm::vec3 cachedLocalPosition{0.0f};
  // Mirrors of the two icons, also kept when the template has none.
  bool selectedIconShown = false;
  bool notVisitedIconShown = false;
  // The id of the last locked-station toast of this marker.
  std::string stationNotUnlockedToastId;

  Engine::WeakPtr<Cluster> clusterParent;
  int clusterParentParentsCount = 0;
  StationClusterState stationClusterState = StationClusterState::None;

  // Raised when the marker enters / leaves the state Next.
  Engine::Event<> onMarkerSelected;
  Engine::Event<> onMarkerDeselected;
  // A tap on a marker that is not Next (any marker of the world).
  static Engine::Event<>& OnNeutralStationMarkerClicked(Engine::World& world);

  // After station, position and number were set: scale, state (without
  // advanceStationProgress), title, fade, walking time, and the marker is
  // placed on the map at once.
  void InitMarker();
  // Colours, icons and the selected/deselected events; a value outside the
  // enumeration is stored, logged as an out-of-range "state" and applies nothing.
  void SetState(StationMarkerState state) override;
  // Shows or hides the visible part; the collider and selectable follow, so
  // a hidden marker cannot be tapped. In fade-out mode a single marker on the
  // map follows the zoom instead. `fade` has no effect.
  void ShowMarker(bool show, bool fade = false);
  void ShowMarkerIfNotInCluster() { ShowMarker(stationClusterState != StationClusterState::InCluster); }
  // Fade-out mode: Next and the current station's marker always shown, the
  // others from the fade-out zoom on.
  void FadeOnZoom();
  void ShowMarkerDuration(bool show) override;
  void SetStationTitle();
  void SetStationNumber(int numberInDatabase);
  // Shows a term on the localized title (the marker set's progress labels).
  void SetTitleTerm(std::string_view term);
  void SetShouldUpdate();
  // Re-applies the outline from the settings; the second form sets them.
  void SetMarkerOutline();
  void SetMarkerOutline(bool enabled);
  void OnARChanged();
  void LocalizationManagerOnLocalize();
  // The tap; true from the station list, which selects a hidden marker too.
  void OnStationMarkerTouch(bool selectEvenIfMarkerNotVisible = false);

  void SetClusterParent(Engine::WeakPtr<Cluster> cluster) { clusterParent = std::move(cluster); }
  void SetClusterParentParentsCount(int count) { clusterParentParentsCount = count; }
  void ResetClusterFields();

  // The node that follows the map (markerTransform, else the own node).
  Engine::Node& MarkerNode() const;
  // The base colour now applied (the state's, or the flash).
  glm::vec4 BaseColor() const { return baseColor_; }

  // IStationMarker and IProgressMarker.
  std::string StationId() const override;
  void SetSelectedIconShown(bool shown) override;
  void SetNotVisitedIconShown(bool shown) override;
  // Only on the current station's marker: minutes at 1.4 m/s, as days,
  // hours, minutes or "close by".
  void UpdateMarkerDurationText() override;
  // Asks for the lines of this marker (and of its own node) that a rebuild of
  // the set and the progress pass read; it reads only its first line.
  void FetchAhead() const override;
  int StationNumber() const override { return stationNumber; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  // Where a template reference sits: levels up from the marker's node, then
  // child indices down, then the component's index on that node (-1: node).
  struct SubtreePath {
    int up = 0;
    std::vector<int> down;
    int component = -1;
  };
  static std::optional<SubtreePath> PathTo(const Engine::Node& from, const Engine::Node& to, int component);
  Engine::Node* Resolve(const SubtreePath& path) const;
  template <class T>
  void ResolveInto(const std::optional<SubtreePath>& path, Engine::WeakPtr<T>& into) const;
  void ApplyColor(const glm::vec4& color);
  void ApplyBlock();
  void PlaceOnMap();
  bool IsCurrentStation() const;
  void UpdateSelectedTitleOnly();
  void Subscribe();
  StationMarkerLinks& Links() const;
  std::shared_ptr<General::ProjectConfiguration> Settings() const;
  bool FadeOutMode() const;

  mutable StationMarkerLinks* links_ = nullptr;
  mutable General::ActiveProjectConfiguration* configuration_ = nullptr;
  glm::vec4 baseColor_{1.0f};
  bool renderOn_ = true;
  Engine::ScheduleHandle highlightRun_;
  Engine::ScheduleHandle currentStationEventRun_;
  std::vector<Engine::EventToken> tokens_;
  bool titleSubscribed_ = false;
  Engine::EventToken titleToken_;

  std::optional<SubtreePath> rendererPath_, parentPath_, numberPath_, distanceParentPath_, distanceTextPath_,
      titleTermPath_, titleTextPath_, notVisitedPath_, selectedPath_, transformPath_, colliderPath_, selectPath_;
};

}  // namespace Mirvel::Location
