// The write side of the CMS source: uploads into the user's folder of the
// project (finding and creating the folders on the way), and deletion.
//
// Each UploadAsset request and each attempt keeps its own state object, held
// by the callbacks that need it, so two uploads at once never mix. Progress
// comes from the HTTP layer's own upload progress, which it delivers on the
// main thread: nothing here is shared with another thread. Only failures that
// another try may cure are retried (CmsRequests' IsWorthRetrying): a server
// that refuses the request gets the file once, not four times.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "data/CmsListReader.h"
#include "data/CmsRequests.h"
#include "data/MimeTypes.h"
#include "data/WebUploadDownloadHandler.h"

#include "data/AssetOwnership.h"
#include "engine/Log.h"
#include "engine/Routine.h"
#include "engine/World.h"
#include "frame/Logger.h"

namespace Mirvel::Data {

namespace fs = std::filesystem;
using Platform::Net::HttpCompletion;
using Platform::Net::HttpErrorKind;
using Platform::Net::HttpFormFile;
using Platform::Net::HttpMethod;
using Platform::Net::HttpRequest;
using Platform::Net::HttpRequestHandle;
using Platform::Net::HttpResponse;
using Status = UploadDownloadHandlerStatus;
using FolderAnswer = std::function<void(bool, std::optional<CmsFolderObject>)>;

namespace {

constexpr const char* kCouldNotUpload = "Could not upload file";
constexpr int kMaxUploadRetries = 3;   // four tries in all, folder step and upload step together
constexpr double kRetryDelaySeconds = 1.0;
constexpr double kProgressIntervalSeconds = 0.1;
// A fresh project needs two re-reads (after the project folder and after the
// user folder); more means the server does not list what it created.
constexpr int kMaxFolderRereads = 2;
// How much of a refused deletion's answer goes into the log line.
constexpr std::size_t kLoggedAnswerChars = 200;

// One try of the file or video form, read by the routine that reports it.
struct UploadAttempt {
  int percent = 0;  // 0..100
  bool done = false;
  bool succeeded = false;
  bool worthRetrying = false;
};

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Percent of a 0..1 fraction, halves to the even neighbour.
int PercentHalfEven(double fraction) {
  const double x = std::clamp(fraction, 0.0, 1.0) * 100.0;
  const double floor = std::floor(x);
  const double rest = x - floor;
  double rounded = floor;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(floor, 2.0) != 0.0)) rounded = floor + 1.0;
  return static_cast<int>(rounded);
}

void Fail(const OnHandlerFailed& onFailed, Status status, std::string message) {
  if (onFailed) onFailed(status, UploadDownloadError{std::move(message)});
}

// Reports the attempt's progress every 0.1 s while it runs, then its outcome
// 0.1 s after it ended; a success reports 1 first, since a small file may be
// sent between two reports. Touches nothing but its own arguments, so a
// callback that destroys the source cannot pull anything from under it.
Engine::Routine DoUpload(std::shared_ptr<UploadAttempt> attempt, std::function<void(const UploadAttempt&)> onEnd,
                         OnHandlerProgress onProgress) {
  float shown = -1.0f;
  while (!attempt->done) {
    shown = static_cast<float>(attempt->percent) * 0.01f;
    if (onProgress) onProgress(shown);
    co_await Engine::Wait::Seconds(kProgressIntervalSeconds);
  }
  co_await Engine::Wait::Seconds(kProgressIntervalSeconds);
  if (attempt->succeeded && onProgress && shown < 1.0f) onProgress(1.0f);
  if (onEnd) onEnd(*attempt);
}

bool IsSuccessStatus(const HttpResponse& response) {
  return response.Succeeded() && response.statusCode >= 200 && response.statusCode < 300;
}

// The exchange's error text without the token (and never empty).
std::string ErrorText(const HttpResponse& response, std::string_view token) {
  std::string text = response.errorText;
  if (text.empty()) text = "the server answered with status " + std::to_string(response.statusCode);
  return Cms::RedactSecret(std::move(text), token);
}

}  // namespace

