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

namespace Mirvel::Engine {
class World;
}
namespace Mirvel::Editor {
class SceneListItemManager;
}

namespace Mirvel::App {

// The show distance the slider spans, in whole metres.
inline constexpr float kShowSceneDistanceSliderMetres = 50.0f;

void BuildSceneEditorControls(Engine::World& world, Editor::SceneListItemManager& editor);

}  // namespace Mirvel::App
