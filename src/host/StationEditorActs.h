// StationEditorActs: a creator's finger on the station editor's own
// controls, through the real touch input: a switch tapped, a button
// pressed, a field's value entered as a person would (a tap on the title,
// the number or the field's add button opens its popup; the popup's input,
// date picker or list takes the value, and its OK button ends it; the no-AR
// text is typed inline), and the calibration mode chosen from its dropdown.
// Each checks that the control is shown with nothing on top of it, and
// answers what stood in the way, or none when it was done.
// Thread rules: main thread, with the device's world current; every touch
// steps one frame.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace Mirvel::Engine {
class Node;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::Editor {
class DeridiriItemField;
class StationListItemManager;
}  // namespace Mirvel::Editor

namespace Mirvel::App {

// The popups a tap opens, shared by the content editors' acts:
// a date field's popup (its add button, after its clear button when it
// holds a date; an empty text taps the clear button) takes the date
// (yyyy/MM/dd) in its picker; a tap on `target` opens a popup whose text
// input takes `text`; or one whose list takes the option shown as
// `option`. Each ends with the popup's OK button.
std::optional<std::string> EnterIntoDateField(Engine::World& world, Editor::DeridiriItemField& field,
                                              const std::string& text, const std::function<void()>& stepFrame);
std::optional<std::string> EnterIntoTextPopup(Engine::World& world, Engine::Node& target, const std::string& text,
                                              const std::function<void()>& stepFrame);
std::optional<std::string> ChooseInPopupList(Engine::World& world, Engine::Node& target, const std::string& option,
                                             const std::function<void()>& stepFrame);

// "ar", "pinned", "multiUser", "cloudAnchors", and the tag switches
// "onSite", "homeMode": that switch tapped once.
std::optional<std::string> FlipStationSwitch(Engine::World& world, Editor::StationListItemManager& editor,
                                             const std::string& name, const std::function<void()>& stepFrame);

// "title", "order", "progress", "from", "to" (dates as yyyy/MM/dd; an
// empty text taps the field's clear button), "notes", "calibration" (the
// mode's shown label or its name: ImageMarker, CloudAnchor, Geospatial,
// FreePlacement).
std::optional<std::string> EnterIntoStationControl(Engine::World& world, Editor::StationListItemManager& editor,
                                                   const std::string& field, const std::string& text,
                                                   const std::function<void()>& stepFrame);

// The station editor's buttons tapped: "placeOnMap", "closeEditor",
// "addAnchor", "deleteAnchors", "preview" (the AR or the panel preview,
// whichever is shown), "deleteStation", "thumbnail" and "clearThumbnail",
// "introVideo" (the field's add button, after its clear button when a
// video is set) and "clearIntroVideo". None (not handled) for others.
std::optional<std::optional<std::string>> PressStationButton(Engine::World& world,
                                                             Editor::StationListItemManager& editor,
                                                             const std::string& button,
                                                             const std::function<void()>& stepFrame);

}  // namespace Mirvel::App
