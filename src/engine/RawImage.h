// RawImage: a UI graphic showing a whole texture (camera frames, video
// output, downloaded pictures) through a UV rectangle (default the whole
// texture, {0, 0, 1, 1}). It asks nothing of the layout: aspect fitters
// read the texture's size. Owner: its node. Thread rules: main thread only.
#pragma once

#include <memory>

#include "engine/Graphic.h"
#include "engine/Rect.h"

namespace Mirvel::Engine {

class Texture2D;

class RawImage : public Graphic {
 public:
  const std::shared_ptr<Texture2D>& Texture() const { return texture_; }
  void SetTexture(std::shared_ptr<Texture2D> texture) { texture_ = std::move(texture); }
  Engine::Rect UvRect() const { return uvRect_; }
  void SetUvRect(Engine::Rect uv) { uvRect_ = uv; }

 private:
  std::shared_ptr<Texture2D> texture_;
  Engine::Rect uvRect_{0.0f, 0.0f, 1.0f, 1.0f};
};

}  // namespace Mirvel::Engine
