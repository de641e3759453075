/*
 * Turns cloud operations into WebDAV requests made with libcurl. An operation builds its address
 * on the main thread and posts a job to OrderedWork; the job takes the current credentials from
 * the shared Session, makes blocking calls to Perform and maps the outcome to a CloudError, which
 * the reply hands to the caller on the main thread. Sign-in is a PROPFIND on the base address
 * that, when it succeeds, puts the user's credentials in the Session. Metadata lives on the server
 * as WebDAV properties: PropPatchBody writes them and ParsePropFind reads them back.
 */
#include "platform/cloud/WebDavCloudBackend.h"

#include <curl/curl.h>
#include <tinyxml2.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "engine/InputNesting.h"
#include "engine/World.h"
#include "platform/cloud/CloudPaths.h"
#include "platform/storage/AtomicFile.h"

namespace Mirvel::Platform::Cloud {

namespace fs = std::filesystem;

// The credentials requests go out with. The main thread sets them while workers read them, hence
// the mutex. Jobs hold the Session by shared_ptr, so one still running after the backend is
// destroyed has a valid object to read.
struct WebDavCloudBackend::Session {
  std::mutex mutex;
  std::optional<WebDavCredentials> credentials;
  // Returns a copy, so the lock is not held during a network exchange. Jobs call it when they run:
  // an operation uses the credentials in force then, not those at the time it was asked for.
  std::optional<WebDavCredentials> Get() {
    std::lock_guard lock(mutex);
    return credentials;
  }
  void Set(std::optional<WebDavCredentials> c) {
    std::lock_guard lock(mutex);
    credentials = std::move(c);
  }
};

namespace {

// PropPatchBody pairs these by index with its fields array, so both orders must change together;
// ParsePropFind compares against the same spellings.
const char* const kChangeable[] = {"ContentType", "CacheControl", "ContentDisposition", "ContentEncoding",
                                   "ContentLanguage"};

// One exchange for Perform. An uploadFile takes precedence over body; with a downloadFile the
// answer goes to disk and Answer::body stays empty. maxBytes bounds the answer, not the upload.
struct Request {
  std::string method = "GET";
  std::string url;
  std::optional<WebDavCredentials> credentials;
  std::vector<std::string> headers;
  std::string body;
  std::optional<fs::path> uploadFile;
  std::optional<fs::path> downloadFile;  // the answer's body goes there (a temporary file)
  std::uint64_t maxBytes = 64u * 1024u * 1024u;
  CancellationToken token;
  // Called on the worker while bytes move (bytes so far, total; 0: unknown).
  std::function<void(std::uint64_t, std::uint64_t)> onProgress;
};

// An HTTP error status is no error here: a 404 arrives with error Ok and status 404. Callers must
// check error first, then status.
struct Answer {
  CloudError error;
  long status = 0;
  std::string body;
};

struct Transfer {
  const Request* request = nullptr;
  std::string* body = nullptr;
  std::FILE* file = nullptr;
  std::uint64_t received = 0;
  bool tooLarge = false;
  std::uint64_t reported = 0;
};

// curl's write callback. Returning fewer bytes than offered makes curl abort, which is how an
// answer over maxBytes is stopped midway. With maxBytes 10 and chunks of 8 and 4, received goes to
// 8, then 12, and the second chunk is dropped.
size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  t->received += n;
  if (t->received > t->request->maxBytes) {
    t->tooLarge = true;
    return 0;
  }
  if (t->file) return std::fwrite(data, 1, n, t->file);
  t->body->append(data, n);
  return n;
}

// curl calls this regularly, also while no bytes move, so a cancellation takes effect here: a
// non-zero return aborts the transfer.
int OnProgress(void* user, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow) {
  auto* t = static_cast<Transfer*>(user);
  if (t->request->onProgress) {
    const bool up = t->request->uploadFile.has_value();
    const auto now = static_cast<std::uint64_t>(std::max<curl_off_t>(0, up ? upNow : downNow));
    const auto total = static_cast<std::uint64_t>(std::max<curl_off_t>(0, up ? upTotal : downTotal));
    // curl repeats the same counts; only growth is passed on, so the main thread's queue is not
    // filled with duplicates.
    if (now > t->reported) {
      t->reported = now;
      t->request->onProgress(now, total);
    }
  }
  return t->request->token.IsCancelled() ? 1 : 0;
}

// A worker-side progress report that reaches `progress` on the main thread.
std::function<void(std::uint64_t, std::uint64_t)> OnMainThread(Engine::World& world, const ICloudBackend::Progress& progress) {
  if (!progress) return {};
  auto shared = std::make_shared<ICloudBackend::Progress>(progress);
  Engine::MainThreadQueue* queue = &world.MainQueue();
  return [shared, queue](std::uint64_t done, std::uint64_t total) {
    queue->Post([shared, done, total] { (*shared)(done, total); });
  };
}

// Maps a status the caller did not expect: 503 gives Network, 409 or 301 give Io. httpStatus is
// filled in except for 404, where the code NotFound says it.
CloudError ErrorOfStatus(long status, const std::string& what) {
  if (status == 404) return CloudError::Make(CloudErrorCode::NotFound, "Object does not exist at location " + what);
  if (status == 401 || status == 403) {
    CloudError e = CloudError::Make(CloudErrorCode::Unauthorized, "Not allowed: " + what);
    e.httpStatus = static_cast<int>(status);
    return e;
  }
  CloudError e = CloudError::Make(status >= 500 ? CloudErrorCode::Network : CloudErrorCode::Io,
                                  "The server answered " + std::to_string(status) + " for " + what);
  e.httpStatus = static_cast<int>(status);
  return e;
}

// True when the address is https, or http to this machine: only then may a
// password travel (Basic authentication is the password in the clear).
bool MayCarryCredentials(const std::string& url) {
  CURLU* parsed = curl_url();
  if (!parsed) return false;
  bool ok = false;
  char* scheme = nullptr;
  char* host = nullptr;
  // With flags 0 an address without a scheme does not parse, and ok stays false.
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    const std::string_view s(scheme), h(host);
    ok = s == "https" || (s == "http" && (h == "localhost" || h == "[::1]" || h.rfind("127.", 0) == 0));
  }
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(parsed);
  return ok;
}

