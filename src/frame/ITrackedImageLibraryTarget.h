// What the project manager needs of the AR rig's image tracking (the AR
// subsystem implements it on a component of the rig): taking the project's
// image-marker library. Declared here so the frame does not depend on AR.
#pragma once

#include "frame/AssetReference.h"

namespace Mirvel::General {

class ITrackedImageLibraryTarget {
 public:
  virtual ~ITrackedImageLibraryTarget() = default;
  // Makes the library carried by `markerAsset` the one image tracking uses.
  virtual void SetReferenceLibrary(const AssetReference& markerAsset) = 0;
};

}  // namespace Mirvel::General
