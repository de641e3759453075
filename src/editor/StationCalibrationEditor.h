// StationCalibrationEditor: the station editor's section that ties a station
// to the real world and the running app, beside the station's detail
// editor (StationListItemManager): the calibration mode with the station's
// anchors, removing its anchors, previewing it in AR or in its panel, and
// deleting it. Creating anchors from the editor is refused with a popup.
// Every change raises the content screen's flags; saving is the screen's.
// Thread rules: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/TourEnums.h"
#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::ARCalibration {
class ARCalibrationManager;
}
namespace Mirvel::Data {
class DatabaseManager;
class StationRecord;
}  // namespace Mirvel::Data
namespace Mirvel::Engine {
class Dropdown;
class Node;
}  // namespace Mirvel::Engine
namespace Mirvel::General {
class IPopupWindow;
}
namespace Mirvel::Location {
class ContentManager;
class PreviewPanelController;
}  // namespace Mirvel::Location

namespace Mirvel::Editor {

class DeridiriManager;
class EditToolbar;
class ObjectManipulation;
class StationListItemManager;

class StationCalibrationEditor final : public Engine::Component {
 public:
  // ---- set by the scene builder ----
  Engine::WeakPtr<StationListItemManager> stationEditor;
  Engine::WeakPtr<DeridiriManager> deridiriManager;
  Engine::WeakPtr<ARCalibration::ARCalibrationManager> arCalibration;
  Engine::WeakPtr<Location::ContentManager> contentManager;
  Engine::WeakPtr<Location::PreviewPanelController> previewPanel;
  Engine::WeakPtr<EditToolbar> editToolbar;
  Engine::WeakPtr<ObjectManipulation> objectManipulation;
  Engine::WeakPtr<General::IPopupWindow> popup;
  std::function<Data::DatabaseManager*()> databaseManager;
  Engine::WeakPtr<Engine::Node> deridiriAnchorsListParent;  // shown or hidden
  Engine::WeakPtr<Engine::Node> deridiriAnchorsList;        // one row per anchor

  // The calibration dropdown on screen (none: the labels and selection
  // below only), its change bound to OnCalibrationMethodChanged.
  Engine::WeakPtr<Engine::Dropdown> calibrationMethodDropdown;
  // The calibration dropdown: labels and the mode of each option.
  std::vector<std::string> calibrationOptions;
  std::vector<Data::CalibrationMode> dropdownValues;
  int calibrationSelection = 0;

  // Fills the dropdown and the anchors section from the station; the
  // station editor's fill runs it.
  void FillCalibrationSection();
  void OnCalibrationMethodChanged(int index);
  void AddAnchor();
  void DeleteAnchors();
  void ShowInAR();
  void DeleteStation();
  void RemoveStation();

 private:
  std::shared_ptr<Data::StationRecord> Station() const;
  bool IsCurrentStation() const;
  bool AROn() const;
  void Changed(bool deleted);
};

}  // namespace Mirvel::Editor