struct WebUploadDownloadHandler::UploadRequest {
  std::string pathOnDisk;
  std::string folderName;
  std::string folderId;  // set once the folder step found the folder
  int uploadAttempts = 0;
  int maxUploadAttempts = kMaxUploadRetries;
  OnHandlerDone onCompleted;
  OnHandlerFailed onFailed;
  OnHandlerProgress onProgress;
};

class WebUploadDownloadHandler::TokenTransfers {
 public:
  TokenTransfers() = default;
  TokenTransfers(const TokenTransfers&) = delete;
  TokenTransfers& operator=(const TokenTransfers&) = delete;
  ~TokenTransfers() {
    for (HttpRequestHandle& handle : handles_) handle.Cancel();
  }
  void Add(HttpRequestHandle handle) {
    std::erase_if(handles_, [](const HttpRequestHandle& h) { return !h.IsPending(); });
    handles_.push_back(std::move(handle));
  }

 private:
  std::vector<HttpRequestHandle> handles_;
};

std::optional<std::string> WebUploadDownloadHandler::GetTargetFolderForFile(const std::string& path) {
  static const std::vector<std::string> imageExtensions{"jpg", "jpeg", "png"};
  static const std::vector<std::string> videoExtensions{"mov", "mp4", "m4v", "vp8", "webm"};
  static const std::vector<std::string> audioExtensions{"mp3", "ogg", "m4a", "aac"};
  std::string extension = Lower(fs::path(path).extension().string());
  if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
  if (extension.empty()) return std::nullopt;
  auto in = [&](const std::vector<std::string>& list) {
    return std::find(list.begin(), list.end(), extension) != list.end();
  };
  if (in(imageExtensions)) return "_Vista Images";
  if (in(videoExtensions)) return "_Videos";
  if (in(audioExtensions)) return "_Audio";
  return std::nullopt;
}

void WebUploadDownloadHandler::UploadAsset(const std::string& pathOnDisk,
                                           const std::optional<std::string>& toSubDirectory, OnHandlerDone onCompleted,
                                           OnHandlerFailed onFailed, OnHandlerProgress onProgress) {
  if (onProgress) onProgress(0.0f);
  Engine::World* world = Engine::World::Current();
  if (!world) {
    Fail(onFailed, Status::GenericError, "No world is running");
    return;
  }
  auto request = std::make_shared<UploadRequest>();
  request->pathOnDisk = pathOnDisk;
  request->onCompleted = std::move(onCompleted);
  request->onFailed = std::move(onFailed);
  request->onProgress = std::move(onProgress);
  // An empty subfolder name would make a nameless folder on the server.
  std::optional<std::string> subDirectory =
      toSubDirectory && !toSubDirectory->empty() ? toSubDirectory : std::optional<std::string>();

  // The file test touches the disk, so it runs on a worker.
  world->PostWork(
      [path = pathOnDisk] {
        std::error_code error;
        return !path.empty() && fs::is_regular_file(fs::path(path), error);
      },
      [this, request, subDirectory = std::move(subDirectory)](bool fileExists) {
        if (!fileExists) return Fail(request->onFailed, Status::GenericError, "File path is invalid");
        if (!IsLoggedIn() || LoggedInEmail().empty())
          return Fail(request->onFailed, Status::GenericError, "No User is logged in");
        std::optional<std::string> folder = subDirectory ? subDirectory : GetTargetFolderForFile(request->pathOnDisk);
        if (!folder)
          return Fail(request->onFailed, Status::UnsupportedFileType,
                      "Could not determine target folder. Either none was specified or the file type is not "
                      "supported.");
        request->folderName = std::move(*folder);
        request->uploadAttempts = 0;
        request->maxUploadAttempts = kMaxUploadRetries;
        RunFolderStep(request);
      },
      Alive());
}

void WebUploadDownloadHandler::RunFolderStep(const std::shared_ptr<UploadRequest>& request) {
  LookUpDirectory(
      request->folderName, true,
      [this, request](StepEnd end) {
        if (!end.succeeded || !end.folder || end.folder->id.empty())
          return RetryUpload(request, true, end.worthRetrying);
        request->folderId = end.folder->id;
        RunUploadStep(request);
      },
      0);
}

