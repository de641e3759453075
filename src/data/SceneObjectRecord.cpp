/*
 * Stores placement in the record's plain fields and decides which asset path counts. GetAssetType
 * and GetPathFromAssetType test the paths in the same order and must be changed together, or a
 * type could be paired with another asset's path.
 */
#include "data/SceneObjectRecord.h"

#include "data/EulerAngles.h"

namespace Mirvel::Data {

void SceneObjectRecord::SetPosition(float x, float y, float z) {
  sceneRelX = x;
  sceneRelY = y;
  sceneRelZ = z;
}

void SceneObjectRecord::SetOrientation(const glm::quat& rotation) {
  const glm::vec3 e = EulerAngles::FromRotation(rotation);
  orientationX = e.x;
  orientationY = e.y;
  orientationZ = e.z;
}

ObjectAssetType SceneObjectRecord::GetAssetType() const {
  // The order decides when several paths are set: an image path hides a video path.
  if (!imagePath.empty()) return ObjectAssetType::Image;
  if (!videoPath.empty())
    return videoPath.Text().find("_VideosLooping") != std::string::npos ? ObjectAssetType::VideoLoop
                                                                        : ObjectAssetType::Video;
  if (!prefabPath.empty()) return ObjectAssetType::Prefab;
  if (!audioPath.empty()) return ObjectAssetType::Audio;
  if (!gltfPath.empty()) return ObjectAssetType::Gltf;
  // Image is also the answer for a record with no path, so it does not prove that imagePath is
  // set.
  return ObjectAssetType::Image;
}

const std::string& SceneObjectRecord::GetPathFromAssetType() const {
  if (!imagePath.empty()) return imagePath;
  if (!videoPath.empty()) return videoPath;
  if (!prefabPath.empty()) return prefabPath;
  if (!audioPath.empty()) return audioPath;
  return gltfPath;  // empty when nothing is set
}

}  // namespace Mirvel::Data
