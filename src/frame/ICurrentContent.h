// ICurrentContent: what the log window needs of the content manager (the
// location and tour-progress subsystem implements it): the ids of the
// current scene and station, so the log can show them when it opens.
//
// Declared here so the frame does not depend on that subsystem. Holders keep
// a weak handle. Thread rules: main thread only.
#pragma once

#include <string>

namespace Mirvel::General {

class ICurrentContent {
 public:
  virtual ~ICurrentContent() = default;
  // The current scene's id; empty when no scene is current.
  virtual std::string CurrentSceneId() const = 0;
  // The current station's id; empty when no station is current.
  virtual std::string CurrentStationId() const = 0;
};

}  // namespace Mirvel::General
