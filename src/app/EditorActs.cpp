/*
 * Carries out one editor act on the content screen and returns nothing on success, or a sentence
 * saying why it could not be done. RunEditorAct finds the screen and branches on the act's verb,
 * handing station titles to Pick and button names to Press. No state is kept between calls, so an
 * act depends on what earlier ones left open: typing, for instance, needs a station editor that a
 * pick may have opened.
 */
#include "app/EditorActs.h"

#include "data/StationRecord.h"
#include "editor/DeridiriManager.h"
#include "editor/EditorCollaborators.h"
#include "editor/StationListItemManager.h"
#include "editor/StationOrganizer.h"
#include "engine/World.h"

namespace Mirvel::App {

namespace {

using Editor::DeridiriManager;

Editor::StationOrganizer* StationList(DeridiriManager& editor) {
  return dynamic_cast<Editor::StationOrganizer*>(editor.Organizer(DeridiriManager::DeridiriScreenType::Stations));
}

Editor::StationListItemManager* OpenStationEditor(DeridiriManager& editor) {
  Editor::StationOrganizer* list = StationList(editor);
  return list ? list->openedListItemDetailView.Get() : nullptr;
}

std::optional<std::string> Pick(Engine::World& world, DeridiriManager& editor, const std::string& title,
                                const std::function<void()>& stepFrame) {
  Editor::StationOrganizer* list = StationList(editor);
  const auto* entries = list ? list->FilteredList() : nullptr;
  // A missing list leaves entries null too, so this test also guards the uses of list below.
  if (!editor.isOpen || !entries) return "the content screen's station list is not open";
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const auto& station = (*entries)[i].station;
    // Entries without a station are passed over; of two stations with the same title, the first in
    // the filtered list wins.
    if (!station || list->DisplayTitle(*station) != title) continue;
    list->JumpToDataIndex(static_cast<int>(i));
    stepFrame();  // the row is filled a frame after it is bound
    Editor::StationListItemManager* row = list->GetActiveCellForStation(*station);
    // The row must hold this very record, or the tap would open another station.
    if (!row || row->stationRecord != station) return "the row of \"" + title + "\" was not shown";
    // The open editor is closed before the tap because the check afterwards asks only whether an
    // editor is open, not whose it is.
    if (Editor::StationListItemManager* open = OpenStationEditor(editor)) open->CloseDetailView();
    row->OnRowTapped();
    if (!OpenStationEditor(editor)) return "tapping \"" + title + "\" opened no station editor";
    (void)world;
    return std::nullopt;
  }
  return "no station titled \"" + title + "\" in the list";
}

std::optional<std::string> Press(DeridiriManager& editor, const std::string& button) {
  // May be null; only the buttons that act on an opened station test it.
  Editor::StationListItemManager* station = OpenStationEditor(editor);
  if (button == "add") {
    if (!editor.isOpen) return "the content screen is closed";
    editor.AddNewListItem();
  } else if (button == "placeNewStation") {
    if (!editor.isOpen) return "the content screen is closed";
    editor.EnableStationPlacementMode(DeridiriManager::PlacementMode::NewStation, nullptr, {});
  } else if (button == "placeOnMap") {
    if (!station) return "no station editor is open";
    station->PlaceOnMap();
  } else if (button == "placeMarker") {
    if (editor.placementMode == DeridiriManager::PlacementMode::None) return "no station is being placed";
    editor.PlaceMarker();
  } else if (button == "closeEditor") {
    if (!station) return "no station editor is open";
    station->CloseDetailView();
  } else if (button == "close") {
    if (!editor.isOpen) return "the content screen is closed";
    editor.OnBackButton();
  } else {
    return "no button \"" + button + "\"; the buttons are add, placeNewStation, placeOnMap, placeMarker, closeEditor, close";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> RunEditorAct(Engine::World& world, const ScenarioActs::EditorAct& act,
                                        const std::function<void()>& stepFrame) {
  auto* editor = world.FindComponent<DeridiriManager>(true);
  if (!editor) return "no content screen";
  if (act.verb == "open") {
    editor->Show(true);
    // Opening may take several frames. The wait runs on the world's clock, so stepFrame has to
    // advance it: begun at 10.0, it gives up once the clock reads 12.0.
    const double until = world.GetClock().Time() + 2.0;
    while (!editor->isOpen && world.GetClock().Time() < until) stepFrame();
    if (!editor->isOpen) return "the content screen did not open (it needs a guide's or creator's login)";
    return std::nullopt;
  }
  if (act.verb == "pick") return Pick(world, *editor, act.title, stepFrame);
  if (act.verb == "type") {
    Editor::StationListItemManager* station = OpenStationEditor(*editor);
    if (!station) return "no station editor is open";
    return station->TypeIntoField(act.field, act.text);
  }
  if (act.verb == "press") return Press(*editor, act.button);
  // A verb not matched above ends here and moves the map, which needs a placement under way.
  if (editor->placementMode == DeridiriManager::PlacementMode::None) return "no station is being placed";
  Editor::IEditorMap* map = editor->map.Get();
  if (!map) return "no map";
  map->MoveMapTo(Data::GeoLocation(act.latitude, act.longitude));
  return std::nullopt;
}

}  // namespace Mirvel::App
