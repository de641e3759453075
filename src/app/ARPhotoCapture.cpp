#include "app/ARPhotoCapture.h"

#include <vector>

#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "platform/ar/ARCameraManager.h"
#include "platform/ar/ARSimulation.h"

namespace Mirvel::App {
namespace {

// The simulated camera's picture as a texture (bottom row first).
std::shared_ptr<Engine::Texture2D> CameraImage(Engine::World& world) {
  const Platform::AR::ARSimulation& sim = Platform::AR::ARSimulation::Of(world);
  const auto& rgba = sim.CameraImagePixels();
  const int w = sim.CameraImageWidth();
  const int h = sim.CameraImageHeight();
  if (!rgba || !Engine::Texture2D::IsValidSize(w, h) || rgba->size() != static_cast<std::size_t>(w) * h * 4)
    return nullptr;
  std::vector<Engine::Color32> pixels(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = &(*rgba)[(static_cast<std::size_t>(h - 1 - y) * w + x) * 4];
      pixels[static_cast<std::size_t>(y) * w + x] = {p[0], p[1], p[2], 255};
    }
  return std::make_shared<Engine::Texture2D>(w, h, std::move(pixels), Engine::TextureFormat::RGBA32, false);
}

}  // namespace

bool ARPhotoCapture::TakePhoto() {
  Engine::World& world = GetWorld();
  auto* ar = world.FindComponent<ARCalibration::ARCalibrationManager>();
  auto* cameraManager = world.FindComponent<Platform::AR::ARCameraManager>();
  Engine::Camera* camera = cameraManager ? cameraManager->GetNode().GetComponent<Engine::Camera>() : nullptr;
  if (!ar || !ar->IsAREnabled() || !camera) return false;
  const std::shared_ptr<Engine::Texture2D> background = CameraImage(world);
  ++photosInProgress;
  auto self = Weak<ARPhotoCapture>();
  Engine::World* where = &world;
  capture.CapturePhoto(*camera, background.get(), [self, where](const Data::CapturedPhoto& photo) {
    ARPhotoCapture* me = self.Get();
    if (!me) return;
    --me->photosInProgress;
    me->lastPhoto = photo;
    if (photo.status != Data::CaptureStatus::Success) {
      Transcript::Of(*where).Write("photo: failed: " + photo.error);
      return;
    }
    Transcript::Of(*where).Write(photo.objectPixels > 0 ? "photo: saved, the camera image with the scene's objects"
                                                        : "photo: saved, the camera image only");
  });
  return true;
}

bool TakePhoto(Engine::World& world) {
  auto* photos = world.FindComponent<ARPhotoCapture>();
  return photos && photos->TakePhoto();
}

}  // namespace Mirvel::App
