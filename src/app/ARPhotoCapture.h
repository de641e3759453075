// ARPhotoCapture: takes photos of the AR view for the main scene until the
// capture view is built: the AR camera's view with the simulated camera
// image behind the placed objects, saved by MediaCapture as a JPEG in the
// data folder. Each photo ends in one transcript line: "photo: saved, the
// camera image with the scene's objects" (or "... the camera image only"),
// or "photo: failed: " and why.
//
// Owner: a component of the main scene (BuildFullscreenMedia); the mirvel
// act {"takePhoto": true} calls TakePhoto. Thread rules: main thread only.
#pragma once

#include <optional>

#include "data/images/MediaCapture.h"
#include "engine/Component.h"

namespace Mirvel::App {

class ARPhotoCapture : public Engine::Component {
 public:
  Data::MediaCapture capture;
  // The last photo's outcome, once one has ended.
  std::optional<Data::CapturedPhoto> lastPhoto;
  int photosInProgress = 0;

  // False (and nothing taken) while AR is off or there is no AR camera.
  bool TakePhoto();
};

// The act: the main scene's photo capture takes a photo; false when it cannot.
bool TakePhoto(Engine::World& world);

}  // namespace Mirvel::App
