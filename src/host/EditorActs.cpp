/*
 * Plays a guide's or creator's acts on the content screen: mostly it finds the row, button or
 * field and taps it through the touch input, waiting a bounded time for lists and editors to come
 * in. RunEditorAct finds the DeridiriManager and sends the act by its verb to Pick, Press, the
 * switch and field helpers, or the placement map. What an act reaches depends on what earlier acts
 * left open, since the open scene or station editor is looked up anew through the organizers. An
 * empty result means done; otherwise the text says what was in the way.
 */
#include "host/EditorActs.h"

#include "app/EditorPageMenu.h"
#include "host/EditInARActs.h"
#include "host/SceneEditorActs.h"
#include "host/StationEditorActs.h"

#include <algorithm>
#include <iterator>

#include "data/SceneRecord.h"
#include "data/StationRecord.h"
#include "editor/DeridiriDynamicGridLayout.h"
#include "editor/DeridiriItemField.h"
#include "editor/DeridiriManager.h"
#include "editor/EditToolbar.h"
#include "editor/EditorCollaborators.h"
#include "editor/ObjectItemCellManager.h"
#include "editor/ObjectOrganizer.h"
#include "editor/RecyclingListView.h"
#include "editor/SceneListItemManager.h"
#include "editor/SceneListRow.h"
#include "editor/SceneOrganizer.h"
#include "editor/StationListItemManager.h"
#include "editor/StationOrganizer.h"
#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "frame/ActiveProjectConfiguration.h"
#include "frame/ProjectConfiguration.h"

