// SceneObjectRecord: one item placed in a scene (image, video, looping video,
// audio, 3D content template or glTF model), positioned relative to the
// scene origin. Exactly one asset path is meant to be set; GetAssetType says
// which one counts when several are.
//
// Owner: shared by reference (std::shared_ptr) from its scene's object
// collection or a station's no-AR and thumbnail objects; AR objects and
// editor views hold the same record. `Clone` is a member-wise copy.
// Thread rules: main thread.
#pragma once

#include <memory>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "data/NullableText.h"
#include "data/TourEnums.h"

namespace Mirvel::Data {

class SceneObjectRecord {
 public:
  NullableText objectID;  // a GUID text for objects made at run time
  NullableText titleTerm;
  float sceneRelX = 0.0f;
  float sceneRelY = 0.0f;
  float sceneRelZ = 0.0f;
  float orientationX = 0.0f;  // Euler degrees, 0..360
  float orientationY = 0.0f;
  float orientationZ = 0.0f;
  float scale = 1.0f;
  NullableText imagePath;
  bool needsTriggerWarning = false;
  bool showBackside = true;
  bool cutoutTransparency = false;
  bool allowFullscreenPlayback = true;
  bool isLooping = false;
  bool autoPlay = false;
  bool isAlphaPackedVideo = false;
  NullableText videoPath;
  NullableText audioPath;
  NullableText prefabPath;
  NullableText arTitle;
  NullableText gltfPath;

  std::shared_ptr<SceneObjectRecord> Clone() const { return std::make_shared<SceneObjectRecord>(*this); }
  const std::string& ToString() const { return objectID; }

  void SetPosition(float x, float y, float z);
  void SetOrientation(const glm::quat& rotation);
  void SetScale(float value) { scale = value; }

  // From the first non-empty path: image, video (VideoLoop when the path
  // contains "_VideosLooping"), template, audio, glTF; Image when none is set.
  ObjectAssetType GetAssetType() const;
  // The path GetAssetType chose; empty when none is set.
  const std::string& GetPathFromAssetType() const;
};

}  // namespace Mirvel::Data
