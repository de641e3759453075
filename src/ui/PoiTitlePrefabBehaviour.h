// PoiTitlePrefabBehaviour: the references of a title row template (title
// text, thumbnail, and a solidly coloured thumbnail for the scene) for
// whoever fills it; it has no behaviour of its own.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class RawImage;
class Text;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class PoiTitlePrefabBehaviour : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::Text> title;
  Engine::WeakPtr<Engine::RawImage> thumbnail;
  Engine::WeakPtr<Engine::RawImage> thumbnailSolidlyColored;
};

}  // namespace Mirvel::UI
