/*
 * Turns a command type into log text by using its number as an index into a fixed table.
 */
#include "multiuser/TourCommandType.h"

#include <array>
#include <string_view>

namespace Mirvel::Multiuser {

std::string TourCommandTypeName(TourCommandType type) {
  // A name's position must equal its enum value; too few names for the size still compile and
  // leave empty strings at the end.
  static constexpr std::array<std::string_view, 27> kNames = {
      "hello",
      "isCalibrated",
      "askForGuideMediaState",
      "askForGuideSceneState",
      "setDatabase",
      "startTour",
      "stopStation",
      "nextScene",
      "prevScene",
      "setCurrentStation",
      "setCurrentScene",
      "askDownloadedStationStatus",
      "stationContentDownloaded",
      "showIdleScreen",
      "showFullScreenMedia",
      "showFullscreenARVideo",
      "playAudio",
      "pauseAudio",
      "skipAudioSeconds",
      "seekAndPlayAudio",
      "seekVideoImmediately",
      "seekAndPlayVideo",
      "seekAndPauseVideo",
      "syncDoCommand",
      "syncUndoCommand",
      "setLiveStreamMode",
      "validateVideoState",
  };
  const auto n = static_cast<std::int32_t>(type);
  // Negative numbers are ruled out before the index cast: 26 gives validateVideoState, 27 gives
  // "27" and -1 gives "-1".
  if (n >= 0 && n < static_cast<std::int32_t>(kNames.size())) return std::string(kNames[static_cast<std::size_t>(n)]);
  return std::to_string(n);
}

}  // namespace Mirvel::Multiuser
