#include "app/CloudBackendStandIn.h"

#include "app/Transcript.h"
#include "engine/World.h"

namespace Mirvel::App {

void CloudBackendStandIn::Start() {
  if (signInDelaySeconds < 0) return;
  Own(GetWorld().GetScheduler().After(
      signInDelaySeconds,
      [this] {
        Transcript::Of(GetWorld()).Write("cloud: signed in anonymously");
        onCloudLoginSucceeded_.Raise();
      },
      Anchor().Flag()));
}

void CloudBackendStandIn::DownloadDatabase(std::function<void(bool succeeded)> done) {
  ++downloads_;
  const bool ok = downloadSucceeds;
  // No owner flag: the caller gets its one answer even if this goes first.
  (void)GetWorld().GetScheduler().NextFrame([done = std::move(done), ok] {
    if (done) done(ok);
  });
}

}  // namespace Mirvel::App