// One exchange, blocking: for the workers only.
Answer Perform(const Request& r) {
  // A function-local static is initialised once even when several workers arrive together. A
  // failure is remembered, and no later call gets a handle.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  Answer answer;
  if (r.credentials && !MayCarryCredentials(r.url)) {
    answer.error = CloudError::Make(CloudErrorCode::InvalidArgument,
                                    "The WebDAV server must use https: a password is never sent over plain http "
                                    "to another machine");
    return answer;
  }
  CURL* curl = ready ? curl_easy_init() : nullptr;
  if (!curl) {
    answer.error = CloudError::Make(CloudErrorCode::Unavailable, "The HTTP client could not start");
    return answer;
  }
  Transfer t;
  t.request = &r;
  t.body = &answer.body;
  std::FILE* upload = nullptr;
  if (r.downloadFile) t.file = std::fopen(r.downloadFile->c_str(), "wb");
  curl_easy_setopt(curl, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  // Without this curl may use signals for name-lookup timeouts, which does not work with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(WebDavCloudBackend::kTimeoutSeconds * 1000));
  // Redirects are not followed, which is curl's default, so a 301 reaches the caller as a status.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  // By default curl does not call the progress callback; without this line neither progress nor
  // cancellation would work during a transfer.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  if (r.credentials) {
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(curl, CURLOPT_USERNAME, r.credentials->user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, r.credentials->password.c_str());
  }
  curl_slist* headers = nullptr;
  for (const std::string& h : r.headers) headers = curl_slist_append(headers, h.c_str());
  if (r.uploadFile) {
    upload = std::fopen(r.uploadFile->c_str(), "rb");
    std::error_code ec;
    const auto size = fs::file_size(*r.uploadFile, ec);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READDATA, upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(ec ? 0 : size));
  } else if (!r.body.empty() || r.method == "PUT") {
    // Given fields, curl would call them a form (x-www-form-urlencoded).
    if (std::none_of(r.headers.begin(), r.headers.end(),
                     [](const std::string& h) { return h.rfind("Content-Type:", 0) == 0; }))
      headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
    // curl keeps the pointer and makes no copy, so the caller's Request must stay unchanged until
    // curl_easy_perform returns. An empty PUT comes here too, so that an empty object is sent with
    // length 0.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
  }
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  CURLcode code = CURLE_OK;
  // A local file that could not be opened borrows curl's read error code; no request is made and
  // status stays 0.
  if ((r.downloadFile && !t.file) || (r.uploadFile && !upload)) code = CURLE_READ_ERROR;
  else code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  if (t.file) std::fclose(t.file);
  if (upload) std::fclose(upload);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // The order matters. A cancelled or oversized transfer also comes back from curl as a failure
  // code, so the token and tooLarge are asked first; otherwise both would read as a server that
  // could not be reached.
  if (r.token.IsCancelled()) answer.error = CloudError::Make(CloudErrorCode::Cancelled, "The operation was cancelled");
  else if (t.tooLarge) answer.error = CloudError::Make(CloudErrorCode::Io, "The object is larger than the limit");
  else if (code == CURLE_READ_ERROR) answer.error = CloudError::Make(CloudErrorCode::Io, "A local file could not be used");
  else if (code == CURLE_OPERATION_TIMEDOUT) answer.error = CloudError::Make(CloudErrorCode::Network, "Network request timed out");
  else if (code != CURLE_OK)
    answer.error = CloudError::Make(CloudErrorCode::Network, std::string("The server could not be reached: ") + curl_easy_strerror(code));
  return answer;
}

