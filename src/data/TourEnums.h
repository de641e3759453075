// The enumerations of the tour database. Every stored one is written in the
// database text as its number, so the numbers below are part of the file
// format and must never change; a number outside the list read from a text is
// kept as it is and written back unchanged.
//
// Owner: none (plain values). Thread rules: none.
#pragma once

#include <cstdint>
#include <string>

namespace Mirvel::Data {

// How a station's content origin is found.
enum class CalibrationMode : std::int32_t { ImageMarker = 0, CloudAnchor = 1, Geospatial = 2, FreePlacement = 3 };

enum class CloudAnchorType : std::int32_t { Local = 0, LocalEarth = 1 };

// Station tags; a station with both lets the visitor choose.
enum class Tag : std::int32_t { OnSite = 0, HomeMode = 1 };

// Kind of a scene object's asset.
enum class ObjectAssetType : std::int32_t { Prefab = 0, Image = 1, Video = 2, VideoLoop = 3, Audio = 4, Gltf = 5 };

// Result of comparing two databases' timestamps; never stored.
enum class DatabaseVersion : std::int32_t { Newer = 0, Older = 1, Same = 2, Unknown = 3 };

// The tag's name ("OnSite", "HomeMode"), or its number when it has none.
std::string TagName(Tag tag);

}  // namespace Mirvel::Data
