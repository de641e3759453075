/*
 * Numbers media players from one counter and passes a starting player's number to the pause
 * listeners when the active project is the pausing one.
 */
#include "content/MediaManager.h"

#include <atomic>
#include <string>

#include "frame/ActiveProjectConfiguration.h"
#include "frame/Logger.h"

namespace Mirvel::Content {

namespace {
int NextInstanceId() {
  static std::atomic<int> next{0};
  // Pre-increment, so the first id is 1, not 0.
  return ++next;
}
}  // namespace

MediaInstanceId::MediaInstanceId() : value_(NextInstanceId()) {}
MediaInstanceId::MediaInstanceId(const MediaInstanceId&) : value_(NextInstanceId()) {}

void MediaManager::TriggerGlobalPause(int objectInstanceID) {
  auto settings = General::ActiveProjectConfiguration::Current();
  if (!settings || settings->projectName != kPausingProject) return;
  General::Logger::LogToConsole("Global pause triggered by " + std::to_string(objectInstanceID));
  OnPauseTriggered.Raise(objectInstanceID);
}

}  // namespace Mirvel::Content
