// ICloudBackendHandler: the cloud backend wrapper as the composition root
// uses it: the sign-in event and the download of the signed-in login's tour
// database. Implemented by the cloud backend (a stand-in until then).
// DownloadDatabase calls `done` exactly once, on the main thread, in a later
// frame. Thread rules: main thread only.
#pragma once

#include <functional>

#include "engine/Event.h"

namespace Mirvel::General {

class ICloudBackendHandler {
 public:
  virtual ~ICloudBackendHandler() = default;
  virtual Engine::Event<>& OnCloudLoginSucceeded() = 0;
  virtual void DownloadDatabase(std::function<void(bool succeeded)> done) = 0;
};

}  // namespace Mirvel::General