void WebUploadDownloadHandler::RunUploadStep(const std::shared_ptr<UploadRequest>& request) {
  StartAttempt(
      request->pathOnDisk, request->folderId,
      [this, request](StepEnd end) {
        if (end.succeeded) {
          if (request->onCompleted) request->onCompleted();
          return;
        }
        // The attempt's own outcome stays with the retry logic.
        RetryUpload(request, false, end.worthRetrying);
      },
      request->onProgress);
}

void WebUploadDownloadHandler::RetryUpload(const std::shared_ptr<UploadRequest>& request, bool folderStep,
                                           bool worthRetrying) {
  ++request->uploadAttempts;
  Engine::World* world = Engine::World::Current();
  if (!worthRetrying) {
    Engine::Log::Warning(std::string("CMS upload refused at the ") + (folderStep ? "folder step" : "upload step") +
                         "; another try would not change that");
    return Fail(request->onFailed, Status::GenericError, kCouldNotUpload);
  }
  if (request->uploadAttempts > request->maxUploadAttempts || !world)
    return Fail(request->onFailed, Status::GenericError, kCouldNotUpload);
  (void)world->GetScheduler().After(
      kRetryDelaySeconds,
      [this, request, folderStep] {
        if (folderStep)
          RunFolderStep(request);
        else
          RunUploadStep(request);
      },
      Alive());
}

void WebUploadDownloadHandler::GetDirectory(const std::string& name, bool createIfNotExists, FolderAnswer onCompleted) {
  LookUpDirectory(
      name, createIfNotExists,
      [onCompleted = std::move(onCompleted)](StepEnd end) {
        if (onCompleted) onCompleted(end.succeeded, end.succeeded ? std::move(end.folder) : std::nullopt);
      },
      0);
}

void WebUploadDownloadHandler::LookUpDirectory(const std::string& name, bool createIfNotExists, StepDone onCompleted,
                                               int rereads) {
  if (!onCompleted) onCompleted = [](StepEnd) {};
  auto found = [onCompleted](std::optional<CmsFolderObject> folder) {
    onCompleted(StepEnd{std::move(folder), true, false});
  };
  // Nothing another try would change: an answer we cannot use, a server
  // that does not list what it made, a user who signed out meanwhile.
  auto refused = [onCompleted] { onCompleted(StepEnd{}); };
  HttpRequest request;
  request.method = HttpMethod::Get;
  request.url = Address("folders/?limit=-1");
  request.headers.push_back(Cms::BearerHeader(settings_.accessToken));
  auto answer = [this, name, createIfNotExists, onCompleted, found, refused, rereads](HttpResponse response) {
    if (!response.Succeeded()) return onCompleted(StepEnd{std::nullopt, false, Cms::IsWorthRetrying(response)});
    const std::optional<std::vector<CmsFolderObject>> folders = ParseCmsFolderObjectData(response.body);
    if (!folders) return refused();
    auto first = [&](auto predicate) {
      auto it = std::find_if(folders->begin(), folders->end(), predicate);
      return it == folders->end() ? std::optional<CmsFolderObject>() : std::optional<CmsFolderObject>(*it);
    };
    auto again = [this, name, createIfNotExists, onCompleted, refused, rereads] {
      if (rereads >= kMaxFolderRereads) return refused();
      LookUpDirectory(name, createIfNotExists, onCompleted, rereads + 1);
    };

    const std::optional<CmsFolderObject> project = first([&](const CmsFolderObject& f) {
      return f.name == settings_.projectName && f.parent.empty();
    });
    if (!project) {
      if (rereads >= kMaxFolderRereads) return refused();
      return CreateFolder(FolderDataInfo{settings_.projectName, std::nullopt}, [onCompleted, again](StepEnd created) {
        if (!created.succeeded) return onCompleted(std::move(created));
        again();
      });
    }

    const std::string email = LoggedInEmail();
    if (email.empty()) return refused();
    const std::optional<CmsFolderObject> user =
        first([&](const CmsFolderObject& f) { return f.name == email && f.parent == project->id; });
    if (user) {
      if (user->name == name) return found(user);
      const std::optional<CmsFolderObject> target =
          first([&](const CmsFolderObject& f) { return f.parent == user->id && f.name == name; });
      if (target) return found(target);
      if (!createIfNotExists) return refused();
      return CreateFolder(FolderDataInfo{name, user->id}, onCompleted);
    }

    // The user folder is made whether or not creation was asked for.
    if (rereads >= kMaxFolderRereads) return refused();
    CreateFolder(FolderDataInfo{email, project->id}, [name, onCompleted, again](StepEnd created) {
      if (!created.succeeded) return onCompleted(std::move(created));
      if (created.folder->name == name) return onCompleted(std::move(created));
      again();
    });
  };
  Cms::ReadWholeList(
      std::move(request),
      [this](HttpRequest page, std::function<void(HttpResponse)> reply) {
        SendWithToken(std::move(page), std::move(reply));
      },
      std::move(answer));
}

