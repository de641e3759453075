// ContentSplineController: points the app's guiding line at a node of
// content (`splineTarget`, its own node unless set) and fades it out again.
// Showing replaces the line's target and its reached callback, as any
// SetTarget does. Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Content {

class ContentSplineController : public Engine::Component {
 public:
  static constexpr float kTriggerDistance = 0.75f;

  ContentSplineController() = default;
  ContentSplineController(const ContentSplineController& other)
      : Engine::Component(other), splineTarget(other.splineTarget) {}

  Engine::WeakPtr<Engine::Node> splineTarget;

  // Once until hidden; nothing without a guiding line.
  void ShowSpline();
  // Only after ShowSpline.
  void HideSpline();
  bool IsVisible() const { return visible_; }

 protected:
  void Awake() override;
  void OnCloned(const Engine::CloneMap& map) override;

 private:
  bool visible_ = false;
};

}  // namespace Mirvel::Content
