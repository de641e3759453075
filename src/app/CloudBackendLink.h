// CloudBackendLink: the cloud backend as the composition root and the
// content editor use it: the sign-in event of the real CloudBackendHandler,
// the download of the signed-in user's tour database and the editor's
// upload, both by the database manager that Global owns (none yet: the
// download fails and nothing is uploaded, logged).
// Owner: the main scene. Thread rules: main thread only.
#pragma once

#include "app/ICloudBackendHandler.h"
#include "editor/EditorCollaborators.h"
#include "engine/Component.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Data {
class CloudBackendHandler;
}

namespace Mirvel::App {

class CloudBackendLink : public Engine::Component,
                         public General::ICloudBackendHandler,
                         public Editor::IDatabaseUploader {
 public:
  Engine::WeakPtr<Data::CloudBackendHandler> handler;

  Engine::Event<>& OnCloudLoginSucceeded() override;
  void DownloadDatabase(std::function<void(bool succeeded)> done) override;
  void UploadDatabase(bool allowNotLoggedIn) override;

 private:
  Engine::Event<> none_;  // while the handler is gone
};

}  // namespace Mirvel::App
