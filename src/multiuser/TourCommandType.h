// TourCommandType: what a guided-tour command asks every device to do. The
// numbers travel between devices and never change; a number outside the
// list is still carried (the channel never rejects one).
// Thread rules: plain values.
#pragma once

#include <cstdint>
#include <string>

namespace Mirvel::Multiuser {

enum class TourCommandType : std::int32_t {
  hello = 0,
  isCalibrated = 1,
  askForGuideMediaState = 2,
  askForGuideSceneState = 3,
  setDatabase = 4,
  startTour = 5,
  stopStation = 6,
  nextScene = 7,
  prevScene = 8,
  setCurrentStation = 9,
  setCurrentScene = 10,
  askDownloadedStationStatus = 11,
  stationContentDownloaded = 12,
  showIdleScreen = 13,
  showFullScreenMedia = 14,
  showFullscreenARVideo = 15,
  playAudio = 16,
  pauseAudio = 17,
  skipAudioSeconds = 18,
  seekAndPlayAudio = 19,
  seekVideoImmediately = 20,
  seekAndPlayVideo = 21,
  seekAndPauseVideo = 22,
  syncDoCommand = 23,
  syncUndoCommand = 24,
  setLiveStreamMode = 25,
  validateVideoState = 26,
};

// The name as log lines show it ("setDatabase"); the number for others.
std::string TourCommandTypeName(TourCommandType type);

}  // namespace Mirvel::Multiuser