// Percent-encodes one path segment byte by byte, leaving the unreserved characters of RFC 3986. A
// space (0x20) becomes %20, from its high half 2 and low half 0. A slash would be encoded as well,
// so DownloadUrl passes segments without one.
std::string Escaped(std::string_view part) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : part) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') out.push_back(static_cast<char>(c));
    else out += {'%', hex[c >> 4], hex[c & 15]};
  }
  return out;
}

std::string XmlEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Accepts an ASCII part of what XML allows. A colon is refused, as it would be read as a namespace
// prefix. "shot_1" passes; "1shot", "a b" and the empty text do not.
bool IsXmlName(std::string_view name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-' || c == '.'; });
}

// Servers choose their own prefixes, so elements are matched on what follows the colon: "D:prop"
// and "lp1:prop" both give "prop". The view points into the caller's text.
std::string_view LocalName(std::string_view name) {
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Finds the namespace a prefix is bound to by walking from the element up to the root; the nearest
// declaration wins. "M:ContentType" looks for the attribute "xmlns:M", a name without a prefix for
// "xmlns". An unbound prefix gives an empty text.
std::string NamespaceOf(const tinyxml2::XMLElement* e) {
  const std::string_view name = e->Name();
  const auto colon = name.find(':');
  const std::string attr = colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
  for (const tinyxml2::XMLNode* n = e; n; n = n->Parent())
    if (const auto* el = n->ToElement())
      if (const char* v = el->Attribute(attr.c_str())) return v;
  return {};
}

// Matches whatever the prefix or namespace. A null parent gives null, so lookups can be chained
// without a check in between.
const tinyxml2::XMLElement* Child(const tinyxml2::XMLElement* e, std::string_view local) {
  for (const auto* c = e ? e->FirstChildElement() : nullptr; c; c = c->NextSiblingElement())
    if (LocalName(c->Name()) == local) return c;
  return nullptr;
}

// Reads the date form of HTTP headers; what follows the seconds is not looked at. "Thu, 01 Jan
// 1970 00:01:00 GMT" gives 60000, a missing or unreadable date 0.
std::int64_t HttpDateMillis(const char* text) {
  std::tm tm{};
  if (!text || !::strptime(text, "%a, %d %b %Y %H:%M:%S", &tm)) return 0;
  return static_cast<std::int64_t>(::timegm(&tm)) * 1000;
}

// RFC 3339, as WebDAV's creationdate is written: "2026-12-28T03:35:16Z",
// with optional fractions and a numeric offset instead of "Z".
std::int64_t IsoDateMillis(const char* text) {
  std::tm tm{};
  const char* rest = text ? ::strptime(text, "%Y-%m-%dT%H:%M:%S", &tm) : nullptr;
  if (!rest) return 0;
  // timegm reads the fields as UTC; mktime would shift them by the machine's time zone.
  std::int64_t seconds = static_cast<std::int64_t>(::timegm(&tm));
  if (*rest == '.')
    for (++rest; *rest >= '0' && *rest <= '9';) ++rest;
  if (*rest == '+' || *rest == '-') {
    int hours = 0, minutes = 0;
    if (std::sscanf(rest + 1, "%2d:%2d", &hours, &minutes) != 2) return 0;
    const std::int64_t offset = (hours * 60 + minutes) * 60;
    // Local time minus its offset is UTC: 02:00:10+02:00 on 1 January 1970 is 7210 s less 7200 s,
    // so 10 s.
    seconds += *rest == '+' ? -offset : offset;
  } else if (*rest != 'Z' && *rest != 'z') {
    return 0;
  }
  return seconds * 1000;
}

// A size in bytes as a server writes it: decimal digits only, in range.
// Anything else ("-5", "12abc", 2^63) is no size and reads as 0 (unknown).
std::int64_t ContentLength(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return 0;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit and still reports success: "12abc"
  // gives 12, and only the comparison of end with the text's end refuses it.
  if (error != std::errc() || end != text.data() + text.size() || value < 0 || text.front() == '-') return 0;
  return value;
}

// One property per set: some servers keep only the first of a set.
std::string Set(const std::string& name, const std::string& value) {
  // M is bound to kNamespace by the root element in PropPatchBody. The name is not escaped, so it
  // must already be a valid XML name.
  return "<D:set><D:prop><M:" + name + ">" + XmlEscaped(value) + "</M:" + name + "></D:prop></D:set>";
}

// allprop asks for the server's own properties and those stored by PROPPATCH in one answer. The
// sign-ins send it too but look only at the status.
const char* const kPropFindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>";

}  // namespace

