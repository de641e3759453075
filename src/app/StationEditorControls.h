// StationEditorControls: the station editor's own controls, as its content
// template lays them out, one row each down the editor: the title's and
// the display number's tap targets, the from-date, to-date, unlock-progress
// and no-AR-text fields, the AR-station, pinned, multi-user and
// cloud-anchor switches, and the buttons that place the station on the map
// and close the editor; then the calibration section: the calibration-mode
// dropdown, the anchors section with its add and remove buttons, the
// preview buttons (AR or panel, as the fill shows them) and the delete
// button; last the thumbnail with its choose and clear buttons, the intro
// video field and the tag row, whose switches (OnSite, HomeMode) the
// editor makes from the template given here. Each is bound here to the
// editor's operation; the editors' fills show the record in them.
// Thread rules: main thread, while the main scene is built.
#pragma once

namespace Mirvel::Engine {
class World;
}
namespace Mirvel::Editor {
class StationCalibrationEditor;
class StationListItemManager;
}  // namespace Mirvel::Editor

namespace Mirvel::App {

void BuildStationEditorControls(Engine::World& world, Editor::StationListItemManager& editor);
// After the calibration editor joined the station editor's node.
void BuildStationCalibrationControls(Engine::World& world, Editor::StationListItemManager& editor,
                                     Editor::StationCalibrationEditor& calibration);

}  // namespace Mirvel::App
