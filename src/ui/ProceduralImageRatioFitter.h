// ProceduralImageRatioFitter: sets its node's aspect-ratio fitter to the
// aspect of a procedural image's sprite, on the frame after it becomes
// active (the image is usually filled in during the activating frame).
// Owner: its node. Thread rules: main thread only.
#pragma once

#include "engine/AspectRatioFitter.h"
#include "engine/Component.h"
#include "engine/WeakPtr.h"
#include "ui/ProceduralImage.h"

namespace Mirvel::UI {

class ProceduralImageRatioFitter : public Engine::Component {
 public:
  Engine::WeakPtr<ProceduralImage> proceduralImageComponent;

  // Nothing without image, sprite or fitter.
  void UpdateAspectRatio();

 protected:
  void Awake() override;
  void OnEnable() override;

 private:
  Engine::WeakPtr<Engine::AspectRatioFitter> _aspectRatioFitter;
  Engine::ScheduleHandle pendingUpdate_;
};

}  // namespace Mirvel::UI
