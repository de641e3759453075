// GuidingSplineManager: the guiding line that leads the visitor on foot to
// the current navigation target in the camera view: a striped band on the
// floor from under the camera to the target (wiggling sideways while the
// target is farther than 5 m), an end marker at the target and a distance
// label ("12.3 m") just ahead of the visitor's end. SetTarget retracts the
// line, takes the new target and reveals the line again; the target counts
// as reached when the visitor's horizontal distance falls below the trigger
// distance.
//
// The band's control nodes (`nodes`, node 0 at the visitor) drive a
// LineRenderer whose private material carries "_FadeIn", "_FadeOut",
// "_StripeOffset", "_startNodePosition" and "_endNodePosition".
//
// Frame order: material, layout, start-look test, cached camera and target,
// label text, label placement, reached test. Reaching raises
// OnTargetReached, then hides the line and clears the target.
//
// Guarantees: SetTarget's callback runs at most once, on the frame the
// target is reached while AR is on; a later SetTarget or switching AR off
// drops it. Every AR switch resets the fades and stops the running ones;
// switching AR off clears the target and switches the line's node off.
// Missing references skip their step; the line never reports errors.
// Owner: one component of the main scene for the whole run (the line's own
// node holds the band, the marker and the label). Thread rules: main thread
// only; tween steps and the deferred 1 s call run between frames.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "ar/scene/GuidingLineCollaborators.h"
#include "ar/scene/SceneCollaborators.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Scheduler.h"
#include "engine/Tween.h"
#include "engine/WeakPtr.h"
#include "location/DistanceText.h"
#include "location/LocationCollaborators.h"

namespace Mirvel::Engine {
class CanvasGroup;
class LineRenderer;
class Material;
class Node;
class Text;
}  // namespace Mirvel::Engine
namespace Mirvel::General {
class IARSwitch;
}

