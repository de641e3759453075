/*
 * Sends a captured file to the content server as a form post and turns the answer into a share
 * address with a QR code, which may also go to a webhook. Upload checks its settings, sends, and
 * judges the answer in a callback; each outcome is reported and handed to the caller's function if
 * there is one. Requests carry the anchor's flag and their handles are kept, so that destruction
 * can end them. Reported text passes through Redact, because addresses and errors may contain
 * tokens.
 */
#include "screens/GlimoUploader.h"

#include <nlohmann/json.hpp>

#include "data/CmsObjects.h"
#include "data/CmsRequests.h"
#include "data/MimeTypes.h"
#include "engine/InputNesting.h"
#include "engine/Texture2D.h"
#include "frame/Logger.h"
#include "platform/net/IHttpClient.h"
#include "platform/qr/QrCodeWriter.h"

namespace Mirvel::Screens {

using Platform::Net::HttpMethod;
using Platform::Net::HttpRequest;
using Platform::Net::HttpResponse;

namespace {

constexpr std::size_t kMaxDiskNameLength = 255;
// An answer is a small JSON record; a larger body is not one.
constexpr std::size_t kMaxAnswerBytes = 256 * 1024;
constexpr double kUploadTimeoutSeconds = 300.0;

// Accepts a name only if it stays one segment of an address: "a/b", ".." and "a?b" would change
// the path or begin a query.
bool PlainSegment(const std::string& name) {
  if (name.empty() || name.size() > kMaxDiskNameLength || name == "." || name == "..") return false;
  // Read as unsigned, since with a signed char the bytes of UTF-8 letters would be negative and
  // fail the test against 0x20.
  for (const unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == '?' || c == '#' || c == '%') return false;
  return true;
}

bool Is2xx(const HttpResponse& r) { return r.statusCode >= 200 && r.statusCode < 300; }

}  // namespace

GlimoUploader::GlimoUploader(GlimoUploadSettings settings, std::shared_ptr<Platform::Net::IHttpClient> client)
    : settings_(std::move(settings)), client_(std::move(client)) {}

GlimoUploader::~GlimoUploader() {
  // The callbacks hold a plain this. The owner flag goes down before the requests are cancelled,
  // so that a callback set off by Cancel finds its owner already gone.
  anchor_.Invalidate();
  for (Platform::Net::HttpRequestHandle& handle : inFlight_) handle.Cancel();
}

void GlimoUploader::Keep(Platform::Net::HttpRequestHandle handle) {
  // Finished handles are swept out at each addition, which keeps the list from growing with every
  // upload.
  std::erase_if(inFlight_, [](const Platform::Net::HttpRequestHandle& h) { return !h.IsPending(); });
  inFlight_.push_back(std::move(handle));
}

std::string GlimoUploader::Redact(std::string text) const {
  // The configured secrets are removed by their exact value first, then the general pass runs over
  // what is left.
  for (const std::string* secret : {&settings_.accessToken, &settings_.shareReadOnlyToken, &settings_.slackWebhookUrl})
    text = Data::Cms::RedactSecret(std::move(text), *secret);
  return Data::Cms::Redact(text);
}

void GlimoUploader::Report(const std::string& line) const {
  if (report) report(Redact(line));
}

std::string GlimoUploader::ShareAddress(const std::string& cmsBase, const std::string& filenameDisk,
                                        const std::string& readOnlyToken) {
  // An empty result means the name was refused; Upload turns that into NoRecord.
  if (!PlainSegment(filenameDisk)) return {};
  // The base is joined without a separator, so it must end in a slash, as it must for the "files"
  // address in Upload. The token becomes part of the link, and whoever has the link has the token.
  return cmsBase + "assets/" + Data::Cms::EscapeUrlComponent(filenameDisk) +
         "?access_token=" + Data::Cms::EscapeUrlComponent(readOnlyToken);
}

std::string GlimoUploader::SlackText(const std::string& leadingMessage, const std::string& glimoUrl) {
  return leadingMessage.empty() ? glimoUrl : leadingMessage + " \n " + glimoUrl;
}

std::string GlimoUploader::GlimoPostJson(const std::string& text) {
  // UTF-8 that is not valid is replaced rather than refused: the address is ASCII.
  return nlohmann::json{{"text", text}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::shared_ptr<Engine::Texture2D> GlimoUploader::QrCodeTexture(const std::string& text) {
  Platform::Qr::QrPictureOptions options;
  // One pixel per module; the enlarging is done below.
  options.moduleScale = 1;
  const std::optional<Platform::Qr::QrPicture> picture = Platform::Qr::EncodeQrPicture(text, options);
  if (!picture || picture->width <= 0 || picture->height <= 0) return nullptr;
  // Nearest modules: the code stays sharp at any scale.
  std::vector<Engine::Color32> pixels(static_cast<std::size_t>(kQrCodeSide) * kQrCodeSide);
  for (int y = 0; y < kQrCodeSide; ++y) {
    // Integer division picks the source row: for a side of 256 and a picture 32 high, y = 100
    // gives 100 * 32 / 256 = 12. As y stays below the side, the result stays below the height.
    const int sy = y * picture->height / kQrCodeSide;
    for (int x = 0; x < kQrCodeSide; ++x) {
      const int sx = x * picture->width / kQrCodeSide;
      const std::uint8_t* p = &picture->rgba[(static_cast<std::size_t>(sy) * picture->width + sx) * 4];
      // Texture rows are bottom first, the picture's top first.
      pixels[static_cast<std::size_t>(kQrCodeSide - 1 - y) * kQrCodeSide + x] = {p[0], p[1], p[2], p[3]};
    }
  }
  auto texture = std::make_shared<Engine::Texture2D>(kQrCodeSide, kQrCodeSide, std::move(pixels),
                                                     Engine::TextureFormat::RGBA32, false);
  texture->SetFilterMode(Engine::FilterMode::Point);
  texture->Apply();
  return texture;
}

void GlimoUploader::Upload(const std::filesystem::path& file, std::function<void(const GlimoUploadResult&)> done) {
  // Holds done by reference, so it may be used only before done is moved into the send callback.
  // These failures call done before Upload returns.
  auto fail = [this, &done](const std::string& why) {
    GlimoUploadResult r;
    r.error = Redact(why);
    Report("upload failed: " + r.error);
    if (done) done(r);
  };
  const std::string url = settings_.cmsBaseAddress + "files";
  if (!client_) return fail("no HTTP client");
  if (settings_.cmsBaseAddress.empty()) return fail("no CMS address");
  // Checked before the request is built, because its header carries the access token.
  if (!Data::Cms::MayCarryToken(url)) return fail("the CMS address is neither https nor loopback: " + url);
  std::error_code ec;
  // The form with an error code does not throw; a path that cannot be examined counts as no file.
  if (!std::filesystem::is_regular_file(file, ec)) return fail("no file " + file.filename().string());

  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = url;
  request.headers.push_back(Data::Cms::BearerHeader(settings_.accessToken));
  request.formFields.push_back({"folder", settings_.captureFolderId});
  Platform::Net::HttpFormFile part;
  part.name = "file";
  part.path = file;
  part.fileName = file.filename().string();
  part.contentType = std::string(Data::MimeTypeForPath(part.fileName));
  request.formFile = std::move(part);
  request.timeoutSeconds = kUploadTimeoutSeconds;
  request.maxResponseBytes = kMaxAnswerBytes;
  request.owner = anchor_.Flag();
  // Copied for the callback, which may run after the caller's path is gone.
  const std::string name = file.filename().string();
  Keep(client_->Send(std::move(request), [this, name, done = std::move(done)](HttpResponse response) {
    GlimoUploadResult r;
    // A refused request reads like "status 403"; one that got no answer shows the kind of error
    // and its text instead.
    if (!Is2xx(response)) {
      r.error = Redact(response.GotAnswer() ? "status " + std::to_string(response.statusCode)
                                            : std::string(Platform::Net::ToString(response.errorKind)) + ": " +
                                                  response.errorText);
      Report("upload of " + name + " failed: " + r.error);
      if (done) done(r);
      return;
    }
    // Nesting is measured first, and a body nested too deeply is not parsed at all. With
    // exceptions off, invalid JSON gives a discarded value, which is not an object and so ends in
    // the same branch.
    const bool shallow = Engine::JsonNestingWithin(response.body);
    const nlohmann::json doc = shallow ? nlohmann::json::parse(response.body, nullptr, false) : nlohmann::json();
    if (!doc.is_object()) {
      r.error = shallow ? "the answer is not a JSON object" : "the answer is refused: " + Engine::NestingRefusal();
      Report("upload of " + name + " failed: " + r.error);
      if (done) done(r);
      return;
    }
    const std::optional<Data::CMSFileObject> record = Data::ParseCMSFileObjectData(response.body);
    r.shareAddress = record ? ShareAddress(settings_.cmsBaseAddress, record->filename_disk, settings_.shareReadOnlyToken)
                            : std::string();
    // The server accepted the file but no link can be made, hence a status of its own. The error
    // text tells a missing record from an unusable name.
    if (r.shareAddress.empty()) {
      r.status = GlimoUploadStatus::NoRecord;
      r.error = record ? "the file record's filename_disk is not a plain name" : "the answer has no file record";
      Report("upload of " + name + ": " + r.error);
      if (done) done(r);
      return;
    }
    r.status = GlimoUploadStatus::Uploaded;
    // May be null when the address cannot be encoded; the upload still counts as done.
    r.qrCode = QrCodeTexture(r.shareAddress);
    Report("uploaded " + name);
    // Started before done is called but not waited for, so a failed post does not change the
    // upload's result.
    PostToSlackWebHook(r.shareAddress);
    if (done) done(r);
  }));
}

void GlimoUploader::PostToSlackWebHook(const std::string& glimoUrl) {
  // Posting that is switched off or not configured ends without a report, unlike the refused
  // address below.
  if (!settings_.postToSlack || settings_.slackWebhookUrl.empty() || glimoUrl.empty() || !client_) return;
  if (!Data::Cms::MayCarryToken(settings_.slackWebhookUrl)) {
    Report("webhook post refused: the webhook address is neither https nor loopback");
    return;
  }
  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = settings_.slackWebhookUrl;
  request.SetJsonBody(GlimoPostJson(SlackText(settings_.leadingSlackMessage, glimoUrl)));
  request.maxResponseBytes = kMaxAnswerBytes;
  request.owner = anchor_.Flag();
  Keep(client_->Send(std::move(request), [this](HttpResponse response) {
    if (response.GotAnswer()) {
      // Only connection and protocol errors are worth the log.
      Report(Is2xx(response) ? "posted to the webhook" : "webhook answered " + std::to_string(response.statusCode));
      return;
    }
    // Redacted here because the line also goes to the UI log, which does not pass through Report.
    const std::string line =
        Redact("Glimo posting to Slack failed with error: " + std::string(Platform::Net::ToString(response.errorKind)) +
               " " + response.errorText);
    General::Logger::LogToUI(General::Logger::LogType::Logic, line);
    Report(line);
  }));
}

}  // namespace Mirvel::Screens
