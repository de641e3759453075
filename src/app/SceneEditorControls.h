// SceneEditorControls: the scene editor's own controls, as its content
// template lays them out: the title's and the station choice's tap targets,
// the date, description, location and audio fields, the seven switches in
// their rows, the show-distance slider and the delete, delete-all, show-in-AR
// and back buttons, one row each down the editor, each on top of what the
// editor shows behind it. The switches and the slider are bound to the
// editor's operations here; the fields and the taps are wired by the
// editor's own fill.
// Thread rules: main thread, while the main scene is built.
#pragma once

#include <string>

#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Button;
class Node;
class Text;
class World;
}  // namespace Mirvel::Engine
namespace Mirvel::Editor {
class DeridiriItemField;
class SceneListItemManager;
}  // namespace Mirvel::Editor

namespace Mirvel::App {

// The show distance the slider spans, in whole metres.
inline constexpr float kShowSceneDistanceSliderMetres = 50.0f;

void BuildSceneEditorControls(Engine::World& world, Editor::SceneListItemManager& editor);

// The layout the content editors' controls share (the station editor's too):
// a row `row` pitches down from the top, `width` wide, `x` off the centre.
inline constexpr float kEditorRowWidth = 900.0f;
void PlaceEditorRow(Engine::Node& node, int row, float width = kEditorRowWidth, float x = 0.0f);
// An image that takes touches, with its button.
Engine::Button* EditorTapTarget(Engine::Node& node);
Engine::Text* EditorLabel(Engine::World& world, Engine::Node& parent, const std::string& name, const std::string& text);
// A field in its row: title left; assigned, the value (input or label) and
// the clear button; unassigned, the add button.
Engine::WeakPtr<Editor::DeridiriItemField> BuildEditorField(Engine::World& world, Engine::Node& parent,
                                                            const std::string& name, const std::string& titleTerm,
                                                            int row);

}  // namespace Mirvel::App
