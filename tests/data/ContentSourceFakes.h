// Scriptable content sources for the content-source chain tests: each answers
// per address as told (deliver, fail with a status, or stay silent so the test
// fires the stored callbacks), at once or after a virtual-time delay, and
// writes every question into a journal shared by all sources of a test.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/IUploadDownloadHandler.h"
#include "engine/World.h"

namespace Mirvel::Data::testing {

struct Journal {
  std::vector<std::string> entries;  // "label:operation:path"
};

struct Reply {
  std::optional<UploadDownloadHandlerStatus> fail;  // none: deliver
  std::string message;
  double delaySeconds = 0.0;  // > 0: answer through the scheduler
  bool silent = false;        // keep the callbacks for the test to fire
};

class FakeSource : public IUploadDownloadHandler {
 public:
  FakeSource(std::string label, std::shared_ptr<Journal> journal) : label(std::move(label)), journal(std::move(journal)) {}

  std::string label;
  std::shared_ptr<Journal> journal;
  std::map<std::string, Reply> replies;  // by address; others: NotFound
  std::vector<float> progressToSend;     // sent before a download's answer
  std::optional<Reply> listReply;        // none: deliver `rows`
  std::vector<AssetListEntry> rows;
  bool reloadSilent = false;
  std::map<std::string, AssetPresence> presence;  // by address; others: NotHeld
  double presenceDelaySeconds = 0.0;
  bool throwOnDownload = false;

  OnAssetCompleted heldCompleted;
  OnHandlerFailed heldFailed;
  OnHandlerProgress heldProgress;
  OnHandlerDone heldReload;

  SupportedFeatures GetSupportedFeatures() const override { return {false, true, false, false}; }

  void DownloadAsset(AssetKind kind, const std::string& path, OnAssetCompleted onCompleted, OnHandlerFailed onFailed,
                     OnHandlerProgress onProgress) override {
    journal->entries.push_back(label + ":load:" + path);
    lastKind = kind;
    if (throwOnDownload) throw std::runtime_error("disk on fire");
    auto it = replies.find(path);
    Reply reply = it != replies.end() ? it->second : Reply{UploadDownloadHandlerStatus::NotFound, label + " lacks it"};
    heldCompleted = onCompleted;
    heldFailed = onFailed;
    heldProgress = onProgress;
    if (reply.silent) return;
    auto answer = [reply, path, label = label, onCompleted, onFailed, onProgress, values = progressToSend] {
      for (float v : values)
        if (onProgress) onProgress(v);
      if (reply.fail) {
        onFailed(*reply.fail, UploadDownloadError{reply.message});
      } else {
        auto result = std::make_shared<AssetDownloadResult>();
        result->address = path + "@" + label;
        onCompleted(result);
      }
    };
    Later(reply.delaySeconds, answer);
  }

  void UploadAsset(const std::string&, const std::optional<std::string>&, OnHandlerDone, OnHandlerFailed onFailed,
                   OnHandlerProgress) override {
    onFailed(UploadDownloadHandlerStatus::GenericError, UploadDownloadError{"no uploads"});
  }

  void ListAllAssets(OnAssetListCompleted onCompleted, OnHandlerFailed onFailed, OnHandlerProgress) override {
    journal->entries.push_back(label + ":list");
    Reply reply = listReply.value_or(Reply{});
    Later(reply.delaySeconds, [reply, onCompleted, onFailed, rows = rows] {
      if (reply.fail) return onFailed(*reply.fail, UploadDownloadError{reply.message});
      auto result = std::make_shared<AssetListDownloadResult>();
      result->assets = rows;
      onCompleted(result);
    });
  }

  void ReloadFileList(OnHandlerDone onCompleted) override {
    journal->entries.push_back(label + ":reload");
    if (reloadSilent) {
      heldReload = onCompleted;
      return;
    }
    onCompleted();
  }

  void IsAssetOnDevice(const std::string& path, std::function<void(AssetPresence)> onAnswer) override {
    journal->entries.push_back(label + ":cached:" + path);
    auto it = presence.find(path);
    AssetPresence answer = it != presence.end() ? it->second : AssetPresence::NotHeld;
    Later(presenceDelaySeconds, [onAnswer, answer] { onAnswer(answer); });
  }

  std::optional<AssetKind> lastKind;

 private:
  void Later(double delay, std::function<void()> fn) {
    if (delay <= 0.0) return fn();
    (void)Engine::World::Current()->GetScheduler().After(delay, std::move(fn));
  }
};

}  // namespace Mirvel::Data::testing
