// XRReferenceImageLibrary: the pictures image tracking looks for, each with
// a name, a unique guid and, when known, its printed size in metres. A
// project asset: shared read-only (std::shared_ptr<const ...>) by whoever
// assigns it to a tracked-image manager.
// Thread rules: none (values).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace Mirvel::Platform::AR {

struct XRReferenceImage {
  std::string guid;
  std::string name;
  std::optional<glm::vec2> size;  // metres: width, height
  std::string textureName;        // the picture it was made from, for labels
};

struct XRReferenceImageLibrary {
  std::vector<XRReferenceImage> images;

  // The first image of this name, or none.
  const XRReferenceImage* Find(const std::string& name) const {
    for (const XRReferenceImage& image : images)
      if (image.name == name) return &image;
    return nullptr;
  }
};

}  // namespace Mirvel::Platform::AR