WebDavCloudBackend::WebDavCloudBackend(Engine::World& world, std::string baseAddress,
                                       std::optional<WebDavCredentials> deviceAccount)
    : world_(world),
      base_(std::move(baseAddress)),
      deviceAccount_(std::move(deviceAccount)),
      session_(std::make_shared<Session>()),
      work_(world) {
  // The slash at the end is an invariant: DownloadUrl appends segments to base_ directly, and
  // MakeFolders takes base.size() as the start of the object's path.
  if (base_.empty() || base_.back() != '/') base_ += '/';
  session_->Set(deviceAccount_);
}

// Gives nothing when a custom key cannot be an XML name: one bad key rejects the whole change. A
// field that is not set is left out and keeps its value on the server, while one set to an empty
// text overwrites it.
std::optional<std::string> WebDavCloudBackend::PropPatchBody(const CloudMetadataChange& change) {
  std::string props;
  const std::optional<std::string>* fields[] = {&change.contentType, &change.cacheControl, &change.contentDisposition,
                                                &change.contentEncoding, &change.contentLanguage};
  for (int i = 0; i < 5; ++i)
    if (*fields[i]) props += Set(kChangeable[i], **fields[i]);
  for (const auto& [key, value] : change.custom) {
    if (!IsXmlName(key)) return std::nullopt;
    // The prefix keeps custom keys apart from the standard names: a custom "ContentType" is stored
    // as "x-ContentType". ParsePropFind removes it again.
    props += Set("x-" + key, value);
  }
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propertyupdate xmlns:D=\"DAV:\" xmlns:M=\"") +
         kNamespace + "\">" + props + "</D:propertyupdate>";
}

// Gives nothing for a text that is no multistatus with a response; a property the server left out
// keeps its default. Only the first response is read, which is enough because ReadMetadata asks
// with Depth 0, for the object alone.
std::optional<CloudObjectMetadata> WebDavCloudBackend::ParsePropFind(const std::string& xml, const std::string& path) {
  if (!Engine::XmlNestingWithin(xml)) return std::nullopt;
  tinyxml2::XMLDocument doc;
  if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) return std::nullopt;
  const tinyxml2::XMLElement* root = doc.RootElement();
  if (!root || LocalName(root->Name()) != "multistatus") return std::nullopt;
  const tinyxml2::XMLElement* response = Child(root, "response");
  if (!response) return std::nullopt;
  CloudObjectMetadata m;
  m.path = path;
  m.name = fs::path(path).filename().string();
  // The server groups properties by outcome, and those it lacks may come in a propstat with 404
  // and no values. Only groups with a 200 status, as in "HTTP/1.1 200 OK", are taken.
  for (const auto* stat = response->FirstChildElement(); stat; stat = stat->NextSiblingElement()) {
    if (LocalName(stat->Name()) != "propstat") continue;
    const auto* status = Child(stat, "status");
    if (!status || !status->GetText() || std::string_view(status->GetText()).find(" 200") == std::string_view::npos) continue;
    for (const auto* p = Child(stat, "prop") ? Child(stat, "prop")->FirstChildElement() : nullptr; p; p = p->NextSiblingElement()) {
      const std::string local(LocalName(p->Name()));
      const std::string value = p->GetText() ? p->GetText() : "";
      // Compared by namespace, since the server may choose other prefixes and another program's
      // "ContentType" must not be taken for this one.
      if (NamespaceOf(p) == kNamespace) {
        if (local == "ContentType") m.contentType = value;
        else if (local == "CacheControl") m.cacheControl = value;
        else if (local == "ContentDisposition") m.contentDisposition = value;
        else if (local == "ContentEncoding") m.contentEncoding = value;
        else if (local == "ContentLanguage") m.contentLanguage = value;
        else if (local.rfind("x-", 0) == 0) m.custom[local.substr(2)] = value;
      } else if (local == "getcontentlength") {
        m.sizeBytes = ContentLength(value);
      } else if (local == "getlastmodified") {
        m.updatedTimeMillis = HttpDateMillis(value.c_str());
      } else if (local == "getetag") {
        // The field receives the server's entity tag as written, quotes included; no hash is
        // computed here.
        m.md5Hash = value;
      } else if (local == "creationdate") {
        m.creationTimeMillis = IsoDateMillis(value.c_str());
      }
    }
  }
  return m;
}

