/*
 * Switches a device into and out of a reduced screen for live-streaming and sends the same choice
 * to other devices. Going on, it notes the state of the configured canvases before disabling them;
 * going off, it replays those notes, so a canvas that was already hidden stays hidden. Sending and
 * switching share one flag, but sending leaves this device's canvases alone.
 */
#include "multiuser/LivestreamModeController.h"

#include "ar/calibration/MarkerTutorialController.h"
#include "engine/Canvas.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "multiuser/MultipeerManager.h"

namespace Mirvel::Multiuser {

// numParam carries the mode as 1 or 0, floatParam whether AR is on here; without a calibration
// handle AR counts as off. The flag is stored even when there is no channel.
void LivestreamModeController::SyncedSetLiveStreamMode(bool enable) {
  liveStreamModeEnabled = enable;
  MultipeerManager* channel = multipeerManager.Get();
  if (!channel) return;
  const IGuideAR* ar = arCalibration.Get();
  TourCommandParam param;
  param.numParam = enable ? 1 : 0;
  param.floatParam = ar && ar->IsAREnabled() ? 1.0f : 0.0f;
  channel->SendSyncedCommand(TourCommandType::setLiveStreamMode, param, 0.6f, /*dontRunOnSelf=*/true);
}

void LivestreamModeController::Hide(Engine::Node& node) {
  if (auto* canvas = node.GetComponent<Engine::Canvas>()) {
    liveStreamUIList.push_back({canvas->Weak<Engine::Canvas>(), canvas->Enabled()});
    canvas->SetEnabled(false);
  }
}

void LivestreamModeController::FadeScanOverlay(float alpha) {
  ARCalibration::MarkerTutorialController* tutorial = markerTutorial.Get();
  if (!tutorial || !tutorial->IsShown()) return;
  Engine::Image* overlay = tutorial->scanOverlayImage.Get();
  if (!overlay) return;
  GetWorld()
      .Tweens()
      .Float(overlay->Alpha(), alpha, 1.0,
             [weak = tutorial->scanOverlayImage](float a) {
               if (Engine::Image* image = weak.Get()) image->SetAlpha(a);
             })
      .SetTarget(overlay->Anchor().Flag());
}

void LivestreamModeController::SetLiveStreamMode(bool activate) {
  // A second activation would clear the list and record canvases already disabled, so switching
  // off would leave them hidden.
  if (activate == liveStreamModeEnabled) return;
  liveStreamModeEnabled = activate;
  if (activate) {
    liveStreamUIList.clear();
    for (const auto& weak : liveStreamUIHideables) {
      Engine::Node* node = weak.Get();
      if (!node) continue;
      Hide(*node);
      for (Engine::Node* child : node->Children()) Hide(*child);
    }
    if (Engine::Node* mark = liveStreamWatermark.Get()) mark->SetActive(true);
    FadeScanOverlay(0.2f);
    return;
  }
  for (const LiveStreamUI& ui : liveStreamUIList)
    if (Engine::Canvas* canvas = ui.canvas.Get()) canvas->SetEnabled(ui.wasEnabled);
  liveStreamUIList.clear();
  if (Engine::Node* mark = liveStreamWatermark.Get()) mark->SetActive(false);
  FadeScanOverlay(0.3f);
}

}  // namespace Mirvel::Multiuser
