// HelpScreenSwipePage: the parts of one page of the paged help layout,
// filled by HelpScreenSwipeController. Set in the scene; any part may be
// missing. Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Node;
class RawImage;
class Text;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class HelpScreenSwipePage : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::Text> titleText;
  Engine::WeakPtr<Engine::Text> messageText;
  Engine::WeakPtr<Engine::Text> bulletPoint;
  Engine::WeakPtr<Engine::RawImage> infoImage;
  // Shown on the last page of the content only.
  Engine::WeakPtr<Engine::Node> startButton;
};

}  // namespace Mirvel::UI
