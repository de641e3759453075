/*
 * Keeps local copies of the onboarding media and maps each address to its file. StartPreloading
 * turns the entries into a queue: files already on disk are announced at once and then checked
 * with a HEAD request, the others are downloaded. Next sends one request, and its answer handler
 * calls Next again, so the jobs run strictly one after another. A stale file goes back to the
 * front of the queue as a download. A failed request ends the whole run through Stop.
 */
#include "screens/OnboardingMediaPreloader.h"

#include <ctime>
#include <optional>
#include <system_error>

#include "engine/Log.h"
#include "engine/World.h"
#include "frame/ITermTranslator.h"
#include "platform/net/IHttpClient.h"
#include "platform/net/NetServices.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/FileNames.h"

namespace Mirvel::Screens {

namespace {

namespace fs = std::filesystem;
using Platform::Net::HttpResponse;

// HTTP header names ignore case, so "content-length" matches too; the first match wins.
std::optional<std::string> Header(const HttpResponse& answer, std::string_view name) {
  for (const auto& [key, value] : answer.headers) {
    if (key.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < key.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(key[i])) == std::tolower(static_cast<unsigned char>(name[i]));
    if (same) return value;
  }
  return std::nullopt;
}

std::optional<std::uintmax_t> ContentLength(const HttpResponse& answer) {
  std::optional<std::string> text = Header(answer, "Content-Length");
  // Nineteen digits reach at most 9,999,999,999,999,999,999, which fits in 64 unsigned bits, so
  // the loop below cannot overflow.
  if (!text || text->empty() || text->size() > 19) return std::nullopt;
  std::uintmax_t value = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uintmax_t>(c - '0');
  }
  return value;
}

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT") as a file time.
std::optional<fs::file_time_type> LastModified(const HttpResponse& answer) {
  std::optional<std::string> text = Header(answer, "Last-Modified");
  if (!text) return std::nullopt;
  std::tm tm{};
  const char* end = strptime(text->c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  if (!end || *end != '\0') return std::nullopt;
  // Reads the fields as UTC; mktime would shift them by the local time zone.
  const std::time_t seconds = timegm(&tm);
  if (seconds < 0) return std::nullopt;
  return fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(seconds));
}

bool Is2xx(const HttpResponse& answer) {
  return answer.Succeeded() && answer.statusCode >= 200 && answer.statusCode < 300;
}

}  // namespace

// An empty path means the entry cannot be cached. The entry's own name is tested too, since the
// ending alone would make a nonempty file name.
fs::path OnboardingMediaPreloader::CacheFile(const Entry& entry) const {
  const std::string name = entry.name + fileEnding;
  if (!Platform::Storage::IsPlainFileName(name) || entry.name.empty()) return {};
  return GetWorld().DataFolder() / name;
}

// The key is the translated address, not the term; an empty path means no file is ready.
fs::path OnboardingMediaPreloader::GetPathFromUrl(const std::string& address) const {
  auto it = downloaded_.find(address);
  return it == downloaded_.end() ? fs::path() : it->second;
}

void OnboardingMediaPreloader::Start() {
  if (downloadOnStart) StartPreloading();
}

void OnboardingMediaPreloader::OnDestroy() {
  request_.Reset();
  Engine::Component::OnDestroy();
}

void OnboardingMediaPreloader::StartPreloading() {
  if (running_) return;
  queue_.clear();
  for (const Entry& entry : entries) {
    const std::string address = General::ITermTranslator::Translate(entry.addressOrTerm);
    const fs::path file = CacheFile(entry);
    if (address.empty()) continue;
    if (file.empty()) {
      Engine::Log::Error("Onboarding media \"" + entry.name + "\" has no usable cache name");
      continue;
    }
    // With an error code the test does not throw; a file that cannot be examined counts as not
    // cached.
    std::error_code error;
    const bool cached = fs::is_regular_file(file, error);
    if (cached) Enter(address, file);
    queue_.push_back(Job{address, file, cached});
  }
  // Must be set before Next, which calls Stop at once on an empty queue; the other order would
  // leave the flag set and block later runs.
  running_ = true;
  Next();
}

// Announces an address only the first time, so a refreshed file raises no second OnMediaReady.
void OnboardingMediaPreloader::Enter(const std::string& address, const fs::path& file) {
  if (downloaded_.emplace(address, file).second) OnMediaReady.Raise(address, file);
}

void OnboardingMediaPreloader::Stop() {
  queue_.clear();
  // Cleared before the event, so a listener may start a new run. The event marks success and
  // failure alike.
  running_ = false;
  OnPreloadingEnded.Raise();
}

void OnboardingMediaPreloader::Next() {
  if (queue_.empty()) return Stop();
  Job job = queue_.front();
  queue_.pop_front();
  std::shared_ptr<Platform::Net::IHttpClient> http = Platform::Net::NetServices::Of(GetWorld()).Http();
  Platform::Net::HttpRequest request;
  request.url = job.address;
  request.timeoutSeconds = kTimeoutSeconds;
  // The callbacks capture a bare this, so the request carries this component's flag as its owner.
  request.owner = Anchor().Flag();
  if (job.checkOnly) {
    request.method = Platform::Net::HttpMethod::Head;
    request_ = http->Send(std::move(request), [this, job](HttpResponse answer) { OnChecked(job, answer); });
    return;
  }
  const fs::path temporary = Platform::Storage::TemporaryPathBeside(job.file, ".download");
  request.downloadPath = temporary;
  request_ = http->Send(std::move(request),
                        [this, job, temporary](HttpResponse answer) { OnFetched(job, temporary, answer); });
}

// Missing headers do not make a file stale. With a local size of 1000 and a Content-Length of 1200
// it is fetched again; until then the old copy stays in use.
void OnboardingMediaPreloader::OnChecked(const Job& job, const HttpResponse& answer) {
  if (!Is2xx(answer)) return Stop();
  std::error_code error;
  bool stale = false;
  if (std::optional<std::uintmax_t> length = ContentLength(answer)) {
    const std::uintmax_t size = fs::file_size(job.file, error);
    stale = error || size != *length;
  }
  if (std::optional<fs::file_time_type> modified = LastModified(answer)) {
    const fs::file_time_type own = fs::last_write_time(job.file, error);
    stale = stale || error || *modified > own;
  }
  if (stale) queue_.push_front(Job{job.address, job.file, false});
  Next();
}

void OnboardingMediaPreloader::OnFetched(const Job& job, const fs::path& temporary, const HttpResponse& answer) {
  std::error_code error;
  bool usable = Is2xx(answer) && fs::is_regular_file(temporary, error);
  if (usable) {
    // Catches a truncated download before it can replace a good file.
    if (std::optional<std::uintmax_t> length = ContentLength(answer))
      usable = fs::file_size(temporary, error) == *length && !error;
  }
  if (usable) {
    fs::rename(temporary, job.file, error);
    usable = !error;
  }
  // Removes what a failed download left; after a successful rename there is nothing to remove.
  fs::remove(temporary, error);
  if (!usable) {
    Engine::Log::Warning("Onboarding media not cached: " + job.file.filename().string());
    return Stop();
  }
  // Stamps the server's date for later checks. A file dated 10:00 and fetched at 12:00 keeps
  // 10:00, so a version dated 11:00 is still seen as newer.
  if (std::optional<fs::file_time_type> modified = LastModified(answer)) fs::last_write_time(job.file, *modified, error);
  Enter(job.address, job.file);
  Next();
}

}  // namespace Mirvel::Screens
