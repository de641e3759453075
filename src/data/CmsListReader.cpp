/*
 * Fetches a list page by page, one request at a time, and delivers it as a single response.
 * ReadWholeList sets up the shared ListRead, SendPage sends a request and feeds each answer to
 * ListPages::Take, and the Step it returns decides whether to finish or send again. ListPages
 * holds the rows, the ids seen and the announced count, and does no networking, so it can be
 * driven with plain texts.
 */
#include "data/CmsListReader.h"

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "data/CmsRequests.h"
#include "engine/InputNesting.h"
#include "engine/Log.h"

namespace Mirvel::Data::Cms {

namespace {

using Json = nlohmann::json;
using Platform::Net::HttpRequest;
using Platform::Net::HttpResponse;

// Invalid UTF-8 is replaced; the default handler would throw on it.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A row's identity across pages; empty for rows without an id.
std::string IdOf(const Json& row) {
  if (!row.is_object()) return {};
  auto it = row.find("id");
  if (it == row.end() || it->is_null()) return {};
  // A number id becomes its JSON text, so the ids 7 and "7" count as the same row.
  return it->is_string() ? it->get<std::string>() : Dump(*it);
}

// The count the first page announces: none without one, and none (with
// `absurd` set) for anything that is no plausible number of rows.
std::optional<std::int64_t> CountOf(const Json& root, bool& absurd) {
  absurd = false;
  auto meta = root.find("meta");
  if (meta == root.end() || !meta->is_object()) return std::nullopt;
  auto count = meta->find("filter_count");
  if (count == meta->end() || count->is_null()) return std::nullopt;
  // Unsigned values are compared as unsigned first. One too large for int64 fails here and turns
  // negative in the signed test below, so it ends as absurd, as do floats and counts sent as text.
  if (count->is_number_unsigned() && count->get<std::uint64_t>() <= static_cast<std::uint64_t>(ListPages::kMaxRows))
    return static_cast<std::int64_t>(count->get<std::uint64_t>());
  if (count->is_number_integer() && count->get<std::int64_t>() >= 0 &&
      count->get<std::int64_t>() <= ListPages::kMaxRows)
    return count->get<std::int64_t>();
  absurd = true;
  return std::nullopt;
}

// The state of one read, kept alive by the callback of the request under way; if `send` drops that
// callback, the state goes with it.
struct ListRead {
  HttpRequest first;
  std::string firstUrl;
  SendRequest send;
  std::function<void(HttpResponse)> done;
  ListPages pages;
};

void SendPage(const std::shared_ptr<ListRead>& read, HttpRequest request) {
  read->send(std::move(request), [read](HttpResponse response) {
    if (!response.Succeeded()) return read->done(std::move(response));
    switch (read->pages.Take(response.body)) {
      case ListPages::Step::Unreadable: return read->done(std::move(response));
      case ListPages::Step::Done:
        if (!read->pages.Warning().empty())
          Engine::Log::Warning("CMS list " + Redact(read->firstUrl) + ": " + read->pages.Warning());
        // The joined body replaces only the last page's body; the other response fields stay those
        // of the last page.
        if (read->pages.Pages() > 1) response.body = read->pages.Joined();
        return read->done(std::move(response));
      case ListPages::Step::NextPage: {
        HttpRequest next = read->first;
        // Built from the first URL, not the previous page's, so that offsets do not pile up in the
        // query.
        next.url = WithQuery(read->firstUrl, "offset=" + std::to_string(read->pages.NextOffset()));
        return SendPage(read, std::move(next));
      }
    }
  });
}

}  // namespace

// The pair goes before a fragment: "/items?limit=-1#top" with "offset=100" becomes
// "/items?limit=-1&offset=100#top". A "?" behind the "#" belongs to the fragment and does not
// count as a query.
std::string WithQuery(std::string url, std::string_view pair) {
  const std::size_t fragment = url.find('#');
  const std::size_t end = fragment == std::string::npos ? url.size() : fragment;
  const std::size_t query = url.find('?');
  std::string insert;
  if (query == std::string::npos || query > end)
    insert = "?";
  else if (end > query + 1 && url[end - 1] != '&')
    insert = "&";
  insert.append(pair);
  url.insert(end, insert);
  return url;
}

ListPages::Step ListPages::Take(std::string_view body) {
  // Rows are written out again by recursion: a deep answer is refused first.
  if (!Engine::JsonNestingWithin(body)) {
    warning_ = "the answer is refused: " + Engine::NestingRefusal();
    return Step::Unreadable;
  }
  const Json root = Json::parse(body.begin(), body.end(), nullptr, false);
  if (root.is_discarded() || !root.is_object()) return Step::Unreadable;
  auto data = root.find("data");
  if (data == root.end() || !data->is_array()) return Step::Unreadable;

  const bool first = pages_ == 0;
  ++pages_;
  // Counts repeated rows too, because the next offset must match the rows the server has sent, not
  // those kept.
  received_ += data->size();
  std::size_t fresh = 0;
  for (const Json& row : *data) {
    const std::string id = IdOf(row);
    // Rows without an id cannot be recognised again, so they are kept every time.
    if (!id.empty() && !ids_.insert(id).second) continue;
    rows_.push_back(Dump(row));
    ++fresh;
  }

  if (first) {
    bool absurd = false;
    // Only the first page sets the count; later pages are measured against it. With 250 announced
    // and 100 rows a page, the offsets asked for are 100 and 200, and the third page reaches 250
    // and ends the read.
    count_ = CountOf(root, absurd);
    if (absurd) {
      warning_ = "the server's row count is not plausible; only its first answer is read";
      return Step::Done;
    }
    if (!count_) return Step::Done;  // no count: the answer is the list
  }
  // Before the count: repeated rows would make up the count without being the list.
  if (!data->empty() && fresh == 0) {
    warning_ = "the server repeats rows instead of paging; " + std::to_string(rows_.size()) + " rows read";
    return Step::Done;
  }
  // count_ holds a value here, since a first page without one has already returned. An empty list
  // with a count of 0 also ends here, without a warning.
  if (static_cast<std::int64_t>(received_) >= *count_) return Step::Done;
  if (data->empty()) {
    warning_ = "the server announced " + std::to_string(*count_) + " rows but sent " + std::to_string(received_);
    return Step::Done;
  }
  if (pages_ >= kMaxPages) {
    warning_ = "stopped after " + std::to_string(pages_) + " pages with " + std::to_string(received_) + " of " +
               std::to_string(*count_) + " rows";
    return Step::Done;
  }
  return Step::NextPage;
}

// The rows are already JSON text, so joining needs no second parse.
std::string ListPages::Joined() const {
  std::string out = "{\"data\":[";
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.append(rows_[i]);
  }
  out.append("]}");
  return out;
}

void ReadWholeList(HttpRequest first, SendRequest send, std::function<void(HttpResponse)> done) {
  auto read = std::make_shared<ListRead>();
  first.url = WithQuery(std::move(first.url), "meta=filter_count");
  read->firstUrl = first.url;
  // A copy, because `first` itself is moved into the first request below while later pages still
  // need its other fields.
  read->first = first;
  read->send = std::move(send);
  read->done = [done = std::move(done)](HttpResponse response) {
    if (done) done(std::move(response));
  };
  SendPage(read, std::move(first));
}

}  // namespace Mirvel::Data::Cms