void WebUploadDownloadHandler::CreateFolder(const FolderDataInfo& info, StepDone onDone) {
  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = Address("folders");
  request.headers.push_back(Cms::BearerHeader(settings_.accessToken));
  request.SetJsonBody(info.ToJson());
  SendWithToken(std::move(request), [token = settings_.accessToken, onDone = std::move(onDone)](HttpResponse response) {
    if (!response.Succeeded()) {
      General::Logger::LogToConsole("Error creating folder: " + ErrorText(response, token));
      return onDone(StepEnd{std::nullopt, false, Cms::IsWorthRetrying(response)});
    }
    std::optional<CmsFolderObject> created = ParseCmsSingleFolderData(response.body);
    const bool ok = created.has_value();
    onDone(StepEnd{std::move(created), ok, false});
  });
}

void WebUploadDownloadHandler::UploadFileToRemoteUserDirectory(const std::string& pathOnDisk,
                                                               const std::string& remoteDirectoryId,
                                                               OnHandlerDone onCompleted, OnHandlerFailed onFailed,
                                                               OnHandlerProgress onProgress) {
  if (!Engine::World::Current()) return Fail(onFailed, Status::GenericError, "No world is running");
  StartAttempt(
      pathOnDisk, remoteDirectoryId,
      [onCompleted = std::move(onCompleted), onFailed = std::move(onFailed)](StepEnd end) {
        if (end.succeeded) {
          if (onCompleted) onCompleted();
        } else {
          Fail(onFailed, Status::GenericError, "Upload failed");
        }
      },
      std::move(onProgress));
}

void WebUploadDownloadHandler::StartAttempt(const std::string& pathOnDisk, const std::string& remoteDirectoryId,
                                            StepDone onEnd, OnHandlerProgress onProgress) {
  Engine::World* world = Engine::World::Current();
  if (!world) {
    if (onEnd) onEnd(StepEnd{});
    return;
  }

  const fs::path file(pathOnDisk);
  const std::string mimeType(MimeTypeForPath(pathOnDisk));
  const bool isVideo = mimeType.find("video") != std::string::npos;
  HttpRequest request;
  request.method = HttpMethod::Post;
  if (isVideo) {
    // The video uploader takes the token as a form part, not as a header.
    request.url = settings_.cmsVideoUploaderAddress;
    request.formFields = {{"token", settings_.accessToken}, {"folder", remoteDirectoryId}};
  } else {
    request.url = Address("files");
    request.headers.push_back(Cms::BearerHeader(settings_.accessToken));
    request.formFields = {{"title", file.stem().string()}, {"type", mimeType}, {"folder", remoteDirectoryId}};
  }
  request.formFile = HttpFormFile{"file", file, file.filename().string(), mimeType};
  // Large videos take longer than the default bound.
  request.timeoutSeconds = HttpRequest::kMaxTimeoutSeconds;

  auto attempt = std::make_shared<UploadAttempt>();
  request.onProgress = [attempt](double fraction) { attempt->percent = PercentHalfEven(fraction); };
  SendWithToken(std::move(request), [attempt](HttpResponse response) {
    // Only the server's answer decides; having sent every byte proves nothing.
    attempt->succeeded = IsSuccessStatus(response);
    attempt->worthRetrying = !attempt->succeeded && Cms::IsWorthRetrying(response);
    attempt->done = true;
  });
  (void)world->GetScheduler().StartRoutine(
      DoUpload(
          attempt,
          [onEnd = std::move(onEnd)](const UploadAttempt& ended) {
            if (onEnd) onEnd(StepEnd{std::nullopt, ended.succeeded, ended.worthRetrying});
          },
          std::move(onProgress)),
      Alive());
}

