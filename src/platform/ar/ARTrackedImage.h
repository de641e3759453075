// ARTrackedImage: a picture of the reference library that image tracking has
// found. Its pose has +Y out of the picture's face and +Z along the picture's
// up edge; its size is the reference image's printed size (1 x 1 m unless the
// library gives one). A picture that leaves the view goes Limited and keeps
// its last pose.
// Thread rules: main thread only.
#pragma once

#include "platform/ar/ARTrackable.h"
#include "platform/ar/XRReferenceImageLibrary.h"

namespace Mirvel::Platform::AR {

class ARTrackedImage : public ARTrackable {
 public:
  const XRReferenceImage& ReferenceImage() const { return referenceImage_; }
  glm::vec2 Size() const { return referenceImage_.size.value_or(glm::vec2(1.0f)); }

 private:
  friend class ARTrackedImageManager;
  XRReferenceImage referenceImage_;
};

}  // namespace Mirvel::Platform::AR
