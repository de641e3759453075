// Access: the rights a persona may hold. Every rights question in the app is
// Persona::Can with one of these; the numbers are the stored values.
// Thread rules: a plain value type.
#pragma once

#include <cstdint>
#include <unordered_set>

namespace Mirvel::Data {

enum class Access : std::int32_t {
  GlimoMode = 0,             // the guide-mode photo overlay
  Multipeer = 1,             // the guide's start-tour button after calibration
  GuideMode = 2,
  EditTools = 3,             // in-AR selection and manipulation, undo, the edit menu
  Deridiri = 4,              // the content editor and its saving
  PaparazzoMode = 5,
  Map = 6,                   // the map screen, its markers and the return to it
  Minimap = 7,               // the mini map in AR
  MediaControls = 8,         // play, pause and seek of videos and fullscreen media
  DebugInfo = 9,
  CloudAnchorPlacement = 10, // placing cloud and geospatial anchors while calibrating
  MultiUser = 11,
};

using AccessSet = std::unordered_set<Access>;

}  // namespace Mirvel::Data