void WebUploadDownloadHandler::DeleteAsset(const std::string& remoteDirectoryId, OnHandlerDone onCompleted,
                                           OnHandlerFailed onFailed, OnHandlerProgress onProgress) {
  Engine::World* world = Engine::World::Current();
  if (!world) return Fail(onFailed, Status::GenericError, "No world is running");

  const AssetListEntry* listed = nullptr;
  if (assetList_ && assetList_->assets)
    for (const AssetListEntry& row : *assetList_->assets)
      if (row.address == remoteDirectoryId) {
        listed = &row;
        break;
      }
  if (!listed) {
    (void)world->GetScheduler().NextFrame(
        [onFailed] { Fail(onFailed, Status::GenericError, "Cannot find asset to delete !"); }, Alive());
    return;
  }
  if (!IsAssetOwnedBy(*listed, LoggedInEmail()) && !(mayDeleteOthersAssets && mayDeleteOthersAssets())) {
    (void)world->GetScheduler().NextFrame([onFailed] { Fail(onFailed, Status::GenericError, kNotOwnerMessage); },
                                          Alive());
    return;
  }

  GetAssetInfo(
      remoteDirectoryId, AssetInfoType::Asset,
      [this, alive = Alive(), id = remoteDirectoryId, onCompleted = std::move(onCompleted),
       onFailed = std::move(onFailed), onProgress = std::move(onProgress)](const AssetInfo& info) {
        if (!alive->alive.load()) return;
        if (info.result != Status::Success)
          return Fail(onFailed, Status::GenericError,
                      "Unable to delete asset " + UploadDownloadHandlerStatusName(info.result));

        // Built from the base address, never from the row's text, so the id
        // stays one path segment.
        HttpRequest request;
        request.method = HttpMethod::Delete;
        request.url = Address("files/" + Cms::EscapeUrlComponent(id));
        request.headers.push_back(Cms::BearerHeader(settings_.accessToken));
        General::Logger::LogToConsole("Deleting " + Cms::Redact(request.url));
        auto shown = std::make_shared<float>(0.0f);
        request.onProgress = [onProgress, shown](double fraction) {
          if (!onProgress || static_cast<float>(fraction) <= *shown) return;
          *shown = static_cast<float>(fraction);
          onProgress(*shown);
        };
        SendWithToken(std::move(request), [token = settings_.accessToken, onCompleted, onFailed, onProgress,
                                           shown](HttpResponse response) {
          if (onProgress && *shown < 1.0f) onProgress(1.0f);
          if (response.Succeeded()) {
            General::Logger::LogToConsole("File deleted successfully");
            if (onCompleted) onCompleted();
            return;
          }
          const std::string text = ErrorText(response, token);
          General::Logger::LogToConsole("Error deleting file: " + text + ", " +
                                        Cms::RedactSecret(response.body.substr(0, kLoggedAnswerChars), token));
          Fail(onFailed, Status::GenericError, text);
        });
      });
}

void WebUploadDownloadHandler::SendWithToken(HttpRequest request, HttpCompletion done) {
  if (!Cms::MayCarryToken(request.url)) {
    const std::string text = "Refused to send the access token to " + Cms::Redact(request.url) +
                             ": use an https address (http only on a loopback host)";
    Engine::Log::Warning(text);
    auto held = std::make_shared<HttpCompletion>(std::move(done));
    Engine::World* world = Engine::World::Current();
    auto refuse = [held, text] { (*held)(HttpResponse::Failure(HttpErrorKind::InvalidRequest, text)); };
    if (world)
      (void)world->GetScheduler().NextFrame(std::move(refuse), Alive());
    else
      refuse();
    return;
  }
  request.owner = Alive();
  // A redirect could carry the token (header or form part) to another host.
  request.followRedirects = false;
  if (!tokenTransfers_) tokenTransfers_ = std::make_shared<TokenTransfers>();
  tokenTransfers_->Add(Client().Send(std::move(request), std::move(done)));
}

}  // namespace Mirvel::Data
