// Blur: a blurred, downsampled copy of a playing video, shown through a
// material's "_Blur" texture (the backdrop behind a video). From the video
// player's prepared event until the video stops being prepared or the
// object goes inactive (then it waits for the player's next video), every new video frame (every second one with
// `_framesToSkip` = 1) is resampled to `_upsampleScale` of the seed's size
// and blurred on the CPU (BlurFilter); a frame is never processed twice.
//
// Owner: its node. Thread rules: main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/Component.h"

namespace Mirvel::Engine {
class Material;
class Texture2D;
class VideoPlayer;
}  // namespace Mirvel::Engine

namespace Mirvel::UI {

class Blur : public Engine::Component {
 public:
  Engine::WeakPtr<Engine::VideoPlayer> video;
  std::shared_ptr<Engine::Texture2D> seed;
  float _upsampleScale = 0.25f;
  float blurScale = 6.0f;
  int Resolution = 10;
  bool isAlphaPacked = false;
  std::shared_ptr<Engine::Material> _outputImageMaterial;
  std::shared_ptr<Engine::Texture2D> _dstRT;
  int _skipFrames = 0;
  int _framesToSkip = 1;
  std::int64_t frameIndex = -1;

  // How many frames were blurred so far.
  int BlurCount() const { return blurCount_; }

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Initialize();
  void AwaitPrepared();
  void InvokeResize();
  Engine::Routine DoBlur();

  Engine::EventToken preparedToken_;
  Engine::ScheduleHandle blurRoutine_;
  int blurCount_ = 0;
};

}  // namespace Mirvel::UI
