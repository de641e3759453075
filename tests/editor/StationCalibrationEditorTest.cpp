// The station editor's calibration section, anchors, preview and refusals.
#include <gtest/gtest.h>

#include "EditHistoryRig.h"
#include "data/StationRecord.h"
#include "editor/StationCalibrationEditor.h"
#include "editor/StationListItemManager.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ProjectConfiguration.h"
#include "location/ContentManager.h"

namespace Mirvel::Editor::Testing {
namespace {

// Drives the calibration section of the station editor on a bare world, without the full content
// screen. The rig puts the list item and the calibration editor on one node and shares one station
// record between them and the tests, so a flag set in a test is what the editor reads, and a
// choice made in the editor shows up in the record. Refusals are read from the recording popup,
// station changes from the content manager's events. The rig's own scope ends with its
// constructor, so each test opens another before it touches the editor.
struct CalibrationRig : EditDevice {
  std::shared_ptr<General::ProjectConfiguration> settings = std::make_shared<General::ProjectConfiguration>();
  StationCalibrationEditor* editor = nullptr;
  Location::ContentManager* content = nullptr;
  std::shared_ptr<Data::StationRecord> station = std::make_shared<Data::StationRecord>();

  CalibrationRig() {
    Engine::World::Scope scope(world);
    settings->cloudAnchorsMode = General::CloudAnchorsMode::PerStation;
    world.Service<General::ActiveProjectConfiguration>().Publish(settings);
    Engine::Node* node = world.CreateNode("StationDetail");
    auto* item = node->AddComponent<StationListItemManager>();
    item->stationRecord = station;
    editor = node->AddComponent<StationCalibrationEditor>();
    editor->stationEditor = item->Weak<StationListItemManager>();
    editor->popup = popup->Weak<General::IPopupWindow>();
    content = world.CreateNode("Content")->AddComponent<Location::ContentManager>();
    editor->contentManager = content->Weak<Location::ContentManager>();
    // The list hangs below the anchors node, so the section is switched at the parent while Rows
    // counts only the children of the inner list.
    Engine::Node* anchors = world.CreateNode("Anchors", node);
    editor->deridiriAnchorsListParent = anchors->Weak();
    editor->deridiriAnchorsList = world.CreateNode("List", anchors)->Weak();
    station->stationID = "007";
  }
  std::size_t Rows() { return editor->deridiriAnchorsList.Get()->ChildCount(); }
  bool SectionShown() { return editor->deridiriAnchorsListParent.Get()->ActiveSelf(); }
};

TEST(StationCalibration, TheModeSelectsItsOptionAndAChoiceSetsTheStationsFlags) {
  CalibrationRig d;
  Engine::World::Scope scope(d.world);
  d.station->calibrationMode = Data::CalibrationMode::Geospatial;
  d.station->useCloudAnchors = true;
  d.station->anchorPose.isValid = true;
  d.editor->FillCalibrationSection();
  EXPECT_EQ(d.editor->calibrationOptions,
            (std::vector<std::string>{"CalibrationMode.ImageMarker", "CalibrationMode.CloudAnchor",
                                      "CalibrationMode.Geospatial", "CalibrationMode.FreePlacement"}));
  // The selection is a zero-based index into the options above: Geospatial is the third entry, so
  // 2.
  EXPECT_EQ(d.editor->calibrationSelection, 2);
  EXPECT_TRUE(d.SectionShown());
  EXPECT_EQ(d.Rows(), 1u);
  d.editor->DeleteAnchors();
  // Rows are counted after a frame has run, so DeleteAnchors need not have emptied the list by the
  // time it returns.
  d.world.StepFrames(1, 1.0 / 60.0);
  EXPECT_FALSE(d.station->anchorPose.isValid);
  EXPECT_EQ(d.Rows(), 0u) << "the next fill shows no anchor";

  d.station->calibrationMode = Data::CalibrationMode::CloudAnchor;
  d.station->mainCloudAnchor = std::make_shared<Data::CloudAnchorRecord>();
  d.station->additionalCloudAnchors = {std::make_shared<Data::CloudAnchorRecord>(),
                                       std::make_shared<Data::CloudAnchorRecord>()};
  d.editor->FillCalibrationSection();
  EXPECT_EQ(d.Rows(), 3u) << "the main anchor and the two others";

  // Index 3 is FreePlacement. It makes the station a home station, clears the cloud-anchor flag
  // set above and hides the section.
  d.editor->OnCalibrationMethodChanged(3);
  EXPECT_EQ(d.station->calibrationMode, Data::CalibrationMode::FreePlacement);
  EXPECT_TRUE(d.station->isHomeStation);
  EXPECT_FALSE(d.station->useCloudAnchors);
  EXPECT_FALSE(d.SectionShown());
  d.editor->OnCalibrationMethodChanged(7);  // no such option
  EXPECT_EQ(d.station->calibrationMode, Data::CalibrationMode::FreePlacement);

  d.settings->cloudAnchorsMode = General::CloudAnchorsMode::AlwaysUse;
  // Shown by hand, as the choice above hid it; the fill must then leave it on although the
  // station's own flag is off.
  d.editor->deridiriAnchorsListParent.Get()->SetActive(true);
  d.station->useCloudAnchors = false;
  d.editor->FillCalibrationSection();
  EXPECT_TRUE(d.SectionShown()) << "other project modes leave the section as it is";
}

TEST(StationCalibration, AddingAnAnchorIsRefusedInTermsAndCreatesNone) {
  CalibrationRig d;
  Engine::World::Scope scope(d.world);
  d.editor->AddAnchor();
  ASSERT_EQ(d.popup->titles.size(), 1u);
  EXPECT_EQ(d.popup->titles[0], "Popup.Error.Title");
  EXPECT_EQ(d.popup->messages[0], "Popup.Error.FailedToAddAnchorAR");
  EXPECT_FALSE(d.station->mainCloudAnchor);
}

TEST(StationCalibration, ShowInARRaisesTheStationChangeOnceAndNoStandInBecomesCurrent) {
  CalibrationRig d;
  Engine::World::Scope scope(d.world);
  d.content->currentStation = d.station;  // already current
  std::vector<std::string> current;
  // Both handlers write to one list, and the "updated " prefix keeps them apart: the count of
  // exact "007" entries below takes in the change event only.
  auto changed = d.content->OnCurrentStationChanged().Subscribe([&] { current.push_back(d.content->currentStation->stationID); });
  auto updated = d.content->OnCurrentStationUpdated.Subscribe(
      [&](const std::shared_ptr<Data::StationRecord>& s) { current.push_back("updated " + std::string(s ? s->stationID : "")); });
  d.editor->ShowInAR();
  for (const auto& id : current) EXPECT_EQ(id.find("-1"), std::string::npos) << id;
  EXPECT_EQ(std::count(current.begin(), current.end(), "007"), 1);
  EXPECT_TRUE(d.content->manuallySelectedStation);
  // The handlers hold references to locals, and current is destroyed before the rig, so they are
  // removed while it still exists.
  changed.Remove();
  updated.Remove();
}

}  // namespace
}  // namespace Mirvel::Editor::Testing
