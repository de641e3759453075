// A device for the cloud tests: the database manager of
// DatabaseManagerTestSupport joined to a real CloudBackendHandler and
// UserManager on a cloud backend (the folder backend on a folder the test
// may share with another device, or a scripted one), with uploads allowed
// (the project requires login) and every popup recorded.
#pragma once

#include <deque>
#include <filesystem>

#include "DatabaseManagerTestSupport.h"
#include "data/CloudBackendHandler.h"
#include "data/UserManager.h"
#include "engine/Node.h"
#include "platform/cloud/CloudServices.h"
#include "platform/cloud/FolderCloudBackend.h"
#include "platform/cloud/JsonLinesAnalyticsSink.h"
#include "platform/net/NetServices.h"
#include "platform/storage/AtomicFile.h"

namespace Mirvel::Data::Testing {

namespace Cloud = Platform::Cloud;

// Answers each transfer as the test says: at once with a result, or never.
class ScriptedBackend : public Cloud::ICloudBackend {
 public:
  struct Call {
    std::string kind, path;
    Cloud::CancellationToken token;
  };
  // Results for the coming transfers, in order; none left: success. A
  // result with the code Cancelled stands for "never answers".
  std::deque<Cloud::CloudError> results;
  std::vector<Call> calls;
  Engine::World* world = nullptr;

  void SignInWithEmailAndPassword(const std::string& email, const std::string&, SignInDone done) override {
    Later([done, email] { done({}, Cloud::CloudUser{"u1", email, false}); });
  }
  void SignInAnonymously(SignInDone done) override {
    Later([done] { done({}, Cloud::CloudUser{"a1", "", true}); });
  }
  void SignOut() override {}
  std::optional<Cloud::CloudUser> CurrentUser() const override { return std::nullopt; }
  void DownloadToFile(const std::string& path, const std::filesystem::path& local, Progress, Cloud::CancellationToken token,
                      Done done) override {
    calls.push_back({"download", path, token});
    Answer([done, local](const Cloud::CloudError& e) {
      if (e.Ok()) Platform::Storage::WriteAtomically(local, "{}");
      done(e);
    });
  }
  void UploadFromFile(const std::filesystem::path&, const std::string& path, std::optional<Cloud::CloudMetadataChange>,
                      Progress, Cloud::CancellationToken token, MetadataDone done) override {
    calls.push_back({"upload", path, token});
    Answer([done](const Cloud::CloudError& e) { done(e, std::nullopt); });
  }
  void GetBytes(const std::string&, std::uint64_t, BytesDone) override {}
  void PutBytes(const std::string&, std::string, std::optional<Cloud::CloudMetadataChange>, MetadataDone) override {}
  void Delete(const std::string&, Done) override {}
  void GetMetadata(const std::string&, MetadataDone) override {}
  void UpdateMetadata(const std::string&, Cloud::CloudMetadataChange, MetadataDone) override {}
  std::string DownloadUrl(const std::string&) const override { return {}; }
  std::string BucketAddress() const override { return "scripted://bucket/"; }

  int Count(const std::string& kind) const {
    int n = 0;
    for (const Call& c : calls) n += c.kind == kind;
    return n;
  }

 private:
  void Later(std::function<void()> fn) { world->MainQueue().Post(std::move(fn)); }
  void Answer(std::function<void(const Cloud::CloudError&)> done) {
    Cloud::CloudError e;
    if (!results.empty()) {
      e = results.front();
      results.pop_front();
    }
    if (e.code == Cloud::CloudErrorCode::Cancelled) return;  // never answers
    Later([done, e] { done(e); });
  }
};

class RecordingSink : public Cloud::IAnalyticsSink {
 public:
  std::vector<Cloud::AnalyticsEvent> events;
  void LogEvent(const Cloud::AnalyticsEvent& event) override { events.push_back(event); }
  void SetCollectionEnabled(bool) override {}
  void SetSessionTimeoutSeconds(double) override {}
};

struct Popup {
  std::string messageTerm, reason;
};

struct CloudDevice : Device {
  CloudBackendHandler* cloud = nullptr;
  UserManager* users = nullptr;
  std::vector<Popup> popups;
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();

  // The folder backend on `sharedFolder` (empty: one of this device), or `backend`.
  explicit CloudDevice(std::filesystem::path sharedFolder = {}, std::shared_ptr<ScriptedBackend> backend = {},
                       std::function<void(CloudDevice&)> beforeStart = {})
      : Device(Options()) {
    settings->requireLogin = true;
    Platform::Net::NetServices::Of(world).SimulatedNetwork().SetState(Platform::Net::SimulatedNetworkState::Online);
    if (backend) backend->world = &world;
    auto& services = Cloud::CloudServices::Of(world);
    if (backend) services.SetBackend(backend);
    else services.SetSharedFolder(sharedFolder.empty() ? world.DataFolder() / "cloud" : sharedFolder);
    services.SetAnalytics(sink);
    Engine::Node* node = world.CreateNode("Accounts");
    users = node->AddComponent<UserManager>();
    cloud = node->AddComponent<CloudBackendHandler>();
    users->cloudBackendHandler = cloud->Weak<CloudBackendHandler>();
    cloud->userManager = users->Weak<UserManager>();
    cloud->databaseManager = [this] { return manager.get(); };
    users->databaseManager = cloud->databaseManager;
    DatabaseManagerCollaborators links = Collaborators();
    links.cloud = cloud->Weak<CloudBackendHandler>();
    links.errorPopup = [this](const std::string& term, const std::string& reason) { popups.push_back({term, reason}); };
    manager->SetCollaborators(links);
    if (beforeStart) beforeStart(*this);
    world.StepFrames(3);
  }

  static Engine::WorldOptions Options() {
    Engine::WorldOptions options;
    options.settleWorkersEachFrame = true;
    return options;
  }
  // Console lines (Info) that contain `text`.
  int ConsoleCount(const std::string& text) const {
    int n = 0;
    for (const std::string& line : ConsoleLines(Engine::LogLevel::Info)) n += line.find(text) != std::string::npos;
    return n;
  }
};

}  // namespace Mirvel::Data::Testing
