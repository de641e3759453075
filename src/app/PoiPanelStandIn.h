// PoiPanelStandIn: the point-of-interest panel until the UI framework builds
// it: remembers whether it is shown, refuses to show while showing is
// disallowed, reports each change to the transcript and completes in the
// next frame. Owner: the main scene. Thread rules: main thread only.
#pragma once

#include "app/IPointOfInterestPanel.h"
#include "engine/Component.h"

namespace Mirvel::App {

class PoiPanelStandIn : public Engine::Component, public General::IPointOfInterestPanel {
 public:
  bool DontAllowShowing() const override { return dontAllowShowing_; }
  void SetDontAllowShowing(bool value) override { dontAllowShowing_ = value; }
  void Show(bool navBarContentOnly, bool navBarUpperPartOnly, float offset, std::function<void()> done) override;
  void Hide(bool fully, std::function<void()> done) override;
  bool IsShown() const override { return shown_; }

 private:
  void Complete(std::function<void()> done);
  bool dontAllowShowing_ = false;
  bool shown_ = false;
};

}  // namespace Mirvel::App
