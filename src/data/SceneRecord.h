// SceneRecord: one arrangement of content at a station: its origin relative
// to the station's content origin, its objects, camera look, texts (as
// localization term keys), audio and switches.
//
// Owner: the database root's scene list owns the records; stations hold the
// same records (std::shared_ptr), so one change is seen everywhere. Scenes
// compare and hash by `sceneID`. A scene cannot be copied by value (its object
// collection belongs to it); `Clone` makes a shallow copy that holds the same
// object records in a collection of its own. Thread rules: main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "data/CameraAdjustment.h"
#include "data/LocalizedAssets.h"
#include "data/NullableText.h"
#include "data/SceneObjectCollection.h"

namespace Mirvel::Data {

class SceneRecord {
 public:
  SceneRecord();
  SceneRecord& operator=(const SceneRecord&) = delete;

  std::int32_t Version = 1;  // written as "version"; nothing reads it
  NullableText sceneID;
  bool active = false;
  double latitude = 0.0;
  double longitude = 0.0;
  NullableText locationTerm;
  bool useDirectionIndicator = true;
  float originRelX = 0.0f;  // metres from the station's content origin
  float originRelY = 0.0f;
  float originRelZ = 0.0f;
  float orientationX = 0.0f;  // Euler degrees, 0..360
  float orientationY = 0.0f;
  float orientationZ = 0.0f;
  float navigationTargetX = 0.0f;
  float navigationTargetY = 0.0f;
  float navigationTargetZ = 0.0f;
  bool locationWasSetManually = false;
  bool keepVisible = false;
  float showSceneDistance = 0.0f;
  SceneObjectCollection objects;
  CameraAdjustment cameraAdjustment;
  NullableText titleTerm;
  NullableText descriptionTerm;
  NullableText datetime;  // "yyyy/MM/dd" or empty
  LocalizedAssets audioFiles;
  NullableText homeModeThumbnail;
  bool useHumanSegmentation = true;
  bool useGlimoMode = true;
  bool indoorShadows = false;
  bool shadowsEnabled = true;
  bool hasPossibleDangers = false;
  bool autoPlayAudio = false;
  std::int32_t memoryUsageWhenPlacing = 0;

  std::shared_ptr<SceneRecord> Clone() const;

  // Same `sceneID` text (ordinal); false for null.
  bool Equals(const SceneRecord* other) const { return other && other->sceneID == sceneID; }
  bool operator==(const SceneRecord& other) const { return other.sceneID == sceneID; }
  // `sceneID` read as a decimal integer; 0 when it is not one.
  std::int32_t GetHashCode() const;
  const std::string& ToString() const { return sceneID; }

  void SetPosition(float x, float y, float z);
  void SetOrientation(const glm::quat& rotation);

  // The scene's date for display in the culture `cultureName` (such as "en",
  // "de-DE"): `datetime` read as "yyyy/MM/dd" and written in that culture's
  // short-date form. A null, blank or unreadable date, or an unknown culture,
  // comes back as stored (a null as null). Never fails.
  NullableText FormatDatetime(std::string_view cultureName) const;

 private:
  // Only Clone copies: the copied collection must be handed to the new scene.
  SceneRecord(const SceneRecord& other);
};

}  // namespace Mirvel::Data