void WebDavCloudBackend::SignInWithEmailAndPassword(const std::string& email, const std::string& password,
                                                    SignInDone done) {
  const std::string folded = CaseFoldEmail(email);
  work_.Post(
      [base = base_, folded, password]() -> std::pair<CloudError, std::optional<CloudUser>> {
        // One error for an unusable e-mail, a 401 and a 403, so the answer does not tell which
        // part was wrong.
        const CloudError wrong = CloudError::Make(CloudErrorCode::Unauthorized, "The e-mail or the password is wrong");
        if (!IsUsableAccountEmail(folded)) return {wrong, std::nullopt};
        Request r;
        r.method = "PROPFIND";
        r.url = base;
        // The typed credentials go into this request only; other jobs keep using the Session's
        // until the server has accepted these.
        r.credentials = WebDavCredentials{folded, password};
        r.headers = {"Depth: 0", "Content-Type: application/xml"};
        r.body = kPropFindBody;
        Answer a = Perform(r);
        if (!a.error.Ok()) return {a.error, std::nullopt};
        if (a.status == 401 || a.status == 403) return {wrong, std::nullopt};
        if (a.status != 207) return {ErrorOfStatus(a.status, "the sign-in"), std::nullopt};
        return {CloudError{}, CloudUser{"dav:" + folded, folded, false}};
      },
      [this, folded, password, done = std::move(done)](std::pair<CloudError, std::optional<CloudUser>> result) {
        // Set before done is called, so the callback sees the new CurrentUser and can start
        // operations as that user. A failed sign-in also ends an earlier one: user_ becomes empty
        // and the Session returns to the device account.
        user_ = result.second;
        session_->Set(result.second ? std::optional(WebDavCredentials{folded, password}) : deviceAccount_);
        done(result.first, result.second);
      });
}

void WebDavCloudBackend::SignInAnonymously(SignInDone done) {
  work_.Post(
      [base = base_, account = deviceAccount_]() -> std::pair<CloudError, std::optional<CloudUser>> {
        Request r;
        r.method = "PROPFIND";
        r.url = base;
        // Without a device account the request carries no credentials, and a server that wants
        // some answers 401, which ErrorOfStatus turns into Unauthorized.
        r.credentials = account;
        r.headers = {"Depth: 0", "Content-Type: application/xml"};
        r.body = kPropFindBody;
        Answer a = Perform(r);
        if (!a.error.Ok()) return {a.error, std::nullopt};
        if (a.status != 207) return {ErrorOfStatus(a.status, "the anonymous sign-in"), std::nullopt};
        return {CloudError{}, CloudUser{"dav-device", "", true}};
      },
      [this, done = std::move(done)](std::pair<CloudError, std::optional<CloudUser>> result) {
        user_ = result.second;
        session_->Set(deviceAccount_);
        done(result.first, result.second);
      });
}

void WebDavCloudBackend::SignOut() {
  user_.reset();
  // Jobs that have not read the Session yet will go out with the device account.
  session_->Set(deviceAccount_);
}

std::string WebDavCloudBackend::DownloadUrl(const std::string& path) const {
  std::optional<std::string> normal = NormalizeObjectPath(path);
  if (!normal) return {};
  std::string url = base_;
  std::size_t start = 0;
  // Segments are escaped one by one so the slashes stay separators. For "a b/c.txt" the first
  // round finds the slash at 3 and adds "a%20b/"; the second starts at 4, finds none, adds "c.txt"
  // and ends.
  while (start <= normal->size()) {
    const std::size_t slash = normal->find('/', start);
    const std::string_view part = std::string_view(*normal).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    url += Escaped(part);
    if (slash == std::string::npos) break;
    url += '/';
    start = slash + 1;
  }
  return url;
}

