#include "ui/Blur.h"

#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/Texture2D.h"
#include "engine/VideoPlayer.h"
#include "engine/World.h"
#include "ui/BlurFilter.h"

namespace Mirvel::UI {

void Blur::Start() {
  Initialize();
  if (!_outputImageMaterial)
    if (auto* renderer = GetNode().GetComponent<Engine::Renderer>()) _outputImageMaterial = renderer->SharedMaterial();
  if (_outputImageMaterial) _outputImageMaterial->SetTexture("_Blur", _dstRT);
}

void Blur::Initialize() {
  if (!seed) return;
  const int w = static_cast<int>(_upsampleScale * seed->Width());
  const int h = static_cast<int>(_upsampleScale * seed->Height());
  if (!Engine::Texture2D::IsValidSize(w, h)) return;
  _dstRT = std::make_shared<Engine::Texture2D>(w, h, Engine::TextureFormat::RGBA32, false);
}

void Blur::OnEnable() { AwaitPrepared(); }

void Blur::AwaitPrepared() {
  Engine::VideoPlayer* player = video.Get();
  if (!player) return;
  preparedToken_.Remove();
  if (player->IsPrepared() && (player->Clip() || !player->Url().empty())) {
    blurRoutine_ = StartRoutine(DoBlur());
    return;
  }
  preparedToken_ = player->OnPrepareCompleted.Subscribe([this] {
    preparedToken_.Remove();
    StopRoutine(blurRoutine_);
    blurRoutine_ = StartRoutine(DoBlur());
  });
  // A player without a clip or address has nothing to prepare yet; its
  // owner's next clip raises the prepared event.
  if (player->Clip() || !player->Url().empty()) player->Prepare();
}

void Blur::OnDisable() {
  preparedToken_.Remove();
  StopRoutine(blurRoutine_);
}

Engine::Routine Blur::DoBlur() {
  co_await Engine::Wait::Until{[this] {
    Engine::VideoPlayer* player = video.Get();
    return !player || player->Frame() != -1;
  }};
  Engine::VideoPlayer* player = video.Get();
  if (!player) co_return;
  // A video described without pictures keeps the seed it was given.
  if (player->Texture()) seed = player->Texture();
  while (true) {
    player = video.Get();
    if (!player || !player->IsPrepared() || !GetNode().ActiveInHierarchy()) break;
    if (player->Frame() == frameIndex) {
      co_await Engine::Wait::NextFrame{};
      continue;
    }
    frameIndex = player->Frame();
    co_await Engine::Wait::EndOfFrame{};
    if (_skipFrames <= 0) {
      InvokeResize();
      _skipFrames = _framesToSkip;
    } else {
      --_skipFrames;
    }
  }
  // The player may be given another video: wait for it to be prepared.
  if (GetNode().ActiveInHierarchy()) Own(GetWorld().GetScheduler().NextFrame([this] { AwaitPrepared(); }, Anchor().Flag()));
}

void Blur::InvokeResize() {
  if (!seed) return;
  // The output follows the seed: the video's frames may differ in size from
  // the picture it was first given.
  const int w = static_cast<int>(_upsampleScale * seed->Width());
  const int h = static_cast<int>(_upsampleScale * seed->Height());
  if (!_dstRT || _dstRT->Width() != w || _dstRT->Height() != h) {
    Initialize();
    if (_outputImageMaterial) _outputImageMaterial->SetTexture("_Blur", _dstRT);
  }
  if (!_dstRT) return;
  BlurParameters p;
  p.blurScale = blurScale * 0.001f;
  p.resolution = Resolution;
  p.isAlphaPacked = isAlphaPacked;
  if (BlurInto(*seed, *_dstRT, p)) ++blurCount_;
}

}  // namespace Mirvel::UI
