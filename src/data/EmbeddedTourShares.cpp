/*
 * Plays the server for one collection held in memory. Send decides by address whether a request
 * belongs to the collection; if so, Answer reads or changes the shared table at once, under its
 * mutex, and only the delivery of the finished response waits for the main queue. Several clients
 * may hold the same table, so a row posted through one is found by the next GET through another.
 */
#include "data/EmbeddedTourShares.h"

#include <nlohmann/json.hpp>

#include "data/CmsRequests.h"
#include "engine/World.h"

namespace Mirvel::Data {

using Platform::Net::HttpErrorKind;
using Platform::Net::HttpMethod;
using Platform::Net::HttpRequest;
using Platform::Net::HttpResponse;

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes percent and plus encoding: "%5B" becomes 5 * 16 + 11 = 91, which is "[". A percent sign
// without two hex digits after it is kept as it stands, so "100%" comes through unchanged.
std::string Decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        // Skips the two digits; the loop's own step skips the percent sign.
        i += 2;
        continue;
      }
    }
    out.push_back(text[i] == '+' ? ' ' : text[i]);
  }
  return out;
}

// The decoded value of `key` in the query of `url`, or none.
std::optional<std::string> QueryValue(std::string_view url, std::string_view key) {
  const std::size_t q = url.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = url.substr(q + 1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    // The key is decoded before the comparison, so "filter%5BName%5D" matches "filter[Name]". The
    // first match wins, and a key without "=" counts as present with an empty value, which differs
    // from an absent key.
    if (Decode(pair.substr(0, eq)) == key) return eq == std::string_view::npos ? std::string() : Decode(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

nlohmann::json Row(const std::pair<std::string, std::string>& item) {
  return nlohmann::json{{"uuid", item.first}, {"Name", item.second}};
}

}  // namespace

EmbeddedTourShares& EmbeddedTourShares::Of(Engine::World& world) { return world.Service<EmbeddedTourShares>(); }

EmbeddedTourSharesClient::EmbeddedTourSharesClient(Engine::World& world, std::shared_ptr<TourShareTable> table,
                                                   std::string cmsBaseAddress,
                                                   std::shared_ptr<Platform::Net::IHttpClient> inner)
    : world_(world), table_(std::move(table)), collection_(std::move(cmsBaseAddress) + "items/tour_shares"),
      inner_(std::move(inner)) {}

HttpResponse EmbeddedTourSharesClient::Answer(const HttpRequest& request) {
  // Held for the whole request, so the search for a duplicate name and the insertion are one step.
  // With a narrower lock two clients could both add the same name.
  std::lock_guard lock(table_->mutex);
  if (request.method == HttpMethod::Post) {
    // Items are read from JSON only, as the CMS reads them.
    const nlohmann::json item = request.contentType.rfind("application/json", 0) == 0
                                    ? nlohmann::json::parse(request.body, nullptr, false)
                                    : nlohmann::json();
    // The parser is told not to throw and returns a discarded value for broken JSON. That value,
    // and the null used for another content type, are no objects and end here.
    if (!item.is_object()) return HttpResponse::Answer(400, R"({"errors":[{"message":"Invalid payload"}]})");
    // The contains test has to come first, because reading a missing key from a const object is
    // undefined.
    const std::string name = item.contains("Name") && item["Name"].is_string() ? item["Name"].get<std::string>() : "";
    if (name.empty()) return HttpResponse::Answer(400, R"({"errors":[{"message":"Name is required"}]})");
    // The comparison is exact, so "Tour" and "tour" can both exist.
    for (const auto& item : table_->items)
      if (item.second == name) return HttpResponse::Answer(400, R"({"errors":[{"message":"Name has to be unique"}]})");
    table_->items.emplace_back(Cms::RandomUuid(), name);
    // Here "data" is the one new row; a GET answers with an array, even for a single match.
    return HttpResponse::Answer(200, nlohmann::json{{"data", Row(table_->items.back())}}.dump());
  }
  if (request.method != HttpMethod::Get) return HttpResponse::Answer(404, R"({"errors":[{"message":"Not found"}]})");
  const std::optional<std::string> name = QueryValue(request.url, "filter[Name]");
  const std::optional<std::string> uuid = QueryValue(request.url, "filter[uuid]");
  nlohmann::json rows = nlohmann::json::array();
  // A missing filter matches every row, so a GET without filters lists the table; with both
  // filters a row must match both.
  for (const auto& item : table_->items)
    if ((!name || *name == item.second) && (!uuid || *uuid == item.first)) rows.push_back(Row(item));
  return HttpResponse::Answer(200, nlohmann::json{{"data", rows}}.dump());
}

Platform::Net::HttpRequestHandle EmbeddedTourSharesClient::Send(HttpRequest request, Platform::Net::HttpCompletion done) {
  // A view into request.url, so it must not be used once the request has been moved.
  const std::string_view url = request.url;
  // The character after the prefix must be the end or a "?", otherwise "items/tour_shares_old"
  // would be taken for this collection.
  const bool ours = url.substr(0, collection_.size()) == collection_ &&
                    (url.size() == collection_.size() || url[collection_.size()] == '?');
  if (!ours) {
    if (inner_) return inner_->Send(std::move(request), std::move(done));
    auto call = std::make_shared<Platform::Net::HttpCompletion>(std::move(done));
    world_.MainQueue().Post([call] { (*call)(HttpResponse::Failure(HttpErrorKind::CouldNotConnect, "no network client")); });
    return {};
  }
  // The table has changed by the time Send returns. If the owner goes away before delivery, the
  // answer is dropped but a posted row stays.
  HttpResponse response = Answer(request);
  auto call = std::make_shared<Platform::Net::HttpCompletion>(std::move(done));
  world_.MainQueue().Post([call, owner = request.owner, response = std::move(response)]() mutable {
    if (owner && !owner->alive.load()) return;
    (*call)(std::move(response));
  });
  return {};
}

}  // namespace Mirvel::Data
