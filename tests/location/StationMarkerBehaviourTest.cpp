// One station marker: state colours and events, the walking-time label, the
// tap (locked and unlocked stations, hidden markers, what blocks it), the
// fade-out rules, following the map, and clones finding their own parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MarkerTestSupport.h"
#include "platform/device/TextToSpeech.h"

namespace Mirvel::Location::Testing {
namespace {

// Gives the material the marker's renderer holds for itself, as opposed to SharedMaterial(), which
// the first test reads from the template. The renderer pointer is dereferenced unchecked, so the
// marker must already have its renderer.
Engine::Material& Block(StationMarkerBehaviour& m) { return *m.markerRenderer->OwnMaterial(); }

// One marker runs through the whole table, so a row's events depend on the state the row before
// left behind. "deselected" is expected only when the marker leaves Next: Visited to Neutral
// raises nothing, while Next to Neutral raises it. Reordering the rows changes the expected
// events.
TEST(StationMarkerBehaviourTest, StateSetsColourRendererAndSelectionEvents) {
  MarkerRig rig;
  StationMarkerBehaviour* marker = rig.Place(rig.AddStation(48.0, 11.0));
  std::vector<std::string> events;
  marker->Listen(marker->onMarkerSelected, [&] { events.push_back("selected"); });
  marker->Listen(marker->onMarkerDeselected, [&] { events.push_back("deselected"); });
  struct Case {
    StationMarkerState state;
    glm::vec4 color;
    bool rendererOn;
    std::vector<std::string> events;
  };
  const glm::vec4 faint{1.0f, 1.0f, 1.0f, 0.1f};
  const Case cases[] = {
      {StationMarkerState::Next, kNext, true, {"selected"}},
      {StationMarkerState::Next, kNext, true, {}},  // already Next: no second event
      {StationMarkerState::Visited, kVisited, true, {"deselected"}},
      {StationMarkerState::Neutral, faint, false, {}},  // alpha 0.1 switches the renderer off
      {StationMarkerState::Next, kNext, true, {"selected"}},
      {StationMarkerState::Neutral, faint, false, {"deselected"}},
  };
  for (const Case& c : cases) {
    // Has to be set before SetState, because the Neutral rows expect this faint colour and not the
    // usual kNeutral.
    marker->markerNeutralColor = faint;
    // Emptied for each row so that the comparison below sees just the events of this one
    // transition.
    events.clear();
    marker->SetState(c.state);
    EXPECT_EQ(Block(*marker).GetColor("_BaseColor"), c.color) << StationMarkerStateName(c.state);
    EXPECT_EQ(marker->markerRenderer->Enabled(), c.rendererOn) << StationMarkerStateName(c.state);
    EXPECT_EQ(events, c.events) << StationMarkerStateName(c.state);
  }
  // Compares addresses, not colours: if the clone still used the template's shared material,
  // colouring one marker would recolour every other user of that material.
  EXPECT_NE(&Block(*marker), rig.markerTemplate->GetComponent<StationMarkerBehaviour>()->markerRenderer->SharedMaterial().get())
      << "each marker colours its own material";

  // 7 is outside the values used in the table. The last row left the marker Neutral, so the faint
  // colour must still be there afterwards, although markerState itself changes.
  marker->SetState(static_cast<StationMarkerState>(7));
  EXPECT_EQ(static_cast<int>(marker->markerState), 7) << "kept, as the caller gave it";
  EXPECT_EQ(Block(*marker).GetColor("_BaseColor"), faint) << "no colour applied";
}

TEST(StationMarkerBehaviourTest, OutlineFromTheTemplateAndSwitchable) {
  MarkerRig rig;
  auto* templ = rig.markerTemplate->GetComponent<StationMarkerBehaviour>();
  // The outline fields are set on the template before Place, since the test expects the new marker
  // to take them over from there without any further call.
  templ->useMarkerOutline = true;
  templ->markerOutlineColor = {1.0f, 0.0f, 0.0f, 1.0f};
  templ->markerOutlineStrength = 0.7f;
  StationMarkerBehaviour* marker = rig.Place(rig.AddStation(48.0, 11.0));
  EXPECT_EQ(Block(*marker).GetColor("_OutlineColor"), glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_FLOAT_EQ(Block(*marker).GetFloat("_OutlineStrength"), 0.7f);
  marker->SetMarkerOutline(false);
  EXPECT_FLOAT_EQ(Block(*marker).GetFloat("_OutlineStrength"), 0.0f);
  // Switching the outline on again gives the full strength of 1.0, not the 0.7 that came from the
  // template.
  marker->SetMarkerOutline(true);
  EXPECT_FLOAT_EQ(Block(*marker).GetFloat("_OutlineStrength"), 1.0f);
}

TEST(StationMarkerBehaviourTest, CloneUsesItsOwnPartsNotTheTemplates) {
  MarkerRig rig;
  StationMarkerBehaviour* marker = rig.Place(rig.AddStation(48.0, 11.0));
  // An assertion that ends the test here, because the next line dereferences the label.
  ASSERT_TRUE(marker->numberLabelText);
  EXPECT_EQ(marker->numberLabelText->GetText(), "1");
  EXPECT_EQ(rig.templateNumber->GetText(), "") << "the template's label is untouched";
  // Checks the structure the hiding below relies on: parent is a direct child of the marker's own
  // node, and the tap collider sits on that same parent. A clone still pointing at the template's
  // parts would fail both checks. The null test comes first so that a missing part fails without
  // being dereferenced.
  EXPECT_TRUE(marker->parent.Get() && marker->parent->Parent() == &marker->GetNode());
  EXPECT_TRUE(marker->touchCollider.Get() && &marker->touchCollider->GetNode() == marker->parent.Get());
  marker->ShowMarker(false);
  EXPECT_FALSE(marker->parent->ActiveSelf());
  EXPECT_FALSE(marker->touchCollider->Enabled()) << "a hidden marker cannot be tapped";
  marker->ShowMarker(true);
  EXPECT_TRUE(marker->touchCollider->Enabled());

  // Changed after the marker was placed with its number showing, so the label can only disappear
  // because SetStationNumber looks at the setting again.
  rig.settings->numberMapMarkers = false;
  marker->SetStationNumber(4);
  EXPECT_FALSE(marker->numberLabelText->GetNode().ActiveSelf());
}

TEST(StationMarkerBehaviourTest, WalkingTimeLabel) {
  struct Case {
    double metres;
    bool translated;
    std::string text;
  };
  // The expected texts follow from a walking speed of 1.4 m/s, or 84 m a minute. 126 m is 1.5
  // minutes, and 4032 * 60 m is 2880 minutes, which makes 2 days. Halves round to the even number,
  // so 1.5 and 2.5 both give 2. Rounding comes before the unit is chosen: 5000 m is 59.52 minutes,
  // becomes 60 and so reads as 1 h.
  const Case cases[] = {
      {30.0, true, "nah"},
      {42.0, true, "nah"},  // 0.5 min rounds to the even 0
      {42.0, false, "Proximity.CloseBy"},
      {126.0, true, "2 min"},  // 1.5 -> 2
      {210.0, true, "2 min"},  // 2.5 -> 2
      {5000.0, true, "1 h"},   // 59.52 -> 60
      {8900.0, true, "1 h"},   // 105.95 -> 106: the minutes past the hour are dropped
      {1.4 * 60 * 60 * 24, true, "1 Tag"},
      {4032.0 * 60, true, "2 Tage"},
      {126.0, false, "2 "},
  };
  for (const Case& c : cases) {
    MarkerRig rig;
    // Without terms the two kinds of text behave differently: the close-by text falls back to its
    // key, whereas a missing unit leaves just the number and the space, as in "2 ".
    if (c.translated)
      rig.terms->terms = {{"Time.ShortMinute", "min"}, {"Time.ShortHour", "h"}, {"Time.Day", "Tag"},
                          {"Time.Days", "Tage"}, {"Proximity.CloseBy", "nah"}};
    auto station = rig.AddStation(48.0, 11.0);
    // The label is shown only on the current station's marker, so without this line no row would
    // get a visible text.
    rig.progress->current = station;
    // The user stands due north of the station; North turns the metres into the latitude offset,
    // so the table's distance is the one being walked.
    rig.PlaceUser(48.0 + North(c.metres), 11.0);
    StationMarkerBehaviour* marker = rig.Place(station);
    marker->UpdateMarkerDurationText();
    EXPECT_EQ(marker->distanceLabelText->GetText(), c.text) << c.metres << " m";
    EXPECT_TRUE(marker->distanceLabelParent->ActiveSelf()) << c.metres << " m";
  }
}

TEST(StationMarkerBehaviourTest, WalkingTimeOnlyOnTheCurrentStationsMarkerWithLocation) {
  MarkerRig rig;
  auto first = rig.AddStation(48.0, 11.0);
  auto second = rig.AddStation(48.01, 11.0);
  rig.PlaceUser(48.0, 11.0);
  StationMarkerBehaviour* a = rig.Place(first);
  StationMarkerBehaviour* b = rig.Place(second);
  rig.progress->current = first;
  a->UpdateMarkerDurationText();
  // Forced on beforehand, so that finding it off afterwards proves the update hid it and that it
  // was not merely off from the start.
  b->distanceLabelParent->SetActive(true);
  b->UpdateMarkerDurationText();
  EXPECT_TRUE(a->distanceLabelParent->ActiveSelf());
  EXPECT_FALSE(b->distanceLabelParent->ActiveSelf());

  rig.progress->SetCurrentStation(second, true);  // the change event refreshes the labels
  EXPECT_FALSE(a->distanceLabelParent->ActiveSelf());
  EXPECT_TRUE(b->distanceLabelParent->ActiveSelf());

  // b still belongs to the current station here, so the lost location alone has to hide its label.
  rig.manager->OnLocationPermissionDenied();
  b->UpdateMarkerDurationText();
  EXPECT_FALSE(b->distanceLabelParent->ActiveSelf());
}

TEST(StationMarkerBehaviourTest, TapOnLockedStationFlashesAndToastsWithoutSelecting) {
  MarkerRig rig;
  // The station added next is number 1, which is missing from this list and therefore locked.
  rig.progress->unlocked = std::vector<std::int32_t>{2};
  auto station = rig.AddStation(48.0, 11.0);
  StationMarkerBehaviour* marker = rig.Place(station);
  marker->SetState(StationMarkerState::Neutral);
  ASSERT_TRUE(marker->notVisitedIcon->ActiveSelf()) << "not in the unlocked list: the lock shows";

  marker->OnStationMarkerTouch();
  // The flash is the neutral colour multiplied by 1.2. The second tap below must leave it at 1.2;
  // a flash built on the already brightened colour would give 1.44.
  EXPECT_EQ(marker->BaseColor(), kNeutral * 1.2f);
  EXPECT_TRUE(marker->isHighlighted);
  // Ends the test if no toast was shown, since the next line reads the first entry.
  ASSERT_EQ(rig.toasts->shown.size(), 1u);
  const General::ToastTermRequest& request = rig.toasts->shown[0].request;
  EXPECT_EQ(request.term, "Info.StationNotUnlocked");
  EXPECT_FLOAT_EQ(request.timeoutSeconds, 3.0f);
  EXPECT_FALSE(request.instantly);
  // A locked tap must end before any selection work: no station is set, no manual choice is noted,
  // and neither analytics nor the environment hears of it.
  EXPECT_TRUE(rig.progress->calls.empty());
  EXPECT_FALSE(rig.progress->manual);
  EXPECT_TRUE(rig.analytics->events.empty());
  EXPECT_TRUE(rig.environment->calls.empty());

  marker->OnStationMarkerTouch();  // during the flash: no second flash, the toast is replaced
  EXPECT_EQ(marker->BaseColor(), kNeutral * 1.2f);
  EXPECT_EQ(rig.toasts->removed, (std::vector<std::pair<std::string, bool>>{{"toast-1", true}}));
  EXPECT_EQ(rig.toasts->shown.size(), 2u);
  // The marker remembers the id of its latest toast, which is what lets a further tap remove that
  // one before showing another.
  EXPECT_EQ(marker->stationNotUnlockedToastId, "toast-2");

  // Long enough for the flash to end. The colour returns to exactly kNeutral and the lock icon
  // stays, as the station is still locked.
  rig.world.RunFor(0.15);
  EXPECT_EQ(marker->BaseColor(), kNeutral);
  EXPECT_FALSE(marker->isHighlighted);
  EXPECT_TRUE(marker->notVisitedIcon->ActiveSelf());
}

TEST(StationMarkerBehaviourTest, TapOnUnlockedStationSelectsItAndOpensTheSheet) {
  // Speech needs two things: the project must allow accessibility mode, and the environment must
  // report it as on, which the next line does.
  MarkerRig rig([](General::ProjectConfiguration& c) { c.allowAccessibilityMode = true; });
  rig.environment->accessibility = true;
  rig.progress->unlocked = std::vector<std::int32_t>{1, 2, 3};
  rig.AddStation(48.0, 11.0);
  auto first = rig.stations[0];
  rig.AddStation(48.01, 11.0);
  auto third = rig.AddStation(48.02, 11.0);
  // The current station differs from the tapped one, which is what makes the first tap report
  // "other_station_marker_selected".
  rig.progress->current = first;
  StationMarkerBehaviour* marker = rig.Place(third);
  int neutralClicks = 0;
  // This event is reached through the world and not through a marker, so a listener needs no
  // particular marker to hear of neutral clicks.
  marker->Listen(StationMarkerBehaviour::OnNeutralStationMarkerClicked(rig.world), [&] { ++neutralClicks; });

  marker->OnStationMarkerTouch();
  EXPECT_FALSE(marker->notVisitedIcon->ActiveSelf());
  EXPECT_TRUE(rig.toasts->shown.empty());
  EXPECT_EQ(neutralClicks, 1);
  EXPECT_EQ(Platform::Device::TextToSpeech::Of(rig.world).spoken, std::vector<std::string>{"Station 3"});
  EXPECT_TRUE(rig.progress->manual);
  EXPECT_EQ(rig.progress->calls, std::vector<std::string>{"SetCurrentStation 003 event"});
  // The whole list is compared, so both the order of the calls and the absence of extra ones
  // matter.
  EXPECT_EQ(rig.environment->calls, (std::vector<std::string>{"SkipPreview 003", "ShowSheet", "CancelNudge"}));
  EXPECT_EQ(rig.analytics->events,
            (std::vector<std::string>{"other_station_marker_selected", "station_marker_selected_for_station"}));

  // Tapping the now current station's marker again: no "other station" event.
  rig.analytics->events.clear();
  marker->SetState(StationMarkerState::Next);
  marker->OnStationMarkerTouch();
  EXPECT_EQ(neutralClicks, 1) << "a Next marker is no neutral click";
  EXPECT_EQ(rig.analytics->events, std::vector<std::string>{"station_marker_selected_for_station"});
}

// Blocks act at two depths. A hidden marker, AR, placing in the editor and onboarding stop the tap
// before analytics, while an open preview or a started camera screen lets it be recorded and stops
// only the selection.
TEST(StationMarkerBehaviourTest, WhatStopsATapFromSelecting) {
  struct Case {
    const char* name;
    std::function<void(MarkerRig&, StationMarkerBehaviour&)> arrange;
    bool selectEvenIfNotVisible;
    bool selects;
    bool countsAsTap;  // analytics and the hint are still recorded
  };
  const Case cases[] = {
      {"shown", [](MarkerRig&, StationMarkerBehaviour&) {}, false, true, true},
      {"hidden", [](MarkerRig&, StationMarkerBehaviour& m) { m.ShowMarker(false); }, false, false, false},
      {"hidden, from the list", [](MarkerRig&, StationMarkerBehaviour& m) { m.ShowMarker(false); }, true, true, true},
      {"AR on", [](MarkerRig& r, StationMarkerBehaviour&) { r.ar->enabled = true; }, false, false, false},
      {"editor placing", [](MarkerRig& r, StationMarkerBehaviour&) { r.environment->placing = true; }, false, false, false},
      {"onboarding",
       [](MarkerRig&, StationMarkerBehaviour&) {
         // Set through Instance() and not through the rig, yet the next row expects a tap that
         // counts, so this state must not outlast its own row.
         General::AppStatus::Instance()->SetAppUIState(General::AppStatus::AppUIState::onboarding);
       },
       false, false, false},
      {"preview open", [](MarkerRig& r, StationMarkerBehaviour&) { r.environment->previewVisible = true; }, false, false, true},
      {"camera screen started", [](MarkerRig& r, StationMarkerBehaviour&) { r.manager->isCameraUIStarted = true; }, false, false, true},
  };
  for (const Case& c : cases) {
    MarkerRig rig;
    StationMarkerBehaviour* marker = rig.Place(rig.AddStation(48.0, 11.0));
    // Runs after Place because some rows change the marker itself, for example by hiding it.
    c.arrange(rig, *marker);
    marker->OnStationMarkerTouch(c.selectEvenIfNotVisible);
    // A fresh rig has no current station, so a non-null one can only come from this tap.
    EXPECT_EQ(rig.progress->current != nullptr, c.selects) << c.name;
    EXPECT_EQ(rig.progress->manual, c.selects) << c.name;
    EXPECT_EQ(!rig.analytics->events.empty(), c.countsAsTap) << c.name;
    EXPECT_TRUE(Platform::Device::TextToSpeech::Of(rig.world).spoken.empty()) << c.name << ": accessibility not configured";
  }
}

// A manual choice outranks the automatic takeover: with manual set, the first station stays
// current and no change is announced at all.
TEST(StationMarkerBehaviourTest, NextMarkerTakesOverTheCurrentStationQuietlyThenAnnouncesIt) {
  for (bool manual : {false, true}) {
    MarkerRig rig;
    auto first = rig.AddStation(48.0, 11.0);
    auto second = rig.AddStation(48.01, 11.0);
    rig.progress->current = first;
    rig.progress->manual = manual;
    StationMarkerBehaviour* marker = rig.Place(second);
    int changes = 0;
    rig.progress->Listen(rig.progress->changed, [&] { ++changes; });
    marker->SetState(StationMarkerState::Next);
    EXPECT_EQ(rig.progress->current, manual ? first : second) << manual;
    // The station is already switched at this point, but the event waits. 0.2 s is still inside
    // the 0.25 s delay, and the further 0.1 s brings the total to 0.3 s, just past it.
    rig.world.RunFor(0.2);
    EXPECT_EQ(changes, 0) << manual;
    rig.world.RunFor(0.1);
    EXPECT_EQ(changes, manual ? 0 : 1) << "0.25 s later";
  }
}

TEST(StationMarkerBehaviourTest, FadeOutShowsNextAndCurrentAlwaysOthersFromTheZoom) {
  MapMarkerRig rig([](General::ProjectConfiguration& c) { c.markerHidingMethod = General::MarkerHidingMethod::FadeOut; });
  auto current = rig.AddStation(48.0, 11.0);
  rig.progress->current = current;
  StationMarkerBehaviour* onCurrent = rig.Place(current);
  StationMarkerBehaviour* next = rig.Place(rig.AddStation(48.001, 11.0));
  StationMarkerBehaviour* other = rig.Place(rig.AddStation(48.002, 11.0));
  next->SetState(StationMarkerState::Next);
  rig.progress->current = current;  // Next took it over; keep the first current for the rule
  // Just below the limit: at 13.4 an ordinary marker is hidden, and at 13.5 itself it is shown, so
  // the limit value belongs to the visible side.
  rig.Zoom(13.4f);
  EXPECT_TRUE(onCurrent->markerIsVisible);
  EXPECT_TRUE(next->markerIsVisible);
  EXPECT_FALSE(other->markerIsVisible);
  rig.Zoom(13.5f);
  EXPECT_TRUE(other->markerIsVisible);
}

TEST(StationMarkerBehaviourTest, FadeOutSingleMarkerShownAtTheStartingZoomWhateverItIs) {
  MapMarkerRig rig([](General::ProjectConfiguration& c) {
    c.markerHidingMethod = General::MarkerHidingMethod::FadeOut;
    c.mapStartingZoom = 11.0f;
  });
  // The marker is neither current nor Next, so those exceptions cannot explain its being visible
  // at 11.
  StationMarkerBehaviour* marker = rig.Place(rig.AddStation(48.0, 11.0));
  // 12 lies between the starting zoom and the general limit of 13.5, so the marker is hidden there
  // although 11 is farther out. The last row returns to 11 to show that the exception still holds
  // after the zoom has changed.
  const struct {
    float zoom;
    bool shown;
  } cases[] = {{11.0f, true}, {12.0f, false}, {13.5f, true}, {11.0f, true}};
  for (const auto& c : cases) {
    rig.Zoom(c.zoom);
    // Asks for the opposite of the expected result, so a marker that obeyed the argument would
    // fail every row.
    marker->ShowMarker(!c.shown);  // the zoom rules, whatever the caller asks
    EXPECT_EQ(marker->markerIsVisible, c.shown) << c.zoom;
  }
}

TEST(StationMarkerBehaviourTest, FollowsTheMapKeepingItsHeightUntilTheCameraSettles) {
  MapMarkerRig rig;
  auto station = rig.AddStation(48.001, 11.002);
  StationMarkerBehaviour* marker = rig.Place(station);
  Engine::Node& node = marker->MarkerNode();
  const glm::vec3 expected = rig.view->GeoToWorldPosition({48.001, 11.002}, false);
  EXPECT_NEAR(node.Position().x, expected.x, 1e-3f) << "placed when initialised";
  // Raises only the local height, so that the later frames can show that following the map
  // rewrites x and z but leaves y at 1.5.
  node.SetLocalPosition({node.LocalPosition().x, 1.5f, node.LocalPosition().z});

  rig.view->UpdateMap({48.0005, 11.0}, 16.0f);
  rig.world.StepFrames(1);
  EXPECT_NE(node.Position().x, rig.view->GeoToWorldPosition({48.001, 11.002}, false).x) << "idle: not re-placed";

  rig.movement->isMapMoving = true;
  // Raising the pan event is what wakes the marker; isMapMoving then keeps it following from frame
  // to frame.
  rig.movement->OnMapPanChanged.Raise();
  rig.world.StepFrames(1);
  // Computed afresh after each map update, since the same coordinates land on a different world
  // position once the map has moved.
  glm::vec3 now = rig.view->GeoToWorldPosition({48.001, 11.002}, false);
  EXPECT_NEAR(node.Position().x, now.x, 1e-3f);
  EXPECT_NEAR(node.Position().z, now.z, 1e-3f);
  EXPECT_FLOAT_EQ(node.LocalPosition().y, 1.5f) << "the overlap height stays";
  EXPECT_TRUE(marker->shouldUpdateMarker) << "keeps following while the map moves";

  // The map shifts once more in the very frame in which it stops moving. The marker has to be
  // placed one last time before it clears shouldUpdateMarker, or it would stay at the position
  // from before this shift.
  rig.view->UpdateMap({48.0, 11.001}, 16.0f);
  rig.movement->isMapMoving = false;
  rig.world.StepFrames(1);
  now = rig.view->GeoToWorldPosition({48.001, 11.002}, false);
  EXPECT_NEAR(node.Position().x, now.x, 1e-3f);
  EXPECT_FALSE(marker->shouldUpdateMarker);
}

}  // namespace
}  // namespace Mirvel::Location::Testing
