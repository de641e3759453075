// ModeSelector: the station preview's choice between the on-site and the
// home version of a station that offers both: shows itself for such a
// station, else enters the station through the entry gate; hides at once on
// every station change. Owner: the preview's node. Main thread only.
#pragma once

#include "engine/CanvasGroup.h"
#include "engine/Component.h"

namespace Mirvel::General {

class ModeSelector : public Engine::Component {
 public:
  void ShowModeSwitcherOrEnterAR();
  void StartAR(bool isHomeStation);
  int ClickSoundsPlayed() const { return clicks_; }

 protected:
  void Awake() override;

 private:
  void EnterCurrentStation();
  Engine::WeakPtr<Engine::CanvasGroup> _canvasGroup;
  bool _isHidingUI = false;
  int clicks_ = 0;  // the click sound, until the audio subsystem plays it
};

}  // namespace Mirvel::General
