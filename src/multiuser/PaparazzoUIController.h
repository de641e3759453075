// PaparazzoUIController: shows an extra photo-taking control layer on a
// device whose player preference "paparazzo_mode_enabled" is 1 and whose
// persona may use the capture mode; decided once, when it starts. Nothing in
// the app writes the preference.
// Owner: the main scene. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Node;
}

namespace Mirvel::Multiuser {

class PaparazzoUIController : public Engine::Component {
 public:
  static constexpr const char* kPreferenceKey = "paparazzo_mode_enabled";
  Engine::WeakPtr<Engine::Node> paparazzoUI;

  void SetPaparazzoMode();
  bool IsPaparazzo() const;

 protected:
  void Start() override { SetPaparazzoMode(); }
};

}  // namespace Mirvel::Multiuser
