/*
 * Starts a capture from the camera on the ARCameraManager's node and takes the outcome in a
 * callback, which updates the counter and lastPhoto before it writes the transcript line.
 */
#include "app/ARPhotoCapture.h"

#include "app/Transcript.h"
#include "ar/calibration/ARCalibrationManager.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "platform/ar/ARCameraImage.h"
#include "platform/ar/ARCameraManager.h"
#include "platform/ar/ARSimulation.h"

namespace Mirvel::App {

bool ARPhotoCapture::TakePhoto() {
  Engine::World& world = GetWorld();
  auto* ar = world.FindComponent<ARCalibration::ARCalibrationManager>();
  auto* cameraManager = world.FindComponent<Platform::AR::ARCameraManager>();
  Engine::Camera* camera = cameraManager ? cameraManager->GetNode().GetComponent<Engine::Camera>() : nullptr;
  if (!ar || !ar->IsAREnabled() || !camera) return false;
  const std::shared_ptr<Engine::Texture2D> background = Platform::AR::CameraImageTexture(world);
  // Counted before the capture starts, so the callback's decrement has its match however soon it
  // runs.
  ++photosInProgress;
  auto self = Weak<ARPhotoCapture>();
  Engine::World* where = &world;
  capture.CapturePhoto(*camera, background.get(), [self, where](const Data::CapturedPhoto& photo) {
    // If the component is gone the outcome is dropped; the raw world pointer is used only after
    // this check.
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
  // True means the capture was started; a failure after this shows only in lastPhoto and the
  // transcript.
  return true;
}

// Also false when the world has no ARPhotoCapture.
bool TakePhoto(Engine::World& world) {
  auto* photos = world.FindComponent<ARPhotoCapture>();
  return photos && photos->TakePhoto();
}

}  // namespace Mirvel::App
