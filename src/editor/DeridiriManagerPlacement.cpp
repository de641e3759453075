// Placing a station on the map: the map moves under a marker fixed at the
// screen's centre; confirming takes the marker's place.
#include <memory>
#include <string>
#include <vector>

#include "data/AnchorPose.h"
#include "data/CloudAnchorRecord.h"
#include "data/DatabaseManager.h"
#include "data/StationRecord.h"
#include "editor/AbstractOrganizer.h"
#include "editor/DeridiriManager.h"
#include "editor/EditorCollaborators.h"
#include "editor/EditorText.h"
#include "editor/OneShot.h"
#include "editor/StationListItemManager.h"
#include "editor/StationOrganizer.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ProjectConfiguration.h"
#include "location/ContentManager.h"
#include "ui/IPopupWindow.h"

namespace Mirvel::Editor {

// Starts a placement: the station is remembered, the panel and this screen make way for the map,
// and the overlay with the marker comes up. PlaceMarker ends the mode through
// DisableStationPlacementMode, which raises OnPlaceStationComplete. onComplete hangs on that
// event, so it runs whenever the mode ends, also when PlaceMarker gives up without a place.
void DeridiriManager::EnableStationPlacementMode(PlacementMode mode, std::shared_ptr<Data::StationRecord> station,
                                                 std::function<void()> onComplete) {
  placementMode = mode;
  _selectedStationRecord = station;
  if (IEditorPanel* panel = poiPanel.Get()) panel->Hide(true);
  if (mode == PlacementMode::ExistingStation && station)
    if (IEditorMap* m = map.Get()) m->MoveMapTo(Data::GeoLocation(station->latitude, station->longitude));
  if (Engine::Node* overlay = stationPlacementParent.Get()) overlay->SetActive(true);
  AbstractViewController::Show(false, {});
  if (Engine::Text* number = markerText.Get())
    number->SetText(station ? WithoutLeadingZeros(station->stationID.Text()) : std::string());
  // didDisableAR is set only when AR was really on, so that DisableStationPlacementMode does not
  // start AR for a user who had it off.
  if (IEditorAR* ar = arCalibration.Get(); ar && ar->IsAREnabled()) {
    didDisableAR = true;
    ar->SetAREnabled(false);
  }
  if (!onComplete) return;
  auto weak = Weak<DeridiriManager>();
  // The handle is looked up only after onComplete has run, so a screen destroyed by that call is
  // not touched.
  SubscribeOnce(OnPlaceStationComplete, [weak, station, onComplete = std::move(onComplete)] {
    onComplete();
    DeridiriManager* self = weak.Get();
    if (!self) return;
    self->dataChanged = true;
    if (IEditorPanel* panel = self->poiPanel.Get()) panel->Show(true, false, kBackButtonPanelOffset);
    Location::ContentManager* content = self->contentManager.Get();
    // Only a move of the current station can change what the map leads to; the two records are
    // matched by ID, not by pointer.
    if (station && content && content->currentStation && content->currentStation->stationID == station->stationID) {
      if (IEditorMap* m = self->map.Get()) {
        m->FindAndSetClosestStation(false);
        const auto settings = General::ActiveProjectConfiguration::Current();
        if (settings && settings->useMapDirections) m->DirectToCurrentStation();
      }
    }
  });
}

void DeridiriManager::PlaceMarker() {
  IEditorMap* m = map.Get();
  const std::optional<Data::GeoLocation> where = m ? m->MarkerLocation() : std::nullopt;
  // Without a marker location, a running mode or, for an existing station, a record to move,
  // nothing is written. The mode is still ended, so the overlay closes and the waiting callback
  // runs.
  if (!where || placementMode == PlacementMode::None ||
      (placementMode == PlacementMode::ExistingStation && !_selectedStationRecord)) {
    DisableStationPlacementMode();
    return;
  }
  // Copied because DisableStationPlacementMode resets placementMode to None, while the choice
  // between list rebuild and distance update further down still needs it.
  const PlacementMode mode = placementMode;
  if (mode == PlacementMode::ExistingStation) {
    Data::StationRecord& station = *_selectedStationRecord;
    station.latitude = where->latitude;
    station.longitude = where->longitude;
    // A blank ID counts as no hosted anchor: pose and additional anchors then stay as they are.
    if (station.mainCloudAnchor && !IsBlank(station.mainCloudAnchor->cloudAnchorID.Text())) {
      // The anchors were hosted at the old place and would put the content there.
      station.mainCloudAnchor = std::make_shared<Data::CloudAnchorRecord>();
      station.anchorPose = Data::AnchorPose{};
      station.additionalCloudAnchors.clear();
      // The anchor data is dropped in either case; the user is told only when the station makes
      // use of it.
      if (station.useCloudAnchors)
        if (General::IPopupWindow* window = popup.Get()) {
          std::vector<General::PromptButton> buttons;
          buttons.emplace_back("Button.Okay", [] {});
          window->Show("Popup.ECARemovedOnPlacing.Title", "Popup.ECARemovedOnPlacing.Message", std::move(buttons),
                       General::Icon::None);
        }
    }
  } else {
    // A new station gets its record only now, at the marker's place, so a placement that is given
    // up leaves no empty station behind.
    Data::DatabaseManager* db = databaseManager ? databaseManager() : nullptr;
    std::shared_ptr<Data::StationRecord> created = db ? db->CreateStation(*where, true, false) : nullptr;
    if (!created) {
      DisableStationPlacementMode();
      return;
    }
    _selectedStationRecord = created;
  }
  // By now _selectedStationRecord holds the moved or created station, so the completion handlers
  // run by this call find it in place.
  DisableStationPlacementMode();
  dataChanged = true;
  std::shared_ptr<Data::StationRecord> placed = _selectedStationRecord;
  if (mode == PlacementMode::NewStation) {
    Data::DatabaseManager* db = databaseManager ? databaseManager() : nullptr;
    const int index = db ? placed->GetOrder(db->stations()) : 0;
    RefreshContent(nullptr, index);
    auto weak = Weak<DeridiriManager>();
    // Scrolling has to wait for the load event. The lambda shares ownership of the record, so the
    // raw pointer it passes on is still valid then.
    SubscribeOnce(OnLoadPageComplete, [weak, placed] {
      if (DeridiriManager* self = weak.Get()) self->ScrollToSelectedEntry(nullptr, nullptr, placed.get());
    });
  } else if (auto* stations = dynamic_cast<StationOrganizer*>(Organizer(DeridiriScreenType::Stations))) {
    // A moved station keeps its entry, so its distance text is updated without rebuilding the
    // list; with no active cell there is nothing to update.
    if (StationListItemManager* cell = stations->GetActiveCellForStation(*placed)) cell->SetDistanceText();
  }
  if (m) m->InitStationMarkersAndFindClosestStation(false, false);
}

// The common end of a placement, confirmed or given up. The mode, the overlay, the screen and AR
// are restored before the event is raised, so its handlers meet the normal state; clearing the
// event afterwards keeps a handler from carrying over into the next placement.
void DeridiriManager::DisableStationPlacementMode() {
  placementMode = PlacementMode::None;
  if (Engine::Node* overlay = stationPlacementParent.Get()) overlay->SetActive(false);
  AbstractViewController::Show(true, {});
  if (didDisableAR) {
    if (IEditorAR* ar = arCalibration.Get()) ar->StartAR();
    didDisableAR = false;
  }
  OnPlaceStationComplete.Raise();
  OnPlaceStationComplete.Clear();
}

}  // namespace Mirvel::Editor
