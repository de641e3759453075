// PeerInfo: what this device knows of one peer in the guided tour: when it
// last said hello, whether its AR calibration is fresh, and which stations'
// content it has loaded. All times are whole Unix seconds of the world's
// wall clock, passed in so every rule is checked against one moment.
//
// Freshness: a peer counts as connected while now - lastUpdated < 6 (gone on
// the 6th second); a calibrated report counts for 4 s inclusive, after which
// reading it clears the flag.
// Owner: MultipeerManager's peer table. Thread rules: main thread only.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace Mirvel::Multiuser {

class PeerInfo {
 public:
  static constexpr std::int64_t kConnectedSeconds = 6;
  static constexpr std::int64_t kCalibratedSeconds = 4;

  explicit PeerInfo(std::int64_t nowUnixSeconds) : lastUpdated(nowUnixSeconds) {}

  std::set<std::string> downloadedContentPerStation;
  std::int64_t calibratedTime = 0;
  bool _isCalibrated = false;
  std::int64_t lastUpdated = 0;

  bool IsConnected(std::int64_t nowUnixSeconds) const { return nowUnixSeconds - lastUpdated < kConnectedSeconds; }
  // Clears a stale flag as it reads it.
  bool IsCalibrated(std::int64_t nowUnixSeconds);
  // Stores the flag and stamps calibratedTime.
  void SetIsCalibrated(bool value, std::int64_t nowUnixSeconds);
  std::set<std::string>& DownloadedContentPerStation() { return downloadedContentPerStation; }
};

}  // namespace Mirvel::Multiuser