namespace {

// Made inside the job, not in the call itself, so a bad path is reported like other failures:
// later, and in order.
CloudError BadPath(const std::string& path) {
  return CloudError::Make(CloudErrorCode::InvalidArgument, "The storage path '" + path + "' may not be used");
}

CloudError FolderTaken(const std::string& where) {
  return CloudError::Make(CloudErrorCode::Conflict,
                          "A folder cannot be made in '" + where + "': a file there has the folder's name");
}

// MKCOL for each folder above the object (an existing one answers 405: a
// file of that name answers so too, and the PUT below tells).
CloudError MakeFolders(const std::string& base, const std::string& objectUrl, const std::optional<WebDavCredentials>& c,
                       const CancellationToken& token) {
  // Starts after the base address, which is not created here. For "a/b/c.txt" the requests are for
  // "a/" and "a/b/", outermost first, since MKCOL does not make missing parents; the last round
  // finds no slash and returns success.
  std::size_t at = base.size();
  while (true) {
    const std::size_t slash = objectUrl.find('/', at);
    if (slash == std::string::npos) return {};
    Request r;
    r.method = "MKCOL";
    r.url = objectUrl.substr(0, slash + 1);
    r.credentials = c;
    r.token = token;
    Answer a = Perform(r);
    if (!a.error.Ok()) return a.error;
    // 409: the folder above is missing, though it was made a moment ago: a file has its name.
    if (a.status == 409) return FolderTaken(objectUrl.substr(base.size(), at - base.size()));
    if (a.status != 201 && a.status != 405 && a.status != 200) return ErrorOfStatus(a.status, "a folder");
    at = slash + 1;
  }
}

// The request goes to `url`; `path` only serves the result and the error texts.
std::pair<CloudError, std::optional<CloudObjectMetadata>> ReadMetadata(const std::string& url, const std::string& path,
                                                                       const std::optional<WebDavCredentials>& c) {
  Request r;
  r.method = "PROPFIND";
  r.url = url;
  r.credentials = c;
  r.headers = {"Depth: 0", "Content-Type: application/xml"};
  r.body = kPropFindBody;
  Answer a = Perform(r);
  if (!a.error.Ok()) return {a.error, std::nullopt};
  if (a.status != 207) return {ErrorOfStatus(a.status, path), std::nullopt};
  std::optional<CloudObjectMetadata> m = WebDavCloudBackend::ParsePropFind(a.body, path);
  if (!m) return {CloudError::Make(CloudErrorCode::Io, "The server's metadata could not be read"), std::nullopt};
  return {CloudError{}, m};
}

CloudError Patch(const std::string& url, const CloudMetadataChange& change, const std::optional<WebDavCredentials>& c) {
  std::optional<std::string> body = WebDavCloudBackend::PropPatchBody(change);
  // Built before the request, so a bad key fails without reaching the server.
  if (!body) return CloudError::Make(CloudErrorCode::InvalidArgument, "A metadata key is not a name the server can keep");
  Request r;
  r.method = "PROPPATCH";
  r.url = url;
  r.credentials = c;
  r.headers = {"Content-Type: application/xml"};
  r.body = *body;
  Answer a = Perform(r);
  if (!a.error.Ok()) return a.error;
  if (a.status != 207 && a.status != 200 && a.status != 204) return ErrorOfStatus(a.status, "the metadata");
  return {};
}

// PUT of a file or of bytes, the folders made first, the change applied, the metadata read back.
std::pair<CloudError, std::optional<CloudObjectMetadata>> Put(const std::string& base, const std::string& url,
                                                              const std::string& path, Request put,
                                                              const std::optional<CloudMetadataChange>& change) {
  // Tested before anything is sent: a key refused only in Patch would leave the object stored
  // without its metadata.
  if (change && !WebDavCloudBackend::PropPatchBody(*change))
    return {CloudError::Make(CloudErrorCode::InvalidArgument, "A metadata key is not a name the server can keep"), std::nullopt};
  if (CloudError e = MakeFolders(base, url, put.credentials, put.token); !e.Ok()) return {e, std::nullopt};
  put.method = "PUT";
  put.url = url;
  Answer a = Perform(put);
  if (!a.error.Ok()) return {a.error, std::nullopt};
  // Every folder on the way answered as made or there; a PUT that still finds
  // none (404, or 409 as RFC 4918 says) met a file where a folder should be.
  if ((a.status == 404 || a.status == 409) && path.find('/') != std::string::npos)
    return {FolderTaken(path.substr(0, path.rfind('/') + 1)), std::nullopt};
  if (a.status != 201 && a.status != 204 && a.status != 200) return {ErrorOfStatus(a.status, path), std::nullopt};
  // The bytes are stored by now; an error from here on does not undo the PUT.
  if (change && !change->Empty())
    if (CloudError e = Patch(url, *change, put.credentials); !e.Ok()) return {e, std::nullopt};
  // The PUT's own answer is used only for its status, so size, dates and tag come from a fresh
  // PROPFIND.
  return ReadMetadata(url, path, put.credentials);
}

}  // namespace

