// ILoginGate: the login screen as the screens that need a signed-in user use
// it: it asks for the login and, after a successful one, opens the view that
// was asked for. Implemented by the login screen; the content screen holds a
// weak handle. Without one the content screen stays closed (logged).
// Thread rules: main thread only.
#pragma once

namespace Mirvel::Engine {
class Node;
}

namespace Mirvel::Editor {

class ILoginGate {
 public:
  virtual ~ILoginGate() = default;
  // `view` is the node of the screen to open after the login; it may be gone
  // by then, and the gate tests for that.
  virtual void LoginAndShowView(Engine::Node* view) = 0;
};

}  // namespace Mirvel::Editor
