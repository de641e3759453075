/*
 * Stores and fetches hosted anchors through whichever cloud backend is current at the time of the
 * call. Both methods check the id before building a path, and share the record text of
 * EncodeHostedAnchor and DecodeHostedAnchor.
 */
#include "platform/ar/CloudStorageAnchorService.h"

#include <utility>

#include "engine/World.h"
#include "platform/cloud/ICloudBackend.h"

namespace Mirvel::Platform::AR {

CloudStorageAnchorService::CloudStorageAnchorService(Engine::World& world, BackendSource backend)
    : world_(&world), backend_(std::move(backend)) {}

void CloudStorageAnchorService::Store(HostedAnchorRecord record, std::function<void(bool)> done) {
  std::shared_ptr<Cloud::ICloudBackend> backend = backend_ ? backend_() : nullptr;
  if (!backend || !IsValidCloudAnchorId(record.id)) {
    // Posted rather than called directly, so done does not run inside Store and the caller sees
    // the same order as with a real request.
    world_->MainQueue().Post([done = std::move(done)] { done(false); });
    return;
  }
  backend->PutBytes(PathOf(record.id), EncodeHostedAnchor(record), std::nullopt,
                     [done = std::move(done)](Cloud::CloudError error, std::optional<Cloud::CloudObjectMetadata>) {
                       done(error.Ok());
                     });
}

void CloudStorageAnchorService::Fetch(std::string id, std::function<void(FetchOutcome, HostedAnchorRecord)> done) {
  std::shared_ptr<Cloud::ICloudBackend> backend = backend_ ? backend_() : nullptr;
  if (!backend || !IsValidCloudAnchorId(id)) {
    // A missing backend is a failure, even for a malformed id. With a backend, a malformed id is
    // NotFound, since Store refuses to write one.
    const FetchOutcome outcome = backend ? FetchOutcome::NotFound : FetchOutcome::Failed;
    world_->MainQueue().Post([outcome, done = std::move(done)] { done(outcome, {}); });
    return;
  }
  backend->GetBytes(PathOf(id), kMaxRecordBytes, [id, done = std::move(done)](Cloud::CloudError error, std::string text) {
    // Must come before the general error test below, which would turn a missing object into
    // Failed.
    if (error.code == Cloud::CloudErrorCode::NotFound) return done(FetchOutcome::NotFound, {});
    HostedAnchorRecord record;
    // A record under another id's name is not this anchor.
    if (!error.Ok() || !DecodeHostedAnchor(text, record) || record.id != id) return done(FetchOutcome::Failed, {});
    done(FetchOutcome::Found, std::move(record));
  });
}

}  // namespace Mirvel::Platform::AR
