/*
 * Sorts each request into forwarding, refusal or storing. Refusals are built on the calling
 * thread, but Answer puts them on the world's main queue, so the completion does not run inside
 * Send. A valid upload goes through PostWork in two halves that share one response object: the
 * first copies the file and fills the response, the second hands it to the completion.
 */
#include "data/EmbeddedCmsFiles.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "data/CmsRequests.h"
#include "data/MimeTypes.h"
#include "engine/World.h"

namespace Mirvel::Data {

using Platform::Net::HttpErrorKind;
using Platform::Net::HttpMethod;
using Platform::Net::HttpRequest;
using Platform::Net::HttpResponse;

namespace {

constexpr std::size_t kMaxExtension = 8;

// The stored name keeps only a short, plain extension of the sent name.
std::string StoredExtension(const std::string& fileName) {
  const std::size_t dot = fileName.rfind('.');
  // A leading dot starts a name, not an extension, so ".profile" gives nothing. "a.tar.gz" gives
  // ".gz", while "photo." and "x.jp-g" give nothing and the file is stored under the bare id.
  if (dot == std::string::npos || dot == 0) return {};
  const std::string ext = fileName.substr(dot + 1);
  if (ext.empty() || ext.size() > kMaxExtension) return {};
  for (const unsigned char c : ext)
    if (!std::isalnum(c)) return {};
  return "." + ext;
}

}  // namespace

EmbeddedCmsFiles& EmbeddedCmsFiles::Of(Engine::World& world) { return world.Service<EmbeddedCmsFiles>(); }

EmbeddedCmsFilesClient::EmbeddedCmsFilesClient(Engine::World& world, std::filesystem::path folder,
                                               std::string cmsBaseAddress, std::string accessToken,
                                               std::shared_ptr<Platform::Net::IHttpClient> inner)
    : world_(world), folder_(std::move(folder)), base_(std::move(cmsBaseAddress)), token_(std::move(accessToken)),
      inner_(std::move(inner)) {}

void EmbeddedCmsFilesClient::Answer(HttpResponse response, const std::shared_ptr<Engine::WeakFlag>& owner,
                                    Platform::Net::HttpCompletion done) {
  auto call = std::make_shared<Platform::Net::HttpCompletion>(std::move(done));
  world_.MainQueue().Post([call, owner, response = std::move(response)]() mutable {
    // Tested when the task runs, not when it is queued, because the owner can go away in between.
    // Without an owner the answer is delivered regardless.
    if (owner && !owner->alive.load()) return;
    (*call)(std::move(response));
  });
}

Platform::Net::HttpRequestHandle EmbeddedCmsFilesClient::Send(HttpRequest request, Platform::Net::HttpCompletion done) {
  // Joined without a separator, so the base address must bring its own trailing slash. The
  // comparison is exact: the same address with a query goes to the inner client.
  const std::string collection = base_ + "files";
  if (request.url != collection || request.method != HttpMethod::Post) {
    if (inner_) return inner_->Send(std::move(request), std::move(done));
    Answer(HttpResponse::Failure(HttpErrorKind::CouldNotConnect, "no network client"), request.owner, std::move(done));
    return {};
  }
  const auto bearer = Cms::BearerHeader(token_);
  bool authorized = false;
  // The token is tested before the body, so an upload that lacks both token and file gets 401, not
  // 400.
  for (const auto& header : request.headers) authorized = authorized || header == bearer;
  if (!authorized) {
    Answer(HttpResponse::Answer(401, R"({"errors":[{"message":"Invalid user credentials."}]})"), request.owner,
           std::move(done));
    return {};
  }
  std::string folderId;
  // There is no break, so the last "folder" field wins if several are sent.
  for (const auto& field : request.formFields)
    if (field.name == "folder") folderId = field.value;
  if (!request.formFile || request.formFile->name != "file") {
    Answer(HttpResponse::Answer(400, R"({"errors":[{"message":"No file was included in the body"}]})"), request.owner,
           std::move(done));
    return {};
  }
  // Copied because the worker may run after the request is gone. This holds the file's path, not
  // its content, so the source file must stay in place until the answer comes.
  const Platform::Net::HttpFormFile part = *request.formFile;
  const std::string sentName = part.fileName.empty() ? part.path.filename().string() : part.fileName;
  const std::string id = Cms::RandomUuid();
  const std::string diskName = id + StoredExtension(sentName);
  const std::filesystem::path target = folder_ / diskName;
  auto answer = std::make_shared<HttpResponse>();
  auto call = std::make_shared<Platform::Net::HttpCompletion>(std::move(done));
  world_.PostWork(
      [answer, part, target, id, diskName, sentName, folderId] {
        std::error_code ec;
        // The result is not tested here: if the folder could not be made, the copy below fails and
        // answers 500.
        std::filesystem::create_directories(target.parent_path(), ec);
        if (!std::filesystem::copy_file(part.path, target, std::filesystem::copy_options::overwrite_existing, ec)) {
          *answer = HttpResponse::Answer(500, R"({"errors":[{"message":"the file could not be stored"}]})");
          return;
        }
        // An upload without a folder reports null rather than an empty string. The dump below
        // replaces invalid UTF-8, since a sent name with such bytes would otherwise make it throw
        // on the worker.
        nlohmann::json data{{"id", id},
                            {"filename_disk", diskName},
                            {"filename_download", sentName},
                            {"type", part.contentType},
                            {"folder", folderId.empty() ? nlohmann::json() : nlohmann::json(folderId)}};
        *answer = HttpResponse::Answer(
            200, nlohmann::json{{"data", data}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      },
      [answer, call] { (*call)(std::move(*answer)); }, request.owner);
  return {};
}

}  // namespace Mirvel::Data
