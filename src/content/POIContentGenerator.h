// POIContentGenerator: the POI content generator's four commands (those of
// TextPOIManager) run by an author over a content folder, without the app:
// each command copies its template (the first template of a content bundle
// of the folder) once per title, names the copy as TextPOIManager does and
// fills it, and the copies are written to one new content bundle.
//
// The folder holds "POIContent.json":
//   {"textPrefab": "<bundle file>", "titles4": ["<title>", ...],
//    "audioPrefab": "<bundle file>", "audioTitle": [...], "videoForAudioTitles": [<clip>, ...],
//    "videoPrefab": "<bundle file>", "videoTitle": [...], "videoClips": [<clip>, ...],
//    "imagePrefab": "<bundle file>", "imageTitle": [...], "images": ["<picture file>", ...]}
// (every member optional; a command without its template makes nothing), a
// <clip> being {"videoClip": "<name>", "frameCount": n, "frameRate": n,
// "width": n, "height": n} as a bundle describes one. File names are plain
// names of files in the folder: no folders, no "..".
//
// Filling, as the commands fill nodes: text panels ("K13_" + folded title)
// and image panels ("Modell_" + folded title) get "<size=30>" + title +
// "</size>" in the Text of every node named "Title"; audio ("W6_" + folded
// title) and video stations (the folded title) get the title in their first
// Text on an active node and their clip in every entry of their first
// ContentLocalization's localizedContent; image panels also get their
// picture as the texture of every node named "Content". Paired lists shorter
// than their titles make only as many copies as both hold, with a warning.
//
// Thread rules: any thread (plain data and files).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Mirvel::Content {

struct POIContentGeneration {
  enum class Result { Ok, NoInput, BadInput, BadTemplate, WriteFailed };
  Result result = Result::Ok;
  std::string error;                   // why, when not Ok
  std::vector<std::string> made;       // the names of the nodes made, command by command
  std::vector<std::string> warnings;   // paired lists that are short
};

class POIContentGenerator {
 public:
  static constexpr const char* kInputFile = "POIContent.json";
  static constexpr const char* kOutputFile = "GeneratedPOIContent.prefab";

  // Reads `folder`/POIContent.json and its bundles and pictures, writes
  // `folder`/GeneratedPOIContent.prefab (replacing one there).
  static POIContentGeneration Run(const std::filesystem::path& folder);
};

}  // namespace Mirvel::Content
