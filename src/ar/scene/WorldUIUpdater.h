// WorldUIUpdater: an authoring operation that applies a table of display
// options to a list of point-of-interest templates. The table: lines split
// at "\n" (a "\r" dropped), fields at ";": template name, then "x" or not
// for look-at-user, hover line, glow sphere, keep hover state (read, not
// applied) and fullscreen-only video (the first IFullscreenOnlyVideo). Only a lower-case "x" counts. A line
// with an empty name is skipped; a line with fewer than six fields or a
// repeated name ends the import with an error and nothing is updated.
// Owner: authoring scenes. Thread rules: main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class Node;
}

namespace Mirvel::ARScene {

// A template's language-dependent video, as the updater sets it to play in
// the fullscreen viewer only (implemented above the scene, by the content kit).
class IFullscreenOnlyVideo {
 public:
  virtual ~IFullscreenOnlyVideo() = default;
  virtual void SetOnlyFullscreen(bool only) = 0;
};

class WorldUIUpdater : public Engine::Component {
 public:
  struct Settings {
    bool lookAtUser = false;
    bool hasLine = false;
    bool hasSphere = false;
    bool setAndKeepHoverState = false;
    bool videoFullscreenOnly = false;
    bool operator==(const Settings&) const = default;
  };
  enum class ImportResult { Ok, TooFewFields, RepeatedName };

  std::vector<Engine::WeakPtr<Engine::Node>> templates;
  std::string csvExport;
  std::map<std::string, Settings> entries;

  static ImportResult ParseTable(const std::string& table, std::map<std::string, Settings>& out);
  ImportResult DoIt();

 private:
  void Apply(Engine::Node& templ, const Settings& settings);
};

}  // namespace Mirvel::ARScene
