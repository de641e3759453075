// PoiSceneProgressComponent: the row of progress dots, one per scene of the
// current station, coloured as visited up to the current scene. Only the
// newest progress row follows scene changes: on start it removes every
// handler of its kind from the current-scene event before adding its own.
// A station with fewer than two scenes hides the row.
// Owner: its node (a row instantiated by the panel). Thread rules: main thread only.
#pragma once

#include <map>
#include <string>

#include <glm/glm.hpp>

#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "engine/World.h"
#include "ui/PoiComponentBase.h"
#include "ui/ProceduralImage.h"

namespace Mirvel::Engine {
class RectTransform;
}

namespace Mirvel::UI {

class PoiSceneProgressComponent : public PoiComponentBase {
 public:
  // The tag under which progress rows listen to scene changes.
  static constexpr const char* kSceneChangeTag = "UpdateProgressState";

  // One dot; its root (or a child) carries a ProceduralImage.
  Engine::Template sceneSymbolPrefab;
  Engine::WeakPtr<Engine::RectTransform> origin;  // parent of the dots
  glm::vec4 notVisitedColor{1.0f, 1.0f, 1.0f, 0.4f};
  glm::vec4 visitedColor{1.0f, 1.0f, 1.0f, 1.0f};
  std::map<std::string, Engine::WeakPtr<ProceduralImage>> sceneSymbolDictionary;
  int currentSceneCount = 0;

  // Recolours the dots; rebuilds them when the station's scene count changed.
  void UpdateProgressState();
  // Destroys every dot (at the end of the frame) and forgets them.
  void Clear();
  void RefreshData() override { UpdateProgressState(); }

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  void Build();

  Engine::EventToken sceneChangeToken_;
};

}  // namespace Mirvel::UI
