// PoiBehaviour: the app's point-of-interest panel, the one bottom sheet that
// accompanies the visitor through the tour. On the map it shows the
// navigator (and optionally the stations nearby); in AR the scene progress,
// the scene selector and, once the scene is visible, the audio row, date,
// location and description; during onboarding what the onboarding screens
// put in. It decides when the sheet may open and rebuilds, opens and closes
// it on AR changes.
//
// Rows are instantiated from the templates below and carry a PoiRow (kind
// and texts). AR-state changes are handled twice: at once (open on scene
// visible, close otherwise) and 0.5 s later, only for the latest change.
// Show requests in a blocked state are refused; their completion is still
// called, in the next frame. Tour content comes through IPoiPanelEnvironment.
// Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/Scheduler.h"
#include "engine/World.h"
#include "frame/AppStatus.h"
#include "ui/IPointOfInterestPanel.h"
#include "ui/PoiBehaviourBase.h"
#include "ui/PoiRow.h"

namespace Mirvel::UI {

class PoiBehaviour : public PoiBehaviourBase, public General::IPointOfInterestPanel {
 public:
  using ARState = General::AppStatus::ARState;

  bool showStationsNearby = false;
  // Row templates; a template without a builder counts as missing.
  Engine::Template separatorElement = PlainRow("Separator", 10.0f);
  Engine::Template navigatorElement = PlainRow("Navigator", 120.0f);
  Engine::Template sceneProgressElement = PlainRow("SceneProgress", 20.0f);
  Engine::Template textElement = PlainRow("Text", 60.0f);
  Engine::Template horizontalTextElement = PlainRow("HorizontalText", 40.0f);
  Engine::Template audioElement = PlainRow("Audio", 80.0f);
  Engine::Template videoElement = PlainRow("Video", 200.0f);
  Engine::Template selectorElement = PlainRow("Selector", 100.0f);
  Engine::Template nearbyStationsElement = PlainRow("NearbyStations", 300.0f);
  Engine::Template nearbyStationsTitleElement = PlainRow("NearbyStationsTitle", 40.0f);
  // Builds the onboarding rows; set by the onboarding screens.
  std::function<void()> onboardingContentDelegate;
  ARState lastPrevState = ARState::init;
  ARState lastNewState = ARState::init;

  // Raised after every rebuild has placed its rows (the rows can be read).
  Engine::Event<> OnContentRebuilt;

  // Row operations: each queues one content action, so they take effect in
  // the running rebuild (or the next one).
  void AddNavigator();
  void AddNearbyStationsComponent();
  void AddText(const std::string& text, Location addTo);
  void AddTextHorizontal(const std::string& leftAligned, const std::string& rightAligned, bool bold,
                         Location addTo);
  void AddAudio(const std::string& audioPath, Location addTo);
  void AddVideo(Location addTo);
  void AddSeparator(Location addTo);
  void AddSceneProgressIndicator(Location addTo);
  void AddSelector(Location addTo);

  void EnterPOISearchingState(bool force) override;
  void EnterPOIInspectingState(bool force) override;
  void Show(bool navBarContentOnly, bool navBarUpperPartOnly, float offset, ShowDone onComplete = {}) override;
  void Hide(bool fully, std::function<void()> onComplete = {}) override { PoiBehaviourBase::Hide(fully, std::move(onComplete)); }
  bool DontAllowShowing() const override { return dontAllowShowing; }
  void SetDontAllowShowing(bool value) override { dontAllowShowing = value; }
  bool IsShown() const override { return IsVisible(); }

  // For scene-visible: hides the sheet partly 5 s (and one frame) later
  // unless it was dragged meanwhile (the layout controller's OnPanelDragged,
  // which this panel follows); for other states: stops that.
  void CheckIfShouldAutoRetract(ARState newState);
  void OnPanelDragged() { draggedSinceRetractStart_ = true; }

  // The rows under the navigation bar or the scroll list, in order.
  std::vector<PoiRow*> Rows(Location location);

 protected:
  void NavigationBarContentInitialization() override;
  void ScrollContentInitialization() override;
  void Awake() override;
  void OnDestroy() override;

 private:
  void BuildNavigationBar();
  void BuildScrollList();
  void QueueRebuiltNotice();
  static Engine::Template PlainRow(std::string name, float height);
  void QueueRow(const Engine::Template* templ, PoiRow::Kind kind, std::vector<std::string> texts, Location addTo);
  void PopulateThenShow(Location location, bool navBarOnly, float offset);
  void SubscribeToTourEvents();
  void OnLocationOnboardingFinished();
  void OnARStateChangedImmediately(ARState newState);
  void EvaluateARState(ARState prev, ARState now);
  void OnARSwitched(bool on);
  bool ARIsOn() const;

  std::uint64_t arChangeCount_ = 0;
  Engine::ScheduleHandle autoRetract_;
  bool draggedSinceRetractStart_ = false;
};

}  // namespace Mirvel::UI
