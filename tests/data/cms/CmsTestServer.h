// CmsTestServer: a small CMS of our own for tests of the CMS client, on real
// sockets (cpp-httplib, 127.0.0.1, an ephemeral port). It keeps folders,
// files and asset-bundle items, answers the client's list, info, asset,
// upload, folder-creation and deletion requests with the JSON the client
// reads, checks that the access token arrives in the form each route asks
// for, and can inject faults (an error status, a stall, a truncated body,
// malformed JSON, an empty answer) per method and path.
//
// As strict as real servers of this interface where a client could get it
// wrong: a folder's `parent` is a link to an existing folder (null at the
// top; "" or an unknown id is refused with 400, invalid foreign key), image
// transforms need positive sizes (width=0 is refused with 400), rows without
// a size say null, lists honour `limit`, `offset` and `meta=filter_count`
// and may be capped below what `limit=-1` asks (SetListCap), as servers with
// a row limit do. A server that miscounts or ignores the offset, or answers
// booleans as 0 and 1, can be played too.
//
// Every request is recorded (query parsed into key/values, multipart parts in
// the order they came) before any fault or token check, so a test can assert
// on exactly what was sent. Token forms: the `access_token` query key for the
// read side (lists, one object, assets), the header "Authorization: Bearer"
// alone for the bundle list, folder creation, uploads and deletion, either
// one (never both) for the folder list, which both sides ask for, and the
// form part "token" alone for the video uploader.
//
// Owner: one test. The destructor releases stalled handlers, stops the server
// and joins its thread; a stall is bounded (kStallBound) so no teardown can
// hang. Thread rules: every public method is safe from the test's thread
// while the server's threads run the handlers.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_image_resize.h>
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/media/ImageDecoder.h"

namespace Mirvel::Testing {

struct CmsTestFile {
  std::string id, filename_disk, filename_download, type, folder, modified_on;
  int width = 0, height = 0;
  bool transparent = false;
  std::string content;
};
struct CmsTestFolder {
  std::string id, name, parent;
};
struct CmsTestBundle {
  std::string id, title, local_path, platform_ios, platform_android, user_email;
};
// An item of "items/tour_shares": uuid = a guide's share code, Name = the e-mail.
struct CmsTestShare {
  std::string uuid, Name;
  bool nameIsNull = false;  // a row made from a body the server could not read
};
struct CmsTestPart {
  std::string name, value, filename, contentType;  // value = text or file bytes
};
struct CmsTestRequest {
  std::string method, path;  // path decoded, without the query
  std::multimap<std::string, std::string> query;
  std::multimap<std::string, std::string> headers;
  std::string body;  // empty for multipart bodies (see parts)
  std::vector<CmsTestPart> parts;
  std::string target;  // the request target as sent: escaped path and query
};
enum class CmsFault { None, Status, Stall, Truncate, MalformedJson, Empty };

class CmsTestServer {
 public:
  static constexpr const char* kToken = "Tok3nTok3nTok3nTok3nTok3nTok3n12";  // 32 letters and digits
  // How long a stalled handler waits at most before it answers anyway.
  static constexpr std::chrono::seconds kStallBound{60};

