// SceneEditorActs: a creator's finger on the scene editor's own controls,
// through the real touch input (so the UI event system judges each touch as
// it would a finger): a tap on a switch, a button or a field's input, a
// drag of the show-distance slider, text typed on the keyboard into a
// focused field and its return key. Each act first checks that the control
// is shown and that nothing else lies on top of it where the finger goes,
// and answers what stood in the way, or none when it was done.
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
class SceneListItemManager;
}

namespace Mirvel::App {

// A finger down and up at the centre of `node`.
std::optional<std::string> TapControl(Engine::World& world, Engine::Node& node, const std::function<void()>& stepFrame);

// A field of an editor: the text typed into its input (its add button
// first when it is empty); an empty text taps its clear button.
std::optional<std::string> TypeIntoItemField(Engine::World& world, Editor::DeridiriItemField& field,
                                             const std::string& text, const std::function<void()>& stepFrame);

// The switch of that name ("keepVisible", "humanSegmentation", "glimoMode",
// "directionIndicator", "indoorShadows", "shadowsEnabled", "audioAutoPlay")
// tapped once.
std::optional<std::string> FlipSceneSwitch(Engine::World& world, Editor::SceneListItemManager& editor,
                                           const std::string& name, const std::function<void()>& stepFrame);

// "description" and "location": the text typed into the field's input (its
// add button first when it is empty; an empty text taps its clear button);
// "distance": the slider dragged to that many metres; "title": typed into
// the popup a tap on the title opens; "date" (yyyy/MM/dd; empty clears it):
// picked in the date field's popup; "station": the option of that text
// ("None", or a station's "Title (2)") picked from the popup the station
// button opens. None (not handled) for any other field.
std::optional<std::optional<std::string>> TypeIntoSceneControl(Engine::World& world,
                                                               Editor::SceneListItemManager& editor,
                                                               const std::string& field, const std::string& text,
                                                               const std::function<void()>& stepFrame);

}  // namespace Mirvel::App
