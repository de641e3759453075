// LivestreamModeController: the live-stream mode of a guest's device. On,
// the canvases of the configured objects (and of their direct children) are
// switched off, a watermark shows and the marker scan overlay fades to 0.2;
// off, every canvas gets back the state it had and the overlay fades to 0.3.
// Switching it on or off twice does it once. The guide switches it on the
// guests' devices with SyncedSetLiveStreamMode (the setLiveStreamMode
// command), which only records the choice on the guide's own device.
// Owner: the main scene; the interpreter reaches it as IGuideLivestream.
// Thread rules: main thread only.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/WeakPtr.h"
#include "multiuser/GuidedTourCollaborators.h"

namespace Mirvel::ARCalibration {
class MarkerTutorialController;
}
namespace Mirvel::Engine {
class Canvas;
class Node;
}  // namespace Mirvel::Engine

namespace Mirvel::Multiuser {

class MultipeerManager;

class LivestreamModeController : public Engine::Component, public IGuideLivestream {
 public:
  struct LiveStreamUI {
    Engine::WeakPtr<Engine::Canvas> canvas;
    bool wasEnabled = false;
  };

  std::vector<Engine::WeakPtr<Engine::Node>> liveStreamUIHideables;
  Engine::WeakPtr<Engine::Node> liveStreamWatermark;
  bool liveStreamModeEnabled = false;
  std::vector<LiveStreamUI> liveStreamUIList;

  Engine::WeakPtr<MultipeerManager> multipeerManager;
  Engine::WeakPtr<IGuideAR> arCalibration;
  Engine::WeakPtr<ARCalibration::MarkerTutorialController> markerTutorial;

  void SyncedSetLiveStreamMode(bool enable);
  void EnableMode() { SetLiveStreamMode(true); }
  void DisableMode() { SetLiveStreamMode(false); }

  bool IsLiveStreamModeEnabled() const override { return liveStreamModeEnabled; }
  void SetLiveStreamMode(bool activate) override;

 private:
  void Hide(Engine::Node& node);
  void FadeScanOverlay(float alpha);
};

}  // namespace Mirvel::Multiuser
