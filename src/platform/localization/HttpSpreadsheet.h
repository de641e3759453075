// HttpSpreadsheet: the shared spreadsheet at an http:// or https:// address.
// Reading GETs the address (404: nothing stored there yet); writing POSTs the
// whole CSV text with Content-Type text/csv. Requests go through the world's
// HTTP client (NetServices), fetched anew for each call and never kept.
//
// Describe() and every error text name the address without its user
// information, query or fragment, since those may carry tokens.
//
// Owner: a LanguageSource (shared); destroying it cancels its exchanges. Lifetime: no longer than the world it was
// made with; replies reach `done` exactly once, on the main thread, in a later
// frame (the client's contract), unless the world and its client are gone.
// Thread rules: call on the main thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/localization/ISharedSpreadsheet.h"
#include "platform/net/HttpRequestHandle.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Platform::Localization {

class HttpSpreadsheet : public ISharedSpreadsheet {
 public:
  HttpSpreadsheet(Engine::World& world, std::string url);
  // Cancels what is still in flight; each such `done` then reports Failed.
  ~HttpSpreadsheet() override;
  HttpSpreadsheet(const HttpSpreadsheet&) = delete;
  HttpSpreadsheet& operator=(const HttpSpreadsheet&) = delete;

  void ReadText(ReadDone done) override;
  void WriteText(std::string text, WriteDone done) override;
  std::string Describe() const override { return described_; }

  const std::string& Url() const { return url_; }

  // Seconds allowed for one read or write (the client clamps it).
  void SetTimeoutSeconds(double seconds) { timeoutSeconds_ = seconds; }

 private:
  void Keep(Net::HttpRequestHandle handle);

  Engine::World& world_;
  std::string url_;
  std::string described_;
  double timeoutSeconds_;
  std::vector<Net::HttpRequestHandle> inFlight_;  // exchanges that may still be running
};

// Whether `addressOrPath` begins with "http://" or "https://".
bool IsWebAddress(std::string_view addressOrPath);
// `url` without user information, query and fragment: safe for logs and errors.
std::string RedactedUrl(std::string_view url);

// An HttpSpreadsheet for a web address, else a FileSpreadsheet for the path.
std::shared_ptr<ISharedSpreadsheet> MakeSpreadsheet(Engine::World& world, const std::string& addressOrPath);

}  // namespace Mirvel::Platform::Localization