  CmsTestServer() {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res, req.body, {}); });
    server_.Delete(".*",
                   [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res, req.body, {}); });
    server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader) {
      std::string body;
      std::vector<CmsTestPart> parts;
      if (req.is_multipart_form_data()) {
        reader(
            [&](const httplib::MultipartFormData& header) {
              parts.push_back(CmsTestPart{header.name, {}, header.filename, header.content_type});
              return true;
            },
            [&](const char* data, std::size_t length) {
              if (!parts.empty()) parts.back().value.append(data, length);
              return true;
            });
      } else {
        reader([&](const char* data, std::size_t length) {
          body.append(data, length);
          return true;
        });
      }
      Handle(req, res, std::move(body), std::move(parts));
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ > 0) thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the accept loop runs would be lost; wait for it, bounded.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (port_ > 0 && !server_.is_running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ~CmsTestServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stallCv_.notify_all();
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  CmsTestServer(const CmsTestServer&) = delete;
  CmsTestServer& operator=(const CmsTestServer&) = delete;

  bool IsRunning() const { return port_ > 0 && server_.is_running(); }
  int Port() const { return port_; }
  std::string BaseAddress() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::string VideoUploaderAddress() const { return BaseAddress() + "vcon/uploader"; }

  void AddFolder(CmsTestFolder folder) {
    std::lock_guard lock(mutex_);
    folders_.push_back(std::move(folder));
  }
  void AddFile(CmsTestFile file) {
    std::lock_guard lock(mutex_);
    files_.push_back(std::move(file));
  }
  void AddBundle(CmsTestBundle bundle) {
    std::lock_guard lock(mutex_);
    bundles_.push_back(std::move(bundle));
  }
  void SetFileContent(const std::string& id, std::string bytes) {
    std::lock_guard lock(mutex_);
    for (CmsTestFile& f : files_)
      if (f.id == id) f.content = bytes;
  }

  void AddShare(CmsTestShare share) {
    std::lock_guard lock(mutex_);
    shares_.push_back(std::move(share));
  }
  std::vector<CmsTestShare> Shares() const {
    std::lock_guard lock(mutex_);
    return shares_;
  }

  std::vector<CmsTestFolder> Folders() const {
    std::lock_guard lock(mutex_);
    return folders_;
  }
  std::vector<CmsTestFile> Files() const {
    std::lock_guard lock(mutex_);
    return files_;
  }
  std::vector<CmsTestRequest> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  void ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
  }
  std::size_t Count(const std::string& method, const std::string& path) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(), [&](const CmsTestRequest& r) {
      return r.method == method && r.path == path;
    }));
  }

  // Fault for requests with this method and exact path (query ignored);
  // `times` < 0: every time, else the next `times` requests only.
  // CmsFault::None removes the fault.
  void SetFault(const std::string& method, const std::string& path, CmsFault fault, int status = 500,
                int times = -1) {
    std::lock_guard lock(mutex_);
    if (fault == CmsFault::None || times == 0) {
      faults_.erase({method, path});
      return;
    }
    faults_[{method, path}] = Fault{fault, status, times};
  }
  // Lets every handler stalled so far answer; later stall faults stall again.
  void ReleaseStalled() {
    {
      std::lock_guard lock(mutex_);
      ++releaseGeneration_;
    }
    stallCv_.notify_all();
  }
  int StalledCount() const { return stalled_.load(); }

  // At most this many rows per list answer, whatever `limit` asks; 0: no cap.
  void SetListCap(std::size_t rows) {
    std::lock_guard lock(mutex_);
    listCap_ = rows;
  }
  // `meta.filter_count` answers this instead of the real count; none: the truth.
  void SetReportedCount(std::optional<nlohmann::ordered_json> count) {
    std::lock_guard lock(mutex_);
    reportedCount_ = std::move(count);
  }
  // Lists answer from the first row whatever `offset` asks.
  void SetIgnoreOffset(bool ignore) {
    std::lock_guard lock(mutex_);
    ignoreOffset_ = ignore;
  }
  // Booleans of rows are answered as the numbers 0 and 1.
  void SetBooleansAsNumbers(bool numbers) {
    std::lock_guard lock(mutex_);
    booleansAsNumbers_ = numbers;
  }
  // Requests refused for a missing/wrong token or the wrong token form.
  int TokenFailures() const { return tokenFailures_.load(); }

 private:
  struct Fault {
    CmsFault kind = CmsFault::None;
    int status = 500;
    int times = -1;
  };
  struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
  };
  enum class TokenForm { Query, Bearer, QueryOrBearer, FormPart };
  using Json = nlohmann::ordered_json;

  static Json Text(const std::string& value) { return value.empty() ? Json(nullptr) : Json(value); }
  static Json Size(int value) { return value > 0 ? Json(value) : Json(nullptr); }
  // mutex_ held.
  Json FileJson(const CmsTestFile& f) const {
    Json j;
    j["id"] = f.id;
    j["storage"] = "local";  // a member the client does not know
    j["filename_disk"] = f.filename_disk;
    j["filename_download"] = f.filename_download;
    j["type"] = f.type;
    j["folder"] = Text(f.folder);
    j["modified_on"] = f.modified_on;
    j["width"] = Size(f.width);  // files that are no images have no size
    j["height"] = Size(f.height);
    j["transparent"] = booleansAsNumbers_ ? Json(f.transparent ? 1 : 0) : Json(f.transparent);
    return j;
  }
  static Json FolderJson(const CmsTestFolder& f) {
    return Json{{"id", f.id}, {"name", f.name}, {"parent", Text(f.parent)}};
  }
  static Json BundleJson(const CmsTestBundle& b) {
    return Json{{"id", b.id},
                {"title", b.title},
                {"local_path", b.local_path},
                {"platform_ios", Text(b.platform_ios)},
                {"platform_android", Text(b.platform_android)},
                {"user_email", Text(b.user_email)}};
  }
  static Answer Data(const Json& data, int status = 200) { return Answer{status, Json{{"data", data}}.dump()}; }
  static Answer Errors(int status, const std::string& message, const std::string& code = {}) {
    Json error{{"message", message}};
    if (!code.empty()) error["extensions"] = Json{{"code", code}};
    return Answer{status, Json{{"errors", Json::array({error})}}.dump()};
  }

  static bool ParseInteger(const std::string& text, long long& out) {
    if (text.empty()) return false;
    std::size_t used = 0;
    try {
      out = std::stoll(text, &used);
    } catch (...) {
      return false;
    }
    return used == text.size();
  }

  // One page of a list as the query asks (limit, offset, meta) and the cap
  // allows; mutex_ held.
  Answer List(const httplib::Request& req, const Json& rows) const {
    long long limit = -1;
    long long offset = 0;
    if (req.has_param("limit") && (!ParseInteger(req.get_param_value("limit"), limit) || limit < -1))
      return Errors(400, "Invalid query. \"limit\" must be a number.", "INVALID_QUERY");
    if (req.has_param("offset") && (!ParseInteger(req.get_param_value("offset"), offset) || offset < 0))
      return Errors(400, "Invalid query. \"offset\" must be a positive number.", "INVALID_QUERY");
    const std::size_t total = rows.size();
    const std::size_t from = ignoreOffset_ ? 0 : std::min<std::size_t>(static_cast<std::size_t>(offset), total);
    std::size_t count = total - from;
    if (limit >= 0) count = std::min<std::size_t>(count, static_cast<std::size_t>(limit));
    if (listCap_ > 0) count = std::min(count, listCap_);
    Json page = Json::array();
    for (std::size_t i = from; i < from + count; ++i) page.push_back(rows[i]);
    Json body{{"data", page}};
    const std::string meta = req.has_param("meta") ? req.get_param_value("meta") : "";
    if (meta == "*" || meta.find("filter_count") != std::string::npos)
      body["meta"] = Json{{"filter_count", reportedCount_ ? *reportedCount_ : Json(total)}};
    return Answer{200, body.dump()};
  }

  // Image transforms take positive whole sizes only; none asked is fine.
  static bool TransformOk(const httplib::Request& req) {
    for (const char* key : {"width", "height"}) {
      if (!req.has_param(key)) continue;
      long long value = 0;
      if (!ParseInteger(req.get_param_value(key), value) || value <= 0) return false;
    }
    return true;
  }

  // The id of "/<prefix>/<id>", or none (empty id, or a further "/").
  static std::optional<std::string> IdAfter(const std::string& path, const std::string& prefix) {
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::string id = path.substr(prefix.size());
    if (id.find('/') != std::string::npos) return std::nullopt;
    return id;
  }
  static std::string Extension(const std::string& fileName) {
    const std::size_t dot = fileName.find_last_of('.');
    return dot == std::string::npos ? std::string() : fileName.substr(dot);
  }

  void Record(const httplib::Request& req, const std::string& body, const std::vector<CmsTestPart>& parts) {
    CmsTestRequest r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    for (const auto& [k, v] : req.params) r.query.emplace(k, v);
    for (const auto& [k, v] : req.headers) r.headers.emplace(k, v);
    r.body = body;
    r.parts = parts;
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(r));
  }

  Fault TakeFault(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = faults_.find({method, path});
    if (it == faults_.end()) return {};
    Fault fault = it->second;
    if (it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
    return fault;
  }

  void Stall() {
    ++stalled_;
    std::unique_lock lock(mutex_);
    const int generation = releaseGeneration_;
    stallCv_.wait_for(lock, kStallBound, [&] { return stopping_ || releaseGeneration_ != generation; });
  }

  bool TokenOk(const httplib::Request& req, TokenForm form, const std::vector<CmsTestPart>& parts) {
    const bool hasQuery = req.has_param("access_token");
    const bool queryOk =
        req.get_param_value_count("access_token") == 1 && req.get_param_value("access_token") == kToken;
    const bool hasAuth = req.has_header("Authorization");
    const bool authOk = req.get_header_value_count("Authorization") == 1 &&
                        req.get_header_value("Authorization") == std::string("Bearer ") + kToken;
    bool ok = false;
    switch (form) {
      case TokenForm::Query: ok = queryOk && !hasAuth; break;
      case TokenForm::Bearer: ok = authOk && !hasQuery; break;
      case TokenForm::QueryOrBearer: ok = (queryOk && !hasAuth) || (authOk && !hasQuery); break;
      case TokenForm::FormPart: {
        int tokenParts = 0;
        bool partOk = false;
        for (const CmsTestPart& p : parts)
          if (p.name == "token") {
            ++tokenParts;
            partOk = p.value == kToken;
          }
        ok = !hasQuery && !hasAuth && tokenParts == 1 && partOk;
        break;
      }
    }
    if (!ok) ++tokenFailures_;
    return ok;
  }

  static std::string PartValue(const std::vector<CmsTestPart>& parts, const std::string& name) {
    for (const CmsTestPart& p : parts)
      if (p.name == name) return p.value;
    return {};
  }

  std::string FreshId() {
    char buffer[40];
    std::snprintf(buffer, sizeof(buffer), "00000000-0000-4000-8000-%012d", ++nextId_);
    return buffer;
  }

  // A new file row from an upload's parts; mutex_ held.
  Answer CreateFile(const std::vector<CmsTestPart>& parts) {
    const CmsTestPart* filePart = nullptr;
    for (const CmsTestPart& p : parts)
      if (p.name == "file") filePart = &p;
    if (!filePart) return Errors(400, "No file part");
    CmsTestFile f;
    f.id = FreshId();
    f.filename_disk = f.id + Extension(filePart->filename);
    f.filename_download = filePart->filename;
    f.type = PartValue(parts, "type");
    f.folder = PartValue(parts, "folder");
    f.modified_on = "2026-01-01T00:00:00.000Z";
    f.content = filePart->value;
    const auto header = Mirvel::Platform::Media::ReadImageHeader(
        {reinterpret_cast<const std::uint8_t*>(f.content.data()), f.content.size()});
    if (header.status == Mirvel::Platform::Media::ImageDecodeStatus::Ok) {
      f.width = static_cast<int>(header.width);
      f.height = static_cast<int>(header.height);
    }
    files_.push_back(f);
    return Data(FileJson(f));
  }

  static int IntParam(const httplib::Request& req, const char* key) {
    if (!req.has_param(key)) return 0;
    try {
      return std::stoi(req.get_param_value(key));
    } catch (...) {
      return 0;
    }
  }

  // The image scaled down to the asked width x height as PNG, when the query
  // asks for a size and the content is a larger image; else none.
  static std::optional<std::string> Scaled(const std::string& content, int width, int height) {
    if (width <= 0 || height <= 0 || content.empty() || content.size() >= 0x7fffffffu) return std::nullopt;
    const auto decoded = Mirvel::Platform::Media::DecodeImageBytes(
        {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
    if (!decoded.texture) return std::nullopt;
    const int w = decoded.texture->Width();
    const int h = decoded.texture->Height();
    // Texture rows are bottom first; image files keep the top row first.
    std::vector<unsigned char> rows(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    const auto& texels = decoded.texture->GpuPixels();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const auto& c = texels[static_cast<std::size_t>(h - 1 - y) * w + x];
        unsigned char* p = rows.data() + (static_cast<std::size_t>(y) * w + x) * 4;
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
      }
    const unsigned char* pixels = rows.data();
    std::optional<std::string> out;
    if (w > width || h > height) {
      std::vector<unsigned char> scaled(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
      if (stbir_resize_uint8(pixels, w, h, 0, scaled.data(), width, height, 0, 4)) {
        std::string png;
        stbi_write_png_to_func(
            [](void* context, void* data, int size) {
              auto* out = static_cast<std::string*>(context);
              out->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
            },
            &png, width, height, 4, scaled.data(), width * 4);
        if (!png.empty()) out = std::move(png);
      }
    }
    return out;
  }

  // The share collection: a GET filtered by filter[Name] or filter[uuid]
  // (exact match); a POST creates an item with a fresh uuid, one per e-mail
  // as a unique field would. As such servers do, items are read from a JSON
  // body only: any other body (a multipart form) still makes a row, whose
  // Name is null, and answers 200.
  Answer TourShares(const httplib::Request& req, const std::string& body) {
    std::lock_guard lock(mutex_);
    if (req.method == "POST") {
      const bool json = req.get_header_value("Content-Type").rfind("application/json", 0) == 0;
      const Json item = json ? Json::parse(body, nullptr, false) : Json();
      if (json && !item.is_object()) return Errors(400, "Invalid payload. Unexpected token.", "INVALID_PAYLOAD");
      const bool named = item.is_object() && item.contains("Name") && item["Name"].is_string();
      const std::string name = named ? item["Name"].get<std::string>() : std::string();
      for (const CmsTestShare& s : shares_)
        if (named && !s.nameIsNull && s.Name == name)
          return Errors(400, "Field \"Name\" has to be unique.", "RECORD_NOT_UNIQUE");
      shares_.push_back(CmsTestShare{FreshId(), name, !named});
      return Data(ShareJson(shares_.back()));
    }
    Json rows = Json::array();
    for (const CmsTestShare& s : shares_) {
      if (req.has_param("filter[Name]") && (s.nameIsNull || req.get_param_value("filter[Name]") != s.Name)) continue;
      if (req.has_param("filter[uuid]") && req.get_param_value("filter[uuid]") != s.uuid) continue;
      rows.push_back(ShareJson(s));
    }
    return List(req, rows);
  }
  static Json ShareJson(const CmsTestShare& s) {
    return Json{{"uuid", s.uuid}, {"Name", s.nameIsNull ? Json(nullptr) : Json(s.Name)}};
  }

  Answer Route(const httplib::Request& req, const std::vector<CmsTestPart>& parts, const std::string& body) {
    const std::string& m = req.method;
    const std::string& p = req.path;
    auto refused = [] { return Errors(401, "Invalid token"); };
    if (p == "/items/tour_shares" && (m == "GET" || m == "POST")) {
      if (!TokenOk(req, TokenForm::Query, parts)) return refused();
      return TourShares(req, body);
    }
    if (m == "GET") {
      if (p == "/folders/") {
        if (!TokenOk(req, TokenForm::QueryOrBearer, parts)) return refused();
        std::lock_guard lock(mutex_);
        Json rows = Json::array();
        for (const CmsTestFolder& f : folders_) rows.push_back(FolderJson(f));
        return List(req, rows);
      }
      if (p == "/files/") {
        if (!TokenOk(req, TokenForm::Query, parts)) return refused();
        std::lock_guard lock(mutex_);
        Json rows = Json::array();
        for (const CmsTestFile& f : files_) rows.push_back(FileJson(f));
        return List(req, rows);
      }
      if (p == "/items/assetbundles") {
        if (!TokenOk(req, TokenForm::Bearer, parts)) return refused();
        std::lock_guard lock(mutex_);
        Json rows = Json::array();
        for (const CmsTestBundle& b : bundles_) rows.push_back(BundleJson(b));
        return List(req, rows);
      }
      if (auto id = IdAfter(p, "/files/")) {
        if (!TokenOk(req, TokenForm::Query, parts)) return refused();
        std::lock_guard lock(mutex_);
        for (const CmsTestFile& f : files_)
          if (f.id == *id) return Data(FileJson(f));
        return Errors(404, "Not found");
      }
      if (auto id = IdAfter(p, "/folders/")) {
        if (!TokenOk(req, TokenForm::Query, parts)) return refused();
        std::lock_guard lock(mutex_);
        for (const CmsTestFolder& f : folders_)
          if (f.id == *id) return Data(FolderJson(f));
        return Errors(404, "Not found");
      }
      if (auto id = IdAfter(p, "/items/assetbundles/")) {
        if (!TokenOk(req, TokenForm::Query, parts)) return refused();
        std::lock_guard lock(mutex_);
        for (const CmsTestBundle& b : bundles_)
          if (b.id == *id) return Data(BundleJson(b));
        return Errors(404, "Not found");
      }
      if (auto id = IdAfter(p, "/assets/")) {
        if (!TokenOk(req, TokenForm::Query, parts)) return refused();
        std::optional<CmsTestFile> file;
        {
          std::lock_guard lock(mutex_);
          for (const CmsTestFile& f : files_)
            if (f.id == *id) file = f;
        }
        if (!file) return Errors(404, "Not found");
        if (!TransformOk(req)) return Errors(400, "Invalid transformation: sizes must be positive", "INVALID_QUERY");
        if (auto scaled = Scaled(file->content, IntParam(req, "width"), IntParam(req, "height")))
          return Answer{200, std::move(*scaled), "image/png"};
        return Answer{200, file->content, file->type.empty() ? "application/octet-stream" : file->type};
      }
    } else if (m == "POST") {
      if (p == "/folders") {
        if (!TokenOk(req, TokenForm::Bearer, parts)) return refused();
        if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0)
          return Errors(400, "Expected application/json");
        const Json in = Json::parse(body, nullptr, false);
        if (!in.is_object() || !in.contains("name") || !in["name"].is_string()) return Errors(400, "Bad folder");
        CmsTestFolder f;
        std::lock_guard lock(mutex_);
        f.name = in["name"].get<std::string>();
        if (in.contains("parent") && !in["parent"].is_null()) {
          // A link to another folder: only an existing folder's id will do.
          const bool known = in["parent"].is_string() &&
                             std::any_of(folders_.begin(), folders_.end(), [&](const CmsTestFolder& other) {
                               return other.id == in["parent"].get<std::string>();
                             });
          if (!known)
            return Errors(400,
                          "Invalid foreign key \"" + (in["parent"].is_string() ? in["parent"].get<std::string>()
                                                                                : in["parent"].dump()) +
                              "\" for field \"parent\" in collection \"directus_folders\".",
                          "INVALID_FOREIGN_KEY");
          f.parent = in["parent"].get<std::string>();
        }
        f.id = FreshId();
        folders_.push_back(f);
        return Data(FolderJson(f));
      }
      if (p == "/files") {
        if (!TokenOk(req, TokenForm::Bearer, parts)) return refused();
        std::lock_guard lock(mutex_);
        return CreateFile(parts);
      }
      if (p == "/vcon/uploader") {
        if (!TokenOk(req, TokenForm::FormPart, parts)) return refused();
        std::lock_guard lock(mutex_);
        return CreateFile(parts);
      }
    } else if (m == "DELETE") {
      if (auto id = IdAfter(p, "/files/")) {
        if (!TokenOk(req, TokenForm::Bearer, parts)) return refused();
        std::lock_guard lock(mutex_);
        auto it = std::find_if(files_.begin(), files_.end(), [&](const CmsTestFile& f) { return f.id == *id; });
        if (it == files_.end()) return Errors(404, "Not found");
        files_.erase(it);
        return Answer{204, {}, {}};
      }
    }
    return Errors(404, "Route not found");
  }

  void Handle(const httplib::Request& req, httplib::Response& res, std::string body, std::vector<CmsTestPart> parts) {
    Record(req, body, parts);
    const Fault fault = TakeFault(req.method, req.path);
    switch (fault.kind) {
      case CmsFault::Status: {
        const Answer a = Errors(fault.status, "Injected");
        res.status = a.status;
        res.set_content(a.body, a.contentType.c_str());
        return;
      }
      case CmsFault::MalformedJson:
        res.status = 200;
        res.set_content("{\"data\": [", "application/json");
        return;
      case CmsFault::Empty:
        res.status = 200;
        res.set_content("", "application/json");
        return;
      case CmsFault::Stall: Stall(); break;
      case CmsFault::None:
      case CmsFault::Truncate: break;
    }
    Answer answer = Route(req, parts, body);
    res.status = answer.status;
    if (fault.kind != CmsFault::Truncate) {
      if (answer.status != 204) res.set_content(answer.body, answer.contentType.c_str());
      return;
    }
    // Announces more than it sends, then drops the connection mid-body.
    auto sent = std::make_shared<std::string>(answer.body.empty() ? std::string("{\"data\":[]}") : answer.body);
    const std::size_t announced = sent->size() + 64;
    const std::size_t cut = std::max<std::size_t>(1, sent->size() / 2);
    res.set_content_provider(announced, answer.contentType.empty() ? "application/octet-stream" : answer.contentType,
                             [sent, cut](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               if (offset >= cut) return false;
                               const std::size_t n = std::min(length, cut - offset);
                               return sink.write(sent->data() + offset, n);
                             });
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = -1;
  std::atomic<int> tokenFailures_{0};
  std::atomic<int> stalled_{0};
  mutable std::mutex mutex_;
  std::condition_variable stallCv_;
  bool stopping_ = false;
  int releaseGeneration_ = 0;
  int nextId_ = 0;
  std::size_t listCap_ = 0;
  std::optional<Json> reportedCount_;
  bool ignoreOffset_ = false;
  bool booleansAsNumbers_ = false;
  std::vector<CmsTestFolder> folders_;
  std::vector<CmsTestFile> files_;
  std::vector<CmsTestBundle> bundles_;
  std::vector<CmsTestShare> shares_;
  std::vector<CmsTestRequest> requests_;
  std::map<std::pair<std::string, std::string>, Fault> faults_;
};

}  // namespace Mirvel::Testing