namespace Mirvel::App {

namespace {

using Editor::DeridiriManager;

// Null when the editor has no organizer for that screen or it is of another type; callers test for
// it.
Editor::StationOrganizer* StationList(DeridiriManager& editor) {
  return dynamic_cast<Editor::StationOrganizer*>(editor.Organizer(DeridiriManager::DeridiriScreenType::Stations));
}

// Null both when there is no station list and when the list has no editor open.
Editor::StationListItemManager* OpenStationEditor(DeridiriManager& editor) {
  Editor::StationOrganizer* list = StationList(editor);
  return list ? list->openedListItemDetailView.Get() : nullptr;
}

// The open station editor takes touches once it is shown (at most 2 s).
bool StationEditorShown(Editor::StationListItemManager& station, const std::function<void()>& stepFrame) {
  // 120 frames are the 2 s at 60 frames a second. An editor that is already active costs no frame.
  for (int frame = 0; frame < 120 && !station.GetNode().ActiveInHierarchy(); ++frame) stepFrame();
  return station.GetNode().ActiveInHierarchy();
}

Editor::SceneOrganizer* SceneList(DeridiriManager& editor) {
  return dynamic_cast<Editor::SceneOrganizer*>(editor.Organizer(DeridiriManager::DeridiriScreenType::Scenes));
}

// A non-null result also proves that SceneList is non-null, which is why callers dereference
// SceneList without a test once they have the open editor.
Editor::SceneListItemManager* OpenSceneEditor(DeridiriManager& editor) {
  Editor::SceneOrganizer* list = SceneList(editor);
  return list ? list->openedListItemDetailView.Get() : nullptr;
}

// The open scene editor takes touches once its fill is done and it has
// come in (at most 2 s).
bool SceneEditorShown(Editor::SceneOrganizer& list, const std::function<void()>& stepFrame) {
  // The wait also ends early if the editor goes away, so that a closed editor does not use up all
  // 120 frames.
  for (int frame = 0; frame < 120 && list.openedListItemDetailView.Get() && !list.IsDetailViewShown(); ++frame)
    stepFrame();
  return list.IsDetailViewShown();
}

// A tap on the scene row of that title, which opens the scene editor.
std::optional<std::string> PickScene(Engine::World& world, Editor::SceneOrganizer& list, const std::string& title,
                                     const std::function<void()>& stepFrame) {
  // The entries follow the list's current filter, so a scene that is filtered out counts as not in
  // the list.
  const auto* entries = list.FilteredList();
  if (!entries) return "the scene list is not built";
  for (std::size_t i = 0; i < entries->size(); ++i) {
    // A copy: the frame below may rebuild the list under `entries`.
    const std::shared_ptr<Data::SceneRecord> scene = (*entries)[i].scene;
    // Titles are compared as the list displays them. The first match decides: if two scenes share
    // a title, the second is never tried.
    if (!scene || list.DisplayTitle(*scene) != title) continue;
    // Rows exist only for the part of the list in view, so the entry is scrolled to before its row
    // is asked for.
    list.JumpToDataIndex(static_cast<int>(i));
    stepFrame();  // the row is filled a frame after it is bound
    Editor::RecyclingListView* view = list.scrollList.Get();
    auto* row = view ? dynamic_cast<Editor::SceneListRow*>(view->GetCellViewAtDataIndex(static_cast<int>(i))) : nullptr;
    // Cells are reused for different entries, so the row must hold this very record before it is
    // tapped; otherwise the tap could open another scene.
    if (!row || row->sceneRecord != scene) return "the row of \"" + title + "\" was not shown";
    // The test after the tap asks only whether some editor is open, so one left from an earlier
    // pick is closed first.
    if (Editor::SceneListItemManager* open = list.openedListItemDetailView.Get()) open->CloseDetailView();
    if (auto blocked = TapControl(world, row->GetNode(), stepFrame)) return blocked;
    if (!list.openedListItemDetailView.Get()) return "tapping \"" + title + "\" opened no scene editor";
    if (!SceneEditorShown(list, stepFrame)) return "the scene editor of \"" + title + "\" did not come in";
    return std::nullopt;
  }
  return "no scene titled \"" + title + "\" in the list";
}

// A tap on the asset cell of that title (a pick while an editor waits for one).
std::optional<std::string> PickAsset(Engine::World& world, DeridiriManager& editor, Editor::ObjectOrganizer& catalog,
                                     const std::string& title, const std::function<void()>& stepFrame) {
  const auto* entries = catalog.FilteredList();
  if (!entries) return "the asset list is not built";
  const auto settings = General::ActiveProjectConfiguration::Current();
  // The project name goes into working out an asset's title. Without a current configuration it is
  // empty.
  const std::string project = settings ? settings->projectName : std::string();
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const std::shared_ptr<Editor::ObjectItemData> asset = (*entries)[i].asset;
    if (!asset || Editor::ObjectItemCellManager::TitleOf(asset->description, project) != title) continue;
    catalog.JumpToDataIndex(static_cast<int>(i));
    stepFrame();  // the cell is filled a frame after it is bound
    Editor::RecyclingListView* view = catalog.scrollList.Get();
    auto* cell = view ? dynamic_cast<Editor::ObjectItemCellManager*>(view->GetCellViewAtDataIndex(static_cast<int>(i)))
                      : nullptr;
    // As with scene rows, a reused cell may still show another asset, so the data pointer is
    // compared before the tap.
    if (!cell || cell->data != asset) return "the cell of \"" + title + "\" was not shown";
    return TapControl(world, cell->GetNode(), stepFrame);
  }
  (void)editor;
  // Reached only when no title matched. The answer names assets from the first 12 entries, enough
  // to spot a misspelt title without printing a long catalogue.
  std::string listed;
  for (std::size_t i = 0; i < entries->size() && i < 12; ++i)
    if (const auto& asset = (*entries)[i].asset)
      listed += (listed.empty() ? "" : ", ") + Editor::ObjectItemCellManager::TitleOf(asset->description, project);
  return "no asset titled \"" + title + "\" in the list" + (listed.empty() ? "" : " (it lists " + listed + ")");
}

// The screen now showing decides what the title means: an asset on the assets screen, a scene on
// the scenes screen, and otherwise a station.
std::optional<std::string> Pick(Engine::World& world, DeridiriManager& editor, const std::string& title,
                                const std::function<void()>& stepFrame) {
  // A person picks from the list once it shows, not while it is built (at most 2 s).
  for (int frame = 0; frame < 120; ++frame) {
    // Fetched anew on each pass, since a frame may switch the screen. If the list is still loading
    // after 120 frames, the pick goes ahead and the code below answers for what it finds.
    const Editor::AbstractOrganizer* shown = editor.CurrentOrganizer();
    if (!shown || (!shown->isLoading && shown->isInitialized)) break;
    stepFrame();
  }
  if (auto* catalog = dynamic_cast<Editor::ObjectOrganizer*>(editor.CurrentOrganizer()); catalog && editor.isOpen)
    return PickAsset(world, editor, *catalog, title, stepFrame);
  if (auto* scenes = dynamic_cast<Editor::SceneOrganizer*>(editor.CurrentOrganizer()); scenes && editor.isOpen)
    return PickScene(world, *scenes, title, stepFrame);
  // The station list is fetched by its screen type, not as the current organizer, so isOpen is
  // tested separately.
  Editor::StationOrganizer* list = StationList(editor);
  const auto* entries = list ? list->FilteredList() : nullptr;
  if (!editor.isOpen || !entries) return "the content screen's station list is not open";
  for (std::size_t i = 0; i < entries->size(); ++i) {
    // Held as a shared pointer of its own, because the frame stepped below may rebuild the
    // entries.
    const std::shared_ptr<Data::StationRecord> station = (*entries)[i].station;
    if (!station || list->DisplayTitle(*station) != title) continue;
    list->JumpToDataIndex(static_cast<int>(i));
    stepFrame();  // the row is filled a frame after it is bound
    // Finds the cell by its station instead of by index. It may be null or already refilled, so
    // both are ruled out before the tap.
    Editor::StationListItemManager* row = list->GetActiveCellForStation(*station);
    if (!row || row->stationRecord != station) return "the row of \"" + title + "\" was not shown";
    if (Editor::StationListItemManager* open = OpenStationEditor(editor)) open->CloseDetailView();
    if (auto blocked = TapControl(world, row->GetNode(), stepFrame)) return blocked;
    // Being open is enough here. The acts that use the editor wait for it to be shown themselves.
    if (!OpenStationEditor(editor)) return "tapping \"" + title + "\" opened no station editor";
    return std::nullopt;
  }
  return "no station titled \"" + title + "\" in the list";
}

// The scene editor's buttons; none when `button` is not one of them. Those
// with a button of their own on the editor are tapped there.
std::optional<std::optional<std::string>> PressSceneButton(Engine::World& world, DeridiriManager& editor,
                                                           const std::string& button,
                                                           const std::function<void()>& stepFrame) {
  // Pairs the act's button name with the control's name under "Controls/". An empty second name
  // marks a button that has no such control and is looked up further down.
  static const std::pair<const char*, const char*> kButtons[] = {
      {"deleteScene", "DeleteScene"}, {"deleteAllObjects", "DeleteAllObjects"}, {"showInAR", "ShowInAR"},
      {"closeSceneEditor", "CloseSceneEditor"}, {"sceneAudio", ""}, {"addObject", ""}};
  const auto* known = std::find_if(std::begin(kButtons), std::end(kButtons),
                                   [&button](const auto& b) { return button == b.first; });
  // The outer optional says whether the button belongs to the scene editor, the inner one how the
  // press went. "close" gives an empty outer value and Press looks further; "showInAR" with no
  // editor open gives a full outer value holding the message; a tap that worked gives a full outer
  // value holding nothing.
  if (known == std::end(kButtons)) return std::nullopt;
  Editor::SceneListItemManager* scene = OpenSceneEditor(editor);
  if (!scene) return std::optional<std::string>("no scene editor is open");
  // Tests the first character, so an empty name skips this branch.
  if (*known->second) {
    if (!SceneEditorShown(*SceneList(editor), stepFrame)) return std::optional<std::string>("the scene editor did not come in");
    Engine::Node* control = scene->GetNode().Find(std::string("Controls/") + known->second);
    if (!control) return std::optional<std::string>("the scene editor has no " + std::string(known->second) + " button");
    return TapControl(world, *control, stepFrame);
  }
  if (!SceneEditorShown(*SceneList(editor), stepFrame)) return std::optional<std::string>("the scene editor did not come in");
  if (button == "sceneAudio") {
    // The audio field's add button (after its clear button when a clip is set) opens the asset picker.
    Editor::DeridiriItemField* audio = scene->audioItemField.Get();
    if (!audio) return std::optional<std::string>("the scene editor has no audio field");
    // A field that already has a clip is cleared before the add button is tapped, so the act
    // replaces the clip. If the clear tap is blocked, the act stops there.
    if (audio->IsAssigned()) {
      Engine::Button* clear = audio->clearButton.Get();
      if (!clear) return std::optional<std::string>("the audio field has no clear button");
      if (auto blocked = TapControl(world, clear->GetNode(), stepFrame)) return blocked;
    }
    Engine::Button* add = audio->assignButton.Get();
    if (!add) return std::optional<std::string>("the audio field has no add button");
    return TapControl(world, add->GetNode(), stepFrame);
  }
  // The add card that ends the object cards.
  Editor::DeridiriDynamicGridLayout* grid = scene->deridiriSceneObjectParent.Get();
  // The grid lays its cards out in rows of its own.
  const std::function<Engine::Node*(Engine::Node&)> find = [&find](Engine::Node& node) -> Engine::Node* {
    // Walks down depth first, because the card may sit inside a row and not directly under the
    // grid.
    for (Engine::Node* child : node.Children()) {
      // A card on its way out can still be among the children under the same name; tapping it
      // would miss the live one.
      if (child->IsDestroying()) continue;
      if (child->Name() == "AddCard") return child;
      if (Engine::Node* deeper = find(*child)) return deeper;
    }
    return nullptr;
  };
  Engine::Node* card = grid ? find(grid->GetNode()) : nullptr;
  if (!card) return std::optional<std::string>("the scene editor shows no add card");
  return TapControl(world, *card, stepFrame);
}

// Tries the scene editor's buttons first, then those of an open station editor, then the screen's
// own. A helper that does not know the button returns an empty outer value, and the search goes
// on.
std::optional<std::string> Press(Engine::World& world, DeridiriManager& editor, const std::string& button,
                                 const std::function<void()>& stepFrame) {
  if (auto pressed = PressSceneButton(world, editor, button, stepFrame)) return *pressed;
  Editor::StationListItemManager* station = OpenStationEditor(editor);
  // With a station editor open this can wait up to 120 frames, whatever the button. If the editor
  // does not show, its own buttons are answered further down with "the station editor is not
  // shown".
  if (station && StationEditorShown(*station, stepFrame))
    if (auto pressed = PressStationButton(world, *station, button, stepFrame)) return *pressed;
  // The content screen's own buttons and the placement overlay's, tapped where they show.
  if (button == "add") {
    // The add control shows only while a content source takes uploads,
    // which no shipped walk's project registers; until one does, the act
    // adds as the control would.
    if (!editor.isOpen) return "the content screen is closed";
    // A control that is present but inactive is treated like a missing one, and the item is added
    // directly.
    if (Engine::Node* control = editor.addContentButton.Get(); control && control->ActiveInHierarchy())
      return TapControl(world, *control, stepFrame);
    editor.AddNewListItem();
    return std::nullopt;
  }
  static const std::pair<const char*, const char*> kScreenButtons[] = {
      {"close", "BackButton"}, {"placeNewStation", "Stations/PlaceNewStationButton"}};
  for (const auto& [act, path] : kScreenButtons) {
    if (button != act) continue;
    if (!editor.isOpen) return "the content screen is closed";
    Engine::Node* view = editor.view.Get();
    // The path is looked up from the screen's view, so the second entry means a button inside the
    // Stations child.
    Engine::Node* control = view ? view->Find(path) : nullptr;
    if (!control) return "the content screen has no " + std::string(path) + " button";
    return TapControl(world, *control, stepFrame);
  }
  if (button == "placeMarker") {
    // Outside placement there is no station for the marker to fix, so the act is refused before
    // the overlay is looked at.
    if (editor.placementMode == DeridiriManager::PlacementMode::None) return "no station is being placed";
    Engine::Node* overlay = editor.stationPlacementParent.Get();
    Engine::Node* control = overlay ? overlay->Find("PlaceMarkerButton") : nullptr;
    // The button must be showing even though it is not tapped, so the act fails where a person
    // could not have pressed it.
    if (!control || !control->ActiveInHierarchy()) return std::string("the placement overlay shows no PlaceMarkerButton");
    // Confirmed at once, not by a tap: in the frames a tap takes the map
    // slides from where `moveMap` put it (it does not drag the map).
    editor.PlaceMarker();
    return std::nullopt;
  } else if (button == "placeOnMap" || button == "closeEditor" || button == "thumbnail" ||
             button == "clearThumbnail" || button == "introVideo" || button == "clearIntroVideo") {
    // The station editor's own buttons: only tapped where it shows them.
    return station ? "the station editor is not shown" : "no station editor is open";
  } else if (button == "stations" || button == "scenes" || button == "assets") {
    if (!editor.isOpen) return "the content screen is closed";
    // The page menu's tab, through the touch input.
    Engine::Node* tab = ContentPageTab(editor, button);
    // A missing tab is reported as a missing page menu. After a tap that lands, control drops to
    // the common return at the end.
    if (!tab) return "the content screen has no page menu";
    if (auto blocked = TapControl(world, *tab, stepFrame)) return blocked;
  } else {
    // Unknown names are answered with the full list of buttons, which has to be kept in step with
    // the branches above and the two editors' tables.
    return "no button \"" + button +
           "\"; the buttons are add, placeNewStation, placeOnMap, placeMarker, thumbnail, clearThumbnail, introVideo, "
           "clearIntroVideo, closeEditor, "
           "close, stations, scenes, assets, deleteScene, deleteAllObjects, showInAR, closeSceneEditor, sceneAudio, "
           "addObject";
  }
  return std::nullopt;
}

}  // namespace

