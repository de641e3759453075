// AbstractAspectFitter: base of the fitters that size something after the
// aspect of its picture. UpdatePreferredSize runs kFirstUpdateDelay seconds
// after the component starts (pictures are often set during the first
// frames) and after every settled screen change, when an orientation
// detector exists by then.
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"

namespace Mirvel::UI {

class AbstractAspectFitter : public Engine::Component {
 public:
  static constexpr double kFirstUpdateDelay = 0.5;

  virtual void UpdatePreferredSize() = 0;

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  Engine::EventToken dimensionsToken_;
};

}  // namespace Mirvel::UI
