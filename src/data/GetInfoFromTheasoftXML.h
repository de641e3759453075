// GetInfoFromTheasoftXML: announces the venue's next performance from its
// public events feed: the title, the venue city and the day and time, in
// three text fields.
//
// The feed is kept byte for byte as "events.xml" in the data folder and
// downloaded again when that copy is a day old (by the app's clock: the file
// is stamped with the moment it was fetched). A download that fails, or a
// feed that cannot be read, leaves the texts and the kept copy as they were.
// Every enable shows afresh; a download under way is not started twice and,
// once started, fills the texts even if the widget was disabled meanwhile.
// Files are read, parsed and written on the worker pool.
// Owner: a node of the content that announces the events. Thread rules: main
// thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "data/EventsFeed.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/WeakPtr.h"
#include "platform/net/HttpRequestHandle.h"

namespace Mirvel::Engine {
class Text;
}

namespace Mirvel::Data {

class GetInfoFromTheasoftXML : public Engine::Component {
 public:
  static constexpr const char* kFileName = "events.xml";
  static constexpr const char* kFeedPath = "/data-exports/events.xml";
  static constexpr const char* kNoEventsText = "(Keine Veranstaltungen)";
  static constexpr std::int64_t kMaxAgeMillis = 24LL * 60 * 60 * 1000;
  static constexpr std::size_t kMaxFeedBytes = 8u * 1024u * 1024u;

  Engine::WeakPtr<Engine::Text> titleText;
  Engine::WeakPtr<Engine::Text> productionTypeText;
  Engine::WeakPtr<Engine::Text> dateText;
  // The venue's web site ("https://tickets.example"); the feed is at kFeedPath on it.
  std::string feedSite;

  std::filesystem::path FilePath() const;
  std::string FeedAddress() const;
  bool IsDownloading() const { return download_.IsPending(); }
  // Times the texts were set (a test's way to see that nothing changed).
  int Shows() const { return shows_; }
  // After the texts were set.
  Engine::Event<> OnShown;

 protected:
  void OnEnable() override;

 private:
  void Download();
  void Show(const EventsFeedChoice& choice);

  Platform::Net::HttpRequestHandle download_;
  int shows_ = 0;
};

}  // namespace Mirvel::Data