// Verbs are matched one by one, and whatever is left at the end is taken as moving the map.
std::optional<std::string> RunEditorAct(Engine::World& world, const ScenarioActs::EditorAct& act,
                                        const std::function<void()>& stepFrame) {
  auto* editor = world.FindComponent<DeridiriManager>(true);
  if (!editor) return "no content screen";
  if (act.verb == "open") {
    // In edit mode the toolbar's content tool, otherwise the edit button
    // of the map and the AR screen.
    const auto* toolbar = world.FindComponent<Editor::EditToolbar>(true);
    // Both ways lead to the same screen, but which button is on show depends on edit mode, so the
    // toolbar is asked first.
    const bool editMode = toolbar && toolbar->IsShown();
    if (auto missed = TapEditControl(world, editMode ? "ContentScreenTool" : "EditContentButton", stepFrame))
      return missed;
    // This limit is in world time, not frames: at 30 frames a second it allows about 60. It relies
    // on stepFrame moving the world's clock forward.
    const double until = world.GetClock().Time() + 2.0;
    while (!editor->isOpen && world.GetClock().Time() < until) stepFrame();
    if (!editor->isOpen) return "the content screen did not open (it needs a guide's or creator's login)";
    return std::nullopt;
  }
  if (act.verb == "pick") return Pick(world, *editor, act.title, stepFrame);
  if (act.verb == "toggle") {
    // The scene editor is preferred; a station editor is used only when no scene editor is open.
    Editor::SceneListItemManager* scene = OpenSceneEditor(*editor);
    if (!scene)
      if (Editor::StationListItemManager* station = OpenStationEditor(*editor)) {
        if (!StationEditorShown(*station, stepFrame)) return "the station editor is not shown";
        return FlipStationSwitch(world, *station, act.control, stepFrame);
      }
    if (!scene) return "no scene or station editor is open";
    if (!SceneEditorShown(*SceneList(*editor), stepFrame)) return "the scene editor did not come in";
    return FlipSceneSwitch(world, *scene, act.control, stepFrame);
  }
  if (act.verb == "type") {
    if (Editor::SceneListItemManager* scene = OpenSceneEditor(*editor)) {
      if (!SceneEditorShown(*SceneList(*editor), stepFrame)) return "the scene editor did not come in";
      // An empty result means that the scene editor has no such field, so the fields are listed. A
      // full one holds the outcome of the typing, which may itself be empty for success.
      if (auto typed = TypeIntoSceneControl(world, *scene, act.field, act.text, stepFrame)) return *typed;
      return "no field \"" + act.field + "\"; the scene editor's fields are title, date, station, description, "
             "location, distance";
    }
    Editor::StationListItemManager* station = OpenStationEditor(*editor);
    if (!station) return "no station editor is open";
    if (!StationEditorShown(*station, stepFrame)) return "the station editor is not shown";
    return EnterIntoStationControl(world, *station, act.field, act.text, stepFrame);
  }
  if (act.verb == "press") return Press(world, *editor, act.button, stepFrame);
  // The map is moved only during placement, when the marker's position on it matters.
  if (editor->placementMode == DeridiriManager::PlacementMode::None) return "no station is being placed";
  Editor::IEditorMap* map = editor->map.Get();
  if (!map) return "no map";
  // Latitude comes first. No frame is stepped after the move, so a placeMarker that follows can
  // still find the map where it was put.
  map->MoveMapTo(Data::GeoLocation(act.latitude, act.longitude));
  return std::nullopt;
}

}  // namespace Mirvel::App
