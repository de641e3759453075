// What app state needs of tour progress (the location and progress
// subsystem implements it): clearing the visited stations. Declared here so
// the frame does not depend on that subsystem.
#pragma once

namespace Mirvel::General {

class ITourProgress {
 public:
  virtual ~ITourProgress() = default;
  // Empties the in-memory table of visited stations.
  virtual void ClearStationsVisitedDictionary() = 0;
};

}  // namespace Mirvel::General