namespace Mirvel::ARScene {

class GuidingSplineManager : public Engine::Component,
                             public Location::IGuidingLine,
                             public IGuidingLineFade {
 public:
  static constexpr const char* kFadeIn = "_FadeIn";
  static constexpr const char* kFadeOut = "_FadeOut";
  static constexpr const char* kStripeOffset = "_StripeOffset";
  static constexpr const char* kStartNodePosition = "_startNodePosition";
  static constexpr const char* kEndNodePosition = "_endNodePosition";
  static constexpr float kDefaultTriggerDistance = 0.75f;
  static constexpr float kInitialFloorHeight = -1.5f;

  GuidingSplineManager() = default;
  GuidingSplineManager(const GuidingSplineManager&) = delete;
  ~GuidingSplineManager() override;

  // Builds a line with `nodeCount` (at least 4) control nodes, band, marker
  // and label under `parent` (none: a root node) and returns its component.
  static GuidingSplineManager* CreateDefault(Engine::World& world, Engine::Node* parent = nullptr,
                                             int nodeCount = 8);

  // ---- settings, set by the scene builder before the node wakes ----
  std::vector<Engine::WeakPtr<Engine::Node>> nodes;
  Engine::WeakPtr<Engine::Node> nodeParent;
  Engine::WeakPtr<Engine::LineRenderer> splineRenderer;
  Engine::WeakPtr<Engine::CanvasGroup> navigationTarget;
  Engine::WeakPtr<Engine::CanvasGroup> distanceTextCanvasGroup;
  float stripeSpeed = 1.0f;
  bool dontUpdatePosition = false;
  // None: the AR rig's camera.
  Engine::WeakPtr<Engine::Node> arCamera;
  // None: the world's registered AR switch.
  Engine::WeakPtr<General::IARSwitch> arSwitch;
  Engine::WeakPtr<IGuidingLineAR> arTracking;
  Engine::WeakPtr<IGuidingLineTour> tour;
  Engine::WeakPtr<Location::ILocationTourContent> contentManager;

  // ---- state others read ----
  Engine::WeakPtr<Engine::Node> target;
  bool hasUpdatedPositionSinceTargetChanged = false;
  float targetFloorHeight = kInitialFloorHeight;
  float floorHeight = 0.0f;
  glm::vec3 cachedCameraPosition{0.0f};
  glm::vec3 cachedTargetPosition{0.0f};
  float distanceTextPosition = 1.3f;
  Engine::TweenHandle splineFadeTween;
  Engine::TweenHandle navigationTargetFadeTween;
  Engine::Event<> OnTargetReached;

  // ---- targets ----
  // Retracts the line over 2 s, then takes `newTarget` (none clears it) and
  // reveals the line towards it. onTargetReached (may be empty) replaces the
  // callback of every earlier call. A negative trigger distance never
  // triggers; 0 triggers on the first frame.
  void SetTarget(Engine::WeakPtr<Engine::Node> newTarget, float triggerDistance,
                 std::function<void()> onTargetReached) override;
  // IGuidingLineFade: retracts the line and clears its target.
  void FadeOutGuidingLine() override;

  // ---- fades (each marks the line as animating until it ends) ----
  // Reveals the band from the camera (2 s), then the marker (1 s); the flag changes nothing.
  void FadeInSplineFromCameraToTarget(bool forceFadeIn = false);
  // Retracts the band towards the camera (2 s) and hides the marker (1 s);
  // onComplete (may be empty) runs when the band is retracted, unless
  // another fade overtakes this one.
  void FadeOutSplineFromTargetToCamera(std::function<void()> onComplete = {});
  // Reveals a hidden band again from the target back (2 s) and the marker (1 s).
  void FadeInSplineFromTargetToCamera();
  // Hides the band from the camera towards the target (0.5 s), then the
  // marker (1 s), then resets the fades.
  void FadeOutSplineFromCameraToTarget();
  void DebugFadeIn() { FadeInSplineFromCameraToTarget(false); }
  void DebugFadeOut() { FadeOutSplineFromTargetToCamera(); }

  // ---- answers ----
  bool IsFadedIn() const { return fadeIn_ > 0.95f; }
  bool IsFadedOut() const { return fadeOut_ > 0.95f; }
  bool IsVisible() const { return IsFadedIn() && !IsFadedOut(); }
  bool IsAnimating() const { return isAnimating_; }
  bool IsSettingNewTarget() const { return settingNewTarget_; }
  float FadeInValue() const { return fadeIn_; }
  float FadeOutValue() const { return fadeOut_; }
  float TriggerDistance() const { return targetTriggerDistance_; }
  // The end marker's node.
  Engine::Node* Target() const;
  Engine::Node* GetTarget() const { return target.Get(); }
  Engine::Node* GetNodeParent() const { return nodeParent.Get(); }
  // Node 1.
  Engine::Node* GetStartNode() const;
  Engine::Node* GetDistanceIndicatorTransform() const { return distanceTextTransform_.Get(); }
  // The label's text element, or none.
  Engine::Text* DistanceText() const { return distanceText_.Get(); }
  // The band's private material, none before the first frame.
  Engine::Material* SplineMaterial() const { return splineMaterial_.Get(); }

 protected:
  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  struct Watcher;

  // Collaborators.
  General::IARSwitch* Switch() const;
  bool IsAREnabled() const;
  void EnsureARSubscription();
  std::optional<float> LowestFloor() const;
  Engine::Node* RigCamera() const;
  bool TourStarted() const;
  bool UsesFreePlacement() const;
  bool CurrentSceneHasObjects() const;

  // Frame steps.
  bool NodesReady() const;
  void UpdateMaterial(float dt);
  void UpdateFloorHeight(float dt);
  void Layout(Engine::Node& camera, Engine::Node& goal, float dt);
  void SyncBand();
  void StartLookTest(Engine::Node& camera);
  void CacheValues(Engine::Node& camera, Engine::Node& goal);
  void UpdateLabelText();
  void PlaceLabel();
  void ReachedTest();

  // Fades.
  void SetFadeIn(float value);
  void SetFadeOut(float value);
  void SetLabelAlpha(float value);
  void SetMarkerAlpha(float value);
  void FadeFar(float endValue, double duration, std::function<void()> onComplete);
  void FadeClose(float endValue, double duration, std::function<void()> onComplete);
  void FadeMarker(float endValue, double duration, std::function<void()> onComplete);
  void ResetFades();
  void OnARChanged(bool on);
  void DropWatcher();
  void RestartSnapping();

  Engine::WeakPtr<Engine::Node> distanceTextTransform_;
  Engine::WeakPtr<Engine::Text> distanceText_;
  Location::DistanceText distanceLabel_;
  Engine::WeakPtr<Engine::Material> splineMaterial_;
  float fadeIn_ = 0.0f;
  float fadeOut_ = 0.0f;
  float stripeOffset_ = 0.0f;
  float targetTriggerDistance_ = kDefaultTriggerDistance;
  bool settingNewTarget_ = false;
  bool isAnimating_ = false;
  glm::vec3 direction_{0.0f};
  std::shared_ptr<Watcher> watcher_;
  Engine::ScheduleHandle snapEnd_;
  Engine::EventToken arToken_;
  // Identity of the switch arToken_ listens to; compared, never dereferenced.
  const General::IARSwitch* subscribedSwitch_ = nullptr;
};

}  // namespace Mirvel::ARScene
