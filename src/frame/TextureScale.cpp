/*
 * Scales, copies and crops textures by reading their pixels through the GPU path, resizing the
 * texture object and writing the new pixels back. TextureGPUResize leans on DuplicateTexture when
 * the source has no readable pixels, while CropGPU goes through a temporary copy of its own. In
 * both, pixels are taken before Reinitialize changes the size, and Apply comes last.
 */
#include "frame/TextureScale.h"

#include <string>

#include "engine/Log.h"

namespace Mirvel::Helpers {

using Engine::Texture2D;

namespace {
std::string SizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }
}  // namespace

bool TextureScale::TextureGPUResize(std::shared_ptr<Texture2D>& texture, int width, int height, bool mipmap,
                                    Engine::FilterMode filterMode, bool makeNoLongerReadable) {
  if (!texture) {
    Engine::Log::Error("TextureScale.TextureGPUResize: no texture given.");
    return false;
  }
  if (!Texture2D::IsValidSize(width, height)) {
    Engine::Log::Error("TextureScale.TextureGPUResize: cannot resize to " + SizeText(width, height) +
                       "; sides must be in 1.." + std::to_string(Texture2D::kMaxSize) + ".");
    return false;
  }
  // A readable texture is resized in place, so its other holders see the new size too; an
  // unreadable one stays as it is for them.
  std::shared_ptr<Texture2D> target = texture->IsReadable() ? texture : DuplicateTexture(texture);
  std::vector<Engine::Color32> scaled = target->GpuScaledCopy(width, height, filterMode);
  // Nothing has been resized yet and the caller's pointer is reassigned only at the end, so a
  // failed scaling leaves the caller's texture alone.
  if (scaled.empty()) return false;
  // The size must change before the pixels go in: scaling to 4 x 2 yields 8 pixels, which fit only
  // a texture of that size.
  target->Reinitialize(width, height, target->Format(), mipmap);
  target->SetFilterMode(filterMode);
  target->SetPixels32(scaled);
  target->Apply(mipmap, makeNoLongerReadable);
  texture = std::move(target);
  return true;
}

std::shared_ptr<Texture2D> TextureScale::DuplicateTexture(const std::shared_ptr<Texture2D>& source) {
  if (!source) return nullptr;
  auto copy = std::make_shared<Texture2D>(source->Width(), source->Height(), source->Format(), source->MipmapCount() > 1);
  copy->name = source->name;
  copy->SetFilterMode(source->GetFilterMode());
  // The GPU read-back: allowed whether or not the source is readable.
  copy->SetPixels32(source->GpuPixels());
  // The second argument keeps the CPU copy, which is what makes the duplicate readable.
  copy->Apply(false, false);
  return copy;
}

bool TextureScale::CropGPU(std::shared_ptr<Texture2D>& texture, int x, int y, int width, int height) {
  if (!texture) {
    Engine::Log::Error("TextureScale.CropGPU: no texture given.");
    return false;
  }
  // The sums are widened so that they cannot overflow: x = 2147483647 with width 1 gives
  // 2147483648 and is refused. In a texture 100 wide, x = 60 takes a width of 40 but not 41.
  const bool inside = x >= 0 && y >= 0 && width >= 1 && height >= 1 &&
                      static_cast<long long>(x) + width <= texture->Width() &&
                      static_cast<long long>(y) + height <= texture->Height();
  if (!inside) {
    Engine::Log::Error("TextureScale.CropGPU: the block at (" + std::to_string(x) + ", " + std::to_string(y) +
                       ") of " + SizeText(width, height) + " does not lie inside the texture of " +
                       SizeText(texture->Width(), texture->Height()) + ".");
    return false;
  }
  // Read the block from a readable copy without mipmaps.
  Texture2D copy(texture->Width(), texture->Height(), texture->Format(), false);
  copy.SetPixels32(texture->GpuPixels());
  std::vector<Engine::Color32> block;
  copy.GetPixels32(x, y, width, height, block);
  // Works on the caller's own object, so everyone who shares it sees the cropped picture.
  texture->Reinitialize(width, height, Engine::TextureFormat::ARGB32, false);
  texture->SetPixels32(block);
  texture->Apply(false, false);
  return true;
}

}  // namespace Mirvel::Helpers
