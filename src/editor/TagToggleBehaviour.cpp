/*
 * Binds a switch to one station and writes each flip straight into that station's tags, then
 * brings the list, the editor's view and the screen's changed flag up to date.
 */
#include "editor/TagToggleBehaviour.h"

#include "data/StationRecord.h"
#include "editor/AbstractOrganizer.h"
#include "editor/DeridiriManager.h"
#include "editor/StationListItemManager.h"
#include "engine/Text.h"
#include "screens/ToggleSlider.h"

namespace Mirvel::Editor {

void TagToggleBehaviour::SetToggle(Data::Tag tag, std::shared_ptr<Data::StationRecord> station,
                                   StationListItemManager& editor) {
  _tag = tag;
  _station = std::move(station);
  _stationListItemManager = editor.Weak<StationListItemManager>();
  if (Engine::Text* label = tagToggleLabel.Get()) label->SetText(tag == Data::Tag::OnSite ? "OnSite" : "HomeMode");
  // A null station shows as off.
  tagToggleSlider = _station && _station->HasTag(tag);
  // A switch that already agrees is left alone.
  if (Screens::ToggleSlider* toggle = tagSwitch.Get(); toggle && toggle->IsEnabled() != tagToggleSlider)
    toggle->SetEnabled(tagToggleSlider);
}

void TagToggleBehaviour::OnTagToggle(bool state) {
  if (!_station) return;
  tagToggleSlider = state;
  if (state)
    _station->AddTag(_tag);
  else
    _station->RemoveTag(_tag);
  // The tag edit above stands even when the editor or its screen is gone; the stations list is
  // refreshed before the editor's own view, and only then is the change flagged.
  StationListItemManager* editor = _stationListItemManager.Get();
  DeridiriManager* screen = editor ? editor->deridiriManager.Get() : nullptr;
  if (screen)
    if (AbstractOrganizer* stations = screen->Organizer(DeridiriManager::DeridiriScreenType::Stations))
      stations->RefreshItemList(false);
  if (editor) editor->RefreshCellView();
  if (screen) screen->dataChanged = true;
}

}  // namespace Mirvel::Editor
