// What the storage tests share: a device world with a temporary data folder
// and calls that wait (on the real clock, bounded) for a backend's answer.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/World.h"
#include "platform/cloud/ICloudBackend.h"
#include "support/RealWaits.h"

namespace Mirvel::Platform::Cloud::Testing {

// One shape for the result of any backend call; a field the operation doesn't deliver keeps its
// default. done stays false if no callback came within the wait, which tells a timeout from a real
// answer.
struct Answer {
  bool done = false;
  CloudError error;
  std::optional<CloudObjectMetadata> metadata;
  std::string bytes;
  std::optional<CloudUser> user;
};

// Turns the backend's callback style into plain calls. Each helper hands the backend a callback
// that fills a local Answer by reference, pumps the world until done is set, and returns the
// Answer by value.
class Device {
 public:
  Device() : world(std::make_unique<Engine::World>()) {}
  // Public because tests build their backends on *world and put files in its data folder. A
  // backend built on it should go before the Device does.
  std::unique_ptr<Engine::World> world;

  // Pumps this device's own world, so the backend asked must have been built on that world.
  // Returns false when the time runs out first.
  bool Wait(const Answer& a) { return world->PumpUntil([&] { return a.done; }, Mirvel::Testing::kRealWaitSeconds); }

  // The braces after the change stand for no progress callback; a test that needs progress calls
  // the backend itself. Without a change or token, the upload sends no metadata and gets a fresh
  // token.
  Answer Upload(ICloudBackend& b, const std::filesystem::path& local, const std::string& path,
                std::optional<CloudMetadataChange> change = {}, CancellationToken token = {}) {
    Answer a;
    b.UploadFromFile(local, path, std::move(change), {}, token, [&](CloudError e, std::optional<CloudObjectMetadata> m) {
      a.error = e;
      a.metadata = std::move(m);
      a.done = true;
    });
    Wait(a);
    return a;
  }
  Answer Download(ICloudBackend& b, const std::string& path, const std::filesystem::path& local,
                  CancellationToken token = {}) {
    Answer a;
    b.DownloadToFile(path, local, {}, token, [&](CloudError e) {
      a.error = e;
      a.done = true;
    });
    Wait(a);
    return a;
  }
  // Brings the object into memory, so a test can compare it without a local file.
  Answer Get(ICloudBackend& b, const std::string& path) {
    Answer a;
    b.GetBytes(path, 1 << 20, [&](CloudError e, std::string bytes) {
      a.error = e;
      a.bytes = std::move(bytes);
      a.done = true;
    });
    Wait(a);
    return a;
  }
  Answer Put(ICloudBackend& b, const std::string& path, std::string bytes, std::optional<CloudMetadataChange> change = {}) {
    Answer a;
    b.PutBytes(path, std::move(bytes), std::move(change), [&](CloudError e, std::optional<CloudObjectMetadata> m) {
      a.error = e;
      a.metadata = std::move(m);
      a.done = true;
    });
    Wait(a);
    return a;
  }
  Answer Remove(ICloudBackend& b, const std::string& path) {
    Answer a;
    b.Delete(path, [&](CloudError e) {
      a.error = e;
      a.done = true;
    });
    Wait(a);
    return a;
  }
  Answer Metadata(ICloudBackend& b, const std::string& path) {
    Answer a;
    b.GetMetadata(path, [&](CloudError e, std::optional<CloudObjectMetadata> m) {
      a.error = e;
      a.metadata = std::move(m);
      a.done = true;
    });
    Wait(a);
    return a;
  }
  // The change is moved on to the backend. What it reports afterwards lands in metadata, though a
  // test can ask again with Metadata to see what was stored.
  Answer ChangeMetadata(ICloudBackend& b, const std::string& path, CloudMetadataChange change) {
    Answer a;
    b.UpdateMetadata(path, std::move(change), [&](CloudError e, std::optional<CloudObjectMetadata> m) {
      a.error = e;
      a.metadata = std::move(m);
      a.done = true;
    });
    Wait(a);
    return a;
  }
  // The sign-in belongs to the backend and not to the Device: later calls through the same b run
  // under the account this leaves signed in.
  Answer SignIn(ICloudBackend& b, const std::string& email, const std::string& password) {
    Answer a;
    b.SignInWithEmailAndPassword(email, password, [&](CloudError e, std::optional<CloudUser> u) {
      a.error = e;
      a.user = std::move(u);
      a.done = true;
    });
    Wait(a);
    return a;
  }
};

}  // namespace Mirvel::Platform::Cloud::Testing
