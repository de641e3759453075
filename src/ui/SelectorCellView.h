// SelectorCellView: a cell of a scrolling scene list that shows one scene's
// title (its title term's translation, or the term itself when it has
// none). No list of the app makes such cells; a list that wants its scenes
// by title gives each cell its SelectorData.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Data {
class SceneRecord;
}
namespace Mirvel::Engine {
class Text;
}

namespace Mirvel::UI {

struct SelectorData {
  std::shared_ptr<Data::SceneRecord> sceneRecord;
};

class SelectorCellView : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::Text> cellText;

  // Without a text or a scene nothing changes.
  void SetData(const SelectorData& data);
};

}  // namespace Mirvel::UI
