/*
 * Keeps a peer's calibration flag with its time stamp: set at second 100, it holds through 104 and
 * is cleared by a read at 105.
 */
#include "multiuser/PeerInfo.h"

namespace Mirvel::Multiuser {

bool PeerInfo::IsCalibrated(std::int64_t nowUnixSeconds) {
  if (nowUnixSeconds - calibratedTime > kCalibratedSeconds) {
    _isCalibrated = false;
    return false;
  }
  return _isCalibrated;
}

void PeerInfo::SetIsCalibrated(bool value, std::int64_t nowUnixSeconds) {
  _isCalibrated = value;
  calibratedTime = nowUnixSeconds;
}

}  // namespace Mirvel::Multiuser