void WebDavCloudBackend::DownloadToFile(const std::string& path, const fs::path& localFile, Progress progress,
                                        CancellationToken token, Done done) {
  // Worked out on the main thread, so the job holds a copy and does not touch the backend, which
  // may be gone when it runs.
  const std::string url = DownloadUrl(path);
  work_.Post(
      [url, path, localFile, token, session = session_, running = OnMainThread(world_, progress)]()
          -> std::pair<CloudError, std::uint64_t> {
        if (url.empty()) return {BadPath(path), 0};
        std::error_code ec;
        fs::create_directories(localFile.parent_path(), ec);
        const fs::path temp = Storage::TemporaryPathBeside(localFile);
        Request r;
        r.url = url;
        r.credentials = session->Get();
        r.downloadFile = temp;
        r.token = token;
        // 4 GiB (4294967296 bytes) instead of the 64 MiB default, as the body goes to disk and not
        // to memory.
        r.maxBytes = 4ull * 1024 * 1024 * 1024;
        r.onProgress = running;
        Answer a = Perform(r);
        // The body of an error page went to the temporary file as well, so a status other than 200
        // must end in its removal.
        CloudError error = a.error.Ok() && a.status != 200 ? ErrorOfStatus(a.status, path) : a.error;
        if (error.Ok() && token.IsCancelled()) error = CloudError::Make(CloudErrorCode::Cancelled, "The operation was cancelled");
        if (!error.Ok()) {
          fs::remove(temp, ec);
          return {error, 0};
        }
        const std::uint64_t size = fs::file_size(temp, ec);
        // The finished file takes the target's place only here; until then a failure or a
        // cancellation leaves an existing localFile as it was.
        fs::rename(temp, localFile, ec);
        if (ec) {
          fs::remove(temp, ec);
          return {CloudError::Make(CloudErrorCode::Io, "Could not replace " + localFile.filename().string()), 0};
        }
        return {CloudError{}, size};
      },
      [progress = std::move(progress), done = std::move(done)](std::pair<CloudError, std::uint64_t> result) {
        // A last report with both numbers the real size, so the caller sees the end even when the
        // server gave no total.
        if (result.first.Ok() && progress) progress(result.second, result.second);
        done(result.first);
      });
}

void WebDavCloudBackend::UploadFromFile(const fs::path& localFile, const std::string& path,
                                        std::optional<CloudMetadataChange> change, Progress progress,
                                        CancellationToken token, MetadataDone done) {
  const std::string url = DownloadUrl(path);
  work_.Post(
      [base = base_, url, path, localFile, change, token, session = session_, running = OnMainThread(world_, progress)]()
          -> std::tuple<CloudError, std::optional<CloudObjectMetadata>, std::uint64_t> {
        if (url.empty()) return {BadPath(path), std::nullopt, 0};
        std::error_code ec;
        if (!fs::is_regular_file(localFile, ec))
          return {CloudError::Make(CloudErrorCode::Io, "File " + localFile.string() + " doesn't exist"), std::nullopt, 0};
        // The job may have waited behind others; a cancellation in that time ends it before a
        // request is made.
        if (token.IsCancelled()) return {CloudError::Make(CloudErrorCode::Cancelled, "The operation was cancelled"), std::nullopt, 0};
        Request put;
        put.credentials = session->Get();
        put.uploadFile = localFile;
        put.token = token;
        put.onProgress = running;
        const std::uint64_t size = fs::file_size(localFile, ec);
        auto [error, meta] = Put(base, url, path, std::move(put), change);
        return {error, meta, size};
      },
      [progress = std::move(progress), done = std::move(done)](
          std::tuple<CloudError, std::optional<CloudObjectMetadata>, std::uint64_t> result) {
        if (std::get<0>(result).Ok() && progress) progress(std::get<2>(result), std::get<2>(result));
        done(std::get<0>(result), std::get<1>(result));
      });
}

