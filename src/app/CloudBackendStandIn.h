// CloudBackendStandIn: the cloud backend wrapper until the cloud issue
// builds it. There is no backend behind it: it signs in anonymously
// signInDelaySeconds after it starts (negative: never) and every database
// download fails, in the next frame, as a login with nothing stored would.
// Owner: the main scene. Thread rules: main thread only.
#pragma once

#include "app/ICloudBackendHandler.h"
#include "engine/Component.h"

namespace Mirvel::App {

class CloudBackendStandIn : public Engine::Component, public General::ICloudBackendHandler {
 public:
  double signInDelaySeconds = 0.5;
  bool downloadSucceeds = false;

  Engine::Event<>& OnCloudLoginSucceeded() override { return onCloudLoginSucceeded_; }
  void DownloadDatabase(std::function<void(bool succeeded)> done) override;
  int DownloadCount() const { return downloads_; }

 protected:
  void Start() override;

 private:
  Engine::Event<> onCloudLoginSucceeded_;
  int downloads_ = 0;
};

}  // namespace Mirvel::App
