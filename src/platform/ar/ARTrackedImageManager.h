// ARTrackedImageManager: image tracking against a reference library. While
// enabled with a library and the session runs, a marker of the simulated
// environment whose name is in the library is added when it comes into view
// (pending, without a pose, for the marker's pending frames), updated every
// frame it is in view (so a listener that subscribes late still sees it),
// updated once to Limited when it leaves the view or tracking is lost, and
// removed when the picture is taken away. Markers of other names are never
// reported. Without a library the manager reports nothing (and says so once).
// See ARTrackableManager for the node and removal rules.
// Thread rules: main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "platform/ar/ARTrackedImage.h"
#include "platform/ar/ARTrackableManager.h"

namespace Mirvel::Platform::AR {

struct ARTrackedImagesChangedEventArgs {
  std::vector<ARTrackedImage*> added;
  std::vector<ARTrackedImage*> updated;
  std::vector<ARTrackedImage*> removed;
};

class ARTrackedImageManager : public ARTrackableManager {
 public:
  std::shared_ptr<const XRReferenceImageLibrary> referenceLibrary;

  Engine::Event<const ARTrackedImagesChangedEventArgs&> OnTrackedImagesChanged;

  // The tracked image of a reference image name, or none.
  ARTrackedImage* Find(const std::string& referenceName) const;
  std::vector<ARTrackedImage*> Trackables() const;

 protected:
  void OnEnable() override;
  void Update() override;

 private:
  struct Entry {
    Engine::WeakPtr<ARTrackedImage> image;
    int pendingFramesLeft = 0;
  };
  std::map<std::string, Entry> images_;
  bool warnedNoLibrary_ = false;
};

}  // namespace Mirvel::Platform::AR
