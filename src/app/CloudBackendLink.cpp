/*
 * Passes the sign-in event, the database download and the upload on to whichever backend objects
 * exist at the time of the call, with a fallback for each when there is none.
 */
#include "app/CloudBackendLink.h"

#include "app/Global.h"
#include "data/CloudBackendHandler.h"
#include "data/DatabaseManager.h"
#include "engine/Log.h"
#include "engine/World.h"

namespace Mirvel::App {

namespace {

// Null while there is no Global or it holds no database manager; looked up afresh for each
// request.
Data::DatabaseManager* Database() {
  General::Global* g = General::Global::isInstantiated() ? General::Global::Instance() : nullptr;
  return g ? g->databaseManager.get() : nullptr;
}

}  // namespace

Engine::Event<>& CloudBackendLink::OnCloudLoginSucceeded() {
  Data::CloudBackendHandler* h = handler.Get();
  return h ? h->OnCloudLoginSucceeded : none_;
}

void CloudBackendLink::DownloadDatabase(std::function<void(bool succeeded)> done) {
  Data::DatabaseManager* db = Database();
  // Without a database the failure is reported on the next frame, so `done` does not run inside
  // this call.
  if (!db) {
    (void)GetWorld().GetScheduler().NextFrame([done = std::move(done)] {
      if (done) done(false);
    });
    return;
  }
  db->DownloadDatabase([done] { if (done) done(true); },
                       [done](const std::string&) { if (done) done(false); });
}

void CloudBackendLink::UploadDatabase(bool allowNotLoggedIn) {
  if (Data::DatabaseManager* db = Database()) return db->UploadDatabase(allowNotLoggedIn);
  Engine::Log::Warning("The database was not uploaded: no tour database is loaded");
}

}  // namespace Mirvel::App
