/*
 * Reports full progress and then success within the call, as nothing is loaded.
 */
#include "multiuser/ForceIndicatorTarget.h"

namespace Mirvel::Multiuser {

void ForceIndicatorTarget::DownloadContent(OnComplete onComplete, OnProgress onProgress) {
  if (onProgress) onProgress(1.0f);
  if (onComplete) onComplete(Results::Success);
}

}  // namespace Mirvel::Multiuser
