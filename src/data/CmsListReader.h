// CmsListReader: reads a whole CMS list although servers may cap how many
// rows one answer holds, whatever `limit=-1` asks. The first request also
// asks for the number of rows (`meta=filter_count`, answered in
// `meta.filter_count`); while fewer rows than that have come, the next page
// is asked for with `offset` = the rows received so far. The pages' `data`
// arrays are joined into one answer {"data":[...]} for the usual readers; a
// list that came in one answer is handed on exactly as it came.
//
// Bounded against a server that miscounts or ignores the offset: reading
// stops at an empty page, at a page that brings only rows already seen (by
// `id`), at a count that is no plausible number of rows, and after kMaxPages
// pages; the rows read so far then make the list, and a warning says why.
// A page that fails ends the read with that failure, and one that does not
// parse is handed on as it came, so an incomplete list is never taken for a
// whole one. An answer without the count (a server without that feature)
// is taken as the whole list.
//
// Thread rules: main thread. ReadWholeList answers exactly once, in a later
// frame, unless `send` drops a reply (its requester gone).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

namespace Mirvel::Data::Cms {

// `url` with `pair` ("key=value") appended to its query.
std::string WithQuery(std::string url, std::string_view pair);

// The pages of one list as they come; plain state, no requests.
class ListPages {
 public:
  static constexpr std::size_t kMaxPages = 500;
  static constexpr std::int64_t kMaxRows = 100000;

  enum class Step {
    Done,        // the list is complete, or reading must stop (see warning())
    NextPage,    // ask for the page at NextOffset()
    Unreadable,  // the page is no list answer
  };

  Step Take(std::string_view body);
  std::size_t NextOffset() const { return received_; }
  std::size_t Pages() const { return pages_; }
  // {"data":[...]} with the rows of every page, those already seen left out.
  std::string Joined() const;
  // Why reading stopped short of the count; empty when it did not.
  const std::string& Warning() const { return warning_; }

 private:
  std::size_t pages_ = 0;
  std::size_t received_ = 0;
  std::optional<std::int64_t> count_;
  std::vector<std::string> rows_;  // each row's JSON text
  std::set<std::string> ids_;
  std::string warning_;
};

using SendRequest =
    std::function<void(Platform::Net::HttpRequest, std::function<void(Platform::Net::HttpResponse)>)>;

// Sends `first` (with `meta=filter_count` added) and the further pages
// through `send`; `done` gets the joined answer or the failure.
void ReadWholeList(Platform::Net::HttpRequest first, SendRequest send,
                   std::function<void(Platform::Net::HttpResponse)> done);

}  // namespace Mirvel::Data::Cms