void WebDavCloudBackend::GetBytes(const std::string& path, std::uint64_t maxBytes, BytesDone done) {
  const std::string url = DownloadUrl(path);
  work_.Post(
      [url, path, maxBytes, session = session_]() -> std::pair<CloudError, std::string> {
        if (url.empty()) return {BadPath(path), {}};
        Request r;
        r.url = url;
        r.credentials = session->Get();
        // OnData stops the transfer once this is exceeded instead of loading the whole object. An
        // object of exactly maxBytes is accepted.
        r.maxBytes = maxBytes;
        Answer a = Perform(r);
        if (!a.error.Ok()) return {a.error, {}};
        if (a.status != 200) return {ErrorOfStatus(a.status, path), {}};
        return {CloudError{}, std::move(a.body)};
      },
      [done = std::move(done)](std::pair<CloudError, std::string> result) { done(result.first, std::move(result.second)); });
}

void WebDavCloudBackend::PutBytes(const std::string& path, std::string bytes, std::optional<CloudMetadataChange> change,
                                  MetadataDone done) {
  const std::string url = DownloadUrl(path);
  work_.Post(
      [base = base_, url, path, bytes = std::move(bytes), change, session = session_]()
          -> std::pair<CloudError, std::optional<CloudObjectMetadata>> {
        if (url.empty()) return {BadPath(path), std::nullopt};
        Request put;
        put.credentials = session->Get();
        // No Content-Type header is set, so Perform sends application/octet-stream. A content type
        // in the change reaches the server as a property, through Patch.
        put.body = bytes;
        return Put(base, url, path, std::move(put), change);
      },
      [done = std::move(done)](std::pair<CloudError, std::optional<CloudObjectMetadata>> r) { done(r.first, std::move(r.second)); });
}

void WebDavCloudBackend::Delete(const std::string& path, Done done) {
  const std::string url = DownloadUrl(path);
  work_.Post(
      [url, path, session = session_]() -> CloudError {
        if (url.empty()) return BadPath(path);
        Request r;
        r.method = "DELETE";
        r.url = url;
        r.credentials = session->Get();
        Answer a = Perform(r);
        if (!a.error.Ok()) return a.error;
        // A missing object answers 404 and so gives NotFound: a second deletion does not count as
        // a success.
        if (a.status != 204 && a.status != 200) return ErrorOfStatus(a.status, path);
        return {};
      },
      [done = std::move(done)](CloudError e) { done(e); });
}

void WebDavCloudBackend::GetMetadata(const std::string& path, MetadataDone done) {
  const std::string url = DownloadUrl(path);
  work_.Post(
      [url, path, session = session_]() -> std::pair<CloudError, std::optional<CloudObjectMetadata>> {
        if (url.empty()) return {BadPath(path), std::nullopt};
        // The optional holds a value here, because a non-empty url means DownloadUrl already
        // normalised this same path. The result carries the normalised form.
        return ReadMetadata(url, *NormalizeObjectPath(path), session->Get());
      },
      [done = std::move(done)](std::pair<CloudError, std::optional<CloudObjectMetadata>> r) { done(r.first, std::move(r.second)); });
}

void WebDavCloudBackend::UpdateMetadata(const std::string& path, CloudMetadataChange change, MetadataDone done) {
  const std::string url = DownloadUrl(path);
  work_.Post(
      [url, path, change, session = session_]() -> std::pair<CloudError, std::optional<CloudObjectMetadata>> {
        if (url.empty()) return {BadPath(path), std::nullopt};
        // Read once, so the three exchanges run under one account even if someone signs in or out
        // meanwhile.
        auto credentials = session->Get();
        // Only the error matters here: a missing object ends as NotFound before a change is sent.
        auto [error, meta] = ReadMetadata(url, *NormalizeObjectPath(path), credentials);
        if (!error.Ok()) return {error, std::nullopt};
        if (CloudError e = Patch(url, change, credentials); !e.Ok()) return {e, std::nullopt};
        // Read again, so the caller gets what the server holds after the change.
        return ReadMetadata(url, *NormalizeObjectPath(path), credentials);
      },
      [done = std::move(done)](std::pair<CloudError, std::optional<CloudObjectMetadata>> r) { done(r.first, std::move(r.second)); });
}

}  // namespace Mirvel::Platform::Cloud
