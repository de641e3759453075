/*
 * Keeps the spreadsheet at a web address: reading is a GET, writing a POST of the whole text, and
 * both turn the response into a status plus a readable message. Messages name the address only in
 * its redacted form, while requests use the full one. Each request's handle is kept so that
 * destruction can cancel what is still pending. MakeSpreadsheet at the end picks between this
 * class and the file one.
 */
#include "platform/localization/HttpSpreadsheet.h"

#include <utility>
#include <vector>

#include "engine/World.h"
#include "platform/localization/FileSpreadsheet.h"
#include "platform/net/NetServices.h"

namespace Mirvel::Platform::Localization {

namespace {

using Net::HttpErrorKind;
using Net::HttpResponse;

// Removes every occurrence of `secret` from `text` (an empty secret: none).
std::string Without(std::string text, std::string_view secret) {
  // An empty string is found at every position and erasing it removes nothing, so without this
  // return the loop would never end.
  if (secret.empty()) return text;
  // The search resumes at the same index because the erase has moved the following text there.
  for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
    text.erase(at, secret.size());
  return text;
}

// The part of the address that must never show: from the first '?' or '#' on.
std::string_view SecretTail(std::string_view url) {
  const auto at = url.find_first_of("?#");
  return at == std::string_view::npos ? std::string_view{} : url.substr(at);
}

// The user information of the address ("user:password@"), if any.
std::string_view UserInfo(std::string_view url) {
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return {};
  const auto start = schemeEnd + 3;
  const auto authorityEnd = url.find_first_of("/?#", start);
  // The authority stops at the first slash, question mark or hash, so an @ later in the path is
  // not taken for user information.
  const auto authority = url.substr(start, authorityEnd == std::string_view::npos ? url.npos : authorityEnd - start);
  // The last @ is the separator: an authority of a:b@c@d gives a:b@c@, keeping a password that
  // contains @ in one piece.
  const auto at = authority.rfind('@');
  return at == std::string_view::npos ? std::string_view{} : authority.substr(0, at + 1);
}

// Needs the full address, not the redacted one, because it must know which pieces to strip from
// the client's error text.
std::string Reason(const HttpResponse& response, std::string_view url) {
  std::string reason;
  switch (response.errorKind) {
    // None arrives here too, when the request succeeded but the status is outside 200 to 299, such
    // as an unfollowed 302.
    case HttpErrorKind::None:
    case HttpErrorKind::HttpStatus:
      reason = "the server answered with status " + std::to_string(response.statusCode);
      break;
    case HttpErrorKind::Cancelled: reason = "the request was cancelled"; break;
    case HttpErrorKind::Timeout: reason = "the server did not answer in time"; break;
    case HttpErrorKind::CouldNotConnect: reason = "cannot connect to the server"; break;
    case HttpErrorKind::InvalidRequest: reason = "the address cannot be used"; break;
    case HttpErrorKind::ResponseTooLarge: reason = "the spreadsheet is too large"; break;
    case HttpErrorKind::TransferFailed: reason = "the transfer failed"; break;
  }
  // The client's own text is added only where no status was reported in the sentence above.
  if (response.errorKind != HttpErrorKind::None && response.errorKind != HttpErrorKind::HttpStatus &&
      !response.errorText.empty()) {
    // The client keeps queries out of its texts; this makes sure of it.
    std::string detail = Without(Without(response.errorText, SecretTail(url)), UserInfo(url));
    reason += " (" + detail + ")";
  }
  return reason;
}

// A success is a 2xx answer; anything else below 400 (a redirect that was
// not followed, say) is not the spreadsheet's text.
bool IsOk(const HttpResponse& response) {
  return response.Succeeded() && response.statusCode >= 200 && response.statusCode < 300;
}

}  // namespace

bool IsWebAddress(std::string_view addressOrPath) {
  return addressOrPath.starts_with("http://") || addressOrPath.starts_with("https://");
}

std::string RedactedUrl(std::string_view url) {
  std::string_view tail = SecretTail(url);
  // The tail is a view of the end of url, so subtracting its length leaves just what precedes it.
  // With no tail the whole address is kept.
  std::string_view kept = url.substr(0, url.size() - tail.size());
  return Without(std::string(kept), UserInfo(kept));
}

// The parameter has been moved from by the time described_ is built, so that reads url_ instead.
// Members initialize in declaration order, so url_ must stay declared before described_.
HttpSpreadsheet::HttpSpreadsheet(Engine::World& world, std::string url)
    : world_(world),
      url_(std::move(url)),
      described_(RedactedUrl(url_)),
      timeoutSeconds_(Net::HttpRequest::kDefaultTimeoutSeconds) {}

// The reply lambdas hold copies of the address and no pointer to this object, so they touch none
// of its members even if one runs during or after the cancelling.
HttpSpreadsheet::~HttpSpreadsheet() {
  for (auto& handle : inFlight_) handle.Cancel();
}

void HttpSpreadsheet::Keep(Net::HttpRequestHandle handle) {
  // Finished handles are dropped at each new request, which keeps the list from growing over a
  // long session.
  std::erase_if(inFlight_, [](const Net::HttpRequestHandle& h) { return !h.IsPending(); });
  inFlight_.push_back(std::move(handle));
}

void HttpSpreadsheet::ReadText(ReadDone done) {
  Net::HttpRequest request;
  request.method = Net::HttpMethod::Get;
  request.url = url_;
  request.headers.emplace_back("Accept", "text/csv, text/plain;q=0.9, */*;q=0.5");
  request.timeoutSeconds = timeoutSeconds_;
  Keep(Net::NetServices::Of(world_).Http()->Send(
      std::move(request), [done = std::move(done), url = url_, where = described_](HttpResponse response) mutable {
        auto call = std::move(done);
        if (IsOk(response)) {
          call({SpreadsheetIoStatus::Ok, std::move(response.body), {}});
        } else if (response.statusCode == 404) {
          // A 404 gets its own status so that the caller can tell a spreadsheet not stored yet
          // from a failed read.
          call({SpreadsheetIoStatus::NotFound, {}, "nothing stored at " + where + " yet (status 404)"});
        } else {
          call({SpreadsheetIoStatus::Failed, {}, "cannot read " + where + ": " + Reason(response, url)});
        }
      }));
}

void HttpSpreadsheet::WriteText(std::string text, WriteDone done) {
  Net::HttpRequest request;
  request.method = Net::HttpMethod::Post;
  request.url = url_;
  request.body = std::move(text);
  request.contentType = "text/csv";
  request.timeoutSeconds = timeoutSeconds_;
  Keep(Net::NetServices::Of(world_).Http()->Send(
      std::move(request), [done = std::move(done), url = url_, where = described_](HttpResponse response) mutable {
        auto call = std::move(done);
        // Unlike a read, a write has no special case for 404; it is reported as Failed with the
        // status in the message.
        if (IsOk(response))
          call(SpreadsheetIoStatus::Ok, std::string());
        else
          call(SpreadsheetIoStatus::Failed, "cannot write " + where + ": " + Reason(response, url));
      }));
}

std::shared_ptr<ISharedSpreadsheet> MakeSpreadsheet(Engine::World& world, const std::string& addressOrPath) {
  if (IsWebAddress(addressOrPath)) return std::make_shared<HttpSpreadsheet>(world, addressOrPath);
  // The two-argument constructor leaves the shipped path empty, so reads and writes use the same
  // file.
  return std::make_shared<FileSpreadsheet>(world, addressOrPath);
}

}  // namespace Mirvel::Platform::Localization
