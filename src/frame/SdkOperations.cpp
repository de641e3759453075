#include "frame/SdkOperations.h"

namespace Mirvel::Core {

void AssetLoadOperation::Abort() {
  if (IsDone()) return;
  wasAborted_ = true;
  resultsData = ResultsData::Failure("Asset load aborted");
}

// Once aborted, a late success from the loader must not bring its object
// into a scene that has been cleared meanwhile.
ResultsData AssetLoadOperation::Settle(ResultsData proposed) { return wasAborted_ ? resultsData : proposed; }

void CalibrationOperation::Abort() {
  if (IsDone()) return;
  wasAborted_ = true;
  resultsData = ResultsData::Failure("Calibration aborted");
}

// An aborted calibration never counts as calibrated, whatever the method reports.
ResultsData CalibrationOperation::Settle(ResultsData proposed) { return wasAborted_ ? resultsData : proposed; }

}  // namespace Mirvel::Core
