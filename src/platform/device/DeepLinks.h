// DeepLinks: how the platform hands the app a link that opens it: the link
// the app was started with (launchLink) and links that arrive while it runs
// (OnDeepLinkActivated). On a phone the system fills these; on this machine
// the host (a scenario's "openLink" act) and tests call Open. What a link
// may do is the app's judgement: this layer passes the text on as it came.
// One per world (`DeepLinks::Of(world)`). Thread rules: main thread only.
#pragma once

#include <string>

#include "engine/Event.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Device {

class DeepLinks {
 public:
  static DeepLinks& Of(Engine::World& world);

  // The link that started the app; empty when it was started without one.
  std::string launchLink;
  Engine::Event<const std::string&> OnDeepLinkActivated;

  // A link arrives while the app runs.
  void Open(const std::string& url) { OnDeepLinkActivated.Raise(url); }
};

}  // namespace Mirvel::Platform::Device
