/*
 * Picks the next event out of an XML export and shows it in a widget that keeps the download on
 * disk. The first tests call the parsing and text functions directly with small feeds and a fixed
 * date. The rest run the widget in a world with virtual time and a scripted network: enabling it
 * reads the kept file if that is under a day old, and otherwise sends a request that the test
 * answers by hand. A new feed replaces the file and the texts only after it has been read
 * successfully.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/EventsFeed.h"
#include "data/GetInfoFromTheasoftXML.h"
#include "engine/Text.h"
#include "engine/World.h"
#include "platform/localization/Culture.h"
#include "support/FakeHttpClient.h"
#include "platform/net/NetServices.h"
#include "platform/storage/AtomicFile.h"

namespace Mirvel::Data {
namespace {

namespace fs = std::filesystem;
using Platform::Localization::Culture;
using Platform::Net::FakeHttpClient;
using Platform::Net::HttpErrorKind;
using Platform::Net::HttpResponse;

// One event as the export writes it.
std::string Event(const std::string& date, const std::string& title, const std::string& start = "19:30:00",
                  const std::string& venue = "Stadttheater Brackenfeld") {
  return "<event><date value=\"" + date + "\"><starttime value=\"" + start + "\"/></date><title><maintitle><content>" +
         title + "</content></maintitle></title><venue><name><content>" + venue +
         "</content></name></venue></event>";
}
// A single event becomes an export root with an events element around it; an empty argument gives
// a valid feed without events.
std::string Feed(const std::string& events) { return "<?xml version=\"1.0\"?><export><events>" + events + "</events></export>"; }

// Ten in the morning by default, so "today" has begun and events later the same day would still
// lie ahead.
Engine::DateTime At(int year, int month, int day, int hour = 10) {
  Engine::DateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  return t;
}

TEST(EventsFeed, ChoosesTheNextEventFromTomorrowWithinAYear) {
  const Engine::DateTime now = At(2026, 12, 28);
  struct Case {
    const char* name;
    std::string feed;
    EventsFeedReadResult result;
    std::string title;
  };
  // Dates are checked on all events, because the choice depends on them: one missing or impossible
  // date makes the whole feed unreadable, even beside a good event. Start time, title and venue
  // are needed only on the chosen event, so a later one may lack them.
  const std::vector<Case> cases = {
      {"today is skipped", Feed(Event("28.12.2026", "Today") + Event("29.12.2026", "Tomorrow")),
       EventsFeedReadResult::Found, "Tomorrow"},
      {"earliest date first, across the year's end", Feed(Event("03.01.2027", "January") + Event("30.12.2026", "December")),
       EventsFeedReadResult::Found, "December"},
      {"same day: document order, whatever the start times",
       Feed(Event("02.01.2027", "Evening", "20:00:00") + Event("02.01.2027", "Morning", "09:00:00")),
       EventsFeedReadResult::Found, "Evening"},
      {"more than a year ahead is ignored", Feed(Event("29.12.2027", "Too late")), EventsFeedReadResult::NoEvent, ""},
      {"just under a year ahead counts", Feed(Event("28.12.2027", "Late")), EventsFeedReadResult::Found, "Late"},
      {"past events only", Feed(Event("01.12.2026", "Gone")), EventsFeedReadResult::NoEvent, ""},
      {"events nested anywhere below the root", "<a><b><c>" + Event("05.01.2027", "Deep") + "</c></b></a>",
       EventsFeedReadResult::Found, "Deep"},
      {"a root without events", "<export/>", EventsFeedReadResult::NoEvent, ""},
      {"not XML", "<export><event>", EventsFeedReadResult::Unreadable, ""},
      {"empty text", "", EventsFeedReadResult::Unreadable, ""},
      {"an event without a date value, even a past one",
       Feed(Event("29.12.2026", "Fine") + "<event><date/></event>"), EventsFeedReadResult::Unreadable, ""},
      {"a date out of form", Feed(Event("2026-12-29", "Iso")), EventsFeedReadResult::Unreadable, ""},
      {"a day the month lacks", Feed(Event("30.02.2027", "Never")), EventsFeedReadResult::Unreadable, ""},
      {"the chosen event's start time out of form", Feed(Event("29.12.2026", "Fine", "7:30")),
       EventsFeedReadResult::Unreadable, ""},
      {"the chosen event without a title",
       Feed("<event><date value=\"29.12.2026\"><starttime value=\"10:00:00\"/></date><venue><name><content>X"
            "</content></name></venue></event>"),
       EventsFeedReadResult::Unreadable, ""},
      {"a later event may lack the rest", Feed(Event("29.12.2026", "Shown") + "<event><date value=\"30.12.2026\"/></event>"),
       EventsFeedReadResult::Found, "Shown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EventsFeedChoice choice = ChooseNextEvent(c.feed, now);
    EXPECT_EQ(choice.result, c.result) << choice.error;
    if (c.result == EventsFeedReadResult::Unreadable) EXPECT_FALSE(choice.error.empty());
    if (c.result == EventsFeedReadResult::Found) {
      // Stops this test if the event is missing, since the next line dereferences it.
      ASSERT_TRUE(choice.event);
      EXPECT_EQ(choice.event->title, c.title);
    }
  }
}

// A venue that contains a known town in any letter case is shortened to the town in its normal
// spelling; other text passes through unchanged. In the date line only the weekday follows the
// culture, while the day.month order and UHR stay the same.
TEST(EventsFeed, VenueAndDateTexts) {
  EXPECT_EQ(VenueText("Großes Haus BRACKENfeld"), "Brackenfeld");
  EXPECT_EQ(VenueText("Kammerspiele Quellmoor"), "Quellmoor");
  EXPECT_EQ(VenueText("Open Air am See"), "Open Air am See");

  FeedEvent event;
  event.year = 2027;
  event.month = 1;
  event.day = 4;  // a Monday
  // Nine hours and five minutes must give 9:05: the hour is not padded, the minute is.
  event.hour = 9;
  event.minute = 5;
  EXPECT_EQ(DateText(event, Culture::ForLanguageCode("de", "en")), "Montag, 4.1.\n9:05 UHR");
  EXPECT_EQ(DateText(event, Culture::ForLanguageCode("en", "en")), "Monday, 4.1.\n9:05 UHR");
}

// The widget on one device with a scripted network, on virtual time.
struct Widget : ::testing::Test {
  // Makes each frame wait for the worker threads, so the result of file and parsing work does not
  // depend on how fast the machine is.
  static Engine::WorldOptions Settled() {
    Engine::WorldOptions options;
    options.settleWorkersEachFrame = true;
    return options;
  }
  // The order of these members matters: the scope and the HTTP client both use the world, so it is
  // built before them and destroyed after them.
  Engine::World world{Settled()};
  Engine::World::Scope scope{world};
  std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>(world.MainQueue());
  // Null until the first enable; that is how Enable knows whether to build the nodes.
  GetInfoFromTheasoftXML* widget = nullptr;
  Engine::Text* title = nullptr;
  Engine::Text* venue = nullptr;
  Engine::Text* date = nullptr;

  // The fake network and the clock are in place before any widget exists, so its first enable
  // already uses both.
  Widget() {
    Platform::Net::NetServices::Of(world).SetHttp(http);
    // 28.12.2026 10:00 local time.
    world.GetClock().SetWallClockStart(Engine::Clock::ToUnixMillis(At(2026, 12, 28)));
  }
  fs::path File() const { return world.DataFolder() / GetInfoFromTheasoftXML::kFileName; }
  // Puts a feed on disk as if it had been downloaded the given number of hours ago.
  void Keep(const std::string& feed, double hoursOld) {
    // The write returns an error text, so an empty one means success.
    ASSERT_EQ(Platform::Storage::WriteAtomically(File(), feed), "");
    // The age is counted from the world's clock, not the computer's, because the widget lives in
    // virtual time. A file stamped with real time would have an arbitrary age.
    const auto now = std::chrono::sys_time<std::chrono::milliseconds>(
        std::chrono::milliseconds(world.GetClock().UnixMillisNow()));
    // Hours become whole minutes, so 23 gives 1380 and fractions of an hour work as well. This has
    // to follow the write, which would otherwise set a new time.
    fs::last_write_time(File(), std::chrono::file_clock::from_sys(now - std::chrono::minutes(int(hoursOld * 60))));
  }
  // Builds the widget on the first call and only switches it on again later, so a test can turn it
  // off and on while its texts and any open request are kept.
  void Enable() {
    if (!widget) {
      Engine::Node* node = world.CreateNode("Events");
      // Inactive until the site and the text fields are set, because switching on is what starts
      // the read or the download.
      node->SetActive(false);
      widget = node->AddComponent<GetInfoFromTheasoftXML>();
      widget->feedSite = "https://tickets.example/";
      title = world.CreateNode("Title", node)->AddComponent<Engine::Text>();
      venue = world.CreateNode("Venue", node)->AddComponent<Engine::Text>();
      date = world.CreateNode("Date", node)->AddComponent<Engine::Text>();
      widget->titleText = title->Weak<Engine::Text>();
      widget->productionTypeText = venue->Weak<Engine::Text>();
      widget->dateText = date->Weak<Engine::Text>();
    }
    widget->GetNode().SetActive(true);
    Settle();
  }
  // Each frame waits for the workers, so a few frames carry every reply.
  void Settle() { world.StepFrames(5); }
};

// At 23 hours the copy is still under the one-day limit, so the request count must stay at zero.
TEST_F(Widget, AFeedKeptUnderADayIsShownWithoutADownload) {
  Keep(Feed(Event("30.12.2026", "Kept")), 23);
  Enable();
  EXPECT_EQ(http->SentCount(), 0u);
  EXPECT_EQ(title->GetText(), "Kept");
  EXPECT_EQ(venue->GetText(), "Brackenfeld");
}

// At 25 hours the copy is too old, even though its event still lies ahead.
TEST_F(Widget, AFeedOverADayOldIsDownloadedAgainAndKeptByteForByte) {
  Keep(Feed(Event("30.12.2026", "Old")), 25);
  Enable();
  ASSERT_EQ(http->SentCount(), 1u);
  EXPECT_EQ(http->Request(0).url, "https://tickets.example/data-exports/events.xml");
  EXPECT_EQ(title->GetText(), "") << "nothing shown from a stale copy";
  const std::string fresh = Feed(Event("31.12.2026", "New", "21:15:00", "Open Air"));
  http->Answer(0, HttpResponse::Answer(200, fresh));
  Settle();
  EXPECT_EQ(title->GetText(), "New");
  EXPECT_EQ(venue->GetText(), "Open Air");
  // The bytes on disk must equal the answer, not a rewritten form of the parsed feed.
  EXPECT_EQ(*Platform::Storage::ReadWholeFile(File()), fresh);

  // Stamped with the app's time of the download: the next enable uses it.
  widget->GetNode().SetActive(false);
  // No time has been set back here, so the file is fresh and the count stays at one.
  Enable();
  EXPECT_EQ(http->SentCount(), 1u);
}

// Two kinds of failure are tried in turn: an answer with status 200 whose XML is cut short, and a
// 404. Neither may touch the file or the texts.
TEST_F(Widget, ABrokenOrFailedDownloadKeepsTheOldFileAndTexts) {
  const std::string old = Feed(Event("30.12.2026", "Old"));
  Keep(old, 30);
  Enable();
  // Set by hand, because the stale copy shows nothing; any write by the widget would replace this
  // marker.
  title->SetText("shown before");
  http->Answer(0, HttpResponse::Answer(200, "<export><event>"));
  Settle();
  EXPECT_EQ(title->GetText(), "shown before");
  EXPECT_EQ(*Platform::Storage::ReadWholeFile(File()), old);

  widget->GetNode().SetActive(false);
  Enable();
  // The file kept its age of 30 hours, so the failed download is tried again on the next enable.
  ASSERT_EQ(http->SentCount(), 2u);
  http->Answer(1, HttpResponse::Answer(404, "missing"));
  Settle();
  EXPECT_EQ(title->GetText(), "shown before");
  EXPECT_EQ(*Platform::Storage::ReadWholeFile(File()), old);
}

// Without a kept file the enable starts a download at once. Switching off and on must not start
// another, and the answer is still taken while the widget is off: a feed with only a past event
// clears title and venue and puts the no-events text in the date field.
TEST_F(Widget, NoEventsAndADownloadThatEndsAfterTheWidgetWentOff) {
  Enable();
  widget->GetNode().SetActive(false);
  widget->GetNode().SetActive(true);
  Settle();
  EXPECT_EQ(http->SentCount(), 1u) << "one download at a time";
  widget->GetNode().SetActive(false);
  http->Answer(0, HttpResponse::Answer(200, Feed(Event("01.06.2026", "Past"))));
  Settle();
  EXPECT_EQ(title->GetText(), "");
  EXPECT_EQ(venue->GetText(), "");
  EXPECT_EQ(date->GetText(), GetInfoFromTheasoftXML::kNoEventsText);
}

}  // namespace
}  // namespace Mirvel::Data
